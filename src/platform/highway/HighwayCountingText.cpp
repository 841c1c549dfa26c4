/*
 * Moves a shown number towards value and writes it into the Text on the same object. update()
 * spots a new target by comparing value with lastTarget_, sets a rate for it, steps shown_ and
 * calls write(). Animate() instead takes target, decimals and surrounding text from the label
 * itself.
 */
#include "platform/highway/HighwayCountingText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/ui/Text.h"
#include "platform/util/Format.h"

namespace eng {

void HighwayCountingText::reflect(Fields<HighwayCountingText>& f) {
    f.field("value", &HighwayCountingText::value)
        .field("decimals", &HighwayCountingText::decimals)
        .field("prefix", &HighwayCountingText::prefix)
        .field("suffix", &HighwayCountingText::suffix)
        .field("seconds", &HighwayCountingText::seconds)
        .op("Animate", &HighwayCountingText::Animate);
}
ENG_REGISTER_COMPONENT(HighwayCountingText)

void HighwayCountingText::Animate() {
    Text* text = gameObject().getComponent<Text>();
    if (!text) return;
    const std::string& s = text->text;
    // The first number in the text, with what stands before and after it.
    std::size_t start = s.find_first_of("0123456789");
    if (start == std::string::npos) return;
    if (start > 0 && s[start - 1] == '-') --start;
    char* end = nullptr;
    const double v = std::strtod(s.c_str() + start, &end);
    const std::size_t stop = static_cast<std::size_t>(end - s.c_str());
    const std::string number = s.substr(start, stop - start);
    const std::size_t dot = number.find('.');
    // For "1,250" parsing stops at the comma. Leaving before any field is assigned keeps both
    // label and counter untouched.
    if (number.find(',') != std::string::npos || s.find(',', stop) == stop) return; // separators: leave as is
    decimals = dot == std::string::npos ? 0 : static_cast<int>(number.size() - dot - 1);
    prefix = s.substr(0, start);
    suffix = s.substr(stop);
    // Saved before write() replaces the label, so "007" ends as "007" rather than as a formatted
    // 7.
    final_ = s;
    value = v;
    shown_ = 0.0;
    // Marks the target as known, so update() keeps the rate set below.
    lastTarget_ = v;
    rate_ = std::abs(v) / std::max(0.05f, seconds);
    write();
}

void HighwayCountingText::write() {
    Text* text = gameObject().getComponent<Text>();
    if (!text) return;
    if (shown_ == value && !final_.empty()) {
        text->text = final_;
        final_.clear();
        return;
    }
    text->text = prefix + Format::formatFixed(shown_, decimals) + suffix;
}

void HighwayCountingText::update() {
    if (value != lastTarget_) {
        // Going from 0 to 30 in 0.6 s gives 50 per second; the floor of 1 per second makes tiny
        // changes finish sooner.
        rate_ = std::max(1.0, std::abs(value - shown_) / std::max(0.05f, seconds));
        lastTarget_ = value;
    }
    if (shown_ == value) return;
    const double step = rate_ * Time::unscaledDeltaTime();
    // Clamping to value lets the exact equality tests succeed at the end.
    shown_ = shown_ < value ? std::min(value, shown_ + step) : std::max(value, shown_ - step);
    write();
}

} // namespace eng

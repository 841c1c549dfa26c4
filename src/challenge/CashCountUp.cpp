/*
 * Each frame while run is set, adds real elapsed time times speed to currentValue and writes the
 * whole part to the label, until finalValue is reached. From 0 to 5000 at 2000 a second takes 2.5
 * s.
 */
#include "challenge/CashCountUp.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/core/GameObject.h"
#include "platform/core/Time.h"

void CashCountUp::reflect(eng::Fields<CashCountUp>& f) {
    f.field("label", &CashCountUp::label)
        .field("finalValue", &CashCountUp::finalValue)
        .field("currentValue", &CashCountUp::currentValue)
        .field("speed", &CashCountUp::speed)
        .field("run", &CashCountUp::run)
        .field("finished", &CashCountUp::finished);
}
ENG_REGISTER_COMPONENT(CashCountUp)

void CashCountUp::start() {
    if (!label) label = gameObject().getComponent<eng::Text>();
}

void CashCountUp::update() {
    if (!run || finished) return;
    const float target = static_cast<float>(finalValue);
    // The clamp makes the last step land exactly on the target, and a negative speed counts as 0,
    // so it adds nothing.
    currentValue = std::min(target, currentValue + std::max(speed, 0.0f) * eng::Time::unscaledDeltaTime());
    show();
    if (currentValue >= target) {
        finished = true;
        setEnabled(false);
    }
}

void CashCountUp::show() {
    if (label) label->setText(std::to_string(static_cast<long long>(std::floor(currentValue))));
}

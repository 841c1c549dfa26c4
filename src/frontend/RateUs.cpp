/*
 * Turns a star tap into a decision kept in isRateUsOnGoogle, which the submit button later reads
 * to open the store page or not.
 */
#include "frontend/RateUs.h"

#include "audio/SoundManager.h"
#include "platform/core/GameObject.h"
#include "platform/device/Application.h"
#include "state/Prefs.h"

using state::Prefs;
namespace keys = state::keys;

void RateUs::reflect(eng::Fields<RateUs>& f) {
    f.field("star", &RateUs::star)
        .field("rateUsBodyText", &RateUs::rateUsBodyText)
        .field("rateUsBtnText", &RateUs::rateUsBtnText)
        .field("isRateUsOnGoogle", &RateUs::isRateUsOnGoogle)
        .field("storeUrl", &RateUs::storeUrl)
        .op("starClick", &RateUs::starClick)
        .op("submitRateUsBtn", &RateUs::submitRateUsBtn)
        .op("closeRateUsPopUp", &RateUs::closeRateUsPopUp);
}
ENG_REGISTER_COMPONENT(RateUs)

void RateUs::starClick(int number) {
    // `number` is a zero-based index: 2 turns stars 0 to 2 white and the rest black.
    for (std::size_t i = 0; i < star.size(); ++i)
        if (eng::Image* img = star[i].get())
            img->color = static_cast<int>(i) <= number ? eng::Color{1, 1, 1, 1} : eng::Color{0, 0, 0, 1};
    // Index 2 gives "Submit", index 3 gives "Rate Us".
    isRateUsOnGoogle = number >= 3;
    if (rateUsBtnText) rateUsBtnText->setText(isRateUsOnGoogle ? "Rate Us" : "Submit");
    if (rateUsBodyText) rateUsBodyText->setText(isRateUsOnGoogle ? "Would you like to rate us ?" : "Thanks for your feedback !");
}

void RateUs::submitRateUsBtn() {
    if (isRateUsOnGoogle) eng::Application::openURL(storeUrl);
    gameObject().setActive(false);
    // Written on both paths; the main menu checks it before it schedules its own pop-up.
    Prefs::set(keys::rate_on_google, state::words::done);
    if (auto* sm = audio::SoundManager::instance.get()) sm->buttonClick();
}

// Leaves rate_on_google alone, so a later yes in show_rate_us can bring the prompt back.
void RateUs::closeRateUsPopUp() { Prefs::set(keys::show_rate_us, state::words::no); }

/*
 * Opens the rate-us panel from the main menu and checks what star clicks, submit and close leave
 * behind: star colours, texts, opened URLs, visible panels and stored keys. The fixture sets its
 * store keys before loading the menu, presses the menu's own button and keeps the panel's
 * component in one shared pointer. Later steps go through that pointer or through named button
 * presses.
 */
#include <gtest/gtest.h>

#include "frontend/MenuManager.h"
#include "frontend/RateUs.h"
#include "support/FrontendFixture.h"

using fronttest::FrontendFixture;

namespace {

// The menu's rate-us panel, opened from its button.
class RateUsTest : public FrontendFixture {
protected:
    void SetUp() override {
        FrontendFixture::SetUp();
        openPanel();
    }
    // Runs again for each case of the star test, because emptying the store also removes these two
    // keys and the reloaded menu needs a fresh pointer.
    void openPanel() {
        store().setString("isPolicyAgreed", "yes");
        store().setString("daily_reward_time", "2100-01-01T00:00:00"); // no daily panel in the way
        load("MainMenu");
        press("MenuManager.openRateUs");
        rate = engine->scene().findIncludingInactive("MenuCanvas/RateUsPanel")->getComponent<RateUs>();
        ASSERT_NE(rate, nullptr);
    }
    // One letter per star: W for opaque white, B for opaque black. A star in a different colour
    // gives a question mark, which matches no expected string.
    std::string lit() const {
        std::string s;
        for (const auto& img : rate->star) s += img->color == eng::Color(1, 1, 1, 1) ? 'W' : (img->color == eng::Color(0, 0, 0, 1) ? 'B' : '?');
        return s;
    }
    RateUs* rate = nullptr;
};

TEST_F(RateUsTest, StarsDecideBetweenTheStoreAndAThankYou) {
    struct Case {
        std::vector<int> clicks;
        const char* stars;
        const char* caption;
        const char* body;
        bool opensStore;
    };
    // Clicks are zero-based, so a click on 2 lights three stars. The pair 4, 0 shows that a later,
    // lower click takes stars back.
    const Case cases[] = {
        {{2}, "WWWBB", "Submit", "Thanks for your feedback !", false},
        {{3}, "WWWWB", "Rate Us", "Would you like to rate us ?", true},
        {{4, 0}, "WBBBB", "Submit", "Thanks for your feedback !", false},
        {{}, nullptr, nullptr, nullptr, false}, // submit without touching a star
    };
    for (const Case& c : cases) {
        launch();
        // Clears rate_on_google from the case before, which would otherwise satisfy the last
        // check.
        store().deleteAll();
        openPanel();
        for (int n : c.clicks) rate->starClick(n);
        if (c.stars) {
            EXPECT_EQ(lit(), c.stars);
            EXPECT_EQ(rate->rateUsBtnText->text, c.caption);
            EXPECT_EQ(rate->rateUsBodyText->text, c.body);
        }
        press("RateUs.submitRateUsBtn");
        EXPECT_EQ(eng::Application::openedURLs().size(), c.opensStore ? 1u : 0u) << (c.stars ? c.stars : "no star");
        if (c.opensStore) {
            EXPECT_EQ(eng::Application::lastOpenedURL(), rate->storeUrl);
        }
        EXPECT_FALSE(rate->gameObject().activeSelf());
        EXPECT_TRUE(shown("MenuCanvas/MenuPanel")) << "the menu comes back";
        EXPECT_EQ(store().getString("rate_on_google"), "done");
    }
}

TEST_F(RateUsTest, ClosingOnlyWaitsForTheNextAsk) {
    store().setString("show_rate_us", "yes");
    press("MenuManager.closeRateUs");
    EXPECT_TRUE(shown("MenuCanvas/MenuPanel"));
    // The automatic pop-up's own close stores "no", and a later "yes" brings it back.
    auto* popUp = engine->scene().findIncludingInactive("MenuCanvas/RateUsPopUp")->getComponent<RateUs>();
    // This is a second RateUs object, separate from the panel that the fixture's pointer refers
    // to.
    popUp->closeRateUsPopUp();
    EXPECT_EQ(store().getString("show_rate_us"), "no");
    EXPECT_EQ(store().getString("rate_on_google"), "");
    store().setString("show_rate_us", "yes");
    store().setString("canShowInapps", "yes");
    load("MainMenu");
    run(1.2);
    EXPECT_TRUE(shown("MenuCanvas/RateUsPopUp"));
}

} // namespace

// The race read-outs: the mode 4 position and the notice shown when the car is put back.
#include <gtest/gtest.h>

#include "game/support/RaceSceneFixture.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Text.h"
#include "platform/vehicle/VehicleAI.h"
#include "platform/vehicle/WaypointRoute.h"
#include "race/GameManager.h"
#include "race/OpponentsAll.h"
#include "race/RacePositionHud.h"
#include "race/RespawnNotice.h"
#include "race/playCountDown.h"

namespace {

class RaceHudTest : public racetest::RaceSceneFixture {
protected:
    template <class T>
    T& find() {
        T* c = engine->scene().findObjectOfType<T>(true);
        if (!c) throw std::runtime_error("no such component in the race scene");
        return *c;
    }
    // Puts the player's car down on waypoint `i` of `route`, as a respawn does.
    void putCarAt(GameManager& gm, const eng::WaypointRoute& route, int i) {
        eng::Transform& t = gm.tempPlayer->transform();
        t.setPosition(route.position(i));
        t.setRotation(route.rotation(i));
    }
};

TEST_F(RaceHudTest, ModeFourShowsThePlayersPlaceAmongTheRivalsOtherModesHideIt) {
    GameManager& gm = race(4, 0);
    frames(1);
    playCountDown::instance->startCountDown();
    runFor(1.0);
    RacePositionHud& hud = find<RacePositionHud>();
    ASSERT_TRUE(hud.panel && hud.positionText);
    EXPECT_TRUE(hud.panel->activeSelf());
    const auto& rivals = OpponentsAll::instance->opponent;
    ASSERT_EQ(rivals.size(), 3u);
    const eng::WaypointRoute* route = rivals[0]->getComponent<eng::VehicleAI>()->route.get();
    ASSERT_NE(route, nullptr);
    ASSERT_GT(route->count(), 60);

    // Held still (no physics steps), the cars stand where they are put along the rivals' route.
    eng::Time::setTimeScale(0.0f);
    for (std::size_t i = 0; i < rivals.size(); ++i) {
        const int at = 10 + 10 * static_cast<int>(i);
        rivals[i]->transform().setPosition(route->position(at));
    }
    const struct {
        int waypoint;
        const char* shown;
    } cases[] = {{5, "4/4"}, {15, "3/4"}, {35, "1/4"}, {25, "2/4"}};
    for (const auto& c : cases) {
        putCarAt(gm, *route, c.waypoint);
        frames(1);
        EXPECT_EQ(hud.racers, 4);
        EXPECT_EQ(hud.positionText->text, c.shown) << "at waypoint " << c.waypoint;
    }
    hud.positionText->setText("?"); // the same place after another write: shown again
    frames(1);
    EXPECT_EQ(hud.positionText->text, "2/4");
    eng::Time::setTimeScale(1.0f);

    fresh();
    race(1, 0);
    runFor(1.0);
    EXPECT_FALSE(find<RacePositionHud>().panel->activeSelf()) << "no rivals, no place";
}

TEST_F(RaceHudTest, APutBackShowsTheCheckpointNoticeAndFadesInsteadOfCutting) {
    GameManager& gm = race(1, 0);
    runFor(1.0);
    RespawnNotice& notice = find<RespawnNotice>();
    ASSERT_TRUE(notice.veil && notice.notice);
    EXPECT_EQ(notice.veil->alpha(), 0.0f);
    EXPECT_EQ(notice.notice->alpha(), 0.0f);

    // A short move is driving; a long jump in one frame is a put-back.
    eng::Transform& t = gm.tempPlayer->transform();
    t.setPosition(t.position() + eng::Vec3(0, 0, 2));
    frames(1);
    EXPECT_EQ(notice.veil->alpha(), 0.0f);
    t.setPosition(t.position() + eng::Vec3(0, 0, 200));
    frames(2);
    EXPECT_GT(notice.veil->alpha(), 0.7f) << "the veil hides the cut";
    float veil = notice.veil->alpha();
    runFor(0.2);
    EXPECT_LT(notice.veil->alpha(), veil) << "and fades";
    EXPECT_GT(notice.notice->alpha(), 0.9f) << "CHECKPOINT in full view";
    veil = notice.veil->alpha();
    runFor(0.8);
    EXPECT_EQ(notice.veil->alpha(), 0.0f);
    EXPECT_GT(notice.notice->alpha(), 0.0f);
    runFor(1.0);
    EXPECT_EQ(notice.notice->alpha(), 0.0f) << "gone after a short while";
}

} // namespace

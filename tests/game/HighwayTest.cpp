// The highway run (mode 5) driven through the real race scene "Levels": coins, magnet, nitro and
// traffic smashing, the timer gauge, near misses and crashes, pause, the results panel's pay-out
// the rotate button, the Escape pause, the stored traffic density, and the fall-backs for bad
// stored choices and a missing sky.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "camera/AnimatorControllerForRotation.h"
#include "highway/Lanex_GameOverPanel.h"
#include "highway/Lanex_Manager.h"
#include "platform/anim/Animation.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/device/Device.h"
#include "platform/highway/HighwayCamera.h"
#include "platform/highway/HighwayChoice.h"
#include "platform/highway/HighwayDashboard.h"
#include "platform/highway/HighwayGameFlow.h"
#include "platform/highway/HighwayPlayer.h"
#include "platform/highway/HighwayRoad.h"
#include "platform/highway/HighwayRotateButton.h"
#include "platform/highway/HighwayTraffic.h"
#include "platform/highway/HighwayTrafficCar.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/RenderSettings.h"
#include "platform/input/Input.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/Widget.h"
#include "platform/vehicle/VehicleWheel.h"
#include "vehicle/CoinPickUp.h"
#include "vehicle/OnCollision.h"
#include "vehicle/PickUpCollision.h"
#include "game/support/RaceSceneFixture.h"

namespace {

// Fixture for driving the highway run without a player at the controls. Tests load the real scene,
// move cars and fire trigger callbacks by hand, then step frames and read the singletons, the HUD
// labels and the key-value store. Its accessors dereference static instances, so they need a
// loaded scene and must be called again after a reload instead of keeping the old references.
class HighwayRun : public racetest::RaceSceneFixture {
protected:
    // The device settings are static, so a graphics memory size set by one test would carry over
    // into the next without this reset.
    void TearDown() override {
        eng::Device::reset();
        RaceSceneFixture::TearDown();
    }
    // The run of a sub-mode and scenery, past the start wait, the car standing on the road.
    void start(int subMode = 0, int scenery = 0) {
        // The choices go into the store before load(), because the scene picks its mode, sub-mode
        // and scenery from there while loading. Values written after load() would leave the run on
        // the earlier choice.
        store().setInt("ModeIs", 5);
        store().setInt("SelectedModeIndex", subMode);
        store().setInt("SelectedEnvIndex", scenery);
        load();
        // The car is held at the start at first; 4.2 s takes the run past that wait. The
        // assertions below leave start() on failure but not the calling test, which goes on with
        // its next line.
        runFor(4.2);
        ASSERT_TRUE(flow().started);
        ASSERT_NE(car().rigid(), nullptr);
    }
    eng::HighwayPlayer& player() { return *eng::HighwayPlayer::instance; }
    eng::HighwayGameFlow& flow() { return *eng::HighwayGameFlow::instance; }
    eng::VehicleController& car() { return *player().vehicle; }
    eng::Collider& carCollider() { return *car().gameObject().getComponent<eng::BoxCollider>(); }
    // Throws when nothing carries the tag, so a pickup gone from the scene ends the test with a
    // readable message and not with a null dereference.
    eng::GameObject& tagged(const char* tag) {
        eng::GameObject* g = engine->scene().findWithTag(tag);
        if (!g) throw std::runtime_error(std::string("nothing tagged ") + tag);
        return *g;
    }
    // The player's car touching a pickup's trigger.
    void take(const char* tag) {
        // The callback is called directly, with no physical contact, so the car may be anywhere on
        // the road. Its argument is the pickup's own collider, since the receiver sits on the car;
        // coins work the other way round and are handed the car's collider.
        eng::GameObject& p = tagged(tag);
        PickUpCollision::instance->onTriggerEnter(*p.getComponent<eng::Collider>());
    }
    // Passes over coins whose object is hidden, as a picked one is for two seconds, so the coin
    // returned is ready to count.
    CoinPickUp& someCoin() {
        for (CoinPickUp* c : engine->scene().findObjectsOfType<CoinPickUp>())
            if (c->obj && c->obj->activeSelf()) return *c;
        throw std::runtime_error("no coin on the road");
    }
    // The pool is indexed with at(), so a number past its end throws instead of reading beyond the
    // array.
    eng::HighwayTrafficCar& trafficCar(int i) { return *eng::HighwayTraffic::instance->cars().at(static_cast<std::size_t>(i)); }
    OnCollision& smashTrigger(eng::HighwayTrafficCar& t) { return *t.gameObject().getComponentInChildren<OnCollision>(); }
    // Puts the car at rest (or at `speed` m/s) on lane `lane`, `z` metres down the road.
    void placeCar(int lane, float z, float speed = 0.0f) {
        // Position is written to both the transform and the rigid body, so that the two agree
        // before the next physics step. Rotation is set to identity and spin to zero, which leaves
        // the car pointing down the road with no motion from earlier steps except the requested
        // speed along z.
        const eng::Vec3 p(eng::HighwayRoad::instance->laneX(lane), 0.6f, z);
        car().transform().setPosition(p);
        car().rigid()->setPosition(p);
        car().rigid()->setRotation(eng::Quat(1, 0, 0, 0));
        car().rigid()->setVelocity(eng::Vec3(0, 0, speed));
        car().rigid()->setAngularVelocity(eng::Vec3(0.0f));
    }
    // Clears the road round the car: every traffic car far ahead and out of the way.
    void clearTraffic() {
        // Distances count from where the car is now. Car 0 goes 400 m ahead in lane 0, and car 5
        // goes to lane 5 % 4 = 1 at 400 + 150 = 550 m. All stand still at speed 0, so a car
        // driving long enough will reach them.
        const float z = car().transform().position().z;
        for (int i = 0; i < static_cast<int>(eng::HighwayTraffic::instance->cars().size()); ++i)
            trafficCar(i).placeAt(i % 4, z + 400.0f + 30.0f * static_cast<float>(i), 1, 0.0f);
    }
    Lanex_GameOverPanel& results() { return *engine->scene().findObjectOfType<Lanex_GameOverPanel>(); }
    // A key down for one frame, then up for one.
    void tap(const char* key) {
        // One frame with the key down and one with it up give the game a complete press, so that a
        // second tap of the same key counts as a new press and not as a held key.
        eng::Input::setKey(key, true);
        frames(1);
        eng::Input::setKey(key, false);
        frames(1);
    }
    // Number of wheels on the car with isRotating set. Tests compare it before, during and after a
    // body roll, so the car's actual wheel count need not be known here.
    int wheelsTurning() {
        int n = 0;
        for (eng::VehicleWheel* w : car().gameObject().getComponentsInChildren<eng::VehicleWheel>(true)) n += w->isRotating ? 1 : 0;
        return n;
    }
    std::string text(const eng::Ref<eng::Text>& t) { return t ? t->text : "<none>"; }
};

TEST_F(HighwayRun, ACoinCountsOnceAndComesBackAfterTwoSeconds) {
    start();
    CoinPickUp& coin = someCoin();
    // The car's colliders touch in the same step: one coin.
    coin.onTriggerEnter(carCollider());
    // The second touch comes before any frame has run, so the coin must turn itself off within the
    // first callback; waiting for the next update would count it twice.
    coin.onTriggerEnter(carCollider());
    EXPECT_EQ(Lanex_Manager::coins, 1);
    EXPECT_EQ(player().coinsPicked, 1);
    EXPECT_FALSE(coin.obj->activeSelf());
    frames(6);
    EXPECT_EQ(text(eng::HighwayDashboard::instance->coinsText), "1") << "the dashboard shows the run's coins";
    // The six frames above take about 0.1 s, so this reaches 1.9 s after the pickup, just short of
    // the return. The 0.2 s further down then crosses the two second mark at about 2.1 s.
    runFor(1.8);
    coin.onTriggerEnter(carCollider());
    EXPECT_EQ(Lanex_Manager::coins, 1) << "a hidden coin does not count";
    runFor(0.2);
    EXPECT_TRUE(coin.obj->activeSelf());
    EXPECT_EQ(coin.transform().localPosition(), coin.OriginalPos);
    coin.onTriggerEnter(carCollider());
    EXPECT_EQ(Lanex_Manager::coins, 2);
}

// The burst needs both conditions, so the three cases are one that meets them and two that each
// break a single one. The coin itself must count in all three, whatever the effect does.
TEST_F(HighwayRun, TheCoinBurstShowsOnlyWithEnoughGraphicsMemoryAndWithoutNitro) {
    struct Case {
        int memoryMB;
        bool nitro, burst;
    };
    for (const Case& c : {Case{512, false, true}, Case{512, true, false}, Case{256, false, false}}) {
        // Every case expects a total of exactly 1 coin, so it needs a new run. The memory size is
        // set after fresh() and before start(), so that it is in place when the scene loads.
        fresh();
        eng::Device::setGraphicsMemoryMB(c.memoryMB);
        start();
        player().CanDestroy = c.nitro;
        CoinPickUp& coin = someCoin();
        // Switched off by hand first, so an active object after the touch can only come from this
        // pickup and not from how the scene was authored.
        coin.CoinParticles->setActive(false);
        coin.onTriggerEnter(carCollider());
        EXPECT_EQ(Lanex_Manager::coins, 1) << c.memoryMB << " MB, nitro " << c.nitro;
        EXPECT_EQ(coin.CoinParticles->activeSelf(), c.burst) << c.memoryMB << " MB, nitro " << c.nitro;
    }
}

TEST_F(HighwayRun, ACoinRowHoldsTenCoinsThreeMetresApartBehindItsMarker) {
    start();
    const eng::GameObject* row = engine->scene().find("EndlessLanex/City/Road/Chunk01_1/CoinRow");
    ASSERT_NE(row, nullptr);
    std::vector<float> zs;
    // Children without a coin component are skipped, so the row may hold other objects. The coins
    // are gathered in child order, and that order is part of what is checked.
    for (const eng::Transform* t : row->transform().children())
        if (const auto* c = t->gameObject().getComponent<CoinPickUp>()) {
            EXPECT_FLOAT_EQ(c->OriginalPos.y, 0.3f);
            zs.push_back(c->OriginalPos.z);
        }
    ASSERT_EQ(zs.size(), 10u);
    // Coin 0 lies at -3 m and coin 9 at -30 m, measured in the row's local space, so the whole row
    // trails behind the marker.
    for (std::size_t i = 0; i < zs.size(); ++i) EXPECT_FLOAT_EQ(zs[i], -3.0f * static_cast<float>(i + 1));
}

TEST_F(HighwayRun, TheMagnetPullsCoinsWithinReachForTenSecondsFromTheLastPickup) {
    start();
    clearTraffic();
    std::vector<CoinPickUp*> coins = engine->scene().findObjectsOfType<CoinPickUp>();
    ASSERT_GE(coins.size(), 2u);
    CoinPickUp& near = *coins[0];
    CoinPickUp& far = *coins[1];
    const eng::Vec3 at = car().transform().position();
    // Rests a coin d metres ahead of the car. OriginalPos is rewritten as well, because it is the
    // place a coin returns to after a pull; it is read back from the transform since it is kept in
    // local space while d is applied in world space.
    auto restAt = [&](CoinPickUp& c, float d) {
        c.transform().setPosition(at + eng::Vec3(0, 0, d));
        c.OriginalPos = c.transform().localPosition();
    };
    // The two distances sit on either side of the reach: 12.9 m is inside and 13.0 m is already
    // outside, so the limit itself does not pull. The car stands still, which keeps the position
    // taken above valid for both.
    restAt(near, 12.9f);
    restAt(far, 13.0f);
    take("magnet");
    ASSERT_TRUE(PickUpCollision::instance->isMagnet);
    eng::GameObject& flash = *eng::HighwayDashboard::instance->MagnetEffect;
    EXPECT_TRUE(flash.activeSelf());
    frames(3);
    EXPECT_GT(flash.getComponent<eng::Image>()->color.a, 0.15f) << "the flash comes on";
    EXPECT_LT(glm::length(near.transform().position() - at), 12.5f) << "a coin inside 13 m flies to the car";
    EXPECT_NEAR(glm::length(far.transform().position() - at), 13.0f, 0.01f) << "a coin at 13 m stays";

    runFor(5.0);
    EXPECT_NEAR(flash.getComponent<eng::Image>()->color.a, 0.0f, 0.01f) << "the flash fades";
    eng::GameObject* magnet = nullptr;
    // The taken magnet has to be looked up among inactive objects too, hence the true, and
    // switched on again before it can be taken a second time.
    for (eng::Collider* c : engine->scene().findObjectsOfType<eng::Collider>(true))
        if (c->gameObject().compareTag("magnet")) magnet = &c->gameObject();
    ASSERT_NE(magnet, nullptr);
    magnet->setActive(true);
    take("magnet");
    // About 5 s have gone since the first pickup, so its own ten seconds would end halfway through
    // this wait. Still being active at 9.8 s shows the second pickup restarted the time, and the
    // end falls between 9.8 s and 10.2 s.
    runFor(9.8);
    EXPECT_TRUE(PickUpCollision::instance->isMagnet) << "the second magnet lasts 10 s from its own pickup";
    runFor(0.4);
    EXPECT_FALSE(PickUpCollision::instance->isMagnet);
    // The coins notice the end of the magnet in their own update, so they get two frames before
    // the position is compared exactly.
    frames(2);
    EXPECT_EQ(near.transform().localPosition(), near.OriginalPos) << "a pulled coin snaps back when the magnet ends";
}

TEST_F(HighwayRun, NitroSmashesTrafficOnlyWhileActiveAndTheCarDropsBackTwentyFiveMetres) {
    start();
    clearTraffic();
    eng::HighwayTrafficCar& a = trafficCar(0);
    eng::HighwayTrafficCar& b = trafficCar(1);
    // The counter is static and is set to zero here, so that the totals below are those of this
    // test alone.
    OnCollision::destroy = 0;
    smashTrigger(a).onTriggerEnter(carCollider());
    EXPECT_EQ(OnCollision::destroy, 0) << "no nitro, no smash";
    EXPECT_TRUE(a.enabled());

    take("nitro");
    EXPECT_TRUE(player().CanDestroy);
    EXPECT_TRUE(car().fullThrottle);
    EXPECT_FLOAT_EQ(car().maxSpeed, 140.0f);
    EXPECT_FLOAT_EQ(eng::HighwayCamera::instance->topViewFov, 60.0f);

    // The hit positions are recorded before the smash, since the return point is measured from
    // where each car was hit and not from where its flight ends. Both cars are hit in the same
    // step, which shows that each keeps its own hit point and flight.
    const float hitA = a.transform().position().z, hitB = b.transform().position().z;
    smashTrigger(a).onTriggerEnter(carCollider());
    smashTrigger(b).onTriggerEnter(carCollider());
    EXPECT_EQ(OnCollision::destroy, 2);
    EXPECT_FALSE(a.enabled());
    // The flight is sampled at 0.45 s, while the car is still in the air, and again at 0.55 s,
    // when it must be back on the road with its driving component enabled.
    runFor(0.45);
    EXPECT_GT(a.transform().position().y, 1.0f) << "a smashed car flies towards the marker";
    runFor(0.1);
    EXPECT_TRUE(a.enabled());
    // Back on the road 25 m behind its hit point (it drives on a little after landing).
    EXPECT_NEAR(a.transform().position().z, hitA - 25.0f, 3.0f);
    EXPECT_NEAR(b.transform().position().z, hitB - 25.0f, 3.0f);
    EXPECT_NEAR(a.transform().position().y, smashTrigger(a).PosY, 1e-3f);
    smashTrigger(a).onTriggerEnter(carCollider());
    EXPECT_EQ(OnCollision::destroy, 3) << "a car smashed twice counts twice";
}

// Follows two overlapping nitros. The first pickup at 0 s would end at 30 s; the second, at 20 s,
// moves the end to 50 s, and the speed limit, throttle and view must go back to normal then and
// not earlier.
TEST_F(HighwayRun, ASecondNitroRestartsTheThirtySecondsAndWidensTheViewOnce) {
    start();
    take("nitro");
    clearTraffic();
    runFor(20.0);
    // The pickup taken first is switched on again through a search that includes inactive objects,
    // so take() has a nitro to find.
    for (eng::Collider* c : engine->scene().findObjectsOfType<eng::Collider>(true))
        if (c->gameObject().compareTag("nitro")) c->gameObject().setActive(true);
    take("nitro");
    // The normal view is 50 and the nitro view 60. If each pickup added its own ten, this would
    // read 70, and the end of the nitro would leave the view too wide.
    EXPECT_FLOAT_EQ(eng::HighwayCamera::instance->topViewFov, 60.0f);
    // 20 + 10.5 = 30.5 s after the first pickup, so its end has passed. The later wait of 19.8 s
    // brings the second to 30.3 s, just beyond its own end.
    runFor(10.5);
    EXPECT_TRUE(player().CanDestroy) << "30 s from the second pickup, not the first";
    EXPECT_FLOAT_EQ(car().maxSpeed, 140.0f);
    runFor(19.8);
    EXPECT_FALSE(player().CanDestroy);
    EXPECT_FALSE(car().fullThrottle);
    EXPECT_FLOAT_EQ(car().maxSpeed, 130.0f);
    EXPECT_FLOAT_EQ(eng::HighwayCamera::instance->topViewFov, 50.0f);
}

TEST_F(HighwayRun, TheTimerGaugeLastsFiveSecondsOfRealTimeAndTheTimeAttackClockGains) {
    start(2);
    // Read before the pickup, because the five seconds are added to the clock at once. The
    // tolerance of 0.05 s leaves room for a little running down.
    const float clock = flow().clock;
    take("timer");
    eng::Image& fill = *eng::HighwayDashboard::instance->timeFill;
    EXPECT_FLOAT_EQ(eng::Time::fixedDeltaTime(), 0.005f);
    EXPECT_FLOAT_EQ(fill.fillAmount(), 1.0f);
    EXPECT_NEAR(flow().clock, clock + 5.0f, 0.05f);
    // The shown gauges stack without a gap: the magnet's first, the timer's next (no nitro).
    const eng::HighwayDashboard& dash = *eng::HighwayDashboard::instance;
    // The fill image is a child of its gauge, so both the stacking position and the visibility are
    // read from the parent. The layout is worked out in an update, which is why a frame runs
    // before each reading.
    auto gaugeY = [](const eng::Image& f) { return f.gameObject().parent()->getComponent<eng::Widget>()->anchoredPosition.y; };
    frames(1);
    EXPECT_FLOAT_EQ(gaugeY(*dash.MagnetFill), dash.gaugeTop);
    EXPECT_FLOAT_EQ(gaugeY(fill), dash.gaugeTop - dash.gaugeStep);
    take("nitro");
    frames(1);
    EXPECT_FLOAT_EQ(gaugeY(*dash.NitroFill), dash.gaugeTop - dash.gaugeStep);
    EXPECT_FLOAT_EQ(gaugeY(fill), dash.gaugeTop - 2.0f * dash.gaugeStep);
    // With the two single frames before it, about 4.93 s of the 5 s are used up, leaving 1 - 4.93
    // / 5 = 0.013 of the gauge, within 0.01 of the expected 0.02. The next 0.2 s take it past the
    // end and the gauge is hidden.
    runFor(4.9);
    EXPECT_TRUE(fill.gameObject().parent()->activeSelf());
    EXPECT_NEAR(fill.fillAmount(), 0.02f, 0.01f);
    runFor(0.2);
    EXPECT_FALSE(fill.gameObject().parent()->activeSelf());
}

TEST_F(HighwayRun, TrafficBrakesForWhatIsAheadAndSignalsBeforeItMovesOver) {
    start();
    clearTraffic();
    eng::HighwayTrafficCar& follower = trafficCar(0);
    eng::HighwayTrafficCar& leader = trafficCar(1);
    // Both cars share lane 1, the follower 40 m behind and set to the higher speed, 90 against 50.
    // It must therefore slow down or change lanes within the 15 s watched below.
    follower.placeAt(1, 50.0f, 1, 90.0f);
    leader.placeAt(1, 90.0f, 1, 50.0f);
    const eng::HighwayRoad& road = *eng::HighwayRoad::instance;
    const auto& pool = eng::HighwayTraffic::instance->cars();
    // Per car, the time its signal was first seen, with -1 for no signal noted. blinked remembers
    // whether a lamp was lit in some frame since then; it has to be remembered because a blinking
    // lamp may be dark in the very frame the car starts to move.
    std::vector<double> signalSince(pool.size(), -1.0);
    std::vector<bool> blinked(pool.size(), false);
    int moves = 0;
    float closest = 1e9f;
    for (int f = 0; f < 15 * 60; ++f) {
        frames(1);
        // The gap counts only while both cars are in lane 1 and intend to stay there. Once one of
        // them is moving over, the distance along z no longer says whether the follower kept
        // clear. The leader's length is taken off, since positions differ by more than the free
        // road between the bodies.
        if (follower.lane == 1 && follower.targetLane == 1 && leader.lane == 1 && leader.targetLane == 1)
            closest = std::min(closest, leader.transform().position().z - follower.transform().position().z - leader.length);
        for (std::size_t i = 0; i < pool.size(); ++i) {
            const eng::HighwayTrafficCar& c = *pool[i];
            if (c.signalling && signalSince[i] < 0.0) signalSince[i] = eng::Time::time();
            if (c.signalling && ((c.leftSignal && c.leftSignal->activeSelf()) || (c.rightSignal && c.rightSignal->activeSelf())))
                blinked[i] = true;
            // More than 0.2 m from the lane centre counts as moving over; smaller offsets pass as
            // ordinary wobble.
            const bool off = std::abs(c.transform().position().x - road.laneX(c.lane)) > 0.2f;
            if (off && signalSince[i] >= 0.0) {
                // The 0.05 s of slack is three frames at 60 per second, since both the signal and
                // the move are seen only at frame ends and not at the instant they happen.
                EXPECT_GE(eng::Time::time() - signalSince[i], c.signalSeconds - 0.05) << "car " << i << " moved over early";
                EXPECT_TRUE(blinked[i]) << "car " << i << " moved over without blinking";
                ++moves;
                // Clearing the mark counts one move once, though the car stays off centre for many
                // frames. It also requires the signal to be off by then: a car still signalling in
                // the next frame would start a new wait at zero and fail the check above.
                signalSince[i] = -1.0;
                blinked[i] = false;
            }
            EXPECT_TRUE(!off || c.changingLane()) << "car " << i << " left its lane without a lane change";
        }
    }
    EXPECT_GT(closest, 2.0f) << "the follower closed up on the slower car ahead";
    EXPECT_GT(moves, 0) << "no car changed lanes in 15 s";
}

TEST_F(HighwayRun, NearMissesCountPassesCloseByAtSpeedAndTheComboBreaksOnASlowDown) {
    start();
    clearTraffic();
    // At 30 m/s the car covers about 30 m in the second that follows, enough to go past a standing
    // car placed 12 m ahead.
    placeCar(2, 100.0f, 30.0f);
    struct Case {
        int lane;
        int expected;
    };
    // Beside in the next lane: a near miss; two lanes over: none.
    for (const Case& c : {Case{3, 1}, Case{0, 0}}) {
        // The count is compared with its value before the pass, because both cases run in the same
        // scene and the misses add up.
        const int before = player().nearMisses;
        const float z = car().transform().position().z;
        trafficCar(0).placeAt(c.lane, z + 12.0f, 1, 0.0f);
        runFor(1.0);
        EXPECT_EQ(player().nearMisses - before, c.expected) << "lane " << c.lane;
        // The passed car is sent 600 m ahead so it cannot count again, and the speed lost during
        // the second is given back. The speed matters for the combo too, which breaks when the car
        // slows down.
        trafficCar(0).placeAt(0, z + 600.0f, 1, 0.0f);
        car().rigid()->setVelocity(eng::Vec3(0, 0, 30.0f));
    }
    // The pass two lanes over neither raised the combo nor broke it. After the stop the current
    // combo falls to 0 while the best one stays at 1, as the results panel shows the best.
    EXPECT_EQ(player().combo, 1);
    car().rigid()->setVelocity(eng::Vec3(0.0f));
    runFor(0.5);
    EXPECT_EQ(player().combo, 0);
    EXPECT_EQ(player().maxCombo, 1);
    EXPECT_GT(player().distance, 0.01f);

    // Two-way: overtaking from an oncoming lane, and meeting an oncoming car, count twice.
    struct TwoWay {
        int myLane, carLane, dir, expected;
    };
    // Lanes 0 and 1 carry oncoming traffic in this sub-mode. Passing lane 2 from lane 3 counts 1,
    // from lane 1 it counts 2, and a car with direction -1 met in lane 1 counts 2 even though the
    // player keeps to lane 2. A new run per case lets the total be compared directly.
    for (const TwoWay& c : {TwoWay{3, 2, 1, 1}, TwoWay{1, 2, 1, 2}, TwoWay{2, 1, -1, 2}}) {
        fresh();
        start(1);
        clearTraffic();
        placeCar(c.myLane, 100.0f, 30.0f);
        trafficCar(0).placeAt(c.carLane, 112.0f, c.dir, 0.0f);
        runFor(1.0);
        EXPECT_EQ(player().nearMisses, c.expected) << "in lane " << c.myLane << " passing lane " << c.carLane;
    }
}

TEST_F(HighwayRun, ACrashEndsAOneWayRunWhileInTimeAttackItCostsTime) {
    start(0);
    clearTraffic();
    // The standing car is 12 m ahead in the same lane, so at 30 m/s the crash comes within about
    // 0.4 s, well inside the second that is run.
    placeCar(1, 100.0f, 30.0f);
    trafficCar(0).placeAt(1, 112.0f, 1, 0.0f);
    runFor(1.0);
    EXPECT_TRUE(flow().over);
    EXPECT_EQ(eng::Time::timeScale(), 0.0f);

    fresh();
    start(2);
    clearTraffic();
    const float clock = flow().clock;
    placeCar(1, 100.0f, 30.0f);
    trafficCar(0).placeAt(1, 112.0f, 1, 0.0f);
    runFor(1.0);
    EXPECT_FALSE(flow().over);
    // The second that was run accounts for about 1 of the loss, so a drop of more than 5.5 leaves
    // at least 4.5 that can only come from the crash.
    EXPECT_LT(flow().clock, clock - 5.5f) << "the crash penalty and the second run down";
    // A clock of 0.05 s is used up in about three frames. Setting it directly ends the run without
    // driving out the remaining time, and shows that in this sub-mode the clock, not the crash, is
    // what ends it.
    flow().clock = 0.05f;
    runFor(0.2);
    EXPECT_TRUE(flow().over) << "the clock at zero ends the run";
}

// Pausing must stop everything that depends on game time. The sum shown is 1200 stored + 34 from
// the run = 1,234, worked out for display while the store keeps 1200.
TEST_F(HighwayRun, PauseHoldsTheRunAndResumeGivesItBack) {
    start(2);
    store().setInt("Coins", 1200);
    Lanex_Manager::coins = 34;
    placeCar(2, 60.0f, 25.0f);
    Lanex_Manager& m = *Lanex_Manager::instance;
    m.OnPause();
    EXPECT_EQ(eng::Time::timeScale(), 0.0f);
    EXPECT_EQ(eng::AudioListener::volume(), 0.0f);
    EXPECT_EQ(text(m.pauseCoins), "1,234");
    EXPECT_EQ(store().getInt("Coins"), 1200) << "a pause shows the sum and banks nothing";
    const float distance = player().distance, clock = flow().clock;
    const eng::Vec3 at = car().transform().position();
    runFor(2.0);
    // Compared for exact equality, floats included: with a time scale of 0 nothing may move by
    // even the smallest step during the two seconds of frames.
    EXPECT_EQ(player().distance, distance);
    EXPECT_EQ(flow().clock, clock);
    EXPECT_EQ(car().transform().position(), at);
    m.OnResume();
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);
    EXPECT_EQ(eng::AudioListener::volume(), 1.0f);
    runFor(0.5);
    EXPECT_GT(player().distance, distance);
}

TEST_F(HighwayRun, EscapePausesAndResumesLikeThePauseButtonAndBResumes) {
    start();
    clearTraffic();
    Lanex_Manager& m = *Lanex_Manager::instance;
    tap("Escape");
    EXPECT_TRUE(m.PausePanel->activeSelf());
    EXPECT_FALSE(m.GamePlayPanel->activeSelf());
    EXPECT_EQ(eng::Time::timeScale(), 0.0f);
    EXPECT_EQ(eng::AudioListener::volume(), 0.0f);
    tap("Escape");
    EXPECT_FALSE(m.PausePanel->activeSelf());
    EXPECT_TRUE(m.GamePlayPanel->activeSelf());
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);
    // B closes the pause panel; outside it B is the handbrake and pauses nothing.
    tap("PadB");
    EXPECT_FALSE(m.PausePanel->activeSelf());
    tap("Escape");
    tap("PadB");
    EXPECT_FALSE(m.PausePanel->activeSelf());
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);
    // Over, or before the car is released, there is nothing to pause.
    flow().gameOver();
    // Game over has its own panel and has already stopped time. The two frames let it settle
    // before Escape is tried, which must not lay the pause panel over the results.
    frames(2);
    tap("Escape");
    EXPECT_FALSE(m.PausePanel->activeSelf());
    fresh();
    store().setInt("ModeIs", 5);
    load();
    // start() cannot be used here, since it runs past the start wait. After 1 s the car is still
    // held, and Escape must leave both the panel and the time scale as they are.
    runFor(1.0);
    tap("Escape");
    EXPECT_FALSE(Lanex_Manager::instance->PausePanel->activeSelf());
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);
}

TEST_F(HighwayRun, TheRotateButtonRollsTheCarsBodyOnceAtATimeOnlyWhileTheRunIsOn) {
    store().setInt("ModeIs", 5);
    load();
    runFor(1.0);
    // The pivot is not looked for in the scene file but under the car after loading, as it is put
    // in when the car is rigged. The body hangs below it and the wheels do not, so the roll turns
    // what is seen and leaves the physics alone.
    eng::Transform* pivotAt = car().transform().find(Lanex_Manager::kRollPivot);
    ASSERT_NE(pivotAt, nullptr) << "the car was not rigged for the roll";
    eng::GameObject* pivot = &pivotAt->gameObject();
    EXPECT_TRUE(pivot->compareTag(AnimatorControllerForRotation::kRotatingTag));
    EXPECT_TRUE(pivot->transform().find("Chassis")) << "the body rolls on the pivot";
    EXPECT_FALSE(pivot->transform().find("Wheels")) << "the wheels stay with the physics body";
    eng::Animation* roll = pivot->getComponent<eng::Animation>();
    ASSERT_NE(roll, nullptr);
    auto* button = engine->scene().findObjectOfType<eng::HighwayRotateButton>(true);
    ASSERT_NE(button, nullptr);
    // Rotate() reports whether a roll began, which lets the test tell a refusal from a success
    // without waiting for the animation.
    EXPECT_FALSE(button->Rotate()) << "held at the start: no roll";
    // Together with the first second this makes 4.5 s, past the start wait that start() covers
    // with 4.2 s.
    runFor(3.5);
    ASSERT_TRUE(flow().started);
    clearTraffic();
    const int wheels = wheelsTurning();
    ASSERT_GT(wheels, 0);

    // A click of the HUD button rolls the body; the wheels stop turning until the roll ends.
    button->gameObject().getComponent<eng::Button>()->press();
    EXPECT_TRUE(roll->isPlaying(AnimatorControllerForRotation::kRollClip));
    EXPECT_EQ(wheelsTurning(), 0);
    EXPECT_FALSE(button->Rotate()) << "a roll under way is not restarted";
    runFor(0.45);
    // The body's up axis is turned by the pivot's rotation. Upright it has y = 1 and after half a
    // turn y = -1, so a negative value means the roll has passed a quarter turn.
    EXPECT_LT((pivot->transform().localRotation() * eng::Vec3(0.0f, 1.0f, 0.0f)).y, 0.0f) << "half-way the body is upside down";
    runFor(1.0);
    EXPECT_FALSE(roll->isPlaying());
    EXPECT_EQ(wheelsTurning(), wheels) << "the roll's end sets the wheels turning again";
    // The key does the same; paused, neither does anything.
    tap("R");
    EXPECT_TRUE(roll->isPlaying());
    // Lets the roll from the key finish first. A refusal during the pause would otherwise prove
    // nothing, as a roll under way is refused too. The success after OnResume() confirms that only
    // the pause stood in the way.
    runFor(1.5);
    Lanex_Manager::instance->OnPause();
    EXPECT_FALSE(button->Rotate());
    Lanex_Manager::instance->OnResume();
    EXPECT_TRUE(button->Rotate());
}

// Checks the reader of the stored value by itself, then the pool built from it. A missing value is
// normal and gives 1 silently, while one that is out of range, not a number or of the wrong type
// also gives 1 but must be named in the log. A whole number stored as an int is accepted.
TEST_F(HighwayRun, TheStoredTrafficValueScalesThePoolAndABadOneKeepsItWithAWarning) {
    struct Case {
        const char* what;
        std::function<void(eng::KeyValueStore&)> write;
        float density;
        bool warns;
    };
    const Case cases[] = {
        {"absent", [](eng::KeyValueStore&) {}, 1.0f, false},
        {"the density preset", [](eng::KeyValueStore& s) { s.setFloat("traffic", 2.0f); }, 2.0f, false},
        {"lighter", [](eng::KeyValueStore& s) { s.setFloat("traffic", 0.5f); }, 0.5f, false},
        {"a whole number", [](eng::KeyValueStore& s) { s.setInt("traffic", 3); }, 3.0f, false},
        {"too dense", [](eng::KeyValueStore& s) { s.setFloat("traffic", 40.0f); }, 1.0f, true},
        {"zero", [](eng::KeyValueStore& s) { s.setFloat("traffic", 0.0f); }, 1.0f, true},
        {"not a number", [](eng::KeyValueStore& s) { s.setFloat("traffic", std::nanf("")); }, 1.0f, true},
        {"a word", [](eng::KeyValueStore& s) { s.setString("traffic", "heavy"); }, 1.0f, true},
    };
    for (const Case& c : cases) {
        // Each case has its own store and its own log capture, so neither a value nor a warning
        // from an earlier case can reach a later one. The quoted key is searched for so that other
        // uses of the word do not match.
        eng::KeyValueStore kv;
        c.write(kv);
        eng::LogCapture log;
        EXPECT_EQ(eng::HighwayTraffic::density(kv), c.density) << c.what;
        EXPECT_EQ(log.contains("\"traffic\""), c.warns) << c.what;
    }
    // The run's pool, as the density preset leaves the store.
    store().setFloat("traffic", 2.0f);
    start();
    EXPECT_EQ(eng::HighwayTraffic::instance->cars().size(), 2u * static_cast<std::size_t>(eng::HighwayTraffic::instance->poolSize));
}

TEST_F(HighwayRun, RestartFromPauseLoadsAtOnceAndFromTheResultsHalfASecondLater) {
    start();
    // The reference turns false once its object is destroyed, so it tells when the old scene has
    // gone. The static instance could not, since it would point to the new manager by then.
    eng::Ref<Lanex_Manager> first = Lanex_Manager::instance;
    first->OnPause();
    first->Pause_OnRestart();
    // Both restarts must set time going again before the reload, or the new run would begin frozen
    // by the pause or the game over that came before it.
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);
    frames(1);
    EXPECT_FALSE(first) << "the pause panel's restart reloads at the end of the frame";

    frames(2);
    eng::Ref<Lanex_Manager> second = Lanex_Manager::instance;
    ASSERT_TRUE(second);
    flow().gameOver();
    second->OnRestart();
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);
    EXPECT_TRUE(second->LoadingPanel->activeSelf());
    // 27 frames are 0.45 s, before the half second is up; 6 more make 0.55 s, after it.
    frames(27);
    EXPECT_TRUE(second) << "the results panel's restart waits 0.5 s";
    frames(6);
    EXPECT_FALSE(second);
}

TEST_F(HighwayRun, TheAudioSwitchesFollowTheStoreAndAnOddValueLeavesTheButtonsAlone) {
    struct Case {
        int music;
        bool onShown, offShown;
    };
    // 1 and 0 choose the "on" and "off" buttons. 7 is neither, so the buttons stay as the scene
    // has them, which looks the same as 1; the stored 7 must survive, as must the 0.
    for (const Case& c : {Case{1, true, false}, Case{0, false, true}, Case{7, true, false}}) {
        fresh();
        store().setInt("ModeIs", 5);
        store().setInt("musicOnOff", c.music);
        load();
        frames(2);
        ASSERT_TRUE(Lanex_Manager::instance);
        const Lanex_Manager& m = *Lanex_Manager::instance;
        // The scene shows the "on" button and hides the "off" one.
        EXPECT_EQ(m.musicOnBtn->activeSelf(), c.onShown) << c.music;
        EXPECT_EQ(m.musicOffBtn->activeSelf(), c.offShown) << c.music;
        EXPECT_EQ(store().getInt("musicOnOff"), c.music) << "only 1 is written back";
    }
}

TEST(HighwayMoney, DistanceAndHighSpeedTermsAreFlooredSeparately) {
    struct Case {
        float km;
        int misses;
        float fast;
        int expected;
    };
    // In the first case 0.99 and 0.98 each floor to 0, leaving 3 * 10 = 30, where flooring the sum
    // 31.97 would give 31. In the second, 1.5 and 1.5 floor to 1 + 1 = 2, where their sum would
    // give 3. 1.999 km is 199.9 and pays 199, not 200.
    for (const Case& c : {Case{0.0099f, 3, 0.49f, 30}, Case{0.015f, 0, 0.75f, 2}, Case{1.999f, 0, 0.0f, 199},
                          Case{2.5f, 7, 61.5f, 250 + 70 + 123}, Case{0.0f, 0, 0.0f, 0}})
        EXPECT_EQ(Lanex_GameOverPanel::money(c.km, c.misses, c.fast, 100, 10, 2), c.expected)
            << c.km << " km, " << c.misses << " misses, " << c.fast << " s";
}

// Follows the pay-out in time. The coins are banked as soon as the run ends, 500 + 7 = 507, and
// the money comes with the panel's contents, 40 + 30 = 70. A second gameOver() must pay neither
// again.
TEST_F(HighwayRun, GameOverPaysTheCoinsAndTheMoneyOnceAndFillsTheResults) {
    start(0);
    store().setInt("Coins", 500);
    store().setInt("Currency", 40);
    Lanex_Manager::coins = 7;
    // The same inputs as the first money case: distance and high speed each fall just short of one
    // unit, so the three near misses alone make up the 30.
    player().distance = 0.0099f;
    player().nearMisses = 3;
    player().maxCombo = 2;
    player().highSpeedTotal = 0.49f;
    Lanex_GameOverPanel& panel = results();
    flow().gameOver();
    EXPECT_EQ(store().getInt("Coins"), 507);
    EXPECT_EQ(eng::Time::timeScale(), 0.0f);
    EXPECT_FALSE(panel.content->activeSelf());
    // Half a second, so the contents are still hidden; the 40 frames after it bring the total to
    // about 1.17 s. The time scale is 0 by now, so the panel has to wait in real time.
    frames(30);
    EXPECT_EQ(store().getInt("Currency"), 40) << "the money comes with the contents, after 1 s";
    frames(40);
    EXPECT_TRUE(panel.content->activeSelf());
    EXPECT_EQ(store().getInt("Currency"), 70);
    frames(90); // the labels count up to their values
    // The label rounds 0.0099 km to two decimals, while the pay-out floors it to nothing. What is
    // shown and what is paid therefore differ on purpose.
    EXPECT_EQ(text(panel.totalDistance), "0.01KM");
    EXPECT_EQ(text(panel.totalCombo), "2");
    EXPECT_EQ(text(panel.totalCoins), "7.0");
    EXPECT_EQ(text(panel.totalDestroyed), "0.0");
    EXPECT_EQ(text(panel.completeCoins), "507");
    EXPECT_EQ(text(panel.currencyText), "70");
    flow().gameOver();
    frames(90);
    EXPECT_EQ(store().getInt("Coins"), 507);
    EXPECT_EQ(store().getInt("Currency"), 70);
}

// In this sub-mode the panel opens at once with the coin total filled in, whereas a one-way run
// keeps it hidden for the first second. The remaining labels follow the same wait in both.
TEST_F(HighwayRun, TimeAttackShowsItsContentsBeforeTheOneSecondWait) {
    start(2);
    store().setInt("Coins", 2500);
    player().distance = 1.234f;
    Lanex_GameOverPanel& panel = results();
    flow().gameOver();
    EXPECT_TRUE(panel.content->activeSelf());
    EXPECT_EQ(text(panel.completeCoins), "2,500");
    EXPECT_NE(text(panel.totalDistance), "1.23KM") << "the other labels wait for the second";
    // 2.5 s in all, the one second wait and then time for the labels to count up to their final
    // values.
    frames(150);
    EXPECT_EQ(text(panel.totalDistance), "1.23KM");
}

TEST_F(HighwayRun, BadStoredChoicesFallBackToTheFirstWithAWarning) {
    struct Case {
        const char* key;
        std::function<void(eng::KeyValueStore&)> write;
    };
    // Two ways to be bad for each key: a number outside the choices, and a value of the wrong
    // type. The types matter even when the content looks fine, as with the text "1" and the float
    // 2.0, which are not converted.
    const Case cases[] = {
        {"SelectedModeIndex", [](eng::KeyValueStore& s) { s.setInt("SelectedModeIndex", 3); }},
        {"SelectedModeIndex", [](eng::KeyValueStore& s) { s.setString("SelectedModeIndex", "1"); }},
        {"SelectedEnvIndex", [](eng::KeyValueStore& s) { s.setInt("SelectedEnvIndex", -1); }},
        {"SelectedEnvIndex", [](eng::KeyValueStore& s) { s.setFloat("SelectedEnvIndex", 2.0f); }},
    };
    for (const Case& c : cases) {
        fresh();
        store().setInt("ModeIs", 5);
        c.write(store());
        // Opened before load(), as the warning is written while the scene reads its choices.
        // start() is not used because it would overwrite the bad value with a good one.
        eng::LogCapture log;
        load();
        // Both choices are checked whichever key was bad: the broken one falls back to 0, and the
        // other, left unset, must be 0 as well.
        EXPECT_EQ(static_cast<int>(flow().mode), 0) << c.key;
        EXPECT_EQ(flow().scenery, 0) << c.key;
        EXPECT_TRUE(log.contains(c.key)) << c.key;
        EXPECT_EQ(engine->resources().pathOf(eng::RenderSettings::skybox()), "SkyBox/sk13") << c.key;
    }
    // A good choice picks its scenery and sky.
    fresh();
    store().setInt("ModeIs", 5);
    store().setInt("SelectedEnvIndex", 2);
    load();
    EXPECT_EQ(flow().scenery, 2);
    EXPECT_EQ(engine->resources().pathOf(eng::RenderSettings::skybox()), "SkyBox/sk11");
    EXPECT_TRUE(engine->scene().find("EndlessLanex/Snow"));
}

TEST(HighwaySky, AMissingSkyMaterialKeepsTheSceneSkyAndSaysSo) {
    // This test runs its own engine on the test assets, without the fixture, so it clears the
    // state shared by the whole run itself, before and after.
    racetest::resetRunWideState();
    eng::Engine::Config c;
    c.assetDir = std::string(SKYRAMP_TEST_DATA) + "/assets";
    eng::Engine engine(c);
    engine.store().setInt("SelectedEnvIndex", 1);
    eng::LogCapture log;
    ASSERT_TRUE(engine.loadSceneNow("HighwaySky")) << engine.lastLoadError();
    engine.frame(1.0 / 60.0);
    // The scene has no sky of its own, so keeping it means null here. The log must name the
    // material that could not be found.
    EXPECT_EQ(eng::RenderSettings::skybox(), nullptr);
    EXPECT_TRUE(log.contains("SkyBox/sk14"));
    racetest::resetRunWideState();
}

} // namespace

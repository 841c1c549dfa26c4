// The race controller driven through the real race scene "Levels": start-up by stored mode, level
// and car, car activation and dressing, control schemes, gas and nitro, pause, audio switches,
// graphics presets and bad stored data.
#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/Driver.h"
#include "audio/SoundManager.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/device/Application.h"
#include "platform/render/QualitySettings.h"
#include "platform/services/AnalyticsLogger.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/util/Format.h"
#include "platform/vehicle/VehicleChassis.h"
#include "platform/vehicle/VehicleInputOverride.h"
#include "platform/vehicle/VehicleSettings.h"
#include "race/BuildLevel.h"
#include "race/GameManager.h"
#include "race/carProperties.h"
#include "game/support/RaceSceneFixture.h"

namespace {

using MC = eng::VehicleSettings::MobileController;
using CT = eng::VehicleSettings::ControllerType;
// Step for the tests that drive the engine themselves: DrivenRace hands it to its driver, and the
// read-out test passes it to engine.frame. At this step 240 frames make 4 seconds of game time.
constexpr double kDt = 1.0 / 60.0;

// A stand-in for the intro director, which comes later: registered under its name only while
// the game does not register one itself.
struct IntroDirectorStandIn : public eng::Component {
    // Counts the calls instead of only flagging one, so the test can tell a single skip from a
    // repeated one.
    int skips = 0;
    void skipStartAnim() { ++skips; }
    // Publishes the method under its string name, which is what lets a caller that does not know
    // this type reach it. A change to that string breaks the link without a compile error.
    static void reflect(eng::Fields<IntroDirectorStandIn>& f) { f.op("skipStartAnim", &IntroDirectorStandIn::skipStartAnim); }
};
template <class T>
bool registerStandIn(const char* name) {
    static const bool ours = [name] {
        auto& registry = eng::TypeRegistry::instance();
        if (registry.find(name)) return false;
        registry.addComponent<T>(name);
        return true;
    }();
    return ours;
}

// Adds lookups, button presses and activity checks to the shared race fixture. The tests built on
// it write the stored keys first and call load() afterwards, because the race start reads mode,
// level, car and settings from the store; a key written after load() does not shape that start.
class RaceSceneTest : public racetest::RaceSceneFixture {
protected:
    // Also finds objects that are switched off, such as the contents of a closed panel. It throws
    // on a wrong path, so callers can use the reference without a null check and the test fails
    // with the path in its message.
    eng::GameObject& object(const std::string& path) {
        eng::GameObject* g = engine->scene().findIncludingInactive(path);
        if (!g) throw std::runtime_error("no object at " + path);
        return *g;
    }
    // Presses the usable button bound to GameManager.<operation>, as a finger would.
    void press(const std::string& operation) {
        // The search goes by the bound operation and not by the button's place in the scene, so a
        // moved button is still found while a lost binding fails. The ASSERT below leaves only
        // this helper: after a missing button the calling test carries on with its next line.
        eng::Button* b = eng::Button::findBoundTo(engine->scene(), "GameManager." + operation);
        ASSERT_NE(b, nullptr) << "no usable button bound to GameManager." << operation;
        EXPECT_TRUE(b->press());
    }
    // The logged analytics events, which the start-up tests search or compare in order.
    std::vector<std::string> events() const { return engine->analytics().events(); }
    // Reads the object's own switch and ignores its parents, so a mark inside a closed panel can
    // still count as active. An unset reference counts as inactive, which means an EXPECT_FALSE on
    // it also passes when the scene never filled the field.
    static bool active(const eng::Ref<eng::GameObject>& g) { return g && g->activeSelf(); }
    // Used where exactly one or none of a list may be on; an unset element adds nothing to the
    // count.
    static int activeCount(const std::vector<eng::Ref<eng::GameObject>>& list) {
        return static_cast<int>(std::count_if(list.begin(), list.end(), [](const auto& g) { return active(g); }));
    }

};

// ---- Start-up --------------------------------------------------------------------------------

TEST_F(RaceSceneTest, StartUpFollowsTheStoredModeLevelAndCar) {
    // The first three fields are what gets stored, the rest what the started race must show. The
    // index is zero-based while event and label count from one.
    struct Case {
        int mode, index, car;
        const char* levelEvent;
        const char* label;
        bool fourModes, opponents, endless, songChange, schemeApplied;
    };
    // For example mode 2 with index 4 gives "mode2_level_5_loaded" and "LEVEL 5". Mode 5 is the
    // odd row: its event carries no level number, the four-mode object is off, the endless one is
    // on, and the stored control scheme is not applied.
    const Case cases[] = {
        {2, 4, 3, "mode2_level_5_loaded", "LEVEL 5", true, false, false, false, true},
        {1, 2, 0, "mode1_level_3_loaded", "LEVEL 3", true, false, false, true, true},
        {3, 0, 16, "mode3_level_1_loaded", "LEVEL 1", true, true, false, true, true},
        {4, 9, 7, "mode4_level_10_loaded", "LEVEL 10", true, true, false, true, true},
        {5, 0, 5, "mode5_loaded", "LEVEL 1", false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " index " + std::to_string(c.index));
        // Each row starts over before its keys are written, so that no key, event or scene object
        // of the row before can make this one pass.
        fresh();
        choose(c.mode, c.index, c.car);
        // Stored for every row, mode 5 included, so that the last row proves a valid scheme is
        // left unused there and not merely missing.
        store().setString("VehicleControl", "Tilt");
        // A scheme the race must leave alone when it does not apply one.
        eng::VehicleSettings::instance().controllerType = CT::Keyboard;
        // Keys and settings have to be in place by now, since everything checked below is decided
        // while the scene starts.
        GameManager& gm = load();

        const auto ev = events();
        const auto at = std::find(ev.begin(), ev.end(), c.levelEvent);
        ASSERT_NE(at, ev.end()) << "no " << c.levelEvent;
        // Guards the read of the following element: the level event could be the last one logged.
        ASSERT_NE(at + 1, ev.end());
        EXPECT_EQ(*(at + 1), "car_" + std::to_string(c.car) + "_selected"); // right after the level event
        EXPECT_EQ(gm.levelNo->text, c.label);

        EXPECT_EQ(active(gm.FourModesObjs[0]), c.fourModes);
        EXPECT_EQ(active(gm.Opponents), c.opponents);
        EXPECT_EQ(active(gm.EndlessLanex), c.endless);
        EXPECT_EQ(gm.musicChange->getComponent<eng::Button>()->interactable, c.songChange);

        const auto& settings = eng::VehicleSettings::instance();
        // An applied "Tilt" shows as Mobile plus Gyro with both of its marks on. In mode 5 the
        // Keyboard value set before the load must survive, and the two mark lists together must
        // have nothing active.
        if (c.schemeApplied) {
            EXPECT_EQ(settings.controllerType, CT::Mobile);
            EXPECT_EQ(settings.mobileController, MC::Gyro);
            EXPECT_TRUE(active(gm.cntrlSel[GameManager::kSchemeTilt]));
            EXPECT_TRUE(active(gm.cntrlHighlight[GameManager::kSchemeTilt]));
        } else {
            EXPECT_EQ(settings.controllerType, CT::Keyboard);
            EXPECT_EQ(activeCount(gm.cntrlSel) + activeCount(gm.cntrlHighlight), 0);
        }
        // No car before an intro asks for one.
        EXPECT_EQ(gm.tempPlayer, nullptr);
        // A race starts at normal speed, whatever an earlier pause may have left behind.
        EXPECT_EQ(eng::Time::timeScale(), 1.0f);
    }
}

// Only the mode is written here, so level index and car both come from their defaults. Comparing
// the whole event list also shows that nothing else is logged at the start.
TEST_F(RaceSceneTest, AModeFiveRaceWithNoStoredIndexReadsLevelOne) {
    store().setInt("ModeIs", 5);
    GameManager& gm = load();
    EXPECT_EQ(gm.levelNo->text, "LEVEL 1");
    EXPECT_EQ(events(), (std::vector<std::string>{"mode5_loaded", "car_0_selected"}));
}

// A damaged store can hold any int as the level index: the label never shows a wrapped, negative
// or impossible level number.
TEST_F(RaceSceneTest, TheLevelLabelStaysSaneForStoredIndicesAtTheIntLimits) {
    // The label shows index + 1, so 2147483647 is the value at which a plain int sum would
    // overflow, and the smallest int would give a negative number. Index 10 in mode 4 is just one
    // past its last level, and mode 5 takes the largest int with no upper limit checked.
    const std::pair<int, int> cases[] = {{1, std::numeric_limits<int>::max()}, {1, std::numeric_limits<int>::min()},
                                         {4, 10}, {5, std::numeric_limits<int>::max()}};
    for (const auto& [mode, index] : cases) {
        SCOPED_TRACE("mode " + std::to_string(mode) + " index " + std::to_string(index));
        fresh();
        store().setInt("ModeIs", mode);
        store().setInt("StarterMode" + std::to_string(mode), index);
        GameManager& gm = load();
        const std::string label = gm.levelNo->text;
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        ASSERT_EQ(label.rfind("LEVEL", 0), 0u) << label;
        EXPECT_EQ(label.find('-'), std::string::npos) << label;
        // "LEVEL " is six characters long, so a number begins at position 6: "LEVEL 1" has seven
        // characters and substr(6) gives "1". A label with no number is accepted and skips the
        // range checks.
        if (label.size() > 6) {
            // Parsed as long long, because a label of 2147483648, one past the int limit, would
            // make a parse into a 32-bit type throw instead of being compared.
            const long long shown = std::stoll(label.substr(6));
            EXPECT_GE(shown, 1);
            // The upper limit holds for modes 1 to 4, whose level counts are asked of GameManager;
            // for mode 5 only the lower limit is checked.
            if (mode <= 4) {
                EXPECT_LE(shown, GameManager::levelCount(mode));
            }
        }
    }
}

TEST_F(RaceSceneTest, EachLoadHandsTheInstanceToItsOwnControllerAndASecondOneDoesNotTakeIt) {
    GameManager& first = load();
    // A second controller in the same scene gets a frame to start up, the moment at which it could
    // take over the shared instance. The first one must still hold it afterwards.
    eng::GameObject& extra = engine->scene().createObject("SecondController");
    extra.addComponent<GameManager>();
    frames(1);
    EXPECT_EQ(GameManager::instance.get(), &first);

    load(); // the first controller goes with its scene
    // The controller is looked up again by name because `first` refers to an object of the scene
    // that was just replaced and must not be used any more.
    eng::GameObject* owner = engine->scene().find("GameManager");
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(GameManager::instance.get(), owner->getComponent<GameManager>());
}

TEST_F(RaceSceneTest, AudioSwitchButtonsShowTheStoredStateAndFlipIt) {
    choose(1, 0, 0);
    // Only the music is stored as off. The sound key is left out, so the check on soundOnOff
    // further down sees a value the start itself has written.
    store().setInt("musicOnOff", 0);
    GameManager& gm = load();
    gm.ActivePlayerCar();
    // Gives the newly activated car time to start, since the sound switches below act on
    // gm.activeCar as well as on the store.
    frames(2);
    EXPECT_FALSE(active(gm.musicOnBtn));
    EXPECT_TRUE(active(gm.musicOffBtn));
    EXPECT_TRUE(active(gm.soundOnBtn));
    EXPECT_FALSE(active(gm.soundOffBtn));
    // The default of -1 tells a missing key apart from a stored 0, which a default of 0 would
    // hide.
    EXPECT_EQ(store().getInt("soundOnOff", -1), 1); // the start writes what it shows

    // press() accepts only a usable button, so the pause panel is opened before its switches are
    // tried.
    press("gamePause");
    // The operations are named after the state their button shows, not after what a press brings
    // about. With the music off the MusicOff button is the visible one, and pressing it stores 1
    // and starts the music; MusicOn then stores 0 and stops it.
    press("MusicOff");
    EXPECT_EQ(store().getInt("musicOnOff", -1), 1);
    EXPECT_TRUE(active(gm.musicOnBtn));
    EXPECT_TRUE(audio::SoundManager::instance->gameplay_music->isPlaying()); // mode 1 plays the race music
    press("MusicOn");
    EXPECT_EQ(store().getInt("musicOnOff", -1), 0);
    EXPECT_FALSE(audio::SoundManager::instance->gameplay_music->isPlaying());

    // The sound switch has to reach the car that is already driving as well as the store, so its
    // soundsOn flag is followed through both presses.
    eng::VehicleController* car = gm.activeCar.get();
    ASSERT_NE(car, nullptr);
    press("SoundOn");
    EXPECT_EQ(store().getInt("soundOnOff", -1), 0);
    EXPECT_FALSE(car->soundsOn);
    EXPECT_TRUE(active(gm.soundOffBtn));
    press("SoundOff");
    EXPECT_EQ(store().getInt("soundOnOff", -1), 1);
    EXPECT_TRUE(car->soundsOn);
}

TEST_F(RaceSceneTest, ACarActivatedWithTheSoundOffStaysSilent) {
    choose(1, 0, 3);
    store().setInt("soundOnOff", 0);
    GameManager& gm = load();
    gm.ActivePlayerCar();
    ASSERT_NE(gm.tempPlayer, nullptr);
    // No frame runs between the activation and this check, so the activation itself must silence
    // the car. The controller is taken from tempPlayer for the same reason: nothing here has
    // waited for activeCar to be filled.
    EXPECT_FALSE(gm.tempPlayer->getComponent<eng::VehicleController>()->soundsOn);
}

// ---- Cars ------------------------------------------------------------------------------------

TEST_F(RaceSceneTest, FormulaCarsZeroTenTwelveThirteenAndFifteenAllDriveModelFZeroInTheirOwnBody) {
    // Material, engine and flame are positions in the lists of carProperties; an engine of -1
    // means that no engine part is shown.
    struct Case {
        int car, material, engine, flame;
    };
    // Car 13, for example, must wear carMaterials[4], show engine part 1 and use engineFlame[2].
    // Cars 0, 12 and 15 show no engine part and share flame 0, so their material is all that sets
    // them apart here.
    const Case cases[] = {{0, 0, -1, 0}, {10, 3, 0, 1}, {12, 1, -1, 0}, {13, 4, 1, 2}, {15, 2, -1, 0}};
    // Collects the material of each car. As a set drops duplicates, five entries at the end mean
    // that no two of the five cars share a body.
    std::set<const eng::Material*> bodies;
    for (const Case& c : cases) {
        SCOPED_TRACE("car " + std::to_string(c.car));
        fresh();
        choose(1, 0, c.car);
        GameManager& gm = load();
        gm.ActivePlayerCar();
        const carProperties& props = *carProperties::instance;

        ASSERT_EQ(gm.tempPlayer, gm.formulaCar[0]);
        EXPECT_EQ(activeCount(gm.formulaCar) + activeCount(gm.sportsCar), 1); // only F[0]
        ASSERT_TRUE(gm.formulaCar1);
        EXPECT_EQ(gm.formulaCar1->sharedMaterial(), props.carMaterials[static_cast<std::size_t>(c.material)].get());
        bodies.insert(gm.formulaCar1->sharedMaterial());
        // Walks all three engine parts, so a part left on by mistake fails as well. With -1 the
        // comparison is false for each of them.
        for (int e = 0; e < 3; ++e)
            EXPECT_EQ(active(props.carEngine[static_cast<std::size_t>(e)]), e == c.engine) << "engine part " << e;
        EXPECT_EQ(gm.tempNitroEffect, props.engineFlame[static_cast<std::size_t>(c.flame)]);
        EXPECT_EQ(gm.tempAirEffect, props.airLines);
        EXPECT_EQ(gm.tempTyreDisk1, props.tyreDiskLines[0]);
        EXPECT_EQ(gm.tempTyreDisk2, props.tyreDiskLines[1]);
        // The effects ride on the car they dress.
        EXPECT_EQ(gm.tempNitroEffect->parent(), gm.tempPlayer.get());
        // Body and position references must point at the activated car, because code that moves or
        // follows the player goes through them.
        EXPECT_EQ(gm.playerRigidbody.get(), gm.tempPlayer->getComponent<eng::Rigidbody>());
        EXPECT_EQ(gm.playerPos, gm.tempPlayer);
    }
    EXPECT_EQ(bodies.size(), 5u); // five different bodies
}

TEST_F(RaceSceneTest, EveryCarActivatesItsModelAndFamilyLeanLimit) {
    // Model of each car: family and element.
    const std::pair<bool, int> models[GameManager::kCarCount] = {
        {true, 0}, {true, 1}, {false, 1}, {false, 0}, {false, 3}, {false, 1}, {false, 2}, {false, 6}, {false, 1},
        {true, 2}, {true, 0}, {false, 4}, {true, 0}, {true, 0}, {false, 5}, {true, 0}, {false, 7}};
    // Read in steps of two: car 2 takes material 0, car 5 material 1 and car 8 material 2, all
    // three on the same model.
    const int sportsBody[] = {2, 0, 5, 1, 8, 2}; // cars 2, 5, 8 recolour S[1]: car, material pairs
    choose(1, 0, 0);
    GameManager& gm = load();
    const carProperties& props = *carProperties::instance;
    // All cars are selected one after another in a single loaded scene, so each pass also shows
    // that a choice replaces the one before it.
    for (int car = 0; car < GameManager::kCarCount; ++car) {
        SCOPED_TRACE("car " + std::to_string(car));
        gm.selectCar(car);
        // Car 9, for example, is {true, 2}, so formulaCar[2] must be the active player and its
        // chassis must carry the formula lean limit.
        const auto& [formula, model] = models[car];
        const auto& family = formula ? gm.formulaCar : gm.sportsCar;
        ASSERT_EQ(gm.tempPlayer, family[static_cast<std::size_t>(model)]);
        EXPECT_TRUE(gm.tempPlayer->activeSelf());
        auto* chassis = gm.tempPlayer->getComponentInChildren<eng::VehicleChassis>();
        ASSERT_NE(chassis, nullptr);
        EXPECT_EQ(chassis->horizontalLeanLimit, formula ? gm.formulaHorizLeanLimit : gm.sportsHorizLeanLimit);
    }
    for (int i = 0; i < 6; i += 2) {
        gm.selectCar(sportsBody[i]);
        EXPECT_EQ(gm.tempPlayer, gm.sportsCar[1]);
        EXPECT_EQ(gm.sportsCar2->sharedMaterial(), props.carMaterials[static_cast<std::size_t>(sportsBody[i + 1])].get())
            << "car " << sportsBody[i];
    }
    // Without this the lean checks above would also pass if the two families were mixed up.
    EXPECT_NE(gm.formulaHorizLeanLimit, gm.sportsHorizLeanLimit); // the scene gives each family its own
}

TEST_F(RaceSceneTest, WingLevelsOfModeTwoDressTheWingsAndOthersLeaveThem) {
    // Indices 0 and 5 are wing levels, being divisible by five; index 1 is not and serves as the
    // counter-example.
    for (int index : {0, 5, 1}) {
        SCOPED_TRACE("mode 2 index " + std::to_string(index));
        fresh();
        choose(2, index, 7);
        GameManager& gm = load();
        // Must be read before the car is activated, since activation is what may swap the
        // material. The left wing's material is the reference for both sides when nothing should
        // change.
        const eng::Material* before = gm.wingsMR_L[7]->sharedMaterial();
        gm.ActivePlayerCar();
        const bool wingLevel = index % 5 == 0;
        for (const auto* side : {&gm.wingsMR_L, &gm.wingsMR_R}) {
            const eng::Material* now = (*side)[7]->sharedMaterial();
            if (wingLevel) EXPECT_EQ(now, gm.wingsMat[7].get());
            else EXPECT_EQ(now, before);
        }
    }
}

TEST_F(RaceSceneTest, GetPlayerCarActivatesTheCarAtReducedScale) {
    choose(5, 0, 4);
    GameManager& gm = load();
    // The returned controller must sit on the same object that became the player: car 4 is the
    // sports model 3. The call both activates the car and shrinks it, so no separate activation
    // comes first.
    eng::VehicleController* vc = gm.getPlayerCar();
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(&vc->gameObject(), gm.sportsCar[3].get());
    const eng::Vec3 s = gm.tempPlayer->transform().localScale();
    EXPECT_FLOAT_EQ(s.x, 0.6f);
    EXPECT_FLOAT_EQ(s.y, 0.6f);
    EXPECT_FLOAT_EQ(s.z, 0.6f);
}

TEST_F(RaceSceneTest, ModesThreeAndFourStartTheCarOnTheRespawnPoint) {
    choose(3, 0, 1);
    GameManager& gm = load();
    eng::GameObject& spot = engine->scene().createObject("Spot");
    spot.transform().setPosition({3, 40, 12});
    spot.transform().setEulerAngles({0, 90, 0});
    // The respawn point has to be set before the activation that reads it. The spot lies away from
    // the origin and is turned by 90 degrees, so neither position nor heading can match by chance.
    gm.respawnPosition = &spot;
    gm.ActivePlayerCar();
    const eng::Vec3 p = gm.tempPlayer->transform().position();
    EXPECT_NEAR(p.x, 3.0f, 1e-4);
    EXPECT_NEAR(p.y, 40.0f, 1e-4);
    EXPECT_NEAR(p.z, 12.0f, 1e-4);
    EXPECT_NEAR(gm.tempPlayer->transform().eulerAngles().y, 90.0f, 1e-3);
    // Placing the car must not leave its body kinematic, or physics forces would no longer move
    // it.
    EXPECT_FALSE(gm.playerRigidbody->isKinematic());
}

TEST_F(RaceSceneTest, BoostEffectsShowOnTheActiveCarAndTheHighwayFormLeavesTheAirStream) {
    choose(1, 0, 13);
    GameManager& gm = load();
    gm.ActivePlayerCar();
    gm.boostEffects(true);
    // The effects are taken by reference from the controller and must keep the car as their
    // parent, so that they travel with it.
    for (const auto* e : {&gm.tempNitroEffect, &gm.tempAirEffect, &gm.tempTyreDisk1, &gm.tempTyreDisk2}) {
        EXPECT_TRUE(active(*e)) << (*e)->name();
        EXPECT_EQ((*e)->parent(), gm.tempPlayer.get());
    }
    // This flag runs opposite to the boost: false while the effects show, true once they are off.
    EXPECT_FALSE(gm.disableSkidParticles);
    gm.boostEffects(false);
    for (const auto* e : {&gm.tempNitroEffect, &gm.tempAirEffect, &gm.tempTyreDisk1, &gm.tempTyreDisk2})
        EXPECT_FALSE(active(*e)) << (*e)->name();
    EXPECT_TRUE(gm.disableSkidParticles);

    // Starts from the state in which all four effects are off, so what is active now was switched
    // on by this call. Of the effects checked, the air stream alone stays off.
    gm.boostEffects_Lanex(true);
    EXPECT_TRUE(active(gm.tempNitroEffect));
    EXPECT_TRUE(active(gm.tempTyreDisk2));
    EXPECT_FALSE(active(gm.tempAirEffect));
    EXPECT_FALSE(gm.disableSkidParticles);
}

TEST_F(RaceSceneTest, ANitroPickupFillsTheStoreAndItsEffectGoesAfterTwoSeconds) {
    choose(1, 0, 0);
    GameManager& gm = load();
    gm.ActivePlayerCar();
    frames(2);
    ASSERT_NE(gm.activeCar, nullptr);
    // The store and the gauge both begin nearly empty, so the full values expected below can only
    // come from the pickup.
    gm.activeCar->nitro = 10.0f;
    gm.nitroFiller->setFillAmount(0.1f);
    eng::GameObject& point = engine->scene().createObject("NitroPoint");
    point.transform().setPosition({4, 35, 60});
    point.transform().setEulerAngles({0, 45, 0});

    gm.callNitroPickup(point.transform());
    ASSERT_NE(gm.tempObj, nullptr);
    const eng::Vec3 p = gm.tempObj->transform().position();
    // The offsets are added along the world axes. The point is turned by 45 degrees, yet x is
    // still expected at 4 plus nitroOffset_x and not at a rotated position; only the heading is
    // taken over from the point.
    EXPECT_NEAR(p.x, 4.0f + gm.nitroOffset_x, 1e-4);
    EXPECT_NEAR(p.y, 35.0f + gm.nitroOffset_y, 1e-4);
    EXPECT_NEAR(p.z, 60.0f + gm.nitroOffset_z, 1e-4);
    EXPECT_NEAR(gm.tempObj->transform().eulerAngles().y, 45.0f, 1e-3);
    EXPECT_TRUE(gm.tempObj->activeInHierarchy());
    EXPECT_EQ(gm.activeCar->nitro, 100.0f);
    EXPECT_EQ(gm.nitroFiller->fillAmount(), 1.0f);

    // The two runs straddle the two-second limit: at 1.9 seconds the effect must still exist, at
    // 2.1 it must be gone and tempObj must read as null.
    runFor(1.9);
    EXPECT_NE(gm.tempObj, nullptr);
    runFor(0.2);
    EXPECT_EQ(gm.tempObj, nullptr);
}

// ---- Controls --------------------------------------------------------------------------------

TEST_F(RaceSceneTest, AnUnknownStoredSchemeLeavesEveryMarkOffAndTheSettingsAsTheyWere) {
    choose(1, 0, 0);
    // None of the three names the game stores, which are "Buttons", "SteeringWheel" and "Tilt".
    store().setString("VehicleControl", "Joystick");
    auto& settings = eng::VehicleSettings::instance();
    // Both settings are given known values before the load, so any change made during the start
    // would show.
    settings.controllerType = CT::Keyboard;
    settings.mobileController = MC::SteeringWheel;
    GameManager& gm = load();
    EXPECT_EQ(activeCount(gm.cntrlSel), 0);
    EXPECT_EQ(activeCount(gm.cntrlHighlight), 0);
    EXPECT_EQ(settings.controllerType, CT::Keyboard);
    EXPECT_EQ(settings.mobileController, MC::SteeringWheel);
    // The unknown name must also stay in the store and not be replaced by a default.
    EXPECT_EQ(store().getString("VehicleControl"), "Joystick");
}

TEST_F(RaceSceneTest, StoredAndChosenSchemesMarkTheirElementAndSetTheSettings) {
    // The element is the position in both mark lists, cntrlSel and cntrlHighlight, which share one
    // order.
    struct Case {
        const char* stored;
        int element;
        MC scheme;
    };
    const Case stored[] = {{"Buttons", 0, MC::TouchScreen}, {"SteeringWheel", 1, MC::SteeringWheel}, {"Tilt", 2, MC::Gyro}};
    for (const Case& c : stored) {
        SCOPED_TRACE(c.stored);
        fresh();
        choose(1, 0, 0);
        store().setString("VehicleControl", c.stored);
        GameManager& gm = load();
        EXPECT_EQ(eng::VehicleSettings::instance().mobileController, c.scheme);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(active(gm.cntrlSel[static_cast<std::size_t>(i)]), i == c.element);
            EXPECT_EQ(active(gm.cntrlHighlight[static_cast<std::size_t>(i)]), i == c.element);
        }
    }

    // The pause panel's choices store the name and move the marks.
    struct Choice {
        const char* op;
        const char* name;
        int element;
        MC scheme;
    };
    // The order matters: the last stored case left the mark on Tilt, element 2, so each press here
    // moves it, from 2 to 1, then to 2, then to 0. Starting with TiltSelected would prove nothing
    // about the first move.
    const Choice choices[] = {{"SteerSelected", "SteeringWheel", 1, MC::SteeringWheel},
                              {"TiltSelected", "Tilt", 2, MC::Gyro},
                              {"ButtonsSelected", "Buttons", 0, MC::TouchScreen}};
    // Uses the scene the last stored case has loaded, so there is no new load here.
    GameManager& gm = *GameManager::instance;
    press("gamePause");
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.op);
        // Put back before each press, so that every choice has to set the mobile controller itself
        // and cannot rely on the one before.
        eng::VehicleSettings::instance().controllerType = CT::Keyboard;
        press(c.op);
        EXPECT_EQ(store().getString("VehicleControl"), c.name);
        EXPECT_EQ(eng::VehicleSettings::instance().controllerType, CT::Mobile);
        EXPECT_EQ(eng::VehicleSettings::instance().mobileController, c.scheme);
        EXPECT_EQ(activeCount(gm.cntrlSel), 1);
        EXPECT_TRUE(active(gm.cntrlSel[static_cast<std::size_t>(c.element)]));
        EXPECT_TRUE(active(gm.cntrlHighlight[static_cast<std::size_t>(c.element)]));
    }
}

TEST_F(RaceSceneTest, ChangeControlCyclesTiltWheelButtonsAndLeavesTheMarks) {
    choose(1, 0, 0);
    store().setString("VehicleControl", "Tilt");
    GameManager& gm = load();
    // Four steps for three schemes: beginning at Tilt, the third step returns to it and the fourth
    // shows that the cycle goes round again.
    const std::pair<MC, const char*> expected[] = {
        {MC::SteeringWheel, "SteeringWheel"}, {MC::TouchScreen, "Buttons"}, {MC::Gyro, "Tilt"}, {MC::SteeringWheel, "SteeringWheel"}};
    for (const auto& [scheme, name] : expected) {
        gm.ChangeControlFtn();
        EXPECT_EQ(eng::VehicleSettings::instance().mobileController, scheme);
        EXPECT_EQ(store().getString("VehicleControl"), name);
        EXPECT_TRUE(active(gm.cntrlSel[GameManager::kSchemeTilt])); // marks stay where the start put them
        EXPECT_EQ(activeCount(gm.cntrlSel), 1);
    }
}

TEST_F(RaceSceneTest, TheNitroGlowShowsOnlyAtAFullGauge) {
    choose(1, 0, 0);
    GameManager& gm = load();
    // 0.999 and 0.99 show that nearly full is not enough. The repeated 1.0 checks that the glow
    // stays on while the gauge remains full, and the last 0.5 that it goes out again.
    const std::pair<float, bool> fills[] = {{0.0f, false}, {0.999f, false}, {1.0f, true}, {0.99f, false},
                                            {1.0f, true},  {1.0f, true},    {0.5f, false}};
    for (const auto& [fill, shown] : fills) {
        gm.nitroFiller->setFillAmount(fill);
        // The glow follows the gauge during the frame update, so it is read one frame after the
        // fill was set.
        frames(1);
        EXPECT_EQ(active(gm.nosGlow), shown) << "fill " << fill;
    }
}

TEST_F(RaceSceneTest, HoldingTheGasPlaysTheNitroHintOnItsSixthTickAndAgainAfterThat) {
    choose(1, 0, 0);
    GameManager& gm = load();
    // True only when both sides play the hint. A false result therefore does not prove that each
    // side is still.
    auto hint = [&] { return gm.rightNos->getBool("playNosScalingRight") && gm.leftNos->getBool("playNosScalingLeft"); };

    gm.pressGasBtn(1);
    frames(2);
    EXPECT_TRUE(gm.isGaspress); // the press reached the pointer handler
    // Ticks come once a second. After about 5.8 seconds five have passed, so the counter stands at
    // 5 with no hint; 0.4 seconds later the sixth has come, the hint plays and the counter is back
    // at 0.
    runFor(5.8);
    EXPECT_FALSE(hint());
    EXPECT_EQ(gm.nosTime, 5);
    runFor(0.4);
    EXPECT_TRUE(hint());
    EXPECT_EQ(gm.nosTime, 0);
    runFor(1.0);
    EXPECT_FALSE(hint()); // one second of hint, then the timer runs again
    // The first hint ended around second 7 and counting began again from there, so six more ticks
    // put the next one around second 13. This run ends at roughly 13.2.
    runFor(6.0);
    EXPECT_TRUE(hint());

    // Let go: the next sixth tick passes without a hint.
    runFor(1.2);
    // By now the second hint is over and a new count is under way. Letting go does not need to
    // stop the count; what matters is that the sixth tick, which falls within the 7 seconds below,
    // brings no hint.
    gm.pressGasBtn(0);
    frames(2);
    EXPECT_FALSE(gm.isGaspress);
    runFor(7.0);
    EXPECT_FALSE(hint());
}

TEST_F(RaceSceneTest, TouchingNitroClearsTheGasHold) {
    choose(1, 0, 0);
    GameManager& gm = load();
    gm.GasEnterPointer();
    EXPECT_TRUE(gm.isGaspress);
    // Entering the nitro button ends the gas hold although no GasExitPointer came, as when a
    // finger slides from one to the other. The gas is then entered once more, so that the ordinary
    // exit has something to clear.
    gm.NosEnterPointer();
    EXPECT_FALSE(gm.isGaspress);
    gm.GasEnterPointer();
    gm.GasExitPointer();
    EXPECT_FALSE(gm.isGaspress);
}

// ---- Pause, presets, promotion ---------------------------------------------------------------

TEST_F(RaceSceneTest, PauseHoldsGameTimeAndSoundAndResumeRestoresThem) {
    choose(1, 0, 0);
    GameManager& gm = load();
    press("gamePause");
    EXPECT_EQ(eng::Time::timeScale(), 0.0f);
    EXPECT_EQ(eng::AudioListener::volume(), 0.0f);
    EXPECT_FALSE(active(gm.gameplayPanel));
    EXPECT_TRUE(active(gm.pausePanel));
    // Game time is noted while paused. The frames of the next second must add nothing to it, which
    // is why the comparison is exact.
    const double held = eng::Time::time();
    runFor(1.0);
    EXPECT_EQ(eng::Time::time(), held);
    // The way back to level selection is on the pause panel.
    EXPECT_TRUE(object("RaceCanvas/PausePanel/Card/Menu").activeInHierarchy());

    press("Resume");
    EXPECT_EQ(eng::Time::timeScale(), 1.0f);
    EXPECT_EQ(eng::AudioListener::volume(), 1.0f);
    EXPECT_TRUE(active(gm.gameplayPanel));
    EXPECT_FALSE(active(gm.pausePanel));
    runFor(0.5);
    // Measured from the value noted during the pause: 0.5 seconds of running gives 0.5, so the
    // paused second was not made up for on resuming.
    EXPECT_NEAR(eng::Time::time() - held, 0.5, 1e-6);
}

TEST_F(RaceSceneTest, GraphicsPresetsSetQualityLevelAndShadowsAtOnce) {
    struct Case {
        int preset, level;
        eng::ShadowQuality shadows;
    };
    // Presets 1 and 2 share quality level 2 and differ only in their shadows, so both values have
    // to be checked. The order makes neighbouring rows differ, and a preset that was not applied
    // cannot pass on the values of the last one.
    const Case cases[] = {{3, 3, eng::ShadowQuality::All},
                          {0, 1, eng::ShadowQuality::Disable},
                          {2, 2, eng::ShadowQuality::HardOnly},
                          {1, 2, eng::ShadowQuality::Disable}};
    choose(1, 0, 0);
    GameManager& gm = load();
    for (const Case& c : cases) {
        SCOPED_TRACE("preset " + std::to_string(c.preset));
        gm.qualityDropDown->setValue(c.preset); // what the player's pick does
        EXPECT_EQ(store().getInt("GfxQuality", -1), c.preset);
        EXPECT_EQ(eng::QualitySettings::qualityLevel(), c.level);
        EXPECT_EQ(eng::QualitySettings::shadows(), c.shadows);
        // Nothing may be left waiting for a later apply: the preset must be in force as soon as
        // the call returns.
        EXPECT_FALSE(eng::QualitySettings::hasPendingChanges());
    }
    // checkQuality moves the drop-down, whose change applies the preset.
    gm.checkQuality(3);
    EXPECT_EQ(gm.qualityDropDown->value(), 3);
    EXPECT_EQ(eng::QualitySettings::qualityLevel(), 3);
    // Other values are stored but change nothing.
    gm.GfxQualityChanged(7);
    EXPECT_EQ(store().getInt("GfxQuality", -1), 7);
    EXPECT_EQ(eng::QualitySettings::qualityLevel(), 3);
    EXPECT_EQ(eng::QualitySettings::shadows(), eng::ShadowQuality::All);
}

TEST_F(RaceSceneTest, TheStartAppliesTheStoredPresetThroughTheDropDown) {
    choose(1, 0, 0);
    store().setInt("GfxQuality", 2);
    // No preset uses level 5, so finding level 2 after the load shows that the start has applied
    // the stored one.
    eng::QualitySettings::setQualityLevel(5);
    GameManager& gm = load();
    EXPECT_EQ(gm.qualityDropDown->value(), 2);
    EXPECT_EQ(eng::QualitySettings::qualityLevel(), 2);
    EXPECT_EQ(eng::QualitySettings::shadows(), eng::ShadowQuality::HardOnly);
}

TEST_F(RaceSceneTest, EveryRaceStartAppliesTheStoredPresetWhateverWasShownOrSetBefore) {
    struct Preset {
        int level;
        eng::ShadowQuality shadows;
    };
    // Indexed by preset number, 0 to 3.
    const Preset presets[] = {{1, eng::ShadowQuality::Disable},
                              {2, eng::ShadowQuality::Disable},
                              {2, eng::ShadowQuality::HardOnly},
                              {3, eng::ShadowQuality::All}};
    // Fetches the controller through the instance each time, because every load creates a new one
    // and a kept reference would go stale.
    auto expectPreset = [&](int p) {
        EXPECT_EQ(eng::QualitySettings::qualityLevel(), presets[p].level);
        EXPECT_EQ(eng::QualitySettings::shadows(), presets[p].shadows);
        EXPECT_FALSE(eng::QualitySettings::hasPendingChanges());
        EXPECT_EQ(GameManager::instance->qualityDropDown->value(), p);
    };
    for (int from = 0; from < 4; ++from) {
        for (int to = 0; to < 4; ++to) {
            // Leaves out equal pairs, where an unapplied preset would go unnoticed; 12 of the 16
            // combinations remain.
            if (from == to) continue;
            SCOPED_TRACE("preset " + std::to_string(from) + " then " + std::to_string(to));
            // A relaunch with the renderer on another preset (the last one applied) and the
            // scene's drop-down on its own default.
            fresh();
            // A static call, so it works here with no race loaded. It comes after fresh() and
            // before load(), so that the start finds the renderer on the wrong preset and has to
            // replace it.
            GameManager::applyQualityPreset(from);
            choose(1, 0, 0);
            store().setInt("GfxQuality", to);
            load();
            expectPreset(to);
        }
    }
}

TEST_F(RaceSceneTest, SkipHidesItsButtonWhenThereIsNoIntroToSkip) {
    choose(1, 0, 0);
    GameManager& gm = load();
    // The button must be visible to begin with, or finding it hidden after the press would say
    // nothing.
    ASSERT_TRUE(active(gm.skipButton));
    press("skipStartAnim");
    EXPECT_FALSE(active(gm.skipButton));
}

TEST_F(RaceSceneTest, SkipReachesTheIntroDirectorByName) {
    if (!registerStandIn<IntroDirectorStandIn>("CameraHandler")) GTEST_SKIP() << "the game's own intro director is registered";
    choose(1, 0, 0);
    GameManager& gm = load();
    auto* director = dynamic_cast<IntroDirectorStandIn*>(engine->scene().createObject("IntroRig").addComponent("CameraHandler"));
    ASSERT_NE(director, nullptr);
    press("skipStartAnim");
    EXPECT_EQ(director->skips, 1);
    EXPECT_FALSE(active(gm.skipButton));
}

TEST_F(RaceSceneTest, BoostEffectsShakeTheCameraAndTheHighwayFormDoesNot) {
    choose(1, 0, 0);
    GameManager& gm = load();
    eng::GameObject& shaker = engine->scene().createObject("Shaker");
    // Added by name, so this test needs no header of the shake component; a null result means the
    // type is not there, and the test is skipped.
    eng::Component* shake = shaker.addComponent("cameraJerks");
    if (!shake) GTEST_SKIP() << "no camera shake in this build";
    frames(1);
    // Reads the flag through the type's reflected field, which writes the value out as JSON.
    // Renaming the field breaks this at run time, not at compile time.
    auto isJerky = [&] { return shake->type().field("isJerky")->write(shake->type().self(shake), nullptr).get<bool>(); };
    gm.ActivePlayerCar();
    gm.boostEffects(true);
    EXPECT_TRUE(isJerky());
    gm.boostEffects(false);
    EXPECT_FALSE(isJerky());
    // The flag was just cleared, so a true here could only come from the highway form.
    gm.boostEffects_Lanex(true);
    EXPECT_FALSE(isJerky());
}

TEST_F(RaceSceneTest, PromotionIconsOpenTheirOwnStorePages) {
    choose(1, 0, 0);
    GameManager& gm = load();
    press("gamePause");
    // Pairs each button operation with the controller's own address field, so the test compares
    // against the scene's value and holds no copy of it.
    const std::pair<const char*, const std::string*> icons[] = {
        {"iconNativeAd", &gm.nativeAdUrl}, {"iconAD1", &gm.ad1Url}, {"iconAD2", &gm.ad2Url}, {"iconAD3", &gm.ad3Url}};
    std::set<std::string> pages;
    for (const auto& [op, url] : icons) {
        press(op);
        EXPECT_FALSE(url->empty()) << op;
        EXPECT_EQ(eng::Application::lastOpenedURL(), *url) << op;
        pages.insert(*url);
    }
    // Four different pages, so no icon can open another one's page unnoticed.
    EXPECT_EQ(pages.size(), 4u);
}

TEST_F(RaceSceneTest, OkSureClearsTheIntroFlagsAndStartsThePerModeMusic) {
    choose(1, 0, 0);
    GameManager& gm = load();
    // Both are raised first, as the check that they were cleared would otherwise pass on flags
    // that had never been set.
    gm.allowLandingJerk = gm.allowBackWheelie = true;
    gm.okSureBtn();
    EXPECT_FALSE(gm.allowLandingJerk);
    EXPECT_FALSE(gm.allowBackWheelie);
    EXPECT_TRUE(audio::SoundManager::instance->gameplay_music->isPlaying());
}

TEST_F(RaceSceneTest, ModeTwoMusicFollowsTheSceneryOfTheLevel) {
    struct Case {
        int index;
        int ambienceClip; // -1: none
        bool music;
        float engineVolume;
    };
    // The index picks the scenery: 0 plays the jungle ambience without music, 13 plays the city
    // ambience together with music, and 4 plays music alone. Engine volume goes down to 0.13 in
    // the two rows with music, and is 0.8 in the winter row.
    const Case cases[] = {{0, audio::SoundManager::kJungleAmbience, false, 0.25f},
                          {6, audio::SoundManager::kHalloweenAmbience, false, 0.25f},
                          {2, audio::SoundManager::kWinterAmbience, false, 0.8f},
                          {13, audio::SoundManager::kCityAmbience, true, 0.13f},
                          {4, -1, true, 0.13f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode 2 index " + std::to_string(c.index));
        fresh();
        choose(2, c.index, 0);
        GameManager& gm = load();
        // The car is activated before playMusic(), because the engine volume is set on
        // gm.activeCar.
        gm.ActivePlayerCar();
        frames(1);
        gm.playMusic();
        const audio::SoundManager& sm = *audio::SoundManager::instance;
        if (c.ambienceClip >= 0) {
            EXPECT_TRUE(sm.gameplay_ambience->isPlaying());
            EXPECT_EQ(sm.gameplay_ambience->clip.get(), sm.gameplaySoundClip[static_cast<std::size_t>(c.ambienceClip)].get());
        } else {
            EXPECT_FALSE(sm.gameplay_ambience->isPlaying());
        }
        EXPECT_EQ(sm.gameplay_music->isPlaying(), c.music);
        EXPECT_FLOAT_EQ(gm.activeCar->maxEngineSoundVolume, c.engineVolume);
    }
}

// ---- Bad stored data -------------------------------------------------------------------------

TEST_F(RaceSceneTest, AStoredCarLevelOrModeOutOfRangeFallsBackToTheFirstValidOneAndIsWrittenNowhere) {
    struct Case {
        int mode, index, car; // the stored choice
        const char* key;      // the damaged key
        int value;
        int playedMode, playedIndex, playedCar;
    };
    // In the first row car -1 becomes car 0 while mode 1 and index 3 are kept. A bad mode becomes
    // mode 1 and still uses the index stored for it, 3. Index 20 in mode 3 becomes 0 with the mode
    // unchanged. Only the damaged part falls back.
    const Case cases[] = {
        {1, 3, 2, "CurrentCar", -1, 1, 3, 0},   {1, 3, 2, "CurrentCar", 99, 1, 3, 0},
        {1, 3, 2, "ModeIs", 9, 1, 3, 2},        {1, 3, 2, "ModeIs", 0, 1, 3, 2},
        {1, 3, 2, "StarterMode1", -1, 1, 0, 2}, {3, 3, 2, "StarterMode3", 20, 3, 0, 2},
        {4, 3, 5, "StarterMode4", 10, 4, 0, 5}, // past mode 4's last level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + std::to_string(c.value));
        fresh();
        choose(c.mode, c.index, c.car);
        // The start writes the audio switches it shows, so both are stored beforehand; the check
        // further down then finds the same values.
        store().setInt("musicOnOff", 1);
        store().setInt("soundOnOff", 1);
        // Written after choose(), which has stored the valid value under the same key.
        store().setInt(c.key, c.value);
        // Has to exist before load(), because the start reads the stored choice and may report it
        // there.
        eng::LogCapture log;
        GameManager& gm = load();
        gm.ActivePlayerCar();
        gm.ActivePlayerCar(); // the intro's skip asks again
        frames(3);

        // Counts only warnings that name both the key and the bad value. Exactly one is expected,
        // even though the car was asked for twice, and any line at error level fails the test.
        int warnings = 0;
        for (const auto& line : log.lines()) {
            EXPECT_NE(line.level, eng::LogLevel::Error) << line.text;
            if (line.level == eng::LogLevel::Warning && line.text.find(c.key) != std::string::npos &&
                line.text.find(std::to_string(c.value)) != std::string::npos)
                ++warnings;
        }
        EXPECT_EQ(warnings, 1);

        // The race built and driven is the fallback's.
        const GameManager::CarEntry& entry = *GameManager::carEntry(c.playedCar);
        ASSERT_NE(gm.tempPlayer, nullptr);
        EXPECT_EQ(gm.tempPlayer.get(), (entry.formula ? gm.formulaCar : gm.sportsCar).at(static_cast<std::size_t>(entry.model)).get());
        EXPECT_EQ(activeCount(gm.formulaCar) + activeCount(gm.sportsCar), 1);
        EXPECT_EQ(gm.levelNo->text, "LEVEL " + std::to_string(c.playedIndex + 1));
        ASSERT_NE(BuildLevel::instance, nullptr);
        EXPECT_EQ(BuildLevel::instance->ModeNo, c.playedMode);
        EXPECT_EQ(BuildLevel::instance->levelNumber, c.playedIndex);
        EXPECT_FALSE(BuildLevel::instance->pooledObjects.empty()) << "a level is built";
        const std::string loaded = "mode" + std::to_string(c.playedMode) + "_level_" + std::to_string(c.playedIndex + 1) + "_loaded";
        const auto ev = events();
        EXPECT_NE(std::find(ev.begin(), ev.end(), loaded), ev.end()) << loaded;

        // Nothing is written back or anywhere else.
        EXPECT_EQ(store().getInt(c.key, 12345), c.value);
        // The damaged key must still hold its bad value and the other two choice keys their good
        // ones, so the fallback lives only in the running race.
        EXPECT_EQ(store().getInt("ModeIs", -5), std::string(c.key) == "ModeIs" ? c.value : c.mode);
        EXPECT_EQ(store().getInt("CurrentCar", -5), std::string(c.key) == "CurrentCar" ? c.value : c.car);
        const std::string levelKey = "StarterMode" + std::to_string(c.mode);
        EXPECT_EQ(store().getInt(levelKey, -5), levelKey == c.key ? c.value : c.index);
        EXPECT_EQ(store().getInt("musicOnOff", -5), 1);
        EXPECT_EQ(store().getInt("soundOnOff", -5), 1);
        // These two were never stored, and a start on fallback values must not create them.
        EXPECT_FALSE(store().hasKey("VehicleControl"));
        EXPECT_FALSE(store().hasKey("GfxQuality"));
    }
}

TEST_F(RaceSceneTest, AStoredPresetOutOfRangeIsReportedAndNeitherAppliedNorRewritten) {
    choose(1, 0, 0);
    store().setInt("GfxQuality", 9);
    // Level 4 belongs to none of the presets, so it stays only if the start has applied nothing.
    eng::QualitySettings::setQualityLevel(4);
    eng::LogCapture log;
    load();
    EXPECT_TRUE(log.contains("GfxQuality"));
    EXPECT_EQ(store().getInt("GfxQuality", -1), 9);
    EXPECT_EQ(eng::QualitySettings::qualityLevel(), 4);
}

// ---- Driving ---------------------------------------------------------------------------------

// The headless driver on a fresh engine, in process; run() expects every command to succeed.
struct DrivenRace {
    // The comma expression clears the run-wide state before the engine is built, in the one place
    // that runs ahead of the first member. Doing it in the constructor body would come after
    // engine and driver already exist.
    DrivenRace() : engine((racetest::resetRunWideState(), config())), driver(engine, kDt, [this](double dt) {
        engine.frame(dt);
        return true;
    }) {}
    static eng::Engine::Config config() {
        eng::Engine::Config c;
        // A fixed seed makes each run draw the same random numbers.
        c.seed = 1;
        return c;
    }
    nlohmann::json run(const nlohmann::json& cmd) {
        // An answer without an "ok" field counts as a failure, and the message shows the command
        // next to its answer.
        nlohmann::json answer = driver.execute(cmd);
        EXPECT_TRUE(answer.value("ok", false)) << cmd.dump() << " -> " << answer.dump();
        return answer;
    }
    // Declared before the driver, which refers to it: members are built in this order and
    // destroyed in reverse, so the engine outlives the driver.
    eng::Engine engine;
    app::Driver driver;
};

TEST(RaceSceneDriver, AFullThrottleCarMovesForwardAndTheReadOutShowsTwiceItsSpeed) {
    DrivenRace race;
    using nlohmann::json;
    auto run = [&](const json& cmd) { return race.run(cmd); };
    run({{"cmd", "set"}, {"key", "ModeIs"}, {"int", 1}});
    run({{"cmd", "set"}, {"key", "StarterMode1"}, {"int", 0}});
    run({{"cmd", "set"}, {"key", "CurrentCar"}, {"int", 3}});
    run({{"cmd", "load"}, {"scene", "Levels"}});
    // The intro skipped, the countdown run: the car free on the start line.
    run({{"cmd", "press"}, {"button", "GameManager.skipStartAnim"}});
    run({{"cmd", "run"}, {"seconds", 4.2}});
    const json start = run({{"cmd", "object"}, {"tag", "Player"}});
    // Set once and held; the frames below are run directly on the engine, with no further driver
    // command.
    run({{"cmd", "input"}, {"throttle", 1.0}});
    eng::VehicleController* car = eng::VehicleController::playerCar();
    ASSERT_NE(car, nullptr);
    ASSERT_TRUE(GameManager::instance && GameManager::instance->speedText);
    eng::Text& readOut = *GameManager::instance->speedText;
    // Every frame, as the speed climbs through whole numbers and halves; a text written over is put
    // right by the next frame.
    int wrong = 0;
    // Four seconds of full throttle. Mismatches are counted and checked once after the loop, so a
    // wrong read-out gives one failure and not up to 240.
    for (int frame = 0; frame < 240; ++frame) {
        if (frame == 120) readOut.setText("?");
        race.engine.frame(kDt);
        // The expected text comes from the same formatter with the speed doubled, so a speed of 30
        // must read "60" and both sides round in the same way.
        wrong += readOut.text != eng::Format::formatNumber(car->speed * 2.0, "F0");
    }
    EXPECT_EQ(wrong, 0);
    const json end = run({{"cmd", "object"}, {"tag", "Player"}});
    const json label = run({{"cmd", "text"}, {"path", "RaceCanvas/GameplayPanel/SpeedPanel/Speed"}});

    ASSERT_TRUE(start.contains("position") && end.contains("position"));
    // The tracks start heading +z.
    EXPECT_GT(end["position"][2].get<double>() - start["position"][2].get<double>(), 1.0);
    EXPECT_GT(car->speed, 1.0f);
    EXPECT_EQ(label["text"].get<std::string>(), eng::Format::formatNumber(car->speed * 2.0, "F0"));
    // The recorded maximum can never lie below the current speed.
    EXPECT_GE(GameManager::instance->maxSpeed, car->speed);
    // The throttle is held in static state that does not belong to this race, so it is released
    // here; otherwise it could go on driving the car of a later test.
    eng::VehicleInputOverride::clear();
}

TEST(RaceSceneDriver, EscapePausesAndResumesAndBLooksBackThroughTheKeyCommand) {
    DrivenRace race;
    using nlohmann::json;
    auto run = [&](const json& cmd) { return race.run(cmd); };
    // The key is down for one frame and up for one, so the game sees both the press and the
    // release. Without the frame in between, the two could fall together and the tap be missed.
    auto tap = [&](const char* key) {
        run({{"cmd", "key"}, {"key", key}, {"down", true}});
        run({{"cmd", "run"}, {"frames", 1}});
        run({{"cmd", "key"}, {"key", key}, {"down", false}});
        run({{"cmd", "run"}, {"frames", 1}});
    };
    auto timeScale = [&] { return run({{"cmd", "state"}})["timeScale"].get<double>(); };
    run({{"cmd", "set"}, {"key", "ModeIs"}, {"int", 1}});
    run({{"cmd", "load"}, {"scene", "Levels"}});
    // Puts the car on the track directly, without waiting for the intro.
    run({{"cmd", "call"}, {"component", "GameManager"}, {"method", "ActivePlayerCar"}});
    GameManager& gm = *GameManager::instance;
    gm.torvan_Camera->setActive(true); // as the intro hands the race over
    run({{"cmd", "run"}, {"seconds", 2}});

    {
        SCOPED_TRACE("Escape");
        tap("Escape");
        EXPECT_EQ(timeScale(), 0.0);
        EXPECT_TRUE(gm.pausePanel->activeSelf());
        EXPECT_FALSE(gm.gameplayPanel->activeSelf());
        // The second tap has to work at time scale 0: frames still run during a pause, only game
        // time stands still.
        tap("Escape");
        EXPECT_EQ(timeScale(), 1.0);
        EXPECT_FALSE(gm.pausePanel->activeSelf());
        EXPECT_TRUE(gm.gameplayPanel->activeSelf());
    }
    {
        SCOPED_TRACE("B");
        const std::string camera = gm.torvan_Camera->path();
        // Asks the driver for the camera's position each time, so the value is current after every
        // run.
        auto ahead = [&] {
            // How far in front of the car the camera stands, along the car's heading.
            const eng::Transform& car = gm.tempPlayer->transform();
            const json cam = run({{"cmd", "object"}, {"path", camera}});
            const eng::Vec3 p(cam["position"][0].get<float>(), cam["position"][1].get<float>(), cam["position"][2].get<float>());
            // The projection on the car's heading: a camera five units behind the car gives -5 and
            // one five units in front gives 5, whatever its height or the direction the car faces.
            return glm::dot(p - car.position(), car.forward());
        };
        EXPECT_LT(ahead(), -2.0f) << "the chase view is behind the car";
        // B stays down through the two seconds that follow, unlike a tap, because the view looks
        // back only while the key is held. After the release it gets the same time to return.
        run({{"cmd", "key"}, {"key", "B"}, {"down", true}});
        run({{"cmd", "run"}, {"seconds", 2}});
        EXPECT_GT(ahead(), 2.0f) << "holding B looks back";
        run({{"cmd", "key"}, {"key", "B"}, {"down", false}});
        run({{"cmd", "run"}, {"seconds", 2}});
        EXPECT_LT(ahead(), -2.0f);
    }
}

} // namespace

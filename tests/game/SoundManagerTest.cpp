/*
 * Checks the SoundManager service prefab and the playSound component by running them in the engine
 * and reading back sources, listener, pending calls and stored preferences. A typical manager case
 * spawns the prefab, sets the music and sound switches in Prefs, calls an operation and looks at
 * which clip sounds on which source. Rotation cases advance game time frame by frame, because
 * nextSong schedules its own next run after the track's length. Prefs is shared between the tests
 * and the manager, which reads the stored track on creation, so a track meant to seed musicNum is
 * written before spawn(). The scene-change case builds its own engine over a scratch asset folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "audio/SoundManager.h"
#include "audio/playSound.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "state/Prefs.h"
#include "support/EngineFixture.h"

using audio::SoundManager;
using state::Prefs;
namespace keys = state::keys;

namespace {

// Track lengths the race rotation must wait for, as the game design gives them.
constexpr double kTrackSeconds[4] = {39.7, 42.0, 38.0, 30.0};

// Fixture for the manager cases. spawn() gives a live manager, and reset() returns that same
// manager to a known state, so table-driven cases can run many rows without spawning again.
class SoundManagerTest : public enginetest::EngineTest {
protected:
    // The service prefab as scenes include it, after its first frame.
    SoundManager& spawn() {
        auto* tmpl = engine->resources().load<eng::GameObject>("Services/SoundManager");
        // Throws instead of using ASSERT, because gtest's fatal assertions work only in functions
        // that return void and this one must return a reference.
        if (!tmpl) throw std::runtime_error("the SoundManager prefab did not load");
        eng::GameObject& g = scene().instantiate(*tmpl);
        frames(1);
        auto* sm = g.getComponent<SoundManager>();
        if (!sm) throw std::runtime_error("the SoundManager prefab has no SoundManager");
        return *sm;
    }
    static void switches(int music, int sound) {
        Prefs::set(keys::musicOnOff, music);
        Prefs::set(keys::soundOnOff, sound);
    }
    // Runs frames of 50 ms until `seconds` of game time have passed.
    void runFor(double seconds) {
        // The 1e-9 margin absorbs rounding from adding up many frame times; without it a sum a
        // hair below the end would cost one more frame. The loop can overshoot by up to one frame,
        // and it needs game time to move, so call it only with a time scale above zero.
        const double end = eng::Time::time() + seconds;
        while (eng::Time::time() < end - 1e-9) engine->frame(0.05);
    }
    // Silence and forget everything a previous case left behind.
    static void reset(SoundManager& sm) {
        // Both switches go on first, so the setup step of the next row is not blocked by the
        // switches of the last one.
        switches(1, 1);
        for (auto* s : sm.gameObject().getComponentsInChildren<eng::AudioSource>()) s->stop();
        // Drops a pending nextSong, which would otherwise fire in a later case and change the
        // track there.
        sm.cancelInvoke();
        // gamePlayAmbience can lower the music to 0.5, so later volume checks need a fixed start
        // of 1.0.
        sm.gameplay_music->setVolume(1.0f);
        sm.myAudioListener->setEnabled(true);
        // The track is kept twice, in the store and in musicNum. Both go back to 0, since the
        // nextSong row expects exactly 1 in each afterwards.
        Prefs::set(keys::GP_Music, 0);
        sm.musicNum = 0;
    }
    // Compares clips by identity and also asks that the source is running, because reset() stops
    // sources without clearing their clip field.
    static bool playing(const eng::Ref<eng::AudioSource>& s, const eng::Ref<eng::AudioClip>& clip) {
        return s->isPlaying() && s->clip.get() == clip.get();
    }
};

// Inspects the loaded template itself and never instantiates it, so the values are those stored in
// the prefab.
TEST_F(SoundManagerTest, PrefabHoldsEveryClipAndTracksLastAsLongAsTheRotationWaits) {
    auto* tmpl = engine->resources().load<eng::GameObject>("Services/SoundManager");
    ASSERT_NE(tmpl, nullptr);
    auto* sm = tmpl->getComponent<SoundManager>();
    ASSERT_NE(sm, nullptr);
    EXPECT_NE(tmpl->getComponent<eng::AudioListener>(), nullptr);

    // Fatal checks come first in the loop, since the next expectation dereferences the source.
    for (const auto* s : {&sm->menu_music, &sm->gameplay_music, &sm->gameplay_ambience, &sm->win_sound, &sm->fail_sound,
                          &sm->button_click, &sm->nitro_Sound, &sm->startAnim_sound, &sm->other_sounds}) {
        ASSERT_TRUE(*s);
        // A copy in a later scene must not make a sound before it removes itself.
        EXPECT_FALSE((*s)->playOnAwake) << (*s)->gameObject().name();
    }
    EXPECT_TRUE(sm->menu_music->clip && sm->button_click->clip && sm->nitro_Sound->clip);

    // Indices 0 to 3 are the race tracks and 4 to 7 the ambiences (jungle, halloween, winter,
    // city). Other cases rely on these positions, so reordering the list breaks them.
    ASSERT_EQ(sm->gameplaySoundClip.size(), 8u);
    for (int t = 0; t < 4; ++t) EXPECT_NEAR(sm->gameplaySoundClip[t]->length(), kTrackSeconds[t], 1e-3) << "track " << t;
    // Only a lower bound, but BadIndicesPlayNothingAndSayWhy passes index 12 as out of range, so
    // the list must also stay at 12 entries or fewer for that case to hold.
    EXPECT_GE(sm->startAnimSoundClip.size(), 7u);
    // Collects pointers to the single clips and then to the entries of the lists, so one loop can
    // check them together. The lists must not change size while these pointers are in use.
    std::vector<const eng::Ref<eng::AudioClip>*> clips = {
        &sm->starSound, &sm->plankSound, &sm->barsSound, &sm->girlCheer, &sm->driverRap, &sm->playerHitGround,
        &sm->carEngineSound, &sm->startRace, &sm->lionRoar, &sm->eleSound, &sm->rhinoSound, &sm->iceBlockSound,
        &sm->smallIceImpact, &sm->bigIceImpact};
    for (auto* list : {&sm->winSoundClip, &sm->failSoundClips, &sm->gameplaySoundClip, &sm->startAnimSoundClip,
                       &sm->earlyWinSoundClips}) {
        EXPECT_FALSE(list->empty());
        for (const auto& c : *list) clips.push_back(&c);
    }
    // A clip reference can be set and still hold no audio, so samples and a length above 0.05 s
    // are required as well.
    for (const auto* c : clips) {
        ASSERT_TRUE(*c);
        EXPECT_TRUE((*c)->hasSamples() && (*c)->length() > 0.05f) << (*c)->name();
    }
}

// Every operation against every state of the two switches: an operation may act only while its
// switch holds exactly 1; the crash sound, the listener, the music volume and the menu-music
// query always act.
TEST_F(SoundManagerTest, SwitchesGateEveryOperationOfTheirKind) {
    SoundManager& sm = spawn();
    // Names the switch that a row obeys; None marks operations that act whatever the switches
    // hold.
    enum class Gate { Music, Sound, None };
    struct Row {
        std::string name;
        Gate gate;
        std::function<void(SoundManager&)> prime; // runs with both switches on
        std::function<void(SoundManager&)> call;
        std::function<bool(SoundManager&)> done;      // the whole effect took place
        // Needed where an effect has several parts. With !done alone, an operation that did half
        // its work while switched off would still pass.
        std::function<bool(SoundManager&)> untouched; // nothing changed (default: not done)
    };
    const auto none = [](SoundManager&) {};
    // Carries the result of IsMenuMusicPlaying from call to done. It must outlive the rows, which
    // capture it by reference, and that ungated row writes it again before each read.
    bool answer = false;
    // Rows that stop something first start it in prime; otherwise silence would look like success
    // even if the call did nothing.
    std::vector<Row> rows = {
        {"menuMusic(true)", Gate::Music, none, [](SoundManager& s) { s.menuMusic(true); },
         [](SoundManager& s) { return s.menu_music->isPlaying(); }, nullptr},
        {"menuMusic(false)", Gate::Music, [](SoundManager& s) { s.menu_music->play(); },
         [](SoundManager& s) { s.menuMusic(false); }, [](SoundManager& s) { return !s.menu_music->isPlaying(); }, nullptr},
        {"gamePlayMusic(true)", Gate::Music, none, [](SoundManager& s) { s.gamePlayMusic(true); },
         [](SoundManager& s) { return playing(s.gameplay_music, s.gameplaySoundClip[0]); }, nullptr},
        {"gamePlayMusic(false)", Gate::Music, [](SoundManager& s) { s.nextSong(); },
         [](SoundManager& s) { s.gamePlayMusic(false); },
         [](SoundManager& s) { return !s.gameplay_music->isPlaying() && !s.isInvoking("nextSong"); },
         [](SoundManager& s) { return s.gameplay_music->isPlaying() && s.isInvoking("nextSong"); }},
        {"gamePlayAmbience(jungle, true)", Gate::Music, none, [](SoundManager& s) { s.gamePlayAmbience("jungle", true); },
         [](SoundManager& s) { return playing(s.gameplay_ambience, s.gameplaySoundClip[4]); }, nullptr},
        {"gamePlayAmbience(nothing, true)", Gate::Music, none,
         [](SoundManager& s) { s.gamePlayAmbience("nothing", true); },
         [](SoundManager& s) { return s.gameplay_music->volume() == 0.5f; }, nullptr},
        {"gamePlayAmbience(\"\", false)", Gate::Music, [](SoundManager& s) { s.gamePlayAmbience("jungle", true); },
         [](SoundManager& s) { s.gamePlayAmbience("", false); },
         [](SoundManager& s) { return !s.gameplay_ambience->isPlaying(); }, nullptr},
        {"nextSong", Gate::Music, none, [](SoundManager& s) { s.nextSong(); },
         [](SoundManager& s) {
             // From the 0 set by reset(), one call must move the index, the stored value, the clip
             // and the pending switch together.
             return s.musicNum == 1 && Prefs::get(keys::GP_Music) == 1 && playing(s.gameplay_music, s.gameplaySoundClip[1]) &&
                    s.isInvoking("nextSong");
         },
         [](SoundManager& s) {
             // The opposite of each part above: a blocked call may not advance the index, write
             // the store, start the music or schedule a switch.
             return s.musicNum == 0 && Prefs::get(keys::GP_Music) == 0 && !s.gameplay_music->isPlaying() &&
                    !s.isInvoking("nextSong");
         }},
        {"changeSongAuto", Gate::Music, none, [](SoundManager& s) { s.changeSongAuto(); },
         [](SoundManager& s) { return s.isInvoking("nextSong"); }, nullptr},
        {"buttonClick", Gate::Sound, none, [](SoundManager& s) { s.buttonClick(); },
         [](SoundManager& s) { return s.button_click->isPlaying(); }, nullptr},
        {"nitroSound", Gate::Sound, none, [](SoundManager& s) { s.nitroSound(); },
         [](SoundManager& s) { return s.nitro_Sound->isPlaying(); }, nullptr},
        {"winSound(true)", Gate::Sound, none, [](SoundManager& s) { s.winSound(true); },
         [](SoundManager& s) { return s.win_sound->isPlaying(); }, nullptr},
        {"winSound(false)", Gate::Sound, [](SoundManager& s) { s.winSound(true); },
         [](SoundManager& s) { s.winSound(false); }, [](SoundManager& s) { return !s.win_sound->isPlaying(); }, nullptr},
        {"earlyWinSound(true)", Gate::Sound, none, [](SoundManager& s) { s.earlyWinSound(true); },
         [](SoundManager& s) { return s.win_sound->isPlaying(); }, nullptr},
        {"failSound(true)", Gate::Sound, none, [](SoundManager& s) { s.failSound(true); },
         [](SoundManager& s) { return s.fail_sound->isPlaying(); }, nullptr},
        {"failSound(false)", Gate::Sound, [](SoundManager& s) { s.failSound(true); },
         [](SoundManager& s) { s.failSound(false); }, [](SoundManager& s) { return !s.fail_sound->isPlaying(); }, nullptr},
        {"startAnimSound(3, true)", Gate::Sound, none, [](SoundManager& s) { s.startAnimSound(3, true); },
         [](SoundManager& s) { return playing(s.startAnim_sound, s.startAnimSoundClip[3]); }, nullptr},
        {"startAnimSound(5, false)", Gate::Sound, [](SoundManager& s) { s.startAnimSound(3, true); },
         [](SoundManager& s) { s.startAnimSound(5, false); },
         [](SoundManager& s) { return !s.startAnim_sound->isPlaying(); }, nullptr},
        {"playerCrashSound", Gate::None, none, [](SoundManager& s) { s.playerCrashSound(); },
         [](SoundManager& s) { return playing(s.other_sounds, s.startAnimSoundClip[1]); }, nullptr},
        {"setGamePlayMusicVolume(0.3)", Gate::None, none, [](SoundManager& s) { s.setGamePlayMusicVolume(0.3f); },
         [](SoundManager& s) { return s.gameplay_music->volume() == 0.3f; }, nullptr},
        {"IsMenuMusicPlaying", Gate::None, [](SoundManager& s) { s.menu_music->play(); },
         [&answer](SoundManager& s) { answer = s.IsMenuMusicPlaying(); }, [&answer](SoundManager&) { return answer; },
         nullptr},
        {"audioListenerState(false)", Gate::None, none, [](SoundManager& s) { s.audioListenerState(false); },
         [](SoundManager& s) { return !s.myAudioListener->enabled(); }, nullptr},
    };
    using OneShot = void (SoundManager::*)();
    // Pairs each one-shot method with the clip it must put on other_sounds. Pointers to members
    // keep the table free of any particular manager.
    const std::vector<std::tuple<const char*, OneShot, eng::Ref<eng::AudioClip> SoundManager::*>> oneShots = {
        {"playStarSound", &SoundManager::playStarSound, &SoundManager::starSound},
        {"playBarsSound", &SoundManager::playBarsSound, &SoundManager::barsSound},
        {"playGirlCheer", &SoundManager::playGirlCheer, &SoundManager::girlCheer},
        {"playDriverRap", &SoundManager::playDriverRap, &SoundManager::driverRap},
        {"playCarHitGround", &SoundManager::playCarHitGround, &SoundManager::playerHitGround},
        {"playCarEngnStartSound", &SoundManager::playCarEngnStartSound, &SoundManager::carEngineSound},
        {"playStartRaceSound", &SoundManager::playStartRaceSound, &SoundManager::startRace},
        {"playPlankSound", &SoundManager::playPlankSound, &SoundManager::plankSound},
        {"playLionSound", &SoundManager::playLionSound, &SoundManager::lionRoar},
        {"playEleSound", &SoundManager::playEleSound, &SoundManager::eleSound},
        {"playRhinoSound", &SoundManager::playRhinoSound, &SoundManager::rhinoSound},
        {"playIceBlockSound", &SoundManager::playIceBlockSound, &SoundManager::iceBlockSound},
        {"playSmallIceSound", &SoundManager::playSmallIceSound, &SoundManager::smallIceImpact},
        {"playBigceSound", &SoundManager::playBigceSound, &SoundManager::bigIceImpact},
    };
    // The init captures copy fn and clip into the lambdas, because C++17 does not let a lambda
    // capture a structured binding by its plain name.
    for (const auto& [name, fn, clip] : oneShots)
        rows.push_back({name, Gate::Sound, none, [fn = fn](SoundManager& s) { (s.*fn)(); },
                        [clip = clip](SoundManager& s) { return playing(s.other_sounds, s.*clip); }, nullptr});

    // The mixed pairs catch an operation that looks at the wrong switch. The pair of 2s catches a
    // test for non-zero, since only exactly 1 counts as on.
    const std::pair<int, int> states[] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}, {2, 2}};
    for (const Row& row : rows) {
        for (const auto& [music, sound] : states) {
            reset(sm);
            // prime runs before the switches take the row's state. With the order reversed, music
            // off would block the nextSong that primes gamePlayMusic(false), and there would be
            // nothing playing for the call to leave alone.
            row.prime(sm);
            switches(music, sound);
            row.call(sm);
            // With music 0 and sound 1, a Music row must do nothing, while a Sound or None row
            // must act.
            const bool allowed = row.gate == Gate::None || (row.gate == Gate::Music ? music == 1 : sound == 1);
            const bool ok = allowed ? row.done(sm) : (row.untouched ? row.untouched(sm) : !row.done(sm));
            EXPECT_TRUE(ok) << row.name << " with musicOnOff=" << music << " soundOnOff=" << sound << " should "
                            << (allowed ? "act" : "do nothing");
        }
    }
}

TEST_F(SoundManagerTest, RotationWrapsFromThreeToZeroAndWaitsEachTracksLength) {
    // Written before spawn(), since musicNum takes the stored track when the manager is created.
    Prefs::set(keys::GP_Music, 3);
    SoundManager& sm = spawn();
    EXPECT_EQ(sm.musicNum, 3);

    // A race starts its music with a stop and a switch: the track after the stored one.
    sm.gamePlayMusic(false);
    // Steps from the stored 3 round to 0, which is the first wrap; the loop below reaches the
    // second one.
    sm.nextSong();
    double switchedAt = eng::Time::time();
    // Five entries for four passes, because the last pass reads order[i + 1] to check the wrap
    // from 3 back to 0.
    const int order[] = {0, 1, 2, 3, 0};
    // Each pass starts just after a switch and ends at the next. The inner wait gives up after 60
    // s of game time, more than the longest track at 42 s, so a rotation that never switches fails
    // the checks instead of hanging.
    for (int i = 0; i < 4; ++i) {
        const int track = order[i];
        SCOPED_TRACE("on track " + std::to_string(track));
        EXPECT_EQ(sm.musicNum, track);
        EXPECT_EQ(Prefs::get(keys::GP_Music), track);
        EXPECT_TRUE(playing(sm.gameplay_music, sm.gameplaySoundClip[track]));
        if (i == 0) {
            // A paused race holds the rotation: the switch waits in game time.
            runFor(kTrackSeconds[track] - 0.2);
            // The run stops 0.2 s short of the switch, at 39.5 s of 39.7 s. The 100 frames of 0.2
            // s then add 20 s of frame time, far beyond what is left, so a wait that ignored the
            // time scale would switch here.
            eng::Time::setTimeScale(0.0f);
            for (int f = 0; f < 100; ++f) engine->frame(0.2);
            EXPECT_EQ(sm.musicNum, track) << "switched while paused";
            eng::Time::setTimeScale(1.0f);
        }
        while (sm.musicNum == track && eng::Time::time() - switchedAt < 60.0) engine->frame(0.05);
        // Measured in game time, so the paused frames on the first track add nothing to it.
        const double waited = eng::Time::time() - switchedAt;
        // The switch runs in the first 50 ms frame at or after its due time.
        EXPECT_GE(waited, kTrackSeconds[track] - 1e-6);
        // One 50 ms frame plus 1 ms for rounding: track 0 may switch from 39.7 s up to just under
        // 39.751 s.
        EXPECT_LT(waited, kTrackSeconds[track] + 0.051);
        EXPECT_EQ(sm.musicNum, order[i + 1]);
        // The next wait counts from the frame in which the switch really ran, so lateness does not
        // build up from track to track.
        switchedAt = eng::Time::time();
    }
    EXPECT_TRUE(playing(sm.gameplay_music, sm.gameplaySoundClip[0]));
    EXPECT_TRUE(sm.isInvoking("nextSong"));
}

TEST_F(SoundManagerTest, StoredTrackDrivesTheManagerAndSurvivesIt) {
    Prefs::set(keys::GP_Music, 2);
    {
        // The inner scope ends the use of the reference, which is no longer valid once its object
        // is destroyed.
        SoundManager& sm = spawn();
        EXPECT_EQ(sm.musicNum, 2);
        sm.gamePlayMusic(true);
        EXPECT_TRUE(playing(sm.gameplay_music, sm.gameplaySoundClip[2]));
        // Moves from 2 to 3 and writes 3 to the store, the only place where the track outlives
        // this manager.
        sm.nextSong();
        // The object is destroyed and a frame run before the next spawn, because a manager that
        // finds another one alive removes itself, as the SoundManagerScenes case shows.
        scene().destroy(sm.gameObject());
        frames(1);
    }
    // A later manager (the next run) picks up where the rotation was.
    EXPECT_EQ(Prefs::get(keys::GP_Music), 3);
    SoundManager& again = spawn();
    EXPECT_EQ(again.musicNum, 3);
    // Wrapping from 3 to 0 shows that the second manager continues from the stored track and does
    // not just report it.
    again.nextSong();
    EXPECT_EQ(again.musicNum, 0);
    EXPECT_EQ(Prefs::get(keys::GP_Music), 0);
}

TEST_F(SoundManagerTest, WithMusicOffAPendingSwitchSurvivesTheStopAndThenChangesNothing) {
    SoundManager& sm = spawn();
    sm.nextSong(); // track 1, switch due after 42 s
    switches(0, 1);
    // The stop obeys the music switch too, so with music off it leaves the scheduled call in
    // place.
    sm.gamePlayMusic(false);
    EXPECT_TRUE(sm.isInvoking("nextSong"));
    // Passes the 42 s due time by 0.2 s. The pending call fires, but nextSong is gated as well:
    // the track stays at 1 and nothing new is scheduled.
    runFor(42.2);
    EXPECT_EQ(sm.musicNum, 1);
    EXPECT_EQ(Prefs::get(keys::GP_Music), 1);
    EXPECT_FALSE(sm.isInvoking("nextSong")) << "the rotation went on with the music off";
}

TEST_F(SoundManagerTest, AmbienceFollowsTheSceneryRules) {
    SoundManager& sm = spawn();
    // One sequence of ambience calls from a clean state and what must hold after the last of them.
    // Since reset() puts the music at 1.0, an expected 0.5 means that a call lowered it.
    struct Case {
        std::vector<std::string> before; // earlier calls with true
        std::string env;
        int clip; // expected ambience clip, -1 for none playing
        float musicVolume;
    };
    // For winter after jungle, the first call starts clip 4 at full music volume; the second finds
    // the source busy, keeps clip 4 and halves the music. Jungle after halloween does replace the
    // clip, so only winter gives way to a running ambience.
    const Case cases[] = {
        {{}, "jungle", 4, 1.0f},
        {{}, "halloween", 5, 1.0f},
        {{}, "winter", 6, 1.0f},
        {{"winter"}, "winter", 6, 0.5f}, // already playing: stays, and the music makes room
        {{"jungle"}, "winter", 4, 0.5f}, // any ambience playing blocks the winter one
        {{}, "city", 7, 0.5f},
        {{}, "nothing", -1, 0.5f},
        {{}, "", -1, 0.5f},
        {{"halloween"}, "jungle", 4, 1.0f},
    };
    for (const Case& c : cases) {
        // Cases share one manager, and a leftover ambience would change what winter does.
        reset(sm);
        for (const auto& b : c.before) sm.gamePlayAmbience(b, true);
        sm.gamePlayAmbience(c.env, true);
        const std::string label = "\"" + c.env + "\" after " + std::to_string(c.before.size()) + " call(s)";
        if (c.clip < 0) {
            EXPECT_FALSE(sm.gameplay_ambience->isPlaying()) << label;
        } else {
            EXPECT_TRUE(playing(sm.gameplay_ambience, sm.gameplaySoundClip[c.clip])) << label;
        }
        EXPECT_FLOAT_EQ(sm.gameplay_music->volume(), c.musicVolume) << label;
    }
}

TEST_F(SoundManagerTest, PickedJinglesComeFromTheirWholeListAndWinPlaysOnce) {
    SoundManager& sm = spawn();
    // One operation that picks a random clip, with the source it plays on and the list it must
    // draw from.
    struct Picker {
        const char* name;
        std::function<void()> play;
        eng::Ref<eng::AudioSource>* source;
        std::vector<eng::Ref<eng::AudioClip>>* clips;
    };
    const Picker pickers[] = {
        {"winSound", [&] { sm.winSound(true); }, &sm.win_sound, &sm.winSoundClip},
        {"failSound", [&] { sm.failSound(true); }, &sm.fail_sound, &sm.failSoundClips},
        {"earlyWinSound", [&] { sm.earlyWinSound(true); }, &sm.win_sound, &sm.earlyWinSoundClips},
    };
    for (const Picker& p : pickers) {
        std::set<const eng::AudioClip*> allowed, seen;
        for (const auto& c : *p.clips) allowed.insert(c.get());
        // Sixty draws make missing a clip very unlikely: with three clips picked evenly, the
        // chance is below one in a billion.
        for (int i = 0; i < 60; ++i) {
            (*p.source)->loop = true;
            p.play();
            seen.insert((*p.source)->clip.get());
            // Identifies the winSound picker by its list, since earlyWinSound uses the same
            // source. The loop flag was set to true just before playing, so a false here can only
            // come from the call.
            if (p.clips == &sm.winSoundClip) {
                EXPECT_FALSE((*p.source)->loop) << "the win jingle must not loop";
            }
        }
        // Equal sets prove two things: nothing outside the list was picked, and no entry is out of
        // reach, as an off-by-one in the random range would cause.
        EXPECT_EQ(seen, allowed) << p.name;
    }
}

TEST_F(SoundManagerTest, OneShotsShareOneSourceSoTheNewestCutsTheLast) {
    SoundManager& sm = spawn();
    sm.playLionSound();
    // Lets the lion get going first, so the second call meets a source that is already busy.
    frames(3);
    sm.playIceBlockSound();
    frames(1);
    std::vector<std::string> onShared;
    // Selects the shared source by the end of its path; "/OtherSounds" has 12 characters. The size
    // test must come first, because size() - 12 would wrap round on a shorter path.
    for (const auto& p : eng::AudioSystem::playing())
        if (p.source.size() >= 12 && p.source.compare(p.source.size() - 12, 12, "/OtherSounds") == 0) onShared.push_back(p.clip);
    // Comparing the whole list also fails if both sounds are reported on the source at once.
    EXPECT_EQ(onShared, std::vector<std::string>{"IceBlock"});
}

TEST_F(SoundManagerTest, BadIndicesPlayNothingAndSayWhy) {
    SoundManager& sm = spawn();
    eng::LogCapture log;
    sm.startAnimSound(12, true);
    EXPECT_FALSE(sm.startAnim_sound->isPlaying());
    EXPECT_TRUE(log.contains("startAnimSoundClip"));

    // A damaged store must not turn an ambience (index 4 and up) into race music: the first
    // track plays instead.
    Prefs::set(keys::GP_Music, 5);
    // Forgets the message from the bad animation index, so the 5 looked for below must come from
    // gamePlayMusic.
    log.clear();
    sm.gamePlayMusic(true);
    EXPECT_TRUE(playing(sm.gameplay_music, sm.gameplaySoundClip[0]));
    EXPECT_TRUE(log.contains("5"));
}

TEST_F(SoundManagerTest, AStoredTrackOutOfRangeStartsTheRaceOnTheFirstTrackAndTheRotationRuns) {
    // Valid tracks are 0 to 3. The values -1 and 4 lie just outside, 4 and 5 are real list entries
    // that hold ambiences, and -5 and 1000 are outside the list altogether.
    for (const int stored : {-5, -1, 4, 5, 1000}) {
        SCOPED_TRACE("GP_Music " + std::to_string(stored));
        Prefs::set(keys::GP_Music, stored);
        Prefs::set(keys::musicOnOff, 1);
        SoundManager& sm = spawn(); // reads the stored track on creation
        // How a race starts its music: a stop, then the next song.
        sm.gamePlayMusic(false);
        sm.nextSong();
        // A bad value leads to track 0 and is not simply increased: 4 must not become 5, nor -5
        // become -4. The store is repaired by the same call.
        EXPECT_EQ(sm.musicNum, 0);
        EXPECT_EQ(Prefs::get(keys::GP_Music), 0);
        EXPECT_TRUE(playing(sm.gameplay_music, sm.gameplaySoundClip[0]));
        // Goes 0.1 s past the end of track 0, enough for the switch to track 1 to have run.
        runFor(kTrackSeconds[0] + 0.1);
        EXPECT_TRUE(playing(sm.gameplay_music, sm.gameplaySoundClip[1])) << "the rotation goes on";
        reset(sm);
        eng::scene().destroy(sm.gameObject());
        // Each pass needs a new manager that reads its own stored value, so the shared instance is
        // cleared along with the old object before the next spawn.
        SoundManager::instance.reset();
        frames(1);
    }
}

TEST_F(SoundManagerTest, ListenerStateSwitchesTheManagersOwnListener) {
    SoundManager& sm = spawn();
    auto* own = sm.gameObject().getComponent<eng::AudioListener>();
    // Everything below depends on this: the field must point to the listener on the manager's own
    // object.
    ASSERT_EQ(sm.myAudioListener.get(), own);
    EXPECT_EQ(eng::AudioListener::active(), own);
    sm.audioListenerState(false);
    // No active listener remains, so the manager's was the only enabled one in this scene.
    EXPECT_EQ(eng::AudioListener::active(), nullptr);
    sm.audioListenerState(true);
    EXPECT_EQ(eng::AudioListener::active(), own);
}

// Two scene files that both include the service prefab, in a scratch asset folder that shares
// the game's resources.
class ScratchScenes {
public:
    ScratchScenes() {
        // The random suffix keeps test processes that run at the same time out of each other's
        // folders.
        root_ = std::filesystem::temp_directory_path() /
                ("skyramp-sound-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root_ / "scenes");
        // A link avoids copying the resources, and the prefab under test is the one the game
        // loads.
        std::filesystem::create_directory_symlink(std::filesystem::path(SKYRAMP_SOURCE_ASSETS) / "resources",
                                                  root_ / "resources");
        for (const char* name : {"SoundA", "SoundB"}) {
            // Gives each scene its own marker object, such as MarkerSoundB, so the test can tell
            // which scene is loaded. The temporary stream closes at the end of the statement, so
            // the file is complete before an engine reads it.
            std::ofstream(root_ / "scenes" / (std::string(name) + ".json"))
                << R"({"objects": [{"name": "Marker)" << name
                << R"("}, {"name": "SoundManager", "prefab": "Services/SoundManager"}]})";
        }
    }
    ~ScratchScenes() {
        // The error_code overload reports failure without throwing, which matters in a destructor.
        std::error_code ec;
        // remove_all deletes the link itself and does not follow it, so the game's resources stay
        // untouched.
        std::filesystem::remove_all(root_, ec);
    }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

TEST(SoundManagerScenes, ACopyInALaterSceneRemovesItselfAndTheFirstKeepsPlaying) {
    // Declared before the engine and therefore destroyed after it, so the asset folder exists for
    // as long as the engine does.
    ScratchScenes dir;
    eng::Engine::Config c;
    c.seed = 1;
    c.assetDir = dir.root();
    eng::Engine e(c);
    ASSERT_TRUE(e.loadSceneNow("SoundA")) << e.lastLoadError();
    e.frame(0.05);
    SoundManager* first = SoundManager::instance.get();
    ASSERT_NE(first, nullptr);
    first->menuMusic(true);
    // Plays for a while so the position is above zero and can serve as a reference after the scene
    // change.
    e.frame(0.2);
    e.frame(0.2);
    const double heard = first->menu_music->time();
    EXPECT_GT(heard, 0.0);

    e.loadScene("SoundB");
    e.frame(0.05);
    ASSERT_NE(e.scene().find("MarkerSoundB"), nullptr) << "the second scene did not load";
    // Catches the moment when both managers exist. Without it, a second scene that never brought a
    // copy would also end with one manager and pass.
    EXPECT_EQ(e.scene().findObjectsOfType<SoundManager>().size(), 2u) << "the second scene brought no copy";
    e.frame(0.05);
    e.frame(0.05);

    const auto managers = e.scene().findObjectsOfType<SoundManager>();
    ASSERT_EQ(managers.size(), 1u);
    EXPECT_EQ(managers[0], first);
    EXPECT_EQ(SoundManager::instance.get(), first);
    EXPECT_TRUE(first->IsMenuMusicPlaying());
    // Shows that the music ran on and did not restart: the three 0.05 s frames since the change
    // add up to only 0.15 s, against the two 0.2 s frames played before it.
    EXPECT_GT(first->menu_music->time(), heard);
    // The copy's listener must go with it, leaving the first manager's as the one in use.
    EXPECT_EQ(eng::AudioListener::liveCount(), 1);
    EXPECT_EQ(eng::AudioListener::active(), first->myAudioListener.get());
}

// Fixture for playSound on a plain object with one looping source. The fixture owns the clip, and
// make() hands the source only a pointer to it.
class PlaySoundTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        clip_ = std::make_unique<eng::AudioClip>();
        // A length is set and no samples are loaded; these cases look at the playing state, not at
        // the sound itself.
        clip_->setLength(5.0f);
    }
    audio::playSound& make(bool playOnStart) {
        eng::GameObject& g = scene().createObject("Waterfall");
        auto* src = g.addComponent<eng::AudioSource>();
        // Turned off so that the source does not start by itself and a start can be credited to
        // playSound.
        src->playOnAwake = false;
        src->loop = true;
        src->clip = clip_.get();
        auto* ps = g.addComponent<audio::playSound>();
        // Set before any frame runs, in time for the component's start in the first one.
        ps->playOnStart = playOnStart;
        return *ps;
    }
    std::unique_ptr<eng::AudioClip> clip_;
};

TEST_F(PlaySoundTest, SourceStopsOnTheStepAfterTheSwitchGoesOffAndResumesWhenItIsBack) {
    audio::playSound& ps = make(true);
    engine->frame(0.02);
    eng::AudioSource& src = *ps.myAudioSource;
    ASSERT_TRUE(src.isPlaying());

    Prefs::set(keys::soundOnOff, 0); // the pause menu's sound button
    engine->frame(0.02);             // one physics step
    EXPECT_FALSE(src.isPlaying());
    // checkSound is true while the component holds the source stopped, and goes back to false once
    // it has resumed it.
    EXPECT_TRUE(ps.checkSound);

    Prefs::set(keys::soundOnOff, 1);
    engine->frame(0.02);
    EXPECT_TRUE(src.isPlaying());
    EXPECT_FALSE(ps.checkSound);

    // Off again: stopped once only, so something else may play it meanwhile.
    Prefs::set(keys::soundOnOff, 0);
    engine->frame(0.02);
    EXPECT_FALSE(src.isPlaying());
    // Starts the source directly, past the component. The switch is still off and the stop has
    // already been made, so the next step must leave the source playing.
    src.play();
    engine->frame(0.02);
    EXPECT_TRUE(src.isPlaying());
}

TEST_F(PlaySoundTest, PlayOnStartHonoursTheSwitch) {
    Prefs::set(keys::soundOnOff, 0);
    audio::playSound& ps = make(true);
    engine->frame(0.02);
    EXPECT_FALSE(ps.myAudioSource->isPlaying());
    ps.playObjSound();
    EXPECT_FALSE(ps.myAudioSource->isPlaying());
    // No frame runs between this and the call below, so the sound must come from playObjSound
    // itself and not from the per-step resume.
    Prefs::set(keys::soundOnOff, 1);
    ps.playObjSound();
    EXPECT_TRUE(ps.myAudioSource->isPlaying());
}

} // namespace

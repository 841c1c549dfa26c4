/*
 * Checks audio playback from two sides: the game side, whose positions move when frames() steps
 * the engine, and the mixer side, where AudioSystem::mix() fills a buffer with samples. A test
 * changes a source, calls frames() to hand the change to the mixer, then reads the buffer. Each
 * side keeps its own position for a voice, so a test must know which of the two it is asking
 * about. AudioSystem's state is shared by the whole process, so the fixtures reset it around each
 * test. The last fixture runs the same system on an engine whose resource folder the test fills
 * itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "support/EngineFixture.h"

using eng::AudioClip;
using eng::AudioListener;
using eng::AudioSource;
using eng::AudioSystem;
using eng::GameObject;

#include <sys/stat.h>

namespace {

// Base fixture: an engine with one enabled listener, and helpers that make sources and read the
// mix. Nothing is heard without the listener, so the tests that look at samples depend on it.
class AudioTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The reset follows the base set-up and comes before the listener is added, so the test
        // starts without voices or settings left by the one before.
        AudioSystem::reset();
        listener = scene().createObject("Camera").addComponent<AudioListener>();
    }
    void TearDown() override {
        EngineTest::TearDown();
        AudioSystem::reset();
    }
    // Each call makes a new object with its own source, so several sources can share one clip. The
    // clip is passed as a pointer and belongs to the test.
    AudioSource& source(const std::string& name, AudioClip* clip = nullptr) {
        auto* s = scene().createObject(name).addComponent<AudioSource>();
        s->clip = clip;
        return *s;
    }
    // Sets a length but no samples, which is enough for tests that look only at positions and at
    // what is playing.
    static void silentClip(AudioClip& c, const std::string& name, float seconds) {
        c.setName(name);
        c.setLength(seconds);
    }
    // One buffer of the mix, stereo at 48 kHz.
    static std::vector<float> mixed(int frames = 256) {
        // Filled with a value far outside the range of a mix, so samples that mix() failed to
        // write would show up in peak() as 9.
        std::vector<float> out(static_cast<std::size_t>(frames) * 2, -9.0f);
        AudioSystem::mix(out.data(), frames, 2, 48000);
        return out;
    }
    // Largest magnitude of either sign, or 0 for an empty buffer, so a result of exactly 0 means
    // that every sample is silent.
    static float peak(const std::vector<float>& v) {
        float p = 0;
        for (float x : v) p = std::max(p, std::abs(x));
        return p;
    }
    AudioListener* listener = nullptr;
};

TEST_F(AudioTest, PlayRestartsFromTheStart) {
    AudioClip music;
    silentClip(music, "music", 10.0f);
    AudioSource& s = source("Music", &music);
    s.play();
    // The first frame after play() adds nothing to the position, so ten frames of 0.1 s bring it
    // to about 0.9 s.
    frames(10, 0.1);
    EXPECT_GT(s.time(), 0.5);
    s.play();
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.time(), 0.0);
}

// A one-shot is a voice beside the source's clip. It is listed after the clip, under the same
// source name, and has an end of its own, but stop() ends both.
TEST_F(AudioTest, OneShotPlaysOverTheClipWithoutChangingIt) {
    AudioClip music, click;
    silentClip(music, "music", 10.0f);
    silentClip(click, "click", 0.25f);
    AudioSource& s = source("Speaker", &music);
    s.play();
    s.playOneShot(&click, 0.5f);
    EXPECT_EQ(s.clip.get(), &music);
    ASSERT_EQ(AudioSystem::playing().size(), 2u);
    EXPECT_EQ(AudioSystem::playingJson(), nlohmann::json::parse(R"([{"source": "Speaker", "clip": "music"},
                                                                   {"source": "Speaker", "clip": "click"}])"));
    frames(6, 0.1); // the one-shot runs out, the clip goes on
    EXPECT_EQ(s.oneShotCount(), 0u);
    EXPECT_TRUE(s.isPlaying());
    ASSERT_EQ(AudioSystem::playing().size(), 1u);
    EXPECT_EQ(AudioSystem::playing()[0].clip, "music");

    s.playOneShot(&click);
    // The one-shot has only just started, so the empty list below shows that stop() cut it off and
    // did not leave it to run out.
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(AudioSystem::playing().empty());
}

TEST_F(AudioTest, NonLoopingSourceStopsAtItsClipsEndLoopingGoesOn) {
    AudioClip jingle;
    silentClip(jingle, "jingle", 0.5f);
    AudioSource& once = source("Once", &jingle);
    AudioSource& looped = source("Looped", &jingle);
    looped.loop = true;
    once.play();
    looped.play();
    // Three of the four frames count, giving 0.3 s of the 0.5 s clip. Three more reach 0.6 s, past
    // the end, where the source stops and its position returns to 0.
    frames(4, 0.1);
    EXPECT_TRUE(once.isPlaying());
    frames(3, 0.1);
    EXPECT_FALSE(once.isPlaying());
    EXPECT_EQ(once.time(), 0.0);
    // By now 27 frames have run, about 2.6 s of playing. The looping source has wrapped at 0.5 s
    // several times, so its position must still be below the clip's length.
    frames(20, 0.1);
    EXPECT_TRUE(looped.isPlaying());
    EXPECT_LT(looped.time(), 0.5);
}

TEST_F(AudioTest, PitchScalesTheAdvanceInRealTimeEvenWhenTheGameIsPaused) {
    AudioClip track;
    silentClip(track, "track", 100.0f);
    AudioSource& normal = source("Normal", &track);
    AudioSource& fast = source("Fast", &track);
    fast.pitch = 2.0f;
    normal.play();
    fast.play();
    frames(1, 0.1); // both start being heard
    // A time scale of 0 stops game time only. Ten frames of 0.1 s still move the normal source by
    // 1.0 s and the one at pitch 2 by 2.0 s.
    eng::Time::setTimeScale(0.0f);
    frames(10, 0.1);
    EXPECT_NEAR(normal.time(), 1.0, 1e-6);
    EXPECT_NEAR(fast.time(), 2.0, 1e-6);

    AudioListener::setPause(true);
    frames(5, 0.1);
    EXPECT_NEAR(normal.time(), 1.0, 1e-6) << "the listener's pause holds every source";
}

TEST_F(AudioTest, PauseHoldsThePositionAndDisablingStops) {
    AudioClip track;
    silentClip(track, "track", 100.0f);
    AudioSource& s = source("S", &track);
    s.play();
    frames(3, 0.1);
    s.pause();
    // Compared for exact equality after three more frames: a paused position must not move at all,
    // not even by a rounding error.
    const double held = s.time();
    frames(3, 0.1);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(AudioSystem::playing().empty());
    EXPECT_EQ(s.time(), held);
    s.unPause();
    frames(2, 0.1);
    EXPECT_GT(s.time(), held);

    // Disabling stops the source and does not merely pause it: play() is refused with a log
    // message while it is disabled, and enabling it starts from 0, not from the held position.
    s.setEnabled(false);
    EXPECT_FALSE(s.isPlaying());
    eng::LogCapture log;
    s.play();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(log.contains("disabled or inactive"));
    // Enabled again with playOnAwake: starts over.
    s.setEnabled(true);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.time(), 0.0);
}

// Adds clips whose sample values are known in advance, so a value in the output tells the gain
// applied or the place in the clip being read.
class MixTest : public AudioTest {
protected:
    // A mono clip at the output rate whose samples are all `level`.
    void constantClip(AudioClip& c, float level, int rate = 48000) {
        c.setName("tone");
        // Holds as many samples as the rate, so the clip lasts one second at whatever rate is
        // passed.
        c.setSamples(std::vector<float>(static_cast<std::size_t>(rate), level), 1, rate);
    }
    // A mono ramp of one second at 1 kHz: sample i holds i / 1000.
    static void rampClip(AudioClip& c) {
        // The value gives the position away: an output of 0.020 at full volume means that clip
        // sample 20 was read, and a value between two steps means interpolation.
        std::vector<float> ramp(1000);
        for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 1000.0f;
        c.setName("ramp");
        c.setSamples(ramp, 1, 1000);
    }
};

TEST_F(MixTest, ListenerVolumeZeroOrNoListenerMutesTheMix) {
    AudioClip tone;
    constantClip(tone, 0.5f);
    AudioSource& s = source("Tone", &tone);
    s.setVolume(0.8f);
    s.play();
    frames(1);
    // Clip level times source volume: 0.5 * 0.8 = 0.4. Halving the listener's volume further down
    // gives 0.2.
    EXPECT_NEAR(peak(mixed()), 0.4f, 1e-6);

    // The listener's volume acts on the next buffer without a frame in between, unlike the mute
    // flag below, where frames(1) comes before the check.
    AudioListener::setVolume(0.0f);
    EXPECT_EQ(peak(mixed()), 0.0f);
    AudioListener::setVolume(0.5f);
    EXPECT_NEAR(peak(mixed()), 0.2f, 1e-6);

    AudioListener::setVolume(1.0f);
    s.mute = true;
    frames(1);
    EXPECT_EQ(peak(mixed()), 0.0f);
    s.mute = false;

    listener->setEnabled(false);
    frames(1);
    EXPECT_EQ(peak(mixed()), 0.0f);
    EXPECT_EQ(AudioSystem::playing().size(), 1u) << "the source still plays, nobody hears it";
}

TEST_F(MixTest, PitchAndClipRateResampleLinearly) {
    AudioClip clip;
    rampClip(clip);
    AudioSource& s = source("Ramp", &clip);
    s.pitch = 2.0f;
    s.play();
    frames(1);
    // Mono output at the clip's own rate, so pitch alone sets the step. Output sample 10 reads
    // clip sample 20, and the 20 samples use up 40 of the clip, which is where the next buffer
    // starts.
    std::vector<float> out(20);
    AudioSystem::mix(out.data(), 20, 1, 1000);
    EXPECT_NEAR(out[10], 20.0f / 1000.0f, 1e-6) << "pitch 2 reads two clip samples per output sample";
    frames(1); // a new snapshot: the voice carries on from the mixer's own position
    AudioSystem::mix(out.data(), 20, 1, 1000);
    EXPECT_NEAR(out[0], 40.0f / 1000.0f, 1e-6) << "the next buffer goes on where the last one ended";

    // Pitch 1 into a 2 kHz device: half a clip sample per output sample, interpolated.
    s.pitch = 1.0f;
    // play() puts the voice back at the start. The step is now 1000 / 2000 = 0.5, so output sample
    // 7 lies at 3.5, halfway between the clip values 0.003 and 0.004.
    s.play();
    frames(1);
    AudioSystem::mix(out.data(), 20, 1, 2000);
    EXPECT_NEAR(out[7], 3.5f / 1000.0f, 1e-6);
}

TEST_F(MixTest, VoicesKeepTheirPlaceInTheMixWhileOthersStartAndStop) {
    // A ramp at the device's rate: one output sample tells where the voices heard are.
    AudioClip clip;
    rampClip(clip);
    AudioSource& a = source("A", &clip);
    AudioSource& b = source("B", &clip);
    AudioSource& c = source("C", &clip);
    AudioSource& d = source("D", &clip);
    // playOnAwake is on unless changed, so these are stopped to keep them from starting before
    // their own turn in the loop below.
    for (AudioSource* s : {&b, &c, &d}) s->stop();
    // A, B and C start one after the other, so each is at a place of its own: 170, 70 and 20.
    std::vector<float> out(100);
    // The number is how many samples are mixed after that source starts. A is in all three
    // buffers, 100 + 50 + 20 = 170, B in the last two, 50 + 20 = 70, and C in the last one, 20.
    const std::pair<AudioSource*, int> starts[] = {{&a, 100}, {&b, 50}, {&c, 20}};
    for (auto [s, mixed] : starts) {
        s->play();
        frames(1);
        AudioSystem::mix(out.data(), mixed, 1, 1000);
    }
    // The sum of the places of `only` (the others muted), read from one sample of the mix: every
    // voice moves on by one.
    const auto heard = [&](std::initializer_list<AudioSource*> only) {
        // The others are muted, not stopped, because a muted voice still moves on. frames(1) hands
        // the flags to the mixer before the one sample is taken, and multiplying by 1000 turns the
        // ramp value back into a place.
        for (AudioSource* s : {&a, &b, &c, &d}) s->mute = std::find(only.begin(), only.end(), s) == only.end();
        frames(1);
        float x = 0.0f;
        AudioSystem::mix(&x, 1, 1, 1000);
        return x * 1000.0f;
    };
    // Every call moves all playing voices by one, so the expected numbers depend on the order of
    // the calls. B is read at 70 and stands at 71 afterwards, while C, unheard, has gone from 20
    // to 21.
    EXPECT_NEAR(heard({&b}), 70.0f, 1e-3);
    EXPECT_NEAR(heard({&c}), 21.0f, 1e-3);

    // As many voices as before, not the same ones: the first goes and one starts at the end.
    a.stop();
    d.play();
    EXPECT_NEAR(heard({&b}), 72.0f, 1e-3) << "moved up a place and kept its own place in the clip";
    EXPECT_NEAR(heard({&d}), 1.0f, 1e-3) << "started where the game had it, not where another voice was";
    EXPECT_NEAR(heard({&c}), 24.0f, 1e-3);

    // Played again: a new voice in the old one's place.
    c.play();
    EXPECT_NEAR(heard({&c}), 0.0f, 1e-3) << "started over";
    EXPECT_NEAR(heard({&d}), 4.0f, 1e-3);

    // One more in the middle: C's one-shot.
    c.playOneShot(&clip);
    EXPECT_NEAR(heard({&d}), 5.0f, 1e-3);
    // C has moved on to 3 and its one-shot, one call old, to 1. The mix adds them up to 4.
    EXPECT_NEAR(heard({&c}), 3.0f + 1.0f, 1e-3) << "C's clip kept its place beside its new one-shot";

    // A paused source leaves the mix; when it goes on, it starts from where the game holds it.
    b.pause();
    EXPECT_NEAR(heard({&d}), 7.0f, 1e-3);
    b.unPause();
    // The mixer had left B below 80 samples, that is 0.08 s, while the game's frames had carried
    // it past 0.1 s. The two checks below therefore tell which of the positions it resumed from.
    const float resumed = heard({&b});
    EXPECT_NEAR(resumed, static_cast<float>(b.time() * 1000.0), 1e-2);
    EXPECT_GT(b.time(), 0.1);
    EXPECT_NEAR(heard({&d}), 9.0f, 1e-3);
}

TEST_F(MixTest, NonLoopingVoiceEndsInsideTheMixLoopingWraps) {
    AudioClip tone;
    constantClip(tone, 0.5f, 100); // one second at 100 Hz
    AudioSource& s = source("Tone", &tone);
    s.play();
    frames(1);
    // Half again as long as the clip's 100 samples, so the end falls inside one buffer: sample 99
    // is the last one heard and 100 is silent. With looping on, output sample 120 reads clip
    // sample 20.
    std::vector<float> out(150);
    AudioSystem::mix(out.data(), 150, 1, 100);
    EXPECT_EQ(out[99], 0.5f);
    EXPECT_EQ(out[100], 0.0f);
    s.loop = true;
    s.play();
    frames(1);
    AudioSystem::mix(out.data(), 150, 1, 100);
    EXPECT_EQ(out[120], 0.5f);
}

// Runs mix() on a second thread while sources are created, stopped and destroyed. Many voices at
// 0.9, with one-shots at double volume, would add up to far more than 1, so the range check also
// shows that the output is limited.
TEST_F(MixTest, AudioThreadMixesWhileTheGameChangesWhatPlays) {
    AudioClip tone, blip;
    constantClip(tone, 0.9f);
    constantClip(blip, 0.9f, 8000);
    std::atomic<bool> done{false};
    std::atomic<int> buffers{0};
    std::atomic<bool> inRange{true};
    // Avoid fatal assertions between here and join(): an early return would destroy a thread that
    // can still be joined, and that ends the program.
    std::thread device([&] {
        std::vector<float> out(512);
        while (!done) {
            AudioSystem::mix(out.data(), 256, 2, 44100);
            // Once false, the flag stays false, so one bad sample in any buffer is remembered
            // until the check at the end.
            for (float x : out) inRange = inRange && x >= -1.0f && x <= 1.0f;
            ++buffers;
        }
    });
    for (int i = 0; i < 200; ++i) {
        AudioSource& s = source("S" + std::to_string(i), &tone);
        s.loop = i % 2 == 0;
        s.play();
        s.playOneShot(&blip, 2.0f);
        if (i % 3 == 0) scene().destroy(s.gameObject());
        if (i % 5 == 0) s.stop();
        frames(1);
        // Let the device thread take a buffer now and then, whatever the machine's speed.
        while (i % 20 == 0 && buffers.load() < i / 20 + 1) std::this_thread::yield();
    }
    // The thread has to finish before the test returns, because it uses these local variables and
    // the mixer that TearDown resets.
    done = true;
    device.join();
    EXPECT_TRUE(inRange);
    EXPECT_GT(buffers.load(), 0);
}

// A .wav file written by the test into a resource folder of its own.
class WavTest : public AudioTest {
protected:
    // Replaces the base set-up instead of calling it, since the engine needs its own asset folder
    // when it is constructed. No listener is made here, so `listener` stays null in these tests.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "skyramp-wav-XXXXXX").string();
        // mkdtemp overwrites the X's in the string itself with the name it chose, so `dir` can be
        // set only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        std::filesystem::create_directories(dir / "resources" / "Sounds");
        enginetest::journal().clear();
        eng::Engine::Config c;
        c.seed = 1;
        c.assetDir = dir;
        engine = std::make_unique<eng::Engine>(c);
        AudioSystem::reset();
    }
    void TearDown() override {
        AudioTest::TearDown();
        std::filesystem::remove_all(dir);
    }
    // Low byte first, as WAV files store numbers, whatever the machine's own order. -16384 is
    // 0xC000 in 16 bits and is written as 00 C0.
    static void put16(std::vector<std::uint8_t>& b, int v) {
        b.push_back(static_cast<std::uint8_t>(v & 0xff));
        b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
    }
    static void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
    }
    // Copies exactly four characters without a terminator, which is why "fmt " is passed with its
    // trailing space.
    static void putId(std::vector<std::uint8_t>& b, const char* id) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(id[i]));
    }
    // RIFF/WAVE with one fmt and one data chunk; `declaredData` overrides the data size field.
    static std::vector<std::uint8_t> wav(int format, int channels, int rate, int bits, const std::vector<std::uint8_t>& data,
                                         long declaredData = -1) {
        std::vector<std::uint8_t> b;
        b.reserve(44 + data.size()); // also keeps GCC 12's overflow check from a false alarm at -O2
        putId(b, "RIFF");
        // Counts what follows this field: 4 bytes for "WAVE", 24 for the fmt chunk with its header
        // and 8 for the data chunk's header make 36, plus the data.
        put32(b, static_cast<std::uint32_t>(36 + data.size()));
        putId(b, "WAVE");
        putId(b, "fmt ");
        put32(b, 16);
        put16(b, format);
        put16(b, channels);
        put32(b, static_cast<std::uint32_t>(rate));
        // Bytes per second, then bytes per frame: 16-bit stereo at 8000 Hz gives 32000 and 4.
        put32(b, static_cast<std::uint32_t>(rate * channels * bits / 8));
        put16(b, channels * bits / 8);
        put16(b, bits);
        putId(b, "data");
        put32(b, static_cast<std::uint32_t>(declaredData >= 0 ? declaredData : static_cast<long>(data.size())));
        b.insert(b.end(), data.begin(), data.end());
        return b;
    }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(dir / "resources" / "Sounds" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path dir;
};

TEST_F(WavTest, ReadsPcm16AndFloatFilesThroughResources) {
    std::vector<std::uint8_t> pcm;
    // 16-bit samples are divided by 32768, so 16384 reads as 0.5 and -32768 as exactly -1, while
    // 32767 stays just below 1. Eight values in two channels make four frames.
    for (int v : {16384, -16384, -32768, 32767, 0, 8192, -8192, 0}) put16(pcm, v); // 4 stereo frames
    write("beep.wav", wav(1, 2, 8000, 16, pcm));
    std::vector<std::uint8_t> floats;
    for (float f : {0.25f, -0.75f, 1.0f}) {
        std::uint32_t u;
        // Takes the float's bits as they are, so put32 can write them in the file's byte order.
        std::memcpy(&u, &f, 4);
        put32(floats, u);
    }
    write("hum.wav", wav(3, 1, 22050, 32, floats));

    auto* beep = engine->resources().load<AudioClip>("Sounds/beep");
    ASSERT_NE(beep, nullptr);
    EXPECT_EQ(beep->name(), "beep");
    EXPECT_EQ(beep->channels(), 2);
    EXPECT_EQ(beep->sampleRate(), 8000);
    EXPECT_EQ(beep->frameCount(), 4u);
    EXPECT_FLOAT_EQ(beep->length(), 4.0f / 8000.0f);
    const std::vector<float> want16{0.5f, -0.5f, -1.0f, 32767.0f / 32768.0f, 0.0f, 0.25f, -0.25f, 0.0f};
    EXPECT_EQ(*beep->samples(), want16);

    auto* hum = engine->resources().load<AudioClip>("Sounds/hum");
    ASSERT_NE(hum, nullptr);
    EXPECT_EQ(*hum->samples(), (std::vector<float>{0.25f, -0.75f, 1.0f}));
}

// A loaded clip reads its samples from the file when it is first played: a file gone or changed
// by then gives a silent clip of the loaded length and an error naming the file, never a crash
// or samples of another sound.
TEST_F(WavTest, AFileGoneOrChangedBeforeTheFirstPlayGivesSilenceAndSaysWhy) {
    std::vector<std::uint8_t> pcm;
    for (int v : {16384, -16384, 8192, -8192}) put16(pcm, v);
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
        const char* problem;
    } cases[] = {
        {"gone", [](const std::filesystem::path& f) { std::filesystem::remove(f); }, "does not exist"},
        {"longer", [&](const std::filesystem::path& f) { std::filesystem::resize_file(f, std::filesystem::file_size(f) + 2); },
         "changed since it was loaded"},
        {"directory", [](const std::filesystem::path& f) { std::filesystem::remove(f); std::filesystem::create_directory(f); },
         "not a regular file"},
    };
    for (const auto& c : cases) {
        write(std::string(c.name) + ".wav", wav(1, 1, 8000, 16, pcm));
        auto* clip = engine->resources().load<AudioClip>(std::string("Sounds/") + c.name);
        ASSERT_NE(clip, nullptr) << c.name;
        // The order matters: the clip must load from the good file, and the file must change
        // before samples() first reads it. The log capture starts in between, so it sees the error
        // of that read.
        c.change(dir / "resources" / "Sounds" / (std::string(c.name) + ".wav"));
        eng::LogCapture log;
        ASSERT_NE(clip->samples(), nullptr) << c.name;
        EXPECT_TRUE(clip->samples()->empty()) << c.name;
        EXPECT_FALSE(clip->hasSamples()) << c.name;
        EXPECT_FLOAT_EQ(clip->length(), 4.0f / 8000.0f) << c.name;
        EXPECT_TRUE(log.contains(std::string(c.name) + ".wav") && log.contains(c.problem)) << c.name;
    }
}

TEST_F(WavTest, TruncatedFileIsRejectedNamingTheFileAndTheProblem) {
    std::vector<std::uint8_t> pcm(8, 0);
    // Declares 100 bytes of data but holds 8, with every other field correct.
    write("cut.wav", wav(1, 1, 8000, 16, pcm, 100));
    eng::LogCapture log;
    EXPECT_EQ(engine->resources().load("Sounds/cut"), nullptr);
    EXPECT_TRUE(log.contains("cut.wav"));
    EXPECT_TRUE(log.contains("truncated: the data chunk declares 100 bytes but only 8 follow"));
}

TEST_F(WavTest, MalformedBytesSayWhatIsWrong) {
    std::vector<std::uint8_t> two(4, 0);
    std::vector<std::uint8_t> notRiff = wav(1, 1, 8000, 16, two);
    std::memcpy(notRiff.data(), "RIFX", 4);
    std::vector<std::uint8_t> badBlock = wav(1, 2, 8000, 16, two);
    // Offset 32 follows 12 bytes of RIFF header, 8 of chunk header and 12 of format, channels and
    // two rates. For 16-bit stereo the field should hold 4.
    badBlock[32] = 3; // block size field
    std::vector<std::uint8_t> noData = wav(1, 1, 8000, 16, {});
    noData.resize(36); // header and fmt chunk only
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* problem;
    };
    // Each entry gives a fragment that must occur in the message, not its whole text. The partial
    // frame has 6 bytes where a stereo frame takes 4, so it ends after one and a half.
    const std::vector<Case> cases{
        {"short", {'R', 'I', 'F', 'F'}, "too short"},
        {"not riff", notRiff, "not a RIFF/WAVE file"},
        {"12-bit", wav(1, 1, 8000, 12, two), "unsupported sample format"},
        {"a-law", wav(6, 1, 8000, 8, two), "unsupported sample format"},
        {"block size", badBlock, "inconsistent block size"},
        {"no data", noData, "no \"data\" chunk"},
        {"partial frame", wav(1, 2, 8000, 16, std::vector<std::uint8_t>(6, 0)), "not a whole number"},
        {"no channels", wav(1, 0, 8000, 16, two), "channel count 0"},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_EQ(AudioClip::fromWav(c.bytes.data(), c.bytes.size(), problem), nullptr) << c.what;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    }
}

TEST_F(WavTest, OnlyPlainFilesOfSaneSizeAreRead) {
    const auto sounds = dir / "resources" / "Sounds";
    // Reading a FIFO without a writer would block, and /dev/zero never ends, so the loader has to
    // refuse both by their kind before it reads. The link is followed: the message names the
    // device behind it.
    ASSERT_EQ(::mkfifo((sounds / "pipe.wav").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", sounds / "zero.wav");
    write("huge.wav", wav(1, 1, 8000, 16, std::vector<std::uint8_t>(8, 0)));
    // One byte past the limit. The header is valid, so only the size can be the reason for
    // refusing it.
    std::filesystem::resize_file(sounds / "huge.wav", (std::uintmax_t(64) << 20) + 1);
    const std::pair<const char*, const char*> cases[] = {
        {"pipe", "a FIFO"}, {"zero", "a character device"}, {"huge", "larger than 64 MiB"}};
    for (const auto& [name, problem] : cases) {
        eng::LogCapture log;
        EXPECT_EQ(engine->resources().load(std::string("Sounds/") + name), nullptr) << name;
        EXPECT_TRUE(log.contains(std::string(name) + ".wav")) << name;
        EXPECT_TRUE(log.contains(problem)) << name;
    }
}

TEST_F(WavTest, RecordClipWithALengthPlaysForThatLong) {
    std::ofstream(dir / "resources" / "Sounds" / "engine.json") << R"({"type": "AudioClip", "fields": {"length": 0.3}})";
    auto* clip = engine->resources().load<AudioClip>("Sounds/engine");
    ASSERT_NE(clip, nullptr);
    EXPECT_FLOAT_EQ(clip->length(), 0.3f);
    AudioSource& s = source("Car", clip);
    s.play();
    // Three frames bring the position to about 0.2 s, short of 0.3 s, and two more to 0.4 s, past
    // it. The length in the record is enough to time the clip without samples.
    frames(3, 0.1);
    EXPECT_TRUE(s.isPlaying());
    frames(2, 0.1);
    EXPECT_FALSE(s.isPlaying());
}

} // namespace

// The ghost of the best run: what recording and replaying it add to a headless race frame, and
// the size of a 3-minute ghost file. Compare "BM_GhostRecordReplay" with "BM_HeadlessRaceFrame/
// mode:1" (RaceBench.cpp) of the same run: a race frame at 60 frames per second runs 5/6 of a
// physics step on average, and this times a whole observation per frame, so it is an upper bound.
#include <benchmark/benchmark.h>

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "race/GhostFile.h"

namespace {

constexpr double kDt = 1.0 / 60.0;

// A pose along a winding, climbing path, `t` seconds in.
GhostSample poseOnPath(double t) {
    const float s = static_cast<float>(t);
    return {{std::sin(s * 0.3f) * 80.0f, 31.0f + std::sin(s * 0.1f) * 10.0f, s * 35.0f},
            glm::normalize(eng::Quat(std::cos(s * 0.15f), 0.05f, std::sin(s * 0.15f), 0.0f))};
}

GhostRun threeMinutes() {
    GhostRecorder recorder;
    recorder.begin(GhostFile::kRate, 180.0);
    for (double t = 0.0; t <= 180.0 + 1e-9; t += 0.02) {
        const GhostSample p = poseOnPath(t);
        recorder.observe(t, p.position, p.rotation);
    }
    GhostRun run;
    run.mode = 1;
    run.timeMs = 180'000;
    run.samples = recorder.samples();
    return run;
}

// Per frame: one pose handed to the recorder and the ghost car (a root with 12 mesh parts, as a
// car model has) put at the pose between two samples of a stored run.
void BM_GhostRecordReplay(benchmark::State& state) {
    eng::Log::setSink([](eng::LogLevel, std::string_view) {});
    {
        eng::Engine::Config config;
        eng::Engine engine(config);
        eng::GameObject& root = engine.scene().createObject("GhostCar");
        for (int i = 0; i < 12; ++i) engine.scene().createObject("Part", &root.transform());
        const GhostRun stored = threeMinutes();
        GhostRecorder recorder;
        recorder.begin(GhostFile::kRate, 600.0);
        double t = 0.0;
        for (auto _ : state) {
            const GhostSample now = poseOnPath(t);
            recorder.observe(t, now.position, now.rotation);
            const GhostSample ghost = stored.poseAt(t);
            root.transform().setPositionAndRotation(ghost.position, ghost.rotation);
            benchmark::DoNotOptimize(root.transform().position());
            t += kDt;
            if (t > 590.0) {
                t = 0.0;
                recorder.begin(GhostFile::kRate, 600.0);
            }
        }
    }
    eng::Log::setSink(nullptr);
}
BENCHMARK(BM_GhostRecordReplay)->Unit(benchmark::kNanosecond);

// The file of a 3-minute run at 30 samples a second ("bytes"), and the time to encode and decode it.
void BM_GhostFile3Minutes(benchmark::State& state) {
    const GhostRun run = threeMinutes();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string encoded = GhostFile::encode(run);
        GhostRun back;
        std::string problem;
        if (!GhostFile::decode(encoded, back, problem)) state.SkipWithError(problem.c_str());
        bytes = encoded.size();
        benchmark::DoNotOptimize(back.samples.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["samples"] = static_cast<double>(run.samples.size());
}
BENCHMARK(BM_GhostFile3Minutes)->Unit(benchmark::kMicrosecond);

} // namespace

// Cost of the engine's frame loop: 1,000 objects with per-frame components and 100 running
// routines, stepped at a fixed frame time.
#include <benchmark/benchmark.h>

// The replaced global new/delete below pair malloc with free correctly; GCC's check cannot see
// through the replacement once it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <cstdlib>
#include <new>

#include "platform/core/Engine.h"
#include "platform/core/TypeRegistry.h"

namespace {

std::size_t allocations = 0;

struct Spinner : eng::Component {
    ENG_TYPE(Spinner)
public:
    float angle = 0;
    void update() override { angle += 90.0f * eng::Time::deltaTime(); }
    void fixedUpdate() override { angle *= 0.999f; }
    eng::Routine pulse() {
        while (true) {
            co_await eng::seconds(0.1);
            angle += 1.0f;
            co_await eng::nextFrame();
        }
    }
};
void Spinner::reflect(eng::Fields<Spinner>&) {}
ENG_REGISTER_COMPONENT(Spinner)

void BM_FrameLoop(benchmark::State& state) {
    eng::Engine engine;
    std::vector<Spinner*> spinners;
    for (int i = 0; i < 1000; ++i) {
        eng::GameObject& g = engine.scene().createObject("Spinner");
        spinners.push_back(g.addComponent<Spinner>());
    }
    for (int i = 0; i < 100; ++i) spinners[static_cast<std::size_t>(i)]->startRoutine(spinners[static_cast<std::size_t>(i)]->pulse());
    for (int i = 0; i < 10; ++i) engine.frame(1.0 / 60.0); // warm up: first-frame calls, buffers
    const std::size_t before = allocations;
    for (auto _ : state) engine.frame(1.0 / 60.0);
    state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(allocations - before) / static_cast<double>(state.iterations()));
    state.counters["routines"] = static_cast<double>(engine.scheduler().routineCount());
}
BENCHMARK(BM_FrameLoop)->Unit(benchmark::kMicrosecond);

} // namespace

// Counts heap allocations so the benchmark can show that a running scene allocates nothing per frame.
void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();

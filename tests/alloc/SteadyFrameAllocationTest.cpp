// Its own program: it replaces the global allocator to count heap allocations, which the main
// test program must not (the sanitizers' allocator checks stay on there).
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <nlohmann/json.hpp>

#include "app/Driver.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/services/RemoteConfig.h"
#include "platform/store/KeyValueStore.h"

namespace {
std::atomic<long> allocations{0};
} // namespace

// Every form of the global allocator is replaced, so that what one form allocates another frees
// consistently (the sanitizers check that they match).
namespace {
void* counted(std::size_t n, std::size_t align = 0) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (n == 0) n = 1;
    if (align <= alignof(std::max_align_t)) return std::malloc(n);
    return std::aligned_alloc(align, (n + align - 1) / align * align);
}
void* orThrow(void* p) {
    if (!p) throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(std::size_t n) { return orThrow(counted(n)); }
void* operator new[](std::size_t n) { return orThrow(counted(n)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted(n); }
void* operator new(std::size_t n, std::align_val_t a) { return orThrow(counted(n, static_cast<std::size_t>(a))); }
void* operator new[](std::size_t n, std::align_val_t a) { return orThrow(counted(n, static_cast<std::size_t>(a))); }
// GCC 12 takes the free() inside a replaced operator delete for a mismatch with operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// A race under way (the car on the autopilot, rivals in mode 4) allocates nothing per frame:
// at a thousand times real time, allocator traffic would be a large share of the frame.
TEST(SteadyFrameAllocation, ARaceUnderWayAllocatesNothingPerFrame) {
    eng::Log::setSink([](eng::LogLevel, std::string_view) {});
    for (const int mode : {1, 4}) {
        eng::Engine::Config config;
        config.seed = 1;
        eng::Engine engine(config);
        app::Driver driver(engine, 1.0 / 60.0, [&](double dt) {
            engine.frame(dt);
            return true;
        });
        engine.store().setInt("ModeIs", mode);
        engine.store().setInt("StarterMode" + std::to_string(mode), 7);
        ASSERT_TRUE(driver.execute({{"cmd", "load"}, {"scene", "Levels"}}).value("ok", false));
        ASSERT_TRUE(driver.execute({{"cmd", "press"}, {"button", "GameManager.skipStartAnim"}}).value("ok", false));
        ASSERT_TRUE(driver.execute({{"cmd", "autodrive"}, {"on", true}}).value("engaged", false));
        // The remote values arrive once, after a wall-clock delay: let that happen before counting.
        engine.remoteConfig().waitIdle();
        for (int i = 0; i < 600; ++i) engine.frame(1.0 / 60.0); // countdown, release, under way
        const long before = allocations.load();
        for (int i = 0; i < 300; ++i) engine.frame(1.0 / 60.0);
        EXPECT_EQ(allocations.load() - before, 0) << "mode " << mode << ": heap allocations in 300 steady frames";
    }
    eng::Log::setSink(nullptr);
}

} // namespace

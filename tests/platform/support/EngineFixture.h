/*
 * Gives tests a fixture that owns an engine, with helpers to step frames, reach the scene and
 * attach a labelled recorder.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/Engine.h"
#include "support/TestComponents.h"

namespace enginetest {

// A fresh engine per test, no files written, and an empty journal.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        journal().clear();
        eng::Engine::Config c;
        // A fixed seed keeps seeded random draws repeatable between runs.
        c.seed = 1;
        engine = std::make_unique<eng::Engine>(c);
    }
    void TearDown() override { engine.reset(); }
    void frames(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) engine->frame(dt);
    }
    eng::Scene& scene() { return engine->scene(); }
    Recorder& recorder(eng::GameObject& g, std::string label) {
        // The label is set after this, so hooks that run during the add are journalled under the
        // default "r".
        auto* r = g.addComponent<Recorder>();
        r->label = std::move(label);
        return *r;
    }
    std::unique_ptr<eng::Engine> engine;
};

} // namespace enginetest

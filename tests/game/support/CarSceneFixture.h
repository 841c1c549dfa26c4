#pragma once
// The common ground of tests of what follows or acts on one car (cameras, screen effects): a car
// prefab on a ground box in a fresh engine, and time run in frames of 1/60 s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/core/Math.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleSettings.h"
#include "support/EngineFixture.h"

namespace cartest {

// The angle between two rotations, degrees.
inline float angleBetween(const eng::Quat& a, const eng::Quat& b) {
    const float d = std::min(1.0f, std::abs(glm::dot(glm::normalize(a), glm::normalize(b))));
    return glm::degrees(2.0f * std::acos(d));
}

class CarSceneFixture : public enginetest::EngineTest {
protected:
    // A square ground box of `groundSize` metres, its top at height 0.
    explicit CarSceneFixture(float groundSize) : groundSize_(groundSize) {}

    void SetUp() override {
        EngineTest::SetUp();
        eng::VehicleSettings::reset();
        eng::Input::releaseAll();
        auto& g = scene().createObject("Ground");
        g.transform().setPosition(eng::Vec3(0, -0.5f, 0));
        g.addComponent<eng::BoxCollider>()->setSize(eng::Vec3(groundSize_, 1, groundSize_));
    }
    void TearDown() override {
        eng::Input::releaseAll();
        eng::VehicleSettings::reset();
        EngineTest::TearDown();
    }

    // The car prefab Cars/S0, driven by the test (external control).
    eng::VehicleController& spawnCar(const eng::Vec3& at = eng::Vec3(0, 0.2f, 0), float yaw = 0.0f) {
        auto* tmpl = engine->resources().load<eng::GameObject>("Cars/S0");
        if (!tmpl) throw std::runtime_error("the car prefab Cars/S0 did not load");
        auto& g = scene().instantiate(*tmpl, at, eng::quatFromEuler(eng::Vec3(0, yaw, 0)));
        auto* c = g.getComponent<eng::VehicleController>();
        if (!c) throw std::runtime_error("Cars/S0 has no VehicleController");
        c->externalController = true;
        return *c;
    }
    // Frames of 1/60 s covering `seconds`.
    void run(double seconds) {
        const int n = static_cast<int>(std::lround(seconds * 60.0));
        for (int i = 0; i < n; ++i) engine->frame(1.0 / 60.0);
    }
    // Runs until `done` holds or `limit` seconds have passed; true when it held.
    template <class F>
    bool runUntil(F done, double limit) {
        const double end = eng::Time::time() + limit;
        while (eng::Time::time() < end) {
            engine->frame(1.0 / 60.0);
            if (done()) return true;
        }
        return false;
    }
    eng::Vec3 carPos() const { return car->transform().position(); }

    eng::VehicleController* car = nullptr;

private:
    float groundSize_;
};

} // namespace cartest

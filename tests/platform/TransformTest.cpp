#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support/EngineFixture.h"

#include "platform/core/Transform.h"

using namespace enginetest;
using eng::GameObject;
using eng::Mat4;
using eng::Quat;
using eng::Transform;
using eng::Vec3;

namespace {

// The world matrix made from the locals up the chain, with nothing kept between calls.
Mat4 chainMatrix(const Transform& t) {
    const Mat4 local = t.localMatrix();
    return t.parent() ? chainMatrix(*t.parent()) * local : local;
}

} // namespace

// A transform keeps its world matrix between reads; every kind of write to it or to an ancestor,
// and every change of parent, must be seen by the next read of it and of its descendants.
TEST_F(EngineTest, WorldPosesFollowEveryWriteUpTheChain) {
    GameObject& root = scene().createObject("Root");
    GameObject& mid = scene().createObject("Mid", &root.transform());
    GameObject& leaf = scene().createObject("Leaf", &mid.transform());
    GameObject& other = scene().createObject("Other");
    root.transform().setLocalPosition({1, 2, 3});
    mid.transform().setLocalPosition({0, 1, 0});
    mid.transform().setLocalEulerAngles({0, 90, 0});
    leaf.transform().setLocalPosition({0, 0, 2});
    other.transform().setLocalPosition({-5, 0, 0});
    other.transform().setLocalScale({2, 2, 2});

    struct Case {
        std::string name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"root moved", [&] { root.transform().setLocalPosition({4, 0, -1}); }},
        {"root turned", [&] { root.transform().setLocalEulerAngles({10, 20, 30}); }},
        {"root scaled", [&] { root.transform().setLocalScale({1, 3, 1}); }},
        {"mid placed in the world", [&] { mid.transform().setPosition({7, 7, 7}); }},
        {"mid turned in the world", [&] { mid.transform().setRotation(eng::quatFromEuler({0, -45, 0})); }},
        {"leaf moved", [&] { leaf.transform().setLocalPosition({1, 0, 0}); }},
        {"mid moved to another parent", [&] { mid.transform().setParent(&other.transform(), false); }},
        {"the new parent moved", [&] { other.transform().setLocalPosition({0, 9, 0}); }},
        {"mid made a root", [&] { mid.transform().setParent(nullptr); }},
        {"leaf moved under root, pose kept", [&] { leaf.transform().setParent(&root.transform()); }},
    };
    for (const Case& c : cases) {
        // Read first, so whatever is kept is from before the write.
        (void)leaf.transform().position();
        (void)mid.transform().localToWorld();
        c.write();
        for (const GameObject* g : {&root, &mid, &leaf, &other}) {
            const Transform& t = g->transform();
            EXPECT_EQ(t.localToWorld(), chainMatrix(t)) << c.name << ": " << g->name();
            EXPECT_EQ(t.position(), t.parent() ? Vec3(chainMatrix(*t.parent()) * eng::Vec4(t.localPosition(), 1.0f))
                                                : t.localPosition())
                << c.name << ": " << g->name();
        }
    }
}

// Euler angles turn about z, then x, then y; angles of zero (either sign) are the cheap case of
// the same product and must give the same quaternion to the bit, signed zeros included.
TEST(EulerAngles, ZeroAnglesGiveTheFullProductToTheBit) {
    const auto full = [](const Vec3& degrees) {
        const Vec3 r = glm::radians(degrees);
        return glm::normalize(glm::angleAxis(r.y, eng::kUp) * glm::angleAxis(r.x, eng::kRight) *
                              glm::angleAxis(r.z, eng::kForward));
    };
    const float values[] = {0.0f, -0.0f, 37.5f, -90.0f, 1e-30f};
    for (float x : values)
        for (float y : values)
            for (float z : values) {
                const Quat got = eng::quatFromEuler({x, y, z}), want = full({x, y, z});
                EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << x << ", " << y << ", " << z;
            }
}

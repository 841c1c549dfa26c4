/*
 * Tests the data side of rendering without looking at a drawn image: particles, cameras,
 * materials, global shader values, generated meshes, quality levels and per-scene render settings.
 * Most tests build objects in the fixture's scene, step frames or set fields, and compare the
 * resulting numbers with values worked out by hand. The mesh tests instead run one table of shapes
 * through geometric checks that hold for any surface. Screen size, shader globals, quality and
 * render settings are static state shared between tests, so tests here set, clear or reset what
 * they depend on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <tuple>

#include <unistd.h>

#include "platform/core/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/anim/ParticleSystem.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/Shader.h"
#include "support/EngineFixture.h"

using namespace enginetest;
using eng::Vec2;
using eng::Vec3;

// ---------------------------------------------------------------- particles

class ParticleTest : public EngineTest {
protected:
    // Builds an emitter that waits for the test's own play(), which leaves room to set loop,
    // duration or gravity first. The object belongs to the scene, so the returned reference is
    // good only as long as that object lives.
    eng::ParticleSystem& system(float rate, float lifetime, int maxParticles) {
        eng::GameObject& g = scene().createObject("Smoke");
        auto* p = g.addComponent<eng::ParticleSystem>();
        p->playOnAwake = false;
        p->emissionRate = rate;
        p->startLifetime = lifetime;
        p->maxParticles = maxParticles;
        return *p;
    }
};

TEST_F(ParticleTest, EmitsAtItsRateAndParticlesDieAtTheirLifetime) {
    eng::ParticleSystem& p = system(10, 1, 100);
    p.play();
    // A step of 0.125 is exact in binary, so the frame times add up without drift and the particle
    // counts can be compared exactly.
    frames(4, 0.125);
    EXPECT_EQ(p.particleCount(), 5); // 10 per second for half a second
    // The clock now stands at 16 x 0.125 = 2 seconds: about 20 particles were born and those of
    // the first second are gone.
    frames(12, 0.125);
    EXPECT_EQ(p.particleCount(), 10); // as many are born as die: rate x lifetime
    for (const eng::Particle& q : p.particles()) EXPECT_LT(q.age, q.lifetime);
    // Particles fly along the cone, away from the emitter.
    for (const eng::Particle& q : p.particles()) EXPECT_GT(q.velocity.z, 0.0f);
}

TEST_F(ParticleTest, ThePoolBoundsTheCountAndTheFrameNeverReallocatesIt) {
    eng::ParticleSystem& p = system(1000, 5, 5);
    p.play();
    // At 1000 per second this frame asks for 100 particles, and the limit of 5 has to hold within
    // a single step.
    frames(1, 0.1);
    const eng::Particle* pool = p.particles().data();
    EXPECT_EQ(p.particleCount(), 5);
    p.emit(100);
    // Three more seconds stay below the lifetime of 5, so the first particles still fill the pool
    // and neither emit(100) nor the steady rate finds a free place. The unchanged data pointer
    // shows the storage was not reallocated.
    frames(30, 0.1);
    EXPECT_EQ(p.particleCount(), 5);
    EXPECT_EQ(p.particles().data(), pool);
}

TEST_F(ParticleTest, AOneShotSystemStopsEmittingThenEndsWhenItsLastParticleDies) {
    eng::ParticleSystem& p = system(10, 0.5f, 100);
    p.loop = false;
    p.duration = 1;
    // With no start speed and no shape radius, a particle starts at the emitter and gravity is the
    // only thing that moves it. A negative y then proves the fall.
    p.startSpeed = 0;
    p.gravityModifier = 1;
    p.simulationSpace = eng::SimulationSpace::World;
    p.shapeRadius = 0;
    p.play();
    frames(4, 0.125);
    ASSERT_GT(p.particleCount(), 0);
    EXPECT_LT(p.particles()[0].position.y, 0.0f); // falls under gravity
    // This reaches 9 x 0.125 = 1.125 seconds, past the duration of 1. The last particles were born
    // near the end of that second and live 0.5 longer, so the system has stopped emitting but
    // still plays.
    frames(5, 0.125);
    EXPECT_FALSE(p.isEmitting());
    EXPECT_TRUE(p.isPlaying()); // its particles still live
    // Now 1.75 seconds have passed, beyond 1 + 0.5, the latest time a particle can live.
    frames(5, 0.125);
    EXPECT_EQ(p.particleCount(), 0);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_TRUE(p.isStopped());

    // Pause freezes ages; stop with clearing empties at once.
    p.play();
    // A quarter second at 10 per second yields particles, which the reads of element 0 below need.
    frames(2, 0.125);
    p.pause();
    const float age = p.particles()[0].age;
    frames(3, 0.125);
    EXPECT_FLOAT_EQ(p.particles()[0].age, age);
    p.stop(true, true);
    EXPECT_EQ(p.particleCount(), 0);
}

// ---------------------------------------------------------------- cameras

class CameraTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The size is static and feeds every projection. Fixing it at 800 by 600 puts the screen
        // centre at (400, 300), the figures the tests expect.
        eng::Camera::setScreenSize(800, 600);
    }
    eng::Camera& camera(const std::string& name, float depth, const std::string& tag = "Untagged") {
        eng::GameObject& g = scene().createObject(name);
        g.setTag(tag);
        auto* c = g.addComponent<eng::Camera>();
        c->depth = depth;
        return *c;
    }
};

TEST_F(CameraTest, MainIsTheTaggedCameraElseTheDeepestEnabledOne) {
    EXPECT_EQ(eng::Camera::main(), nullptr);
    eng::Camera& low = camera("Low", 0);
    eng::Camera& high = camera("High", 5);
    eng::Camera& alsoHigh = camera("AlsoHigh", 5);
    EXPECT_EQ(eng::Camera::main(), &high); // the first of the deepest
    // Its depth of -1 is the lowest of all, so being chosen shows that the tag outranks depth.
    eng::Camera& tagged = camera("Tagged", -1, "MainCamera");
    EXPECT_EQ(eng::Camera::main(), &tagged);
    // One camera is ruled out through its inactive object and the next through its own enabled
    // flag, since either must take it out of the choice. Both are also missing from the list at
    // the end, which keeps creation order.
    tagged.gameObject().setActive(false);
    EXPECT_EQ(eng::Camera::main(), &high);
    high.setEnabled(false);
    EXPECT_EQ(eng::Camera::main(), &alsoHigh);
    EXPECT_EQ(eng::Camera::allCameras(), (std::vector<eng::Camera*>{&low, &alsoHigh}));
}

TEST_F(CameraTest, ScreenPointsFollowTheViewAndRaysGoBackThroughThem) {
    eng::Camera& c = camera("Eye", 0);
    c.transform().setPosition({0, 2, -10});
    // The point lies straight ahead, from z = -10 to z = 10, so it lands on the screen centre and
    // its z is the distance of 20 in world units.
    const Vec3 centre = c.worldToScreenPoint({0, 2, 10});
    EXPECT_NEAR(centre.x, 400, 1e-3);
    EXPECT_NEAR(centre.y, 300, 1e-3);
    EXPECT_NEAR(centre.z, 20, 1e-4);
    EXPECT_GT(c.worldToScreenPoint({1, 2, 10}).x, 400); // world right is screen right
    EXPECT_GT(c.worldToScreenPoint({0, 3, 10}).y, 300); // world up is screen up
    EXPECT_LT(c.worldToScreenPoint({0, 2, -20}).z, 0);  // behind

    // With the view turned on two axes, an error in the order or sign of the rotations shows up,
    // which the straight view above could hide.
    c.transform().setEulerAngles({10, 30, 0});
    for (const Vec3& p : {Vec3(3, 1, 5), Vec3(-2, 4, 12), Vec3(0, 0, 30)}) {
        const Vec3 s = c.worldToScreenPoint(p);
        // The trip back needs the z of the screen point, as x and y alone fit every point along a
        // ray.
        const Vec3 back = c.screenToWorldPoint(s);
        EXPECT_NEAR(glm::length(back - p), 0.0f, 1e-2f);
        const eng::CameraRay ray = c.screenPointToRay(Vec2(s));
        const Vec3 toP = glm::normalize(p - ray.origin);
        // The ray gets x and y only, so just the direction can be compared. A cosine above 0.99999
        // allows about a quarter of a degree.
        EXPECT_GT(glm::dot(toP, ray.direction), 0.99999f);
    }

    // Orthographic: half the view height is orthographicSize.
    c.orthographic = true;
    c.orthographicSize = 5;
    // The turn is undone so that the sum stays simple: the camera sits at y = 2, so y = 7 is 5
    // above it, exactly the half height, and maps to the top edge at 600.
    c.transform().setEulerAngles({0, 0, 0});
    EXPECT_NEAR(c.worldToScreenPoint({0, 7, 0}).y, 600, 1e-2);
}

// ---------------------------------------------------------------- materials and shader values

class MaterialTest : public EngineTest {};

TEST_F(MaterialTest, ChangingOneRenderersMaterialCopiesItAndLeavesTheSharedOneAlone) {
    eng::Material shared;
    shared.setName("Paint");
    shared.setColor({0, 0, 1, 1});
    shared.setFloat("_Glossiness", 0.5f);
    auto& a = *scene().createObject("A").addComponent<eng::MeshRenderer>();
    auto& b = *scene().createObject("B").addComponent<eng::MeshRenderer>();
    a.setSharedMaterial(&shared);
    b.setSharedMaterial(&shared);

    // The first material() call makes the renderer's own copy and later calls return the same one.
    // Drawing picks that copy when it exists and the shared material otherwise, while
    // sharedMaterial() keeps naming the original.
    eng::Material* own = a.material();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, &shared);
    EXPECT_EQ(a.material(), own); // made once
    own->setColor({1, 0, 0, 1});
    own->setTextureOffset({0.25f, 0});
    EXPECT_EQ(a.drawMaterial(0), own);
    EXPECT_EQ(b.drawMaterial(0), &shared);
    EXPECT_EQ(a.sharedMaterial(), &shared);
    EXPECT_EQ(shared.color, eng::Color(0, 0, 1, 1));
    EXPECT_EQ(shared.textureOffset, Vec2(0, 0));
    EXPECT_FLOAT_EQ(own->getFloat("_Glossiness"), 0.5f); // the copy starts with every property
    EXPECT_EQ(own->name(), "Paint (Instance)");

    // Assigning another material drops the copy; references to it read empty.
    eng::Ref<eng::Material> oldCopy(own);
    eng::Material chrome;
    chrome.setName("Chrome");
    a.setSharedMaterial(&chrome);
    EXPECT_EQ(oldCopy, nullptr);
    EXPECT_EQ(a.drawMaterial(0), &chrome);
    EXPECT_EQ(a.material()->name(), "Chrome (Instance)");
    // White and not the earlier red: the new copy starts from Chrome and inherits nothing from the
    // one that was dropped.
    EXPECT_EQ(a.material()->getColor(), eng::Color(1, 1, 1, 1));

    // Changing the shared material shows on every renderer that has no copy.
    shared.setColor("_Color", {0, 1, 0, 1});
    EXPECT_EQ(b.drawMaterial(0)->color, eng::Color(0, 1, 0, 1));
    EXPECT_EQ(std::count(eng::Renderer::all().begin(), eng::Renderer::all().end(), &b), 1);
}

TEST_F(MaterialTest, GlobalShaderValuesAreOneStoreByNameOrId) {
    // The store is static, so values left by other code would upset the count of exactly two at
    // the end.
    eng::Shader::clearGlobals();
    const int id = eng::Shader::propertyToID("_Curvature");
    EXPECT_EQ(eng::Shader::propertyToID("_Curvature"), id);
    EXPECT_NE(eng::Shader::propertyToID("_Distance"), id);
    EXPECT_EQ(eng::Shader::getGlobalVector("_Curvature"), eng::Vec4(0));
    // Written by id and read by name, while the float below goes the other way round. Both only
    // work if the two forms reach the same entry. A name that has not been set reads as zero.
    eng::Shader::setGlobalVector(id, {0, 0.001f, -0.001f, 0});
    eng::Shader::setGlobalFloat("_Distance", 80);
    EXPECT_EQ(eng::Shader::getGlobalVector("_Curvature"), eng::Vec4(0, 0.001f, -0.001f, 0));
    EXPECT_FLOAT_EQ(eng::Shader::getGlobalFloat(eng::Shader::propertyToID("_Distance")), 80);
    int seen = 0;
    eng::Shader::forEachGlobal([&](const std::string&, bool, const eng::Vec4&) { ++seen; });
    EXPECT_EQ(seen, 2);
}

// ---------------------------------------------------------------- meshes

namespace {

// The argument t is the offset of the triangle's first index, so callers step it by 3; it is not
// the triangle's number. A degenerate triangle gives 0.
float triangleArea(const eng::Mesh& m, std::size_t t) {
    const Vec3 a = m.vertices[m.indices[t]], b = m.vertices[m.indices[t + 1]], c = m.vertices[m.indices[t + 2]];
    return 0.5f * glm::length(glm::cross(b - a, c - a));
}

// Signed volume by the divergence theorem: positive when every face winds round an outward normal.
double signedVolume(const eng::Mesh& m) {
    double v = 0;
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const glm::dvec3 a = m.vertices[m.indices[t]], b = m.vertices[m.indices[t + 1]], c = m.vertices[m.indices[t + 2]];
        // Each term is the signed volume of the tetrahedron from the origin to one face. For the
        // custom tetrahedron below, three faces pass through the origin and add 0, and the fourth
        // gives 1 / 6. An inside-out mesh comes out negative.
        v += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return v;
}

// Every edge, with vertices welded by position, is used once in each direction: the surface is
// closed and consistently wound.
bool closedAndConsistent(const eng::Mesh& m, std::string& why) {
    // Faces often repeat a position with another normal or uv, so index values can't tell whether
    // two faces share an edge. Positions are snapped to a grid of 0.001 and numbered in the order
    // they first appear; distinct vertices closer than that could merge.
    std::map<std::tuple<long, long, long>, int> ids;
    const auto id = [&](std::uint32_t i) {
        const Vec3 p = m.vertices[i] * 1000.0f;
        auto key = std::make_tuple(std::lround(p.x), std::lround(p.y), std::lround(p.z));
        return ids.try_emplace(key, static_cast<int>(ids.size())).first->second;
    };
    // Counts directed edges. Two neighbours with the same winding run along their common edge in
    // opposite directions, so a sound surface has each pair once and its reverse once.
    std::map<std::pair<int, int>, int> edges;
    for (std::size_t t = 0; t < m.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) ++edges[{id(m.indices[t + k]), id(m.indices[t + (k + 1) % 3])}];
    for (const auto& [e, n] : edges) {
        const auto back = edges.find({e.second, e.first});
        // A missing reverse means a hole, and a count other than one means a flipped neighbour or
        // more than two faces on an edge. The first bad edge ends the search and fills why.
        if (n != 1 || back == edges.end() || back->second != 1) {
            why = "edge used " + std::to_string(n) + " times forward, " +
                  std::to_string(back == edges.end() ? 0 : back->second) + " back";
            return false;
        }
    }
    return true;
}

// One row of the shape table. A volume of 0 marks an open shape, which is then checked by area and
// facing direction; a positive volume selects the volume and closedness checks. The tolerance
// applies to volume or area, while the bounds have a fixed margin.
struct MeshCase {
    const char* label;
    eng::MeshParams params;
    double volume;        // closed shapes: expected volume; open ones: 0
    double area;          // open shapes: expected area
    Vec3 openNormal;      // open shapes: the side they face
    Vec3 min, max;        // expected bounds
    double tolerance;     // relative
};

// Starts from the default parameters and lets the callback change what the case is about, so a row
// shows just the measures that matter to it.
eng::MeshParams make(const char* primitive, std::function<void(eng::MeshParams&)> set) {
    eng::MeshParams p;
    p.primitive = primitive;
    set(p);
    return p;
}

// Volume of a polygonal annulus sector: n segments of `sweep` radians between radii r and R.
double ringArea(int n, double sweep, double r, double R) { return 0.5 * n * std::sin(sweep / n) * (R * R - r * r); }

} // namespace

TEST(MeshTest, EveryPrimitiveHasInRangeIndicesUnitNormalsAndFacesWoundOutwards) {
    const double pi = std::numbers::pi;
    // Expected volumes follow the flat-sided shape where that is easy to compute. The 32-sided
    // cylinder has an area of 16 x sin(pi / 16) = 3.121 and a volume of 6.243, while the round one
    // has 6.283, off by far more than the 1e-4 allowed. Sphere and capsule use the round formula
    // and so get 2 percent. The whole loop drifts sideways by its offset, which moves the right
    // bound from 2 to 8 but leaves the volume alone.
    const std::vector<MeshCase> cases = {
        {"box", make("box", [](auto& p) { p.size = {2, 3, 4}; }), 24, 0, {}, {-1, -1.5f, -2}, {1, 1.5f, 2}, 1e-5},
        {"wedge", make("wedge", [](auto& p) { p.size = {2, 1, 4}; }), 4, 0, {}, {-1, -0.5f, -2}, {1, 0.5f, 2}, 1e-5},
        {"cylinder", make("cylinder", [](auto& p) { p.radius = 1; p.height = 2; p.segments = 32; }),
         ringArea(32, 2 * pi, 0, 1) * 2, 0, {}, {-1, -1, -1}, {1, 1, 1}, 1e-4},
        {"sphere", make("sphere", [](auto& p) { p.radius = 1; p.segments = 48; p.rings = 24; }), 4.0 / 3.0 * pi, 0, {},
         {-1, -1, -1}, {1, 1, 1}, 0.02},
        {"capsule", make("capsule", [](auto& p) { p.radius = 0.5f; p.height = 3; p.segments = 48; p.rings = 12; }),
         pi * 0.25 * 2 + 4.0 / 3.0 * pi * 0.125, 0, {}, {-0.5f, -1.5f, -0.5f}, {0.5f, 1.5f, 0.5f}, 0.02},
        {"tube", make("tube", [](auto& p) { p.radius = 1; p.innerRadius = 0.8f; p.length = 2; p.segments = 32; }),
         ringArea(32, 2 * pi, 0.8, 1) * 2, 0, {}, {-1, -1, -1}, {1, 1, 1}, 1e-4},
        {"half-pipe", make("tube", [](auto& p) { p.radius = 1; p.innerRadius = 0.8f; p.length = 2; p.angle = 180; p.segments = 16; }),
         ringArea(16, pi, 0.8, 1) * 2, 0, {}, {-1, -1, -1}, {1, 0, 1}, 1e-4},
        {"half loop", make("loop", [](auto& p) { p.radius = 10; p.width = 4; p.thickness = 0.5f; p.angle = 180; p.segments = 32; }),
         ringArea(32, pi, 10, 10.5) * 4, 0, {}, {-2, -0.5f, 0}, {2, 20.5f, 10.5f}, 1e-4},
        {"whole loop", make("loop", [](auto& p) { p.radius = 10; p.width = 4; p.thickness = 0.5f; p.offset = 6; p.segments = 64; }),
         ringArea(64, 2 * pi, 10, 10.5) * 4, 0, {}, {-2, -0.5f, -10.5f}, {8, 20.5f, 10.5f}, 0.01},
        {"plane", make("plane", [](auto& p) { p.size = {10, 0, 6}; p.subdivisions = 4; }), 0, 60, {0, 1, 0}, {-5, 0, -3}, {5, 0, 3}, 1e-5},
        {"quad", make("quad", [](auto& p) { p.size = {2, 1, 0}; }), 0, 2, {0, 0, -1}, {-1, -0.5f, 0}, {1, 0.5f, 0}, 1e-5},
        {"custom tetrahedron", make("custom", [](auto& p) {
             p.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
             // Four faces, each listed anticlockwise as seen from outside. The case passes no
             // normals, so the build has to supply the ones checked below.
             p.indices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
         }), 1.0 / 6.0, 0, {}, {0, 0, 0}, {1, 1, 1}, 1e-5},
    };
    for (const MeshCase& c : cases) {
        SCOPED_TRACE(c.label);
        const eng::Mesh m = eng::Mesh::build(c.params);
        ASSERT_FALSE(m.empty());
        ASSERT_EQ(m.indices.size() % 3, 0u);
        ASSERT_EQ(m.normals.size(), m.vertices.size());
        ASSERT_EQ(m.uvs.size(), m.vertices.size());
        // Comes before any lookup through an index, and as an ASSERT it ends the test instead of
        // letting the later lines read past the vertices.
        for (std::uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size());
        for (const Vec3& n : m.normals) ASSERT_NEAR(glm::length(n), 1.0f, 1e-4f);
        double area = 0;
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            const Vec3 a = m.vertices[m.indices[t]], b = m.vertices[m.indices[t + 1]], cc = m.vertices[m.indices[t + 2]];
            const Vec3 face = glm::cross(b - a, cc - a);
            ASSERT_GT(triangleArea(m, t), 0.0f) << "triangle " << t / 3;
            // Smooth shapes have vertex normals that differ from the face normal, so only the
            // general direction is compared: the winding must agree with the sum of the three.
            const Vec3 sum = m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
            ASSERT_GT(glm::dot(face, sum), 0.0f) << "triangle " << t / 3 << " is wound against its normals";
            // An open sheet whose normals and winding were both reversed would pass the check
            // above, so its side is tested directly. For closed shapes the sign of the volume does
            // this.
            if (c.volume == 0) {
                ASSERT_GT(glm::dot(face, c.openNormal), 0.0f);
            }
            area += triangleArea(m, t);
        }
        if (c.volume > 0) {
            EXPECT_NEAR(signedVolume(m), c.volume, c.volume * c.tolerance);
            std::string why;
            EXPECT_TRUE(closedAndConsistent(m, why)) << why;
        } else {
            EXPECT_NEAR(area, c.area, c.area * c.tolerance);
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(m.boundsMin[k], c.min[k], 1e-3f) << "min " << k;
            EXPECT_NEAR(m.boundsMax[k], c.max[k], 1e-3f) << "max " << k;
        }
    }
}

TEST(MeshTest, BadMeasuresAreRefusedWithTheReason) {
    // Several rows sit right on a limit: an inner radius equal to the outer leaves no wall, and
    // index 3 is the first one past three vertices. The text is a part of the message that must
    // appear.
    const std::vector<std::pair<eng::MeshParams, std::string>> bad = {
        {make("prism", [](auto&) {}), "unknown mesh primitive \"prism\""},
        {make("tube", [](auto& p) { p.radius = 1; p.innerRadius = 1; }), "innerRadius must be less than radius"},
        {make("box", [](auto& p) { p.size = {1, -1, 1}; }), "size y"},
        {make("sphere", [](auto& p) { p.segments = 2; }), "segments"},
        {make("capsule", [](auto& p) { p.radius = 1; p.height = 1; }), "at least twice the radius"},
        {make("custom", [](auto& p) { p.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}; p.indices = {0, 1, 3}; }), "(3) is not a vertex"},
        {make("custom", [](auto& p) { p.vertices = {{0, 0, 0}}; p.indices = {0, 0}; }), "in threes"},
    };
    for (const auto& [params, reason] : bad) {
        eng::Mesh m;
        std::string problem;
        // Refusal is a false return with the reason in problem, so a caller can report it.
        EXPECT_FALSE(eng::Mesh::tryBuild(params, m, problem)) << reason;
        EXPECT_NE(problem.find(reason), std::string::npos) << problem;
    }
}

class MeshFilterTest : public EngineTest {};

TEST_F(MeshFilterTest, AnUnusableShapeIsReportedWithTheObjectAndDrawsNothing) {
    eng::LogCapture log;
    eng::GameObject& g = scene().createObject("Ramp");
    // The object stays inactive while its parts are added, so the shape is already in place when
    // activation builds the mesh. The height of 0 is the bad measure.
    g.setActive(false);
    auto* f = g.addComponent<eng::MeshFilter>();
    f->shape = make("wedge", [](auto& p) { p.size = {4, 0, 8}; });
    auto* r = g.addComponent<eng::MeshRenderer>();
    g.setActive(true);
    EXPECT_TRUE(log.contains("Ramp"));
    EXPECT_TRUE(f->mesh().empty());
    Vec3 lo, hi;
    // With an empty mesh there are no bounds, and the false return tells the caller not to use lo
    // and hi.
    EXPECT_FALSE(r->worldBounds(lo, hi));

    // The object is already active here, so setShape() itself has to rebuild the mesh. A width of
    // 4 around x = 10 starts at 8, and a depth of 8 around z = 0 ends at 4.
    f->setShape(make("wedge", [](auto& p) { p.size = {4, 2, 8}; }));
    g.transform().setPosition({10, 0, 0});
    ASSERT_TRUE(r->worldBounds(lo, hi));
    EXPECT_NEAR(lo.x, 8, 1e-4);
    EXPECT_NEAR(hi.z, 4, 1e-4);
}

// ---------------------------------------------------------------- quality and scene render settings

TEST(QualityTest, EachLevelAppliesItsWholeRowOfTheTable) {
    const auto names = eng::QualitySettings::names();
    ASSERT_EQ(static_cast<int>(names.size()), eng::QualitySettings::kLevelCount);
    float lastDraw = 0, lastShadow = -1;
    for (int level = 0; level < eng::QualitySettings::kLevelCount; ++level) {
        SCOPED_TRACE(level);
        const auto& row = eng::QualitySettings::levelInfo(level);
        // Passing true applies the expensive changes at once; otherwise anti-aliasing could still
        // show the previous level's value.
        eng::QualitySettings::setQualityLevel(level, true);
        EXPECT_EQ(eng::QualitySettings::qualityLevel(), level);
        EXPECT_EQ(names[static_cast<std::size_t>(level)], row.name);
        EXPECT_EQ(eng::QualitySettings::shadows(), row.shadows);
        EXPECT_FLOAT_EQ(eng::QualitySettings::shadowDistance(), row.shadowDistance);
        EXPECT_EQ(eng::QualitySettings::antiAliasing(), row.antiAliasing);
        EXPECT_FLOAT_EQ(eng::QualitySettings::resolutionScale(), row.resolutionScale);
        EXPECT_FLOAT_EQ(eng::QualitySettings::lodBias(), row.lodBias);
        EXPECT_FLOAT_EQ(eng::QualitySettings::drawDistance(), row.drawDistance);
        // Higher levels never draw less.
        EXPECT_GE(row.drawDistance, lastDraw);
        EXPECT_GE(row.shadowDistance, lastShadow);
        lastDraw = row.drawDistance;
        lastShadow = row.shadowDistance;
    }

    // The game's presets pick a level, then a shadow mode of their own.
    eng::QualitySettings::setQualityLevel(2, true);
    // Overrides one setting on top of the level, which must leave the level itself at 2.
    eng::QualitySettings::setShadows(eng::ShadowQuality::Disable);
    EXPECT_EQ(eng::QualitySettings::qualityLevel(), 2);
    EXPECT_EQ(eng::QualitySettings::shadows(), eng::ShadowQuality::Disable);

    // Out of range: reported, nothing changes.
    eng::LogCapture log;
    eng::QualitySettings::setQualityLevel(9, true);
    EXPECT_EQ(eng::QualitySettings::qualityLevel(), 2);
    EXPECT_TRUE(log.contains("quality level 9"));

    // Without the expensive changes, anti-aliasing waits.
    eng::QualitySettings::setQualityLevel(5, false);
    EXPECT_EQ(eng::QualitySettings::antiAliasing(), eng::QualitySettings::levelInfo(2).antiAliasing);
    EXPECT_TRUE(eng::QualitySettings::hasPendingChanges());
    eng::QualitySettings::applyPendingChanges();
    EXPECT_EQ(eng::QualitySettings::antiAliasing(), eng::QualitySettings::levelInfo(5).antiAliasing);
    // The settings are static, so they are put back for whichever test comes next.
    eng::QualitySettings::reset();
}

TEST(QualityTest, LightsDrawTheShadowsTheQualityAllows) {
    eng::Light light;
    light.shadows = eng::LightShadows::Soft;
    // The light asks for soft shadows throughout. Quality acts as a ceiling when the value is
    // read, so the light's own field is not changed and full quality gives the soft shadows back.
    eng::QualitySettings::setShadows(eng::ShadowQuality::All);
    EXPECT_EQ(light.effectiveShadows(), eng::LightShadows::Soft);
    eng::QualitySettings::setShadows(eng::ShadowQuality::HardOnly);
    EXPECT_EQ(light.effectiveShadows(), eng::LightShadows::Hard);
    eng::QualitySettings::setShadows(eng::ShadowQuality::Disable);
    EXPECT_EQ(light.effectiveShadows(), eng::LightShadows::None);
    eng::QualitySettings::reset();
}

class RenderSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // The process id keeps test programs running at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("skyramp-render-" + std::to_string(::getpid()));
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "resources" / "SkyBox");
        // The scene names this file as "SkyBox/sk13", which is its path below resources without
        // the extension.
        std::ofstream(dir / "resources" / "SkyBox" / "sk13.json")
            << R"({"type": "Material", "fields": {"shader": "Skybox/6 Sided", "colors": {"_Tint": [0.5, 0.5, 0.5, 1]},
                  "textures": {"_FrontTex": "Sky/front"}}})";
        // The word "thick" stands where a number belongs. It is wrong on purpose, to show that one
        // bad entry does not cost the scene its other settings.
        std::ofstream(dir / "scenes" / "Sky.json") << R"({"objects": [{"name": "Cam", "tag": "MainCamera",
            "components": [{"type": "Camera", "fields": {"fieldOfView": 70, "clearFlags": "solidColor"}}]}],
            "render": {"skybox": "SkyBox/sk13", "ambientLight": [0.1, 0.2, 0.3], "fog": true, "fogMode": "linear",
                       "fogDensity": "thick"}})";
        std::ofstream(dir / "scenes" / "Plain.json") << R"({"objects": [{"name": "Thing"}]})";
        eng::Engine::Config c;
        c.assetDir = dir;
        // Created last, once the files exist in the asset directory it is given.
        engine = std::make_unique<eng::Engine>(c);
    }
    void TearDown() override {
        // The engine goes first, so it is no longer running when its asset directory is deleted.
        engine.reset();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::unique_ptr<eng::Engine> engine;
};

TEST_F(RenderSettingsTest, LoadingASceneAppliesItsRenderObjectAndTheNextLoadReplacesIt) {
    eng::LogCapture log;
    ASSERT_TRUE(engine->loadSceneNow("Sky")) << engine->lastLoadError();
    ASSERT_NE(eng::RenderSettings::skybox(), nullptr);
    EXPECT_EQ(eng::RenderSettings::skybox()->shaderName(), "Skybox/6 Sided");
    EXPECT_EQ(eng::RenderSettings::skybox()->getColor("_Tint"), eng::Color(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(eng::RenderSettings::skybox()->getTexture("_FrontTex"), "Sky/front");
    // The file lists three components, so the alpha of 1 is filled in on loading.
    EXPECT_EQ(eng::RenderSettings::ambientLight(), eng::Color(0.1f, 0.2f, 0.3f, 1));
    EXPECT_TRUE(eng::RenderSettings::fog());
    EXPECT_EQ(eng::RenderSettings::fogMode(), eng::FogMode::Linear);
    // The bad entry is reported with the scene; the rest still applied.
    EXPECT_TRUE(log.contains("scene \"Sky\""));
    EXPECT_TRUE(log.contains("fogDensity"));
    eng::Camera* cam = eng::Camera::main();
    ASSERT_NE(cam, nullptr);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 70);
    EXPECT_EQ(cam->clearFlags, eng::CameraClearFlags::SolidColor);

    // Game code may change them until the next scene load, which starts from that scene's file.
    eng::RenderSettings::setAmbientLight({1, 1, 1, 1});
    // Unlike loadSceneNow() above, this is only a request, and the frame after it makes the
    // switch. The new scene has no render object, so the skybox and fog of the old scene, and the
    // white set by code, must all give way to defaults.
    engine->loadScene("Plain");
    engine->frame(0.02);
    EXPECT_EQ(engine->scene().name(), "Plain");
    EXPECT_EQ(eng::RenderSettings::skybox(), nullptr);
    EXPECT_FALSE(eng::RenderSettings::fog());
    EXPECT_NE(eng::RenderSettings::ambientLight(), eng::Color(1, 1, 1, 1));
}

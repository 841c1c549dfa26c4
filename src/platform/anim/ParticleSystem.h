#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/NamedEnum.h"
#include "platform/util/Random.h"

namespace eng {

enum class SimulationSpace { Local, World };
ENG_NAMED_ENUM(SimulationSpace, {SimulationSpace::Local, "local"}, {SimulationSpace::World, "world"})

enum class EmitShape { Cone, Sphere };
ENG_NAMED_ENUM(EmitShape, {EmitShape::Cone, "cone"}, {EmitShape::Sphere, "sphere"})

// One live particle, in simulation space (the object's local space or the world).
struct Particle {
    Vec3 position{0, 0, 0};
    Vec3 velocity{0, 0, 0};
    float age = 0;
    float lifetime = 1;
    float size = 1;      // current size (start size, scaled over the lifetime)
    Color color{1, 1, 1, 1}; // current colour
};

// Emits and moves particles for a renderer to draw as camera-facing quads. Particles live in a
// pool sized to `maxParticles` when playback starts; a frame never allocates. Advances in scaled
// game time in the per-frame pass. Play, stop, pause and clear reach child systems too unless told
// otherwise.
class ParticleSystem : public Component {
    ENG_TYPE(ParticleSystem)
public:
    bool playOnAwake = true;
    bool loop = true;
    float duration = 5.0f;      // seconds of one emission cycle
    float startDelay = 0.0f;
    bool emissionEnabled = true;
    float emissionRate = 10.0f; // particles per second
    int burstCount = 0;         // emitted at once at the start of each cycle
    float startLifetime = 5.0f;
    float startSpeed = 5.0f;
    float startSize = 1.0f;
    Color startColor{1, 1, 1, 1};
    bool colorOverLifetime = false; // fade from startColor to endColor
    Color endColor{1, 1, 1, 0};
    float endSizeFactor = 1.0f;     // size at death relative to start size
    float gravityModifier = 0.0f;   // times the physics gravity
    int maxParticles = 1000;
    SimulationSpace simulationSpace = SimulationSpace::Local;
    EmitShape shape = EmitShape::Cone;
    float shapeAngle = 25.0f;  // cone half-angle, degrees; the cone opens along the object's +z
    float shapeRadius = 1.0f;  // emission disc (cone) or ball (sphere) radius
    float simulationSpeed = 1.0f;
    int randomSeed = 0;        // 0: from the object's id

    void play(bool withChildren = true);
    // Stops emitting; live particles run out their lives unless `clearParticles`.
    void stop(bool withChildren = true, bool clearParticles = false);
    void pause(bool withChildren = true);
    void clear(bool withChildren = true);
    // Emits `count` particles at once (also while stopped), as far as the pool allows.
    void emit(int count);

    // From play() until stopped (and, once emission has ended, until the last particle dies).
    bool isPlaying() const { return playing_ && !paused_; }
    bool isEmitting() const { return emitting_ && !paused_; }
    bool isPaused() const { return paused_; }
    bool isStopped() const { return !playing_ && !paused_ && count_ == 0; }
    bool isAlive() const { return emitting_ || count_ > 0; }
    int particleCount() const { return count_; }
    std::span<const Particle> particles() const { return {pool_.data(), static_cast<std::size_t>(count_)}; }
    // Seconds into the current emission cycle.
    float time() const { return time_; }
    // Simulation space to world (identity for world simulation).
    Mat4 simulationToWorld() const;
    Vec3 worldPosition(const Particle& p) const;

    // Advances by `dt` seconds: the per-frame pass calls it with the frame time times
    // `simulationSpeed`.
    void simulate(float dt);

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;

    // Active systems, for a renderer.
    static const std::vector<ParticleSystem*>& all();

private:
    void ensurePool();
    void spawn(int count);
    template <class Fn>
    void forTree(bool withChildren, Fn&& fn);
    void opPlay() { play(); }
    void opStop() { stop(); }
    void opEmit(int n) { emit(n); }

    std::vector<Particle> pool_;
    int count_ = 0;
    bool playing_ = false;
    bool emitting_ = false;
    bool paused_ = false;
    float time_ = 0;
    float delayLeft_ = 0;
    float emitCarry_ = 0;
    bool burstDue_ = false;
    Random random_{1};
    bool seeded_ = false;
};

} // namespace eng

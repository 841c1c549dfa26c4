/*
 * Simulates particles on the CPU in a fixed-size pool whose first count_ entries are the live
 * ones. play() arms the emission state, update() passes scaled frame time to simulate(), and that
 * ages and moves the live particles before emitting new ones through spawn(). Enabled systems sit
 * in a shared registry that all() exposes. The pool must be sized before spawning, so awake(),
 * play(), emit() and simulate() each see to it.
 */
#include "platform/anim/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/physics/PhysicsWorld.h"

namespace eng {

namespace {
constexpr int kPoolLimit = 100000;
constexpr int kMaxCyclesPerStep = 1000;

// A function-local static is built on first use, so it does not depend on the initialisation order
// of other files.
std::vector<ParticleSystem*>& registry() {
    static std::vector<ParticleSystem*> r;
    return r;
}
} // namespace

void ParticleSystem::reflect(Fields<ParticleSystem>& f) {
    f.field("playOnAwake", &ParticleSystem::playOnAwake)
        .field("loop", &ParticleSystem::loop)
        .field("duration", &ParticleSystem::duration)
        .field("startDelay", &ParticleSystem::startDelay)
        .field("emissionEnabled", &ParticleSystem::emissionEnabled)
        .field("emissionRate", &ParticleSystem::emissionRate)
        .field("burstCount", &ParticleSystem::burstCount)
        .field("startLifetime", &ParticleSystem::startLifetime)
        .field("startSpeed", &ParticleSystem::startSpeed)
        .field("startSize", &ParticleSystem::startSize)
        .field("startColor", &ParticleSystem::startColor)
        .field("colorOverLifetime", &ParticleSystem::colorOverLifetime)
        .field("endColor", &ParticleSystem::endColor)
        .field("endSizeFactor", &ParticleSystem::endSizeFactor)
        .field("gravityModifier", &ParticleSystem::gravityModifier)
        .field("maxParticles", &ParticleSystem::maxParticles)
        .field("simulationSpace", &ParticleSystem::simulationSpace)
        .field("shape", &ParticleSystem::shape)
        .field("shapeAngle", &ParticleSystem::shapeAngle)
        .field("shapeRadius", &ParticleSystem::shapeRadius)
        .field("simulationSpeed", &ParticleSystem::simulationSpeed)
        .field("randomSeed", &ParticleSystem::randomSeed)
        .op("play", &ParticleSystem::opPlay)
        .op("stop", &ParticleSystem::opStop)
        .op("emit", &ParticleSystem::opEmit);
}
ENG_REGISTER_COMPONENT(ParticleSystem)

const std::vector<ParticleSystem*>& ParticleSystem::all() { return registry(); }

// Runs fn on this system first, then on those below it. The child search may return this system
// too, hence the test against a second call.
template <class Fn>
void ParticleSystem::forTree(bool withChildren, Fn&& fn) {
    fn(*this);
    if (!withChildren) return;
    for (ParticleSystem* p : gameObject().getComponentsInChildren<ParticleSystem>(true))
        if (p != this) fn(*p);
}

// Brings the pool to maxParticles, held within 0 to kPoolLimit. Shrinking drops the live particles
// past the new end: with 800 alive and a new limit of 500, count_ becomes 500.
void ParticleSystem::ensurePool() {
    const int want = std::clamp(maxParticles, 0, kPoolLimit);
    if (static_cast<int>(pool_.size()) == want) return;
    pool_.resize(static_cast<std::size_t>(want));
    count_ = std::min(count_, want);
}

void ParticleSystem::awake() {
    // Seeding happens once, so another awake() would not restart the random sequence.
    if (!seeded_) {
        seeded_ = true;
        const std::uint32_t seed = randomSeed != 0 ? static_cast<std::uint32_t>(randomSeed)
                                                   : static_cast<std::uint32_t>(instanceId() * 2654435761u);
        random_.reseed(seed);
    }
    ensurePool();
}

void ParticleSystem::onEnable() {
    registry().push_back(this);
    if (playOnAwake) play(false);
}

void ParticleSystem::onDisable() {
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    // Switching the object off ends the effect; switching only the component off freezes it.
    if (!gameObject().activeInHierarchy()) stop(false, true);
}

void ParticleSystem::play(bool withChildren) {
    forTree(withChildren, [](ParticleSystem& p) {
        p.ensurePool();
        // Resuming returns before the resets below, so cycle time, remaining delay and fractional
        // emission carry on where they stood.
        if (p.paused_) {
            p.paused_ = false;
            return;
        }
        // A system that is already emitting is not restarted. One that has finished emitting does
        // restart, and its surviving particles stay.
        if (p.emitting_) return;
        p.playing_ = true;
        p.emitting_ = true;
        p.time_ = 0;
        p.delayLeft_ = std::max(0.0f, p.startDelay);
        p.emitCarry_ = 0;
        p.burstDue_ = true;
    });
}

void ParticleSystem::stop(bool withChildren, bool clearParticles) {
    // The delay, carry and burst flag are left alone because the next play() sets them again.
    forTree(withChildren, [clearParticles](ParticleSystem& p) {
        p.playing_ = false;
        p.emitting_ = false;
        p.paused_ = false;
        p.time_ = 0;
        if (clearParticles) p.count_ = 0;
    });
}

void ParticleSystem::pause(bool withChildren) {
    forTree(withChildren, [](ParticleSystem& p) {
        // A stopped system with no particles ignores the request, so it does not become paused
        // with nothing to resume.
        if (p.playing_ || p.count_ > 0) p.paused_ = true;
    });
}

void ParticleSystem::clear(bool withChildren) {
    forTree(withChildren, [](ParticleSystem& p) { p.count_ = 0; });
}

void ParticleSystem::emit(int count) {
    // Sized here because this may be called before playback has started.
    ensurePool();
    spawn(count);
}

Mat4 ParticleSystem::simulationToWorld() const {
    return simulationSpace == SimulationSpace::Local ? transform().localToWorld() : Mat4(1.0f);
}

Vec3 ParticleSystem::worldPosition(const Particle& p) const {
    return simulationSpace == SimulationSpace::Local ? transform().transformPoint(p.position) : p.position;
}

void ParticleSystem::spawn(int count) {
    // Limits the request to the free slots: 50 asked for with 980 of 1000 in use gives 20. Zero
    // and negative counts then do nothing.
    count = std::min(count, static_cast<int>(pool_.size()) - count_);
    if (count <= 0) return;
    const float pi = std::numbers::pi_v<float>;
    const bool world = simulationSpace == SimulationSpace::World;
    // In world space the object's pose is applied once, at birth, so later movement of the object
    // does not drag the particles along.
    const Mat4 toWorld = world ? transform().localToWorld() : Mat4(1.0f);
    const Quat rot = world ? transform().rotation() : Quat(1, 0, 0, 0);
    for (int i = 0; i < count; ++i) {
        Vec3 dir, pos;
        const float phi = random_.nextFloat(0, 2 * pi);
        if (shape == EmitShape::Sphere) {
            // An even z together with an even angle spreads directions evenly over the sphere; an
            // even polar angle would crowd the poles.
            const float z = random_.nextFloat(-1, 1);
            const float s = std::sqrt(std::max(0.0f, 1 - z * z));
            dir = {s * std::cos(phi), s * std::sin(phi), z};
            // The cube root fills the ball evenly by volume: a draw of 0.125 lands at half the
            // radius.
            pos = dir * (shapeRadius * std::cbrt(random_.nextValue()));
        } else {
            const float cosMax = std::cos(glm::radians(std::clamp(shapeAngle, 0.0f, 90.0f)));
            // Drawing the cosine evenly covers the cone's cap evenly. At 25 degrees it runs from
            // about 0.906 to 1.
            const float c = random_.nextFloat(cosMax, 1);
            const float s = std::sqrt(std::max(0.0f, 1 - c * c));
            dir = {s * std::cos(phi), s * std::sin(phi), c};
            // The square root fills the disc evenly by area: a draw of 0.25 lands at half the
            // radius.
            const float r = shapeRadius * std::sqrt(random_.nextValue());
            const float a = random_.nextFloat(0, 2 * pi);
            pos = {r * std::cos(a), r * std::sin(a), 0};
        }
        Particle& p = pool_[static_cast<std::size_t>(count_++)];
        p.position = world ? Vec3(toWorld * Vec4(pos, 1)) : pos;
        // Only the rotation is applied, so the object's scale does not change the speed in world
        // space.
        p.velocity = (world ? rot * dir : dir) * startSpeed;
        p.age = 0;
        // The floor keeps the division by lifetime in simulate() away from zero.
        p.lifetime = std::max(startLifetime, 1e-3f);
        p.size = startSize;
        p.color = startColor;
    }
}

void ParticleSystem::update() { simulate(Time::deltaTime() * simulationSpeed); }

void ParticleSystem::simulate(float dt) {
    // Written as a negation so that a NaN step is refused along with zero and negative ones.
    if (paused_ || !(dt > 0)) return;
    if (static_cast<int>(pool_.size()) != std::clamp(maxParticles, 0, kPoolLimit)) ensurePool();
    // Gravity only moves live particles: an emitter with none (a skid emitter while the tyre
    // grips) need not look it up.
    Vec3 g(0.0f);
    if (count_ > 0) {
        g = (Engine::hasCurrent() ? Engine::current().physics().gravity() : Vec3(0, -9.81f, 0)) * gravityModifier;
        if (simulationSpace == SimulationSpace::Local && gravityModifier != 0) g = transform().inverseTransformDirection(g);
    }
    // A dead particle is overwritten by the last live one and i stays put, so the moved particle
    // still gets its step. If slot 2 of 5 dies, slot 4 moves into it and 4 remain. Order in the
    // pool is therefore not stable.
    for (int i = 0; i < count_;) {
        Particle& p = pool_[static_cast<std::size_t>(i)];
        p.age += dt;
        if (p.age >= p.lifetime) {
            p = pool_[static_cast<std::size_t>(--count_)];
            continue;
        }
        p.velocity += g * dt;
        p.position += p.velocity * dt;
        const float life = p.age / p.lifetime;
        // Recomputed from the current settings, so edits reach live particles too. With an
        // endSizeFactor of 0.5, a particle halfway through life has 0.75 of startSize.
        p.size = startSize * (1 + (endSizeFactor - 1) * life);
        if (colorOverLifetime) p.color = startColor + (endColor - startColor) * life;
        ++i;
    }
    // Emission follows the movement pass, so new particles keep age 0 and their spawn position
    // until the next step.
    if (emitting_) {
        float left = dt;
        // Only the time beyond the delay emits: a step of 0.1 with 0.04 of delay left gives 0.06.
        if (delayLeft_ > 0) {
            const float used = std::min(left, delayLeft_);
            delayLeft_ -= used;
            left -= used;
        }
        const float cycle = std::max(duration, 1e-3f);
        // The guard bounds the work when a long step meets a tiny duration; time left after that
        // many cycles is dropped.
        for (int guard = 0; left > 0 && emitting_ && guard < kMaxCyclesPerStep; ++guard) {
            if (burstDue_) {
                spawn(burstCount);
                burstDue_ = false;
            }
            // Stops at the cycle's end so the next burst starts a fresh pass. The lower bound
            // covers a duration shortened below the time already reached.
            const float step = std::max(0.0f, std::min(left, cycle - time_));
            if (emissionEnabled && emissionRate > 0) {
                // Fractions carry over between steps: at rate 10 and steps of 0.25, the first
                // yields 2.5 and spawns 2, the next reaches 3.0 and spawns 3.
                emitCarry_ += emissionRate * step;
                const int n = static_cast<int>(emitCarry_);
                emitCarry_ -= static_cast<float>(n);
                spawn(n);
            }
            time_ += step;
            left -= step;
            if (time_ >= cycle) {
                if (loop) {
                    time_ = 0;
                    burstDue_ = true;
                } else {
                    time_ = cycle;
                    emitting_ = false;
                }
            }
        }
    }
    // A system that has run its course stops once its last particle is gone.
    if (playing_ && !emitting_ && count_ == 0) playing_ = false;
}

} // namespace eng

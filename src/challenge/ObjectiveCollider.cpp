/*
 * Turns the trigger contacts of the object it sits on into challenge events, chosen by the tag of
 * what was touched. Objective points open and close their panel, while finish, checkpoint, box and
 * fire contacts go to the Manager or to the running course. The Manager is looked up once in
 * start, and without it both handlers do nothing.
 */
#include "challenge/ObjectiveCollider.h"

#include "challenge/LevelManagerParkOur.h"
#include "challenge/LevelManagerStreetX.h"
#include "challenge/LevelManagerTimeTrail.h"
#include "challenge/Manager.h"
#include "platform/core/GameObject.h"
#include "platform/device/Device.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "state/Prefs.h"

void ObjectiveCollider::reflect(eng::Fields<ObjectiveCollider>& f) { f.field("manager", &ObjectiveCollider::manager); }
ENG_REGISTER_COMPONENT(ObjectiveCollider)

namespace {

// The objective panel of an objective point's tag and the challenge it offers; null for others.
eng::GameObject* objectivePanel(Manager& m, const eng::GameObject& point, int& mode) {
    // The mode is written only when a tag matches, so callers may use it only if the returned
    // panel is not null.
    if (point.compareTag("parkour")) {
        mode = Manager::kParkour;
        return m.parkourObjectivePanel.get();
    }
    if (point.compareTag("streetX")) {
        mode = Manager::kStreetX;
        return m.streetObjectivePanel.get();
    }
    if (point.compareTag("timeTrail")) {
        mode = Manager::kTimeTrail;
        return m.timeTrailObjectivePanel.get();
    }
    return nullptr;
}

void play(const eng::Ref<eng::AudioSource>& source) {
    if (source) source->play();
}

} // namespace

// Replaces any value loaded from the scene with the current Manager.
void ObjectiveCollider::start() { manager = Manager::instance; }

void ObjectiveCollider::onTriggerEnter(eng::Collider& other) {
    Manager* m = manager.get();
    if (!m) return;
    eng::GameObject& hit = other.gameObject();
    int mode = 0;
    // The local mode only selects which stored level's reward is shown. The Manager's own mode
    // changes when the panel's start button is pressed.
    if (eng::GameObject* panel = objectivePanel(*m, hit, mode)) {
        panel->setActive(true);
        m->RewardedTextsByLevel(Manager::storedLevel(mode));
    } else if (hit.compareTag("Complete")) {
        m->Complete();
    } else if (hit.compareTag("checkPoint")) {
        // Street-X and free drive have no checkpoints to count, though the pick-up sound below
        // still plays for them.
        if (m->mode == Manager::kParkour) {
            if (LevelManagerParkOur* course = LevelManagerParkOur::active()) course->checkPointsfunc();
        } else if (m->mode == Manager::kTimeTrail) {
            if (LevelManagerTimeTrail* course = LevelManagerTimeTrail::instance.get()) course->checkPointsfunc();
        }
        if (state::Prefs::get(state::keys::soundOnOff) == 1 && m->audioSource && m->pickCheckPointSound)
            m->audioSource->playOneShot(m->pickCheckPointSound.get());
    } else if (hit.compareTag("hitYellow")) {
        // The collider is passed along so that the course knows which box was hit; the breaking
        // sound plays even without a course.
        if (LevelManagerStreetX* course = LevelManagerStreetX::instance.get()) course->HitYellowObjects(other);
        play(m->boxBreaking);
    } else if (hit.compareTag("hitRed")) {
        if (LevelManagerStreetX* course = LevelManagerStreetX::instance.get()) course->HitRed(other);
        play(m->boxBreaking);
        eng::Device::vibrate();
    } else if (hit.compareTag("Fire")) {
        // The blast is centred on this object's own position, not on the hazard's, and the effect
        // is moved there before it plays.
        const eng::Vec3 at = transform().position();
        if (auto* body = gameObject().getComponent<eng::Rigidbody>()) body->addExplosionForce(kFireForce, at, 1.0f, 1.0f);
        if (m->explodsEffect) {
            m->explodsEffect->transform().setPosition(at);
            m->explodsEffect->play();
        }
        // Switches off the trigger's parent, which takes the trigger with it, so the same hazard
        // does not go off again while it stays inactive.
        if (eng::GameObject* hazard = hit.parent()) hazard->setActive(false);
        play(m->ExplodsSound);
    }
}

// Driving off an objective point closes its panel; leaving other triggers has no effect.
void ObjectiveCollider::onTriggerExit(eng::Collider& other) {
    Manager* m = manager.get();
    if (!m) return;
    int mode = 0;
    if (eng::GameObject* panel = objectivePanel(*m, other.gameObject(), mode)) panel->setActive(false);
}

#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/Object.h"
#include "platform/core/Routine.h"

namespace eng {

class GameObject;
class Transform;
class Collider;
struct Collision;
struct TypeInfo;
class Engine;

// A behaviour attached to a scene object. The engine calls the virtual hooks in the documented
// frame order (see Engine.h); derived classes override what they need.
class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    const TypeInfo& type() const { return *type_; }
    const std::string& typeName() const;

    bool enabled() const { return enabled_; }
    // Disabled components get no physics-step, per-frame or late calls; they still get contacts.
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const;
    // Counts every enable (of any component, in any scene): a component can only become due for
    // its first frame through one, so the start pass rescans only when this has moved on.
    static std::uint64_t enableEpoch() { return enableEpoch_; }

    // Timed routines run on this component's object and stop for good when it is deactivated.
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();

    // Delayed calls of a registered operation by name, in game time.
    void invoke(std::string_view method, double delay);
    void invokeRepeating(std::string_view method, double delay, double rate);
    void cancelInvoke(std::string_view method);
    void cancelInvoke();
    bool isInvoking(std::string_view method) const;

    // Calls a registered operation of this component by name; null when it has none.
    nlohmann::json call(std::string_view method, const nlohmann::json& args = nullptr);
    bool hasOperation(std::string_view method) const;

    // Life-cycle hooks.
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void fixedUpdate() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    // Contact hooks: `other` is the other collider.
    virtual void onTriggerEnter(Collider& /*other*/) {}
    virtual void onTriggerStay(Collider& /*other*/) {}
    virtual void onTriggerExit(Collider& /*other*/) {}
    virtual void onCollisionEnter(const Collision& /*c*/) {}
    virtual void onCollisionStay(const Collision& /*c*/) {}
    virtual void onCollisionExit(const Collision& /*c*/) {}
    // Application events.
    virtual void onApplicationPause(bool /*paused*/) {}
    virtual void onApplicationFocus(bool /*focused*/) {}

private:
    friend class GameObject;
    friend class Scene;
    friend class Engine;
    GameObject* owner_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enableSent_ = false; // onEnable ran and no onDisable since
    bool started_ = false;
    bool pendingDestroy_ = false;
    inline static std::uint64_t enableEpoch_ = 0;
    void markEnabled() {
        enableSent_ = true;
        ++enableEpoch_;
    }
};

} // namespace eng

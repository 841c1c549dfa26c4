/*
 * Switches a component on and off and hands its timed routines, delayed calls and named operations
 * on to the engine's scheduler or to its type record. GameObject::addComponentOfType fills in the
 * owner and the type after construction, so a component's own constructor must not rely on them.
 */
#include "platform/core/Component.h"

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

Transform& Component::transform() const { return owner_->transform(); }
const std::string& Component::typeName() const { return type_->name; }

bool Component::isActiveAndEnabled() const {
    return enabled_ && owner_ && owner_->activeInHierarchy() && alive();
}

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    ++passChanges;
    if (!owner_ || !owner_->activeInHierarchy() || !awoken_) return;
    if (enabled && !enableSent_) {
        // The flag is set before the hook runs, so an onEnable that disables the component again
        // still gets its matching onDisable.
        markEnabled();
        onEnable();
    } else if (!enabled && enableSent_) {
        enableSent_ = false;
        onDisable();
    }
}

RoutineId Component::startRoutine(Routine routine) {
    if (!owner_) return {};
    if (!owner_->activeInHierarchy()) {
        // Same rule as the object's deactivation: an inactive object runs no routines.
        Log::warning("routine not started: " + owner_->path() + " is inactive");
        return {};
    }
    return Engine::current().scheduler().start(*this, std::move(routine));
}

void Component::stopRoutine(RoutineId id) { Engine::current().scheduler().stop(id); }
void Component::stopAllRoutines() { Engine::current().scheduler().stopAll(*this); }

void Component::invoke(std::string_view method, double delay) {
    Engine::current().scheduler().invoke(*this, method, Time::time() + delay, -1.0);
}
void Component::invokeRepeating(std::string_view method, double delay, double rate) {
    // At game time 10, a delay of 2 and a rate of 0.5 pass 12 and 0.5; a rate of 0 or less passes
    // -1.0, just as invoke does.
    Engine::current().scheduler().invoke(*this, method, Time::time() + delay, rate > 0 ? rate : -1.0);
}
void Component::cancelInvoke(std::string_view method) { Engine::current().scheduler().cancelInvoke(*this, method); }
void Component::cancelInvoke() { Engine::current().scheduler().cancelAllInvokes(*this); }
bool Component::isInvoking(std::string_view method) const { return Engine::current().scheduler().isInvoking(*this, method); }

bool Component::hasOperation(std::string_view method) const { return type_ && type_->operation(method); }

nlohmann::json Component::call(std::string_view method, const nlohmann::json& args) {
    const Operation* op = type_ ? type_->operation(method) : nullptr;
    // An operation may return null too, so a caller that must tell the two apart asks hasOperation
    // first, as GameObject::sendMessage does.
    if (!op) return nullptr;
    return (*op)(type_->self(this), args);
}

} // namespace eng

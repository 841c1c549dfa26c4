/*
 * Turns a call described by data into a call on a live object. invokeAll hands each entry of its
 * copied list to invoke, which picks the argument, looks up the target, then either switches the
 * object itself or sends the operation to the component that resolve finds. bindsTo uses the same
 * lookup, so an open component name means the same component when matching and when calling.
 */
#include "platform/ui/BoundCall.h"

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"

namespace eng {

void BoundCall::reflect(Fields<BoundCall>& f) {
    f.field("target", &BoundCall::target)
        .field("component", &BoundCall::component)
        .field("method", &BoundCall::method)
        .field("argType", &BoundCall::argType)
        .field("intArg", &BoundCall::intArg)
        .field("floatArg", &BoundCall::floatArg)
        .field("stringArg", &BoundCall::stringArg)
        .field("boolArg", &BoundCall::boolArg);
}

std::string BoundCall::describe() const { return component + "." + method; }

namespace {
bool isObjectCall(const BoundCall& c) { return c.component == "GameObject"; }
bool isSetActive(std::string_view m) { return m == "SetActive" || m == "setActive"; }
} // namespace

Component* BoundCall::resolve() const {
    GameObject* g = target.get();
    // A "GameObject" binding has no component behind it, so null here does not mean that invoke
    // will fail.
    if (!g || isObjectCall(*this)) return nullptr;
    if (!component.empty()) {
        Component* c = g->getComponent(component);
        // A named component that lacks the operation gives null; the search does not move on to
        // the object's other components.
        return c && c->hasOperation(method) ? c : nullptr;
    }
    for (const auto& c : g->components())
        if (c->alive() && c->hasOperation(method)) return c.get();
    return nullptr;
}

bool BoundCall::bindsTo(std::string_view typeName, std::string_view operation) const {
    if (method != operation) return false;
    // With a name given, the target is not consulted, so this can match even while the target is
    // missing.
    if (!component.empty()) return component == typeName;
    const Component* c = resolve();
    return c && c->typeName() == typeName;
}

bool BoundCall::passes(const nlohmann::json& args) const {
    if (!args.is_array()) return false;
    if (argType.empty()) return args.empty();
    if (args.size() != 1) return false;
    const nlohmann::json& v = args[0];
    // Reading as long long keeps a large number from wrapping into a match: with intArg 1, [1]
    // passes, but [4294967297] and [1.0] do not.
    if (argType == "int") return v.is_number_integer() && v.get<long long>() == intArg;
    if (argType == "float") return v.is_number() && v.get<double>() == static_cast<double>(floatArg);
    if (argType == "string") return v.is_string() && v.get<std::string>() == stringArg;
    if (argType == "bool") return v.is_boolean() && v.get<bool>() == boolArg;
    return false;
}

bool BoundCall::invoke(const nlohmann::json& eventValue, const std::string& context) const {
    const auto fail = [&](const std::string& why) {
        Log::error(context + ": bound call " + describe() + ": " + why);
        return false;
    };
    nlohmann::json args;
    if (argType.empty() || argType == "none") args = eventValue;
    else if (argType == "int") args = intArg;
    else if (argType == "float") args = floatArg;
    else if (argType == "string") args = stringArg;
    else if (argType == "bool") args = boolArg;
    else return fail("unknown argType \"" + argType + "\" (use int, float, string, bool or leave it empty)");

    GameObject* g = target.get();
    if (!g) return fail("the target object is missing");
    // This must come before resolve(), which returns null for object calls and would turn them
    // into errors.
    if (isObjectCall(*this)) {
        if (!isSetActive(method)) return fail("a GameObject binding can only call SetActive");
        // With an empty argType the event value lands here, so a button press, which sends null,
        // needs argType "bool" to reach setActive.
        if (!args.is_boolean()) return fail("SetActive needs a bool argument");
        g->setActive(args.get<bool>());
        return true;
    }
    Component* c = resolve();
    if (!c) {
        // resolve() gives null for both causes; looking the component up again tells a missing
        // component from a missing operation.
        if (!component.empty() && !g->getComponent(component))
            return fail(g->path() + " has no " + component + " component");
        return fail(g->path() + " has no operation \"" + method + "\"");
    }
    try {
        c->call(method, args);
    } catch (const DataError& e) {
        return fail(e.what());
    }
    return true;
}

void BoundCall::invokeAll(const std::vector<BoundCall>& calls, const nlohmann::json& eventValue,
                          const std::string& context) {
    // A call may change the list it came from (a handler rebinding the button): run a copy.
    const std::vector<BoundCall> copy = calls;
    for (const BoundCall& c : copy) c.invoke(eventValue, context);
}

} // namespace eng

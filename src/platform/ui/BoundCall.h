#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

class Component;
class GameObject;

// One operation a widget event calls by name, as scene data binds it:
//   {"target": {"ref": "gm"}, "component": "GameManager", "method": "Next"}
//   {"target": {"ref": "gm"}, "component": "GameManager", "method": "pressGasBtn",
//    "argType": "int", "intArg": 1}
// argType: "" (none: the event's own value, if it has one, is passed — a drop-down's new index,
// a scroll bar's new value), "int", "float", "string", "bool".
// An empty component name picks the target's first component that has the operation; the
// component name "GameObject" reaches the object itself ("SetActive" with a bool).
struct BoundCall {
    Ref<GameObject> target;
    std::string component;
    std::string method;
    std::string argType;
    int intArg = 0;
    float floatArg = 0.0f;
    std::string stringArg;
    bool boolArg = false;

    static void reflect(Fields<BoundCall>& f);

    // "GameManager.Next" (or ".Next" when the component is left open).
    std::string describe() const;
    // The component the call would reach now, or null (missing target, no such operation).
    Component* resolve() const;
    // True when this call names `typeName.operation` (an open component name matches the type
    // of the component it resolves to).
    bool bindsTo(std::string_view typeName, std::string_view operation) const;
    // True when the call passes exactly these arguments: an empty list for a call without its
    // own argument, else one value equal to the bound argument (a whole number for "int", any
    // number for "float").
    bool passes(const nlohmann::json& args) const;
    // Makes the call. Problems (missing target, unknown operation, an argument the operation
    // cannot take) are logged naming `context` and the call; false then.
    bool invoke(const nlohmann::json& eventValue, const std::string& context) const;

    // Runs each call in order; a failing call does not stop the ones after it.
    static void invokeAll(const std::vector<BoundCall>& calls, const nlohmann::json& eventValue,
                          const std::string& context);
};

} // namespace eng

#pragma once
#include <deque>
#include <string>
#include <string_view>

#include "platform/core/Math.h"

namespace eng {

// Global shader values: one store for the whole program that every material's shader can read
// (the world-bending "_Curvature" vector and "_Distance" float). Properties are named, or named
// once through propertyToID and then addressed by the number.
class Shader {
public:
    static int propertyToID(std::string_view name);
    static const std::string& propertyName(int id); // "" for an unknown id

    static void setGlobalFloat(std::string_view name, float value);
    static void setGlobalFloat(int id, float value);
    static void setGlobalVector(std::string_view name, const Vec4& value);
    static void setGlobalVector(int id, const Vec4& value);
    static void setGlobalColor(std::string_view name, const Color& value) { setGlobalVector(name, value); }
    static void setGlobalColor(int id, const Color& value) { setGlobalVector(id, value); }

    // Unset values read as 0 (and (0, 0, 0, 0)).
    static float getGlobalFloat(std::string_view name);
    static float getGlobalFloat(int id);
    static Vec4 getGlobalVector(std::string_view name);
    static Vec4 getGlobalVector(int id);
    static Color getGlobalColor(std::string_view name) { return getGlobalVector(name); }
    static bool hasGlobal(std::string_view name);

    // Every global that has been set, for a renderer to upload: fn(name, isVector, value).
    template <class Fn>
    static void forEachGlobal(Fn&& fn);
    // Forgets every value (tests, a fresh start); the property ids stay.
    static void clearGlobals();

private:
    struct Global {
        std::string name;
        bool set = false;
        bool isVector = false;
        Vec4 value{0, 0, 0, 0};
    };
    static std::deque<Global>& globals(); // only grows: ids stay valid
    static Global& global(int id);
    static int globalCount();
};

template <class Fn>
void Shader::forEachGlobal(Fn&& fn) {
    for (int i = 0; i < globalCount(); ++i) {
        const Global& g = global(i);
        if (g.set) fn(g.name, g.isVector, g.value);
    }
}

} // namespace eng

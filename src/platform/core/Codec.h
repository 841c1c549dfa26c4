/*
 * Converts single values between JSON and C++ types, with the Codec specialization picked at
 * compile time from the value's type. Every Codec offers the same four static functions: name for
 * messages, read, write, and remap, which redirects references after a template is copied.
 * Containers call the Codec of their elements, so nested types need no code of their own. A read
 * that meets an unfit value throws DataError, and lists put the item's index in front of the
 * message as it passes outwards. Reads fill the target in place, so a failed one may leave it
 * partly changed.
 */
#pragma once
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Asset.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace eng {

using json = nlohmann::json;
class GameObject;
class Component;

// Maps template objects and components to their copies when a template is copied.
using Remap = std::unordered_map<const Object*, Object*>;

// A problem with one value in a data file; the loader adds the file and the JSON location.
struct DataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Turns references in data into engine objects and back.
class RefResolver {
public:
    virtual ~RefResolver() = default;
    // {"ref": "id or path"} or {"prefab": "resource path"}; throws DataError when not found.
    virtual Object* resolve(const json& ref) = 0;
    virtual Object* asset(const std::string& path) = 0;
    // How a reference is shown when written out (object path, resource path).
    virtual json describe(const Object* target) const = 0;
};

// The declaration is enough for the Record check below, which only needs a reference to it.
template <class T>
struct Fields;

// Met by a type with a static reflect that accepts its Fields; such a type is read as a record by
// the last Codec below.
template <class T>
concept Record = requires(Fields<T>& f) { T::reflect(f); };

// The second parameter is there for enable_if conditions on whole families of types. The general
// form has no body, so using a type without a Codec fails to compile.
template <class T, class = void>
struct Codec;

// Never returns, so the checks in the readers work as guards: the code after them may rely on the
// value's kind and range.
[[noreturn]] inline void dataError(const std::string& what) { throw DataError(what); }

template <>
struct Codec<bool> {
    static std::string name() { return "bool"; }
    static void read(bool& v, const json& j, RefResolver&) {
        if (!j.is_boolean()) dataError("expected true or false");
        v = j.get<bool>();
    }
    static json write(const bool& v, const RefResolver*) { return v; }
    // Plain values hold no references, so there is nothing to redirect; the empty function lets
    // lists call remap on any element type.
    static void remap(bool&, const Remap&) {}
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static std::string name() { return std::is_integral_v<T> ? "int" : "float"; }
    static void read(T& v, const json& j, RefResolver&) {
        if (!j.is_number()) dataError("expected a number");
        // Out-of-range values are refused, not wrapped or turned into infinity.
        if constexpr (std::is_integral_v<T>) {
            // Goes by how the number is stored, not by its value: 2.0 is a float in JSON and is
            // refused for an integer field.
            if (!j.is_number_integer() && !j.is_number_unsigned()) dataError("expected a whole number");
            constexpr auto lo = std::numeric_limits<T>::min();
            constexpr auto hi = std::numeric_limits<T>::max();
            bool inRange;
            // Unsigned values are compared as 64-bit unsigned, since one above the signed maximum
            // would turn negative if fetched as int64. For a uint8_t, 300 is checked against 255
            // and refused.
            if (j.is_number_unsigned()) {
                inRange = j.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi);
            } else {
                const std::int64_t n = j.get<std::int64_t>();
                // The sign is tested first, so the cast to unsigned only sees values from 0 up.
                // For an int8_t, -128 passes and -129 fails; for an unsigned type every negative
                // number fails.
                inRange = n < 0 ? std::is_signed_v<T> && n >= static_cast<std::int64_t>(lo)
                                : static_cast<std::uint64_t>(n) <= static_cast<std::uint64_t>(hi);
            }
            if (!inRange)
                dataError("whole number " + j.dump() + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
        } else {
            // The value is checked as a double before it is narrowed: 1e39 fits a double but not a
            // 32-bit float. The comparison is negated so that NaN, which compares false, is
            // refused too.
            if (!(std::fabs(j.get<double>()) <= static_cast<double>(std::numeric_limits<T>::max())))
                dataError("number " + j.dump() + " is out of range for a " + std::to_string(sizeof(T) * 8) + "-bit float");
        }
        v = j.get<T>();
    }
    static json write(const T& v, const RefResolver*) { return v; }
    static void remap(T&, const Remap&) {}
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static std::string name() { return "enum"; }
    static void read(T& v, const json& j, RefResolver& r) {
        if (!j.is_number_integer()) dataError("expected a whole number (enum value)");
        std::underlying_type_t<T> n{};
        // Uses the integer reader for its range check against the underlying type. A number in
        // that range which matches no enumerator is still accepted.
        Codec<std::underlying_type_t<T>>::read(n, j, r);
        v = static_cast<T>(n);
    }
    static json write(const T& v, const RefResolver*) { return static_cast<int>(v); }
    static void remap(T&, const Remap&) {}
};

template <>
struct Codec<std::string> {
    static std::string name() { return "string"; }
    static void read(std::string& v, const json& j, RefResolver&) {
        if (!j.is_string()) dataError("expected a string");
        v = j.get<std::string>();
    }
    static json write(const std::string& v, const RefResolver*) { return v; }
    static void remap(std::string&, const Remap&) {}
};

template <int N>
struct VecCodec {
    using V = glm::vec<N, float, glm::defaultp>;
    static std::string name() { return "vec" + std::to_string(N); }
    static void read(V& v, const json& j, RefResolver& r) {
        // The length must match exactly; missing components are not filled in and extra ones are
        // not dropped.
        if (!j.is_array() || j.size() != N) dataError("expected a list of " + std::to_string(N) + " numbers");
        for (int i = 0; i < N; ++i) {
            if (!j[static_cast<std::size_t>(i)].is_number()) dataError("expected a list of numbers");
            try {
                Codec<float>::read(v[i], j[static_cast<std::size_t>(i)], r);
            } catch (const DataError& e) {
                // Names the component at fault, as in "item 1: number ... is out of range"; inside
                // a list of vectors the outer index is put in front of this.
                dataError("item " + std::to_string(i) + ": " + e.what());
            }
        }
    }
    static json write(const V& v, const RefResolver*) {
        json a = json::array();
        for (int i = 0; i < N; ++i) a.push_back(v[i]);
        return a;
    }
    static void remap(V&, const Remap&) {}
};
template <> struct Codec<Vec2> : VecCodec<2> {};
template <> struct Codec<Vec3> : VecCodec<3> {};
template <> struct Codec<Vec4> : VecCodec<4> {};

// Rotations are written as Euler angles in degrees.
template <>
struct Codec<Quat> {
    static std::string name() { return "euler"; }
    static void read(Quat& q, const json& j, RefResolver& r) {
        Vec3 e;
        // Borrows the Vec3 reader, so a rotation gets the same length, type and range checks and
        // the same messages as a vector.
        Codec<Vec3>::read(e, j, r);
        q = quatFromEuler(e);
    }
    static json write(const Quat& q, const RefResolver* r) { return Codec<Vec3>::write(eulerFromQuat(q), r); }
    static void remap(Quat&, const Remap&) {}
};

template <class T>
struct Codec<std::vector<T>> {
    static std::string name() { return "list of " + Codec<T>::name(); }
    static void read(std::vector<T>& v, const json& j, RefResolver& r) {
        if (!j.is_array()) dataError("expected a list");
        v.clear();
        // Clearing first makes resize create new elements, so nothing from the old contents shows
        // through in a record that sets only some of its fields.
        v.resize(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            try {
                Codec<T>::read(v[i], j[i], r);
            } catch (const DataError& e) {
                throw DataError("item " + std::to_string(i) + ": " + e.what());
            }
        }
    }
    static json write(const std::vector<T>& v, const RefResolver* r) {
        json a = json::array();
        for (const auto& x : v) a.push_back(Codec<T>::write(x, r));
        return a;
    }
    static void remap(std::vector<T>& v, const Remap& m) {
        for (auto& x : v) Codec<T>::remap(x, m);
    }
};

namespace detail {
Object* remapped(const Object* o, const Remap& m);
}

template <class T>
struct Codec<Ref<T>> {
    // Also used in the error below, so the message tells whether an asset or a scene reference was
    // expected.
    static std::string name() {
        if constexpr (std::is_base_of_v<Asset, T>) return "asset";
        else return "reference";
    }
    static void read(Ref<T>& v, const json& j, RefResolver& r) {
        // An explicit null clears the reference and is not an error, unlike a name that cannot be
        // found.
        if (j.is_null()) { v = nullptr; return; }
        Object* o = nullptr;
        // The target type decides the form in the data: assets are plain path strings, while other
        // objects go through resolve with its {"ref": ...} or {"prefab": ...} forms.
        if constexpr (std::is_base_of_v<Asset, T>) {
            if (!j.is_string()) dataError("expected a resource path");
            o = r.asset(j.get<std::string>());
        } else {
            o = r.resolve(j);
        }
        v = cast(o);
        // Catches both a lookup that returned null and an object of the wrong type, so apart from
        // explicit null a successful read leaves a usable reference.
        if (!v) dataError("reference does not name a " + name() + " of the wanted type");
    }
    static json write(const Ref<T>& v, const RefResolver* r) {
        // Without a resolver there is nothing to describe the target with, so even a set reference
        // is written as null.
        if (!v || !r) return nullptr;
        return r->describe(v.get());
    }
    static void remap(Ref<T>& v, const Remap& m) {
        // When remapped gives null the reference stays as it was, so a copy can go on sharing a
        // target that was not copied with it.
        if (T* t = v.get())
            if (Object* o = detail::remapped(t, m)) v = cast(o);
    }
    static T* cast(Object* o);
};

template <Record T>
struct Codec<T> {
    static std::string name() { return "record"; }
    static void read(T& v, const json& j, RefResolver& r);
    static json write(const T& v, const RefResolver* r);
    static void remap(T& v, const Remap& m);
};

} // namespace eng

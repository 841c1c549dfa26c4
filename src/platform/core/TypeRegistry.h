/*
 * Lets a class describe its data fields and callable operations once, in reflect(), and turns that
 * into closures that work on a void pointer. Fields<T> collects them, TypeRegistry stores them
 * under a name together with a factory, and loaders or callers then read, write, copy or call
 * without knowing the C++ type. The closures cast the pointer straight to T, so it must come from
 * TypeInfo::self or from a T. Records use the same description through Codec but have no registry
 * entry.
 */
#pragma once
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Codec.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"

namespace eng {

// One data field of a component, asset or record: read from and written to JSON, copied with
// reference remapping. `self` points at the most derived object (the registered type).
struct FieldInfo {
    std::string name;
    std::string typeName;
    // Throws DataError when the value does not fit.
    std::function<void(void* self, const json&, RefResolver&)> read;
    std::function<json(const void* self, const RefResolver*)> write;
    // Both pointers must be of the registered type; references in the result are then passed
    // through the map.
    std::function<void(void* dst, const void* src, const Remap&)> copy;
    // Numbers, flags and vectors also read and write as up to four floats, without going through
    // JSON, for what animates them every frame; empty for every other kind of field.
    std::function<void(const void* self, float out[4])> getFloats;
    // Set together with getFloats, so testing one of them is enough.
    std::function<void(void* self, const float in[4])> setFloats;
};

// How a field's value maps onto the four floats of FieldInfo::getFloats/setFloats.
template <class M>
struct FloatView {
    // Makes field() leave getFloats and setFloats empty.
    static constexpr bool supported = false;
};
template <>
struct FloatView<bool> {
    static constexpr bool supported = true;
    // Writes only the first float; the other three keep what the caller had in them.
    static void get(const bool& v, float out[4]) { out[0] = v ? 1.0f : 0.0f; }
    // Anything but 0 counts as true, so a blend from 0 to 1 switches on at its first step above 0.
    static void set(bool& v, const float in[4]) { v = in[0] != 0.0f; }
};
// bool is left out because it has its own view above, with a zero test in place of rounding.
template <class M>
    requires(std::is_arithmetic_v<M> && !std::is_same_v<M, bool>)
struct FloatView<M> {
    static constexpr bool supported = true;
    static void get(const M& v, float out[4]) { out[0] = static_cast<float>(v); }
    static void set(M& v, const float in[4]) {
        // Rounds to the nearest whole number, halves away from zero: 2.9 gives 3 and -2.5 gives
        // -3, where a plain cast would give 2 and -2.
        if constexpr (std::is_integral_v<M>) v = static_cast<M>(std::lround(in[0]));
        else v = static_cast<M>(in[0]);
    }
};
template <int N>
struct FloatView<glm::vec<N, float, glm::defaultp>> {
    static constexpr bool supported = true;
    static void get(const glm::vec<N, float, glm::defaultp>& v, float out[4]) {
        // Fills the first N floats only; N is at most 4 for a glm vector, so it stays inside the
        // array.
        for (int i = 0; i < N; ++i) out[i] = v[i];
    }
    static void set(glm::vec<N, float, glm::defaultp>& v, const float in[4]) {
        for (int i = 0; i < N; ++i) v[i] = in[i];
    }
};

// A bindable operation: buttons, messages, animation events and delayed calls reach it by name.
using Operation = std::function<json(void* self, const json& args)>;

namespace detail {
// Declared ahead because callWith() below uses it; the body stands at the end of the header.
template <class A>
std::decay_t<A> argFrom(const json& args, std::size_t i, RefResolver* r);
}

// The collector that reflect() fills. Each call adds one entry and returns the collector, so calls
// can be chained.
template <class T>
struct Fields {
    std::vector<FieldInfo> fields;
    // std::less<> lets a string_view be looked up without making a string.
    std::map<std::string, Operation, std::less<>> operations;
    std::function<Component*()> instanceGetter;

    // Names the class-wide `instance` reference so tools can reach the scene-wide instance.
    template <class P>
    Fields& instance(P* staticRef) {
        // Keeps the address of the static, not its value, so each call sees the instance of that
        // moment.
        instanceGetter = [staticRef]() -> Component* { return toPointer(*staticRef); };
        return *this;
    }

    template <class M, class C>
    Fields& field(std::string name, M C::*member) {
        // The member may belong to a base class of T; casting to T first lets the compiler find
        // the right offset.
        static_assert(std::is_base_of_v<C, T>);
        FieldInfo f;
        f.name = std::move(name);
        f.typeName = Codec<M>::name();
        f.read = [member](void* self, const json& j, RefResolver& r) { Codec<M>::read(static_cast<T*>(self)->*member, j, r); };
        f.write = [member](const void* self, const RefResolver* r) { return Codec<M>::write(static_cast<const T*>(self)->*member, r); };
        f.copy = [member](void* dst, const void* src, const Remap& m) {
            M& d = static_cast<T*>(dst)->*member;
            // Assigns the whole value first, then rewrites the references inside the copy, so the
            // source is left as it was.
            d = static_cast<const T*>(src)->*member;
            Codec<M>::remap(d, m);
        };
        if constexpr (FloatView<M>::supported) {
            f.getFloats = [member](const void* self, float out[4]) { FloatView<M>::get(static_cast<const T*>(self)->*member, out); };
            f.setFloats = [member](void* self, const float in[4]) { FloatView<M>::set(static_cast<T*>(self)->*member, in); };
        }
        fields.push_back(std::move(f));
        return *this;
    }

    // A field whose values from data must pass `check` (empty when fine, else why not); a refused
    // value leaves the field as it was.
    template <class M, class C>
    Fields& field(std::string name, M C::*member, std::string (*check)(const M&)) {
        // The plain overload sets up everything, then only read is replaced; copy and setFloats
        // therefore do not run the check.
        field(std::move(name), member);
        fields.back().read = [member, check](void* self, const json& j, RefResolver& r) {
            // Starts from the present value, so a record given with only some of its keys is
            // checked as a whole with the rest unchanged. The member is assigned only once reading
            // and checking have both passed.
            M value = static_cast<T*>(self)->*member;
            Codec<M>::read(value, j, r);
            if (std::string why = check(value); !why.empty()) dataError(why);
            static_cast<T*>(self)->*member = std::move(value);
        };
        return *this;
    }

    // Operation bound to a member function taking plain arguments (numbers, strings, bools).
    template <class C, class R, class... A>
    Fields& op(std::string name, R (C::*fn)(A...)) {
        static_assert(std::is_base_of_v<C, T>);
        // An operation of the same name is replaced, so calling op() after inherit() overrides the
        // base's entry, while the reverse order would bring the base's back.
        operations[std::move(name)] = [fn](void* self, const json& args) -> json {
            // The pointer goes from void to T and only then to C, because C may sit at another
            // address inside T.
            C* c = static_cast<T*>(self);
            return callWith<R, A...>([c, fn](auto&&... a) -> R { return (c->*fn)(std::forward<decltype(a)>(a)...); },
                                     args, std::index_sequence_for<A...>{});
        };
        return *this;
    }
    template <class C, class R, class... A>
    Fields& op(std::string name, R (C::*fn)(A...) const) {
        // Pointers to const member functions are a separate type and do not match the overload
        // above.
        static_assert(std::is_base_of_v<C, T>);
        operations[std::move(name)] = [fn](void* self, const json& args) -> json {
            const C* c = static_cast<T*>(self);
            return callWith<R, A...>([c, fn](auto&&... a) -> R { return (c->*fn)(std::forward<decltype(a)>(a)...); },
                                     args, std::index_sequence_for<A...>{});
        };
        return *this;
    }

    // Brings in the fields and operations of a registered base class.
    template <class B>
    Fields& inherit() {
        static_assert(std::is_base_of_v<B, T>);
        Fields<B> base;
        // Collects the base's description afresh into a collector of its own; its closures expect
        // a pointer to B, so each is wrapped below to convert from T first.
        B::reflect(base);
        for (auto& bf : base.fields) {
            FieldInfo f = bf;
            f.read = [r = bf.read](void* self, const json& j, RefResolver& res) { r(up<B>(self), j, res); };
            // The const is dropped only to pass through up(), and the base's write takes the
            // pointer as const again.
            f.write = [w = bf.write](const void* self, const RefResolver* res) { return w(up<B>(const_cast<void*>(self)), res); };
            f.copy = [c = bf.copy](void* d, const void* s, const Remap& m) { c(up<B>(d), up<B>(const_cast<void*>(s)), m); };
            // Wrapping an empty function would give one that looks usable but throws when called,
            // so unsupported fields stay empty.
            if (bf.getFloats) {
                f.getFloats = [g = bf.getFloats](const void* self, float out[4]) { g(up<B>(const_cast<void*>(self)), out); };
                f.setFloats = [st = bf.setFloats](void* self, const float in[4]) { st(up<B>(self), in); };
            }
            fields.push_back(std::move(f));
        }
        // The base's instance getter is not taken over; a class that needs one names its own.
        for (auto& [n, o] : base.operations)
            operations[n] = [o = o](void* self, const json& a) { return o(up<B>(self), a); };
        return *this;
    }

private:
    template <class P>
    static Component* toPointer(P& p) {
        // Accepts a raw pointer or a wrapper with get().
        if constexpr (std::is_pointer_v<P>) return p;
        else return p.get();
    }
    // Goes by way of T, since a void pointer to T cast straight to B would be wrong when B is not
    // at the start of T.
    template <class B>
    static void* up(void* self) { return static_cast<B*>(static_cast<T*>(self)); }

    // Decodes args[0], args[1] and so on into the parameter types and calls f with them. Passing
    // no resolver means references and resources are refused as arguments, and extra array
    // elements are ignored.
    template <class R, class... A, class F, std::size_t... I>
    static json callWith(F&& f, const json& args, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            f(detail::argFrom<A>(args, I, nullptr)...);
            // A void operation answers with JSON null.
            return nullptr;
        } else {
            return Codec<std::decay_t<R>>::write(f(detail::argFrom<A>(args, I, nullptr)...), nullptr);
        }
    }
};

// The per-step hooks a component type defines for itself, a bit each: the frame passes visit only
// the components whose type has work in that pass.
enum ComponentHook : unsigned { kFixedUpdateHook = 1u, kUpdateHook = 2u, kLateUpdateHook = 4u, kAllHooks = 7u };

// A type defines a hook when looking the hook up in it finds a member of a class below Component.
template <class T>
constexpr unsigned componentHooks() {
    // The type of &T::update names the class where update was found, so a type that declares only
    // update gives 2, and one with fixedUpdate and lateUpdate gives 1 + 4 = 5.
    unsigned hooks = 0;
    if constexpr (!std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>) hooks |= kFixedUpdateHook;
    if constexpr (!std::is_same_v<decltype(&T::update), void (Component::*)()>) hooks |= kUpdateHook;
    if constexpr (!std::is_same_v<decltype(&T::lateUpdate), void (Component::*)()>) hooks |= kLateUpdateHook;
    return hooks;
}

// What the registry knows about one type. Just one of the two factories is set, the one that
// matches kind.
struct TypeInfo {
    enum class Kind { Component, Asset };
    std::string name;
    Kind kind = Kind::Component;
    std::function<Component*()> createComponent;
    std::function<Asset*()> createAsset;
    std::function<void*(Object*)> self; // the registered-type pointer inside an object
    std::vector<FieldInfo> fields;
    std::map<std::string, Operation, std::less<>> operations;
    std::function<Component*()> instance; // the class-wide instance, where the class has one
    // Assets keep this default, since only addComponent() works the bits out.
    unsigned hooks = kAllHooks;           // components: the per-step hooks the type defines

    const FieldInfo* field(std::string_view n) const;
    const Operation* operation(std::string_view n) const;
};

// All component and asset types that data may name.
class TypeRegistry {
public:
    // Made on first use, so registrations that run while statics are being set up find it ready in
    // whatever order they come.
    static TypeRegistry& instance();

    template <class T>
    const TypeInfo& addComponent(std::string name) {
        auto info = std::make_unique<TypeInfo>();
        info->name = std::move(name);
        info->kind = TypeInfo::Kind::Component;
        // Returns a bare new object, so whoever calls the factory must take ownership.
        info->createComponent = [] { return static_cast<Component*>(new T()); };
        // These casts are not checked: the object must really be of this type. The result is the T
        // pointer that the field and operation closures expect.
        info->self = [](Object* o) -> void* { return static_cast<T*>(static_cast<Component*>(o)); };
        info->hooks = componentHooks<T>();
        fill<T>(*info);
        return add(std::move(info));
    }

    template <class T>
    const TypeInfo& addAsset(std::string name) {
        auto info = std::make_unique<TypeInfo>();
        info->name = std::move(name);
        info->kind = TypeInfo::Kind::Asset;
        info->createAsset = [] { return static_cast<Asset*>(new T()); };
        // Goes through Asset where components go through Component, so a type must be registered
        // with the call that fits its base.
        info->self = [](Object* o) -> void* { return static_cast<T*>(static_cast<Asset*>(o)); };
        fill<T>(*info);
        return add(std::move(info));
    }

    const TypeInfo* find(std::string_view name) const;
    std::vector<const TypeInfo*> all() const;

private:
    template <class T>
    static void fill(TypeInfo& info) {
        // The collector is only a temporary; its lists are moved into the entry, which is complete
        // before add() makes it visible.
        Fields<T> f;
        T::reflect(f);
        info.fields = std::move(f.fields);
        info.operations = std::move(f.operations);
        info.instance = std::move(f.instanceGetter);
    }
    const TypeInfo& add(std::unique_ptr<TypeInfo> info);
    // Each entry has its own allocation, so the references that staticType() keeps stay valid as
    // more types are added.
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> types_;
};

// Reads every field present in `fields` (a JSON object) into `self`; unknown names are errors.
void readFields(const TypeInfo& type, void* self, const json& fields, RefResolver& r);
// Writes each field, including those that still hold their default value.
json writeFields(const TypeInfo& type, const void* self, const RefResolver* r);

// Lets data name either an object or one of its components. For a component reference, {"ref":
// "car"} pointing at a game object yields that object's component of type T; for a GameObject
// reference, a component yields the object it sits on. Other types must match directly.
template <class T>
T* Codec<Ref<T>>::cast(Object* o) {
    if (!o) return nullptr;
    if constexpr (std::is_same_v<T, GameObject>) {
        if (auto* g = dynamic_cast<GameObject*>(o)) return g;
        if (auto* c = dynamic_cast<Component*>(o)) return &c->gameObject();
        return nullptr;
    } else if constexpr (std::is_base_of_v<Component, T>) {
        if (auto* t = dynamic_cast<T*>(o)) return t;
        if (auto* g = dynamic_cast<GameObject*>(o)) return g->getComponent<T>();
        return nullptr;
    } else {
        return dynamic_cast<T*>(o);
    }
}

// Keys that are absent leave their fields as they were, while unknown keys are errors.
template <Record T>
void Codec<T>::read(T& v, const json& j, RefResolver& r) {
    if (!j.is_object()) dataError("expected an object with the record's fields");
    // Built once per record type on first use, then shared by later reads.
    static const Fields<T> f = [] { Fields<T> x; T::reflect(x); return x; }();
    for (auto it = j.begin(); it != j.end(); ++it) {
        const FieldInfo* fi = nullptr;
        for (const auto& x : f.fields)
            if (x.name == it.key()) fi = &x;
        if (!fi) dataError("unknown field \"" + it.key() + "\"");
        try {
            fi->read(&v, it.value(), r);
        } catch (const DataError& e) {
            // Nested records each add their key, so the message reads like a path from the outside
            // in, such as "wheel: radius: " and the reason.
            throw DataError(it.key() + ": " + e.what());
        }
    }
}

template <Record T>
json Codec<T>::write(const T& v, const RefResolver* r) {
    static const Fields<T> f = [] { Fields<T> x; T::reflect(x); return x; }();
    json o = json::object();
    for (const auto& x : f.fields) o[x.name] = x.write(&v, r);
    return o;
}

template <Record T>
void Codec<T>::remap(T& v, const Remap& m) {
    static const Fields<T> f = [] { Fields<T> x; T::reflect(x); return x; }();
    // The field copiers take a source and a destination, so v is copied aside and then written
    // back field by field, with its references remapped on the way.
    T copy = v;
    for (const auto& x : f.fields) x.copy(&v, &copy, m);
}

namespace detail {
// Fetches argument i. With an array it is element i; a bare value other than null stands for the
// first argument, so 5 and [5] do the same for an operation with one parameter, while two
// parameters given 5 fail with "missing argument 2".
template <class A>
std::decay_t<A> argFrom(const json& args, std::size_t i, RefResolver* r) {
    using D = std::decay_t<A>;
    D value{};
    const json* j = nullptr;
    if (args.is_array()) {
        if (i < args.size()) j = &args[i];
    } else if (i == 0 && !args.is_null()) {
        j = &args;
    }
    if (!j) dataError("missing argument " + std::to_string(i + 1));
    // Stands in when the caller has no resolver, so a parameter type that needs a lookup ends in a
    // DataError instead of a null resolver.
    struct NoRefs : RefResolver {
        Object* resolve(const json&) override { dataError("references are not accepted here"); }
        Object* asset(const std::string&) override { dataError("resources are not accepted here"); }
        json describe(const Object*) const override { return nullptr; }
    } none;
    Codec<D>::read(value, *j, r ? *r : none);
    return value;
}
} // namespace detail

} // namespace eng

// In a component's class body: declares the type's registry entry.
#define ENG_TYPE(T)                                                                                \
public:                                                                                            \
    static const ::eng::TypeInfo& staticType();                                                    \
    static void reflect(::eng::Fields<T>& f);

// In the component's source file, at namespace scope where T is visible.
#define ENG_REGISTER_COMPONENT(T)                                                                  \
    const ::eng::TypeInfo& T::staticType() {                                                       \
        static const ::eng::TypeInfo& t = ::eng::TypeRegistry::instance().addComponent<T>(#T);    \
        return t;                                                                                  \
    }                                                                                              \
    [[maybe_unused]] static const bool T##_registered = (T::staticType(), true);

// The class name becomes the name used in data. The static bool calls staticType() at program
// start, which registers the type before anything asks for it by name, and later calls return the
// same entry. T must be a plain name without a namespace, since it is pasted into the bool's name.
#define ENG_REGISTER_ASSET(T)                                                                      \
    const ::eng::TypeInfo& T::staticType() {                                                       \
        static const ::eng::TypeInfo& t = ::eng::TypeRegistry::instance().addAsset<T>(#T);        \
        return t;                                                                                  \
    }                                                                                              \
    [[maybe_unused]] static const bool T##_registered = (T::staticType(), true);

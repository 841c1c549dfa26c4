/*
 * Looks up registered types, their fields and their operations by name, and moves whole objects to
 * and from JSON through the fields' own closures.
 */
#include "platform/core/TypeRegistry.h"

namespace eng {

// An object outside the map gives null, not itself.
Object* detail::remapped(const Object* o, const Remap& m) {
    auto it = m.find(o);
    return it == m.end() ? nullptr : it->second;
}

const FieldInfo* TypeInfo::field(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const Operation* TypeInfo::operation(std::string_view n) const {
    auto it = operations.find(n);
    return it == operations.end() ? nullptr : &it->second;
}

TypeRegistry& TypeRegistry::instance() {
    static TypeRegistry r;
    return r;
}

const TypeInfo& TypeRegistry::add(std::unique_ptr<TypeInfo> info) {
    // A name already taken keeps its first entry, which is returned.
    auto [it, inserted] = types_.emplace(info->name, std::move(info));
    return *it->second;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second.get();
}

// In name order, as the map is sorted.
std::vector<const TypeInfo*> TypeRegistry::all() const {
    std::vector<const TypeInfo*> out;
    for (const auto& [n, t] : types_) out.push_back(t.get());
    return out;
}

// Fields are applied one after another, so those read before an error stay written.
void readFields(const TypeInfo& type, void* self, const json& fields, RefResolver& r) {
    if (!fields.is_object()) dataError("\"fields\" must be an object");
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const FieldInfo* f = type.field(it.key());
        if (!f) dataError(type.name + " has no field \"" + it.key() + "\"");
        try {
            f->read(self, it.value(), r);
        } catch (const DataError& e) {
            // Puts the place in front of the problem, such as "Rigidbody.mass: " and then the
            // reason.
            throw DataError(type.name + "." + it.key() + ": " + e.what());
        }
    }
}

json writeFields(const TypeInfo& type, const void* self, const RefResolver* r) {
    json out = json::object();
    for (const auto& f : type.fields) out[f.name] = f.write(self, r);
    return out;
}

} // namespace eng

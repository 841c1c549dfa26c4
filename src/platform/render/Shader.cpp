/*
 * Stores global shader values in a deque whose index is the property id, with a map from name to
 * id beside it. Setting by name registers the name through propertyToID; reading by name only
 * looks it up. Ids are never removed or reused, so callers may keep them for the whole run.
 */
#include "platform/render/Shader.h"

#include <map>

namespace eng {

namespace {
struct Store {
    std::map<std::string, int, std::less<>> ids;
};
Store& store() {
    static Store s;
    return s;
}
} // namespace

int Shader::propertyToID(std::string_view name) {
    auto& ids = store().ids;
    if (auto it = ids.find(name); it != ids.end()) return it->second;
    // The next free index is the id: the first name gets 0, the second 1.
    const int id = static_cast<int>(globals().size());
    Global g;
    g.name = std::string(name);
    globals().push_back(std::move(g));
    ids.emplace(std::string(name), id);
    return id;
}

const std::string& Shader::propertyName(int id) {
    static const std::string none;
    return id >= 0 && id < globalCount() ? global(id).name : none;
}

Shader::Global& Shader::global(int id) { return globals()[static_cast<std::size_t>(id)]; }
int Shader::globalCount() { return static_cast<int>(globals().size()); }

void Shader::setGlobalFloat(int id, float value) {
    if (id < 0 || id >= globalCount()) return;
    Global& g = global(id);
    g.set = true;
    g.isVector = false;
    // A float lives in x, so 2 reads back as the vector (2, 0, 0, 0).
    g.value = Vec4(value, 0, 0, 0);
}
void Shader::setGlobalFloat(std::string_view name, float value) { setGlobalFloat(propertyToID(name), value); }

void Shader::setGlobalVector(int id, const Vec4& value) {
    if (id < 0 || id >= globalCount()) return;
    Global& g = global(id);
    g.set = true;
    g.isVector = true;
    g.value = value;
}
void Shader::setGlobalVector(std::string_view name, const Vec4& value) { setGlobalVector(propertyToID(name), value); }

float Shader::getGlobalFloat(int id) { return id >= 0 && id < globalCount() ? global(id).value.x : 0.0f; }
float Shader::getGlobalFloat(std::string_view name) {
    // Uses find, not propertyToID, so asking for an unknown name does not register it.
    auto it = store().ids.find(name);
    return it == store().ids.end() ? 0.0f : getGlobalFloat(it->second);
}

Vec4 Shader::getGlobalVector(int id) { return id >= 0 && id < globalCount() ? global(id).value : Vec4(0); }
Vec4 Shader::getGlobalVector(std::string_view name) {
    auto it = store().ids.find(name);
    return it == store().ids.end() ? Vec4(0) : getGlobalVector(it->second);
}

bool Shader::hasGlobal(std::string_view name) {
    auto it = store().ids.find(name);
    // A name can have an id without a value; only a setter turns `set` on.
    return it != store().ids.end() && global(it->second).set;
}

void Shader::clearGlobals() {
    for (auto& g : globals()) {
        g.set = false;
        g.isVector = false;
        g.value = Vec4(0);
    }
}

std::deque<Shader::Global>& Shader::globals() {
    // A deque's push_back leaves references to existing elements valid, which callers holding a
    // propertyName() result rely on.
    static std::deque<Global> g;
    return g;
}

} // namespace eng

/*
 * Stores shader properties by name, one map per value type, with the main colour and main texture
 * in fields of their own. The colour and texture calls send those two names to the fields and
 * other names to the maps. Reading an unset name returns a fallback and adds no entry. Copies are
 * made field by field, so a new property has to be added to both reflect and copyPropertiesFrom.
 */
#include "platform/render/Material.h"

namespace eng {

void Material::reflect(Fields<Material>& f) {
    f.field("shader", &Material::shader)
        .field("color", &Material::color)
        .field("mainTexture", &Material::mainTexture)
        .field("textureOffset", &Material::textureOffset)
        .field("textureScale", &Material::textureScale)
        .field("floats", &Material::floats)
        .field("colors", &Material::colors)
        .field("vectors", &Material::vectors)
        .field("textures", &Material::textures)
        .field("renderQueue", &Material::renderQueue);
}
ENG_REGISTER_ASSET(Material)

namespace {
// The maps compare with std::less<>, so find takes the string_view without building a string.
template <class Map, class T>
T lookup(const Map& m, std::string_view name, T fallback) {
    auto it = m.find(name);
    return it == m.end() ? fallback : it->second;
}
} // namespace

// The main colour bypasses the map, and getColor does the same, so an entry of that name loaded
// from data into `colors` is not seen by either.
void Material::setColor(std::string_view name, const Color& c) {
    if (name == kMainColor) color = c;
    else colors.values[std::string(name)] = c;
}

Color Material::getColor(std::string_view name) const {
    if (name == kMainColor) return color;
    return lookup(colors.values, name, Color(0));
}

void Material::setFloat(std::string_view name, float v) { floats.values[std::string(name)] = v; }
float Material::getFloat(std::string_view name) const { return lookup(floats.values, name, 0.0f); }
void Material::setVector(std::string_view name, const Vec4& v) { vectors.values[std::string(name)] = v; }
Vec4 Material::getVector(std::string_view name) const { return lookup(vectors.values, name, Vec4(0)); }

void Material::setTexture(std::string_view name, std::string path) {
    if (name == kMainTexture) mainTexture = std::move(path);
    else textures.values[std::string(name)] = std::move(path);
}

std::string Material::getTexture(std::string_view name) const {
    if (name == kMainTexture) return mainTexture;
    return lookup(textures.values, name, std::string());
}

void Material::setTextureOffset(std::string_view name, const Vec2& offset) {
    // Other maps keep scale and offset as the vector "<name>_ST" (scale x, y, offset x, y).
    if (name == kMainTexture) {
        textureOffset = offset;
        return;
    }
    // The neutral vector goes in only if the entry is absent, so a scale already stored survives:
    // (2, 2, 0, 0) with offset (0.5, 0) becomes (2, 2, 0.5, 0).
    Vec4& st = vectors.values.try_emplace(std::string(name) + "_ST", Vec4(1, 1, 0, 0)).first->second;
    st.z = offset.x;
    st.w = offset.y;
}

Vec2 Material::getTextureOffset(std::string_view name) const {
    if (name == kMainTexture) return textureOffset;
    const Vec4 st = lookup(vectors.values, std::string(name) + "_ST", Vec4(1, 1, 0, 0));
    return {st.z, st.w};
}

// The two main names count even when the texture path is empty. A map given only an offset is
// found under "<name>_ST", not under its plain name.
bool Material::hasProperty(std::string_view name) const {
    if (name == kMainColor || name == kMainTexture) return true;
    return floats.values.count(name) || colors.values.count(name) || vectors.values.count(name) || textures.values.count(name);
}

// The asset's own name is left alone. The maps are copied by value, so later changes to one
// material do not reach the other.
void Material::copyPropertiesFrom(const Material& o) {
    shader = o.shader;
    color = o.color;
    mainTexture = o.mainTexture;
    textureOffset = o.textureOffset;
    textureScale = o.textureScale;
    floats = o.floats;
    colors = o.colors;
    vectors = o.vectors;
    textures = o.textures;
    renderQueue = o.renderQueue;
}

// The caller owns the result. Copying a copy adds the suffix again: "Brick (Instance) (Instance)".
std::unique_ptr<Material> Material::instantiate() const {
    auto m = std::make_unique<Material>();
    m->copyPropertiesFrom(*this);
    m->setName(name() + " (Instance)");
    return m;
}

} // namespace eng

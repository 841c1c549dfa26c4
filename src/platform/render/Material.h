#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Asset.h"
#include "platform/core/Math.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

// Shader properties by name, written in data as an object: {"_Glossiness": 0.5}.
template <class T>
struct NamedValues {
    std::map<std::string, T, std::less<>> values;
};
template <class T>
struct Codec<NamedValues<T>> {
    static std::string name() { return "named " + Codec<T>::name() + " values"; }
    static void read(NamedValues<T>& v, const json& j, RefResolver& r) {
        if (!j.is_object()) dataError("expected an object of named values");
        v.values.clear();
        for (auto it = j.begin(); it != j.end(); ++it) {
            T x{};
            try {
                Codec<T>::read(x, it.value(), r);
            } catch (const DataError& e) {
                throw DataError(it.key() + ": " + e.what());
            }
            v.values[it.key()] = x;
        }
    }
    static json write(const NamedValues<T>& v, const RefResolver* r) {
        json o = json::object();
        for (const auto& [k, x] : v.values) o[k] = Codec<T>::write(x, r);
        return o;
    }
    static void remap(NamedValues<T>&, const Remap&) {}
};

// How a surface is drawn: the shader by name, its main colour and texture (with offset and
// scale), and further shader properties by name. "_Color", "_MainTex" name the main colour and
// texture in the by-name calls too. A resource shared by every renderer that uses it; a renderer
// makes its own copy when code changes its material alone (Renderer::material()).
class Material : public Asset {
    ENG_TYPE(Material)
public:
    static constexpr const char* kMainColor = "_Color";
    static constexpr const char* kMainTexture = "_MainTex";

    std::string shader = "Standard";
    Color color{1, 1, 1, 1};
    std::string mainTexture;          // texture resource path, "" for none
    Vec2 textureOffset{0, 0};
    Vec2 textureScale{1, 1};
    NamedValues<float> floats;
    NamedValues<Color> colors;
    NamedValues<Vec4> vectors;
    NamedValues<std::string> textures;
    int renderQueue = -1;             // -1: the shader's own

    const std::string& shaderName() const { return shader; }
    void setShader(std::string name) { shader = std::move(name); }

    void setColor(const Color& c) { color = c; }
    void setColor(std::string_view name, const Color& c);
    Color getColor(std::string_view name = kMainColor) const; // unset: (0, 0, 0, 0)
    void setFloat(std::string_view name, float v);
    float getFloat(std::string_view name) const;               // unset: 0
    void setVector(std::string_view name, const Vec4& v);
    Vec4 getVector(std::string_view name) const;
    void setTexture(std::string_view name, std::string path);
    std::string getTexture(std::string_view name = kMainTexture) const;
    void setTextureOffset(const Vec2& offset) { textureOffset = offset; }
    void setTextureOffset(std::string_view name, const Vec2& offset);
    Vec2 getTextureOffset(std::string_view name = kMainTexture) const;
    void setTextureScale(const Vec2& scale) { textureScale = scale; }
    bool hasProperty(std::string_view name) const;

    // A copy of every property under the name "<name> (Instance)".
    std::unique_ptr<Material> instantiate() const;
    void copyPropertiesFrom(const Material& other);
};

} // namespace eng

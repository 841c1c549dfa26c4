#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/RendererGl.h"

namespace app {

// Pictures by resource path ("UI/Coin", "Tracks/Road"), read once from the resource folder as
// PNG, JPEG, TGA or BMP and kept on the card. A path that cannot be read is remembered as
// missing, with one warning naming it, so no frame retries the disk.
class RendererTextures {
public:
    static constexpr const char* kExtensions[] = {".png", ".jpg", ".jpeg", ".tga", ".bmp"};

    // Scene surfaces repeat their pictures (tiling, scrolling offsets); widgets clamp them at
    // the edges.
    explicit RendererTextures(bool repeat = true) : repeat_(repeat) {}

    void setRoot(std::filesystem::path root) { root_ = std::move(root); }
    // Mip-mapped pictures read from now on filter anisotropically. A software rasteriser goes
    // without: its anisotropic sampling compiles for seconds the first time a surface shows one
    // (a frozen frame mid-race) and samples far slower than the trilinear filter.
    void setAnisotropic(bool on) { anisotropic_ = on; }
    const std::filesystem::path& root() const { return root_; }

    // Null for "" and for paths that are missing, malformed or leave the resource folder.
    const gl::Texture* get(std::string_view resourcePath);
    // The file a resource path would be read from, or "" (with the reason) when none fits.
    std::filesystem::path resolve(std::string_view resourcePath, std::string& why) const;
    // A 1×1 white picture, for draws that want a texture bound either way.
    const gl::Texture& white();

    // Forgets every texture (the GL context is going away).
    void clear();
    std::size_t size() const { return cache_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    bool repeat_;
    bool anisotropic_ = true;
    std::filesystem::path root_;
    std::unordered_map<std::string, std::unique_ptr<gl::Texture>, Hash, std::equal_to<>> cache_;
    gl::Texture white_;
};

} // namespace app

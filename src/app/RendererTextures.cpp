/*
 * Turns resource paths into GL textures, reading each path from disk at most once between clears.
 * get() asks the cache first, then has resolve() find the file, decodes it with stb_image and
 * uploads the pixels. A failure is cached as a null entry, and callers get plain pointers that the
 * cache owns.
 */
#include "app/RendererTextures.h"

#include <stb/stb_image.h>

#include <system_error>

#include "platform/core/Log.h"

namespace app {

std::filesystem::path RendererTextures::resolve(std::string_view resourcePath, std::string& why) const {
    why.clear();
    if (resourcePath.empty()) {
        why = "no picture named";
        return {};
    }
    const std::filesystem::path rel{std::string(resourcePath)};
    if (rel.is_absolute() || resourcePath.find("..") != std::string_view::npos) {
        // (Built by appending: GCC 12 warns falsely about a short literal put in front of a string.)
        why = std::string(resourcePath) + " is not a resource path";
        return {};
    }
    std::error_code ec;
    for (const char* ext : kExtensions) {
        std::filesystem::path file = root_ / rel;
        // Appending keeps dots in the name: "UI/v1.2" becomes "UI/v1.2.png", where
        // replace_extension() would drop the ".2".
        file += ext;
        if (std::filesystem::is_regular_file(file, ec)) return file;
    }
    // A path given with its extension.
    if (rel.has_extension() && std::filesystem::is_regular_file(root_ / rel, ec)) return root_ / rel;
    why = std::string(resourcePath) + ": no such picture under " + root_.string();
    return {};
}

const gl::Texture* RendererTextures::get(std::string_view resourcePath) {
    if (resourcePath.empty()) return nullptr;
    // A null entry counts as found, so a known missing picture returns null here.
    if (auto it = cache_.find(resourcePath); it != cache_.end()) return it->second.get();
    std::unique_ptr<gl::Texture> texture;
    std::string why;
    const std::filesystem::path file = resolve(resourcePath, why);
    if (!file.empty()) {
        int w = 0, h = 0, n = 0;
        // Asking for 4 channels gives RGBA whatever the file holds; n only receives the file's own
        // count.
        unsigned char* pixels = stbi_load(file.string().c_str(), &w, &h, &n, 4);
        if (pixels && w > 0 && h > 0) {
            texture = std::make_unique<gl::Texture>();
            texture->upload(w, h, pixels, repeat_, true, anisotropic_);
        } else {
            const char* reason = stbi_failure_reason();
            why = file.string() + ": not a readable picture" + (reason ? std::string(" (") + reason + ")" : "");
        }
        stbi_image_free(pixels);
    }
    if (!texture) eng::Log::warning("texture \"" + std::string(resourcePath) + "\" not shown: " + why);
    // Taken before the move empties the owner; the address stays valid while the map grows, until
    // clear() drops the entry.
    auto* raw = texture.get();
    cache_.emplace(std::string(resourcePath), std::move(texture));
    return raw;
}

const gl::Texture& RendererTextures::white() {
    if (!white_.id()) {
        const unsigned char px[4] = {255, 255, 255, 255};
        white_.upload(1, 1, px, true, false);
    }
    return white_;
}

void RendererTextures::clear() {
    cache_.clear();
    white_.destroy();
}

} // namespace app

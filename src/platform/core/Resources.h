#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Asset.h"
#include "platform/core/Scene.h"

namespace eng {

// Resources by path without extension, from the game's resource folder. Each is read once and
// shared; prefabs are kept as inactive templates that scenes copy.
class Resources {
public:
    explicit Resources(std::filesystem::path root);
    ~Resources();

    // Null (with one error logged naming the file and the problem) when missing or malformed.
    Object* load(std::string_view path);
    template <class T>
    T* load(std::string_view path) { return dynamic_cast<T*>(load(path)); }
    // Like load, but throws LoadError; used while reading other data so errors carry through.
    Object* require(std::string_view path);
    bool exists(std::string_view path) const;

    // A template tree from inline data; kept for the life of the program.
    GameObject& keepTemplate(ObjectTree tree);

    // The resource path of a loaded resource or template root, or "" when it is not one.
    std::string pathOf(const Object* o) const;

    // What the game has asked for since the scene started, in order.
    const std::vector<std::string>& loadedSinceSceneStart() const { return requested_; }
    void markSceneStart() { requested_.clear(); }
    const std::filesystem::path& root() const { return root_; }

    // Loaders for files that are not JSON records (".wav" clips) of a registered asset type; the
    // first matching one wins. A loader returns null and says why on failure.
    using FileLoader = std::function<std::unique_ptr<Asset>(const std::filesystem::path& file, std::string& problem)>;
    static void registerFileLoader(std::string extension, std::string typeName, FileLoader loader);

private:
    Object* loadUncached(const std::string& path);
    std::filesystem::path root_;
    std::unordered_map<std::string, Object*> cache_;
    std::unordered_map<const Object*, std::string> paths_;
    std::vector<std::unique_ptr<Asset>> assets_;
    std::vector<ObjectTree> templates_;
    std::set<std::string> loading_;
    std::vector<std::string> requested_;
};

} // namespace eng

#pragma once
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Codec.h"
#include "platform/core/Scene.h"

namespace eng {

class Resources;

// The reference resolver a scene read uses (defined with the loader).
class RefResolverBuilder : public RefResolver {};

// One problem in one data file, with where in the file it is.
struct LoadError : std::runtime_error {
    LoadError(std::string file, std::string location, std::string problem);
    std::string file, location, problem;
};

// Builds detached object trees from scene and prefab data:
//   {"objects": [ {"name": "Car", "id": "car", "tag": "Player", "layer": 0, "active": true,
//                  "position": [0,0,0], "euler": [0,0,0], "scale": [1,1,1],
//                  "prefab": "Cars/Formula",            (optional: start from a copy)
//                  "overrides": [{"path": "Body", "type": "MeshRenderer", "enabled": false,
//                                 "fields": {...}}],   (prefab copies only: values for components
//                                                      the copy has; "path" below its root, optional)
//                  "components": [{"type": "Rigidbody", "id": "body", "enabled": true,
//                                  "fields": {"mass": 800, "target": {"ref": "car"}}}],
//                  "children": [ ... ]} ],
//    "render": { ... scene-wide render settings ... }}
// A file may also name parts read before its own objects: "include": ["Levels/Markers"] (paths in
// the scenes folder, without extension); all parts share one id space.
// References: {"ref": "<id or path>"} inside the same file, {"prefab": "<resource path>"} or an
// inline template {"object": {...}}; resources by their path string. Nothing is created in a
// scene until the whole file has been read without error.
class SceneLoader {
public:
    struct Result {
        std::vector<ObjectTree> roots;
        nlohmann::json render;
    };
    static Result loadFile(const std::filesystem::path& file, Resources& resources);
    static Result loadJson(const nlohmann::json& doc, const std::string& fileLabel, Resources& resources);
    // A single object tree (prefab files and inline templates).
    static ObjectTree loadObject(const nlohmann::json& desc, const std::string& fileLabel, const std::string& location,
                                 Resources& resources);
    static nlohmann::json parseFile(const std::filesystem::path& file);

private:
    static void addParts(const nlohmann::json& doc, const std::string& file, Resources& resources, RefResolverBuilder& b,
                         Result& r, std::vector<std::string>& chain);
};

} // namespace eng

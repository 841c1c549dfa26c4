/*
 * Turns resource paths into loaded objects and keeps them, so a path that has loaded is not read
 * again. load wraps require, which tries the cache, checks the path, guards against cycles and
 * then calls loadUncached. A JSON file becomes a prefab template or an asset record, and other
 * files go to a registered loader. References inside the data come back through require, so one
 * request can load a whole chain. assets_ and templates_ own the results, while cache_ and paths_
 * hold plain pointers to them.
 */
#include "platform/core/Resources.h"

#include "platform/core/Log.h"
#include "platform/core/SceneLoader.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

namespace {
struct FileLoaderEntry {
    std::string extension;
    std::string typeName;
    Resources::FileLoader load;
};
// The list is built on first use, so a loader may be registered during static initialisation. It
// is shared by every Resources instance.
std::vector<FileLoaderEntry>& fileLoaders() {
    static std::vector<FileLoaderEntry> l;
    return l;
}

// The longest file name part file systems take (the extension comes on top of it).
constexpr std::size_t kMaxNamePart = 250;

// Whether `file` is there, without throwing for names the file system refuses.
bool present(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::exists(file, ec);
}

// Resource paths are names inside the resource folder, never a way out of it.
bool safePath(std::string_view p) {
    if (p.empty() || p.front() == '/' || p.find('\\') != std::string_view::npos) return false;
    std::size_t start = 0;
    // The bound includes p.size() so that a trailing slash still yields one last, empty part:
    // "cars/" is refused just as "cars//red" is.
    while (start <= p.size()) {
        const std::size_t slash = p.find('/', start);
        const std::string_view part = p.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part == "." || part == ".." || part.size() > kMaxNamePart) return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}
} // namespace

Resources::Resources(std::filesystem::path root) : root_(std::move(root)) {}
Resources::~Resources() = default;

void Resources::registerFileLoader(std::string extension, std::string typeName, FileLoader loader) {
    fileLoaders().push_back({std::move(extension), std::move(typeName), std::move(loader)});
}

// Looks only for a file and does not parse it, so a path reported here can still fail to load.
bool Resources::exists(std::string_view path) const {
    if (!safePath(path)) return false;
    // The extension is appended to the text, not swapped in, so a name with a dot such as "v1.2"
    // becomes "v1.2.json".
    const auto base = root_ / std::string(path);
    if (present(base.string() + ".json")) return true;
    for (const auto& l : fileLoaders())
        if (present(base.string() + l.extension)) return true;
    return false;
}

// Only LoadError becomes a null result; another exception passes through to the caller.
Object* Resources::load(std::string_view path) {
    try {
        return require(path);
    } catch (const LoadError& e) {
        Log::error(std::string("resource \"") + std::string(path) + "\": " + e.what());
        return nullptr;
    }
}

Object* Resources::require(std::string_view pathView) {
    const std::string path(pathView);
    // loading_ is empty only for an outermost request. The path is noted before the cache lookup,
    // so repeated and failing requests are listed too.
    if (loading_.empty()) requested_.push_back(path); // what the game asked for, not what data pulls in
    if (auto it = cache_.find(path); it != cache_.end()) return it->second;
    if (!safePath(path))
        throw LoadError(path, "", "not a valid resource path (names inside the resource folder, each part at most " +
                                      std::to_string(kMaxNamePart) + " bytes)");
    // A path still in loading_ has been reached again through its own data, which would otherwise
    // recurse without end.
    if (loading_.count(path)) throw LoadError(path, "", "the resource refers to itself");
    loading_.insert(path);
    Object* o = nullptr;
    try {
        o = loadUncached(path);
    } catch (...) {
        // The mark must go on failure as well, or a later try would be reported as a
        // self-reference. Failures are not cached, so that try reads the file again.
        loading_.erase(path);
        throw;
    }
    loading_.erase(path);
    cache_[path] = o;
    paths_[o] = path;
    return o;
}

Object* Resources::loadUncached(const std::string& path) {
    const auto base = root_ / path;
    const std::filesystem::path jsonFile = base.string() + ".json";
    // JSON is tried first, so it wins over a loader's file of the same name.
    if (present(jsonFile)) {
        const json doc = SceneLoader::parseFile(jsonFile);
        const std::string file = jsonFile.string();
        if (!doc.is_object()) throw LoadError(file, "/", "a resource file must be a JSON object");
        if (doc.contains("object")) {
            ObjectTree tree = SceneLoader::loadObject(doc["object"], file, "/object", *this);
            return &keepTemplate(std::move(tree));
        }
        if (!doc.contains("type") || !doc["type"].is_string())
            throw LoadError(file, "/", "expected \"object\" (a prefab) or \"type\" (a record)");
        const std::string typeName = doc["type"].get<std::string>();
        const TypeInfo* type = TypeRegistry::instance().find(typeName);
        if (!type || type->kind != TypeInfo::Kind::Asset) throw LoadError(file, "/type", "unknown resource type \"" + typeName + "\"");
        std::unique_ptr<Asset> a(type->createAsset());
        a->type_ = type;
        a->path_ = path;
        // Takes the last part of the path: "cars/red" gives "red". Without a slash, npos + 1 wraps
        // to 0 and the whole path is used.
        a->setName(path.substr(path.find_last_of('/') + 1));
        if (doc.contains("fields")) {
            // Reuse the scene reader's reference rules through a one-object document.
            struct AssetRefs : RefResolver {
                Resources& r;
                std::string file;
                explicit AssetRefs(Resources& res, std::string f) : r(res), file(std::move(f)) {}
                Object* resolve(const json& ref) override {
                    if (ref.is_object() && ref.contains("prefab") && ref["prefab"].is_string())
                        return r.require(ref["prefab"].get<std::string>());
                    // An inline object gets a template of its own each time it is read and no
                    // entry in paths_, so pathOf returns "" for it.
                    if (ref.is_object() && ref.contains("object"))
                        return &r.keepTemplate(SceneLoader::loadObject(ref["object"], file, "(inline object)", r));
                    dataError("expected {\"prefab\": path} or {\"object\": {...}}");
                }
                Object* asset(const std::string& p) override { return r.require(p); }
                json describe(const Object*) const override { return nullptr; }
            } refs(*this, file);
            try {
                readFields(*type, type->self(a.get()), doc["fields"], refs);
            } catch (const DataError& e) {
                // A DataError does not go through load's handler, so it is rethrown here as a
                // LoadError that also names the file.
                throw LoadError(file, "/fields", e.what());
            }
        }
        // Runs once the fields are filled in. The asset joins assets_ only afterwards, so a throw
        // up to this point frees it.
        a->loaded();
        assets_.push_back(std::move(a));
        return assets_.back().get();
    }
    // Registration order decides which loader is used. Once its file is present a failure is
    // final, and later loaders are not tried.
    for (const auto& l : fileLoaders()) {
        const std::filesystem::path f = base.string() + l.extension;
        if (!present(f)) continue;
        std::string problem;
        std::unique_ptr<Asset> a = l.load(f, problem);
        if (!a) throw LoadError(f.string(), "", problem.empty() ? "cannot read the file" : problem);
        a->type_ = TypeRegistry::instance().find(l.typeName);
        a->path_ = path;
        a->setName(path.substr(path.find_last_of('/') + 1));
        assets_.push_back(std::move(a));
        return assets_.back().get();
    }
    throw LoadError((root_ / path).string(), "", "no such resource");
}

// The tree must not be empty, as its first object is the root. The returned reference stays valid
// while templates_ grows, because the objects themselves do not move.
GameObject& Resources::keepTemplate(ObjectTree tree) {
    templates_.push_back(std::move(tree));
    return *templates_.back().front();
}

std::string Resources::pathOf(const Object* o) const {
    auto it = paths_.find(o);
    return it == paths_.end() ? std::string() : it->second;
}

} // namespace eng

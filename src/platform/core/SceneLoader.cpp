/*
 * Turns JSON descriptions into detached object trees and throws a LoadError naming the file and
 * position at the first problem. The work takes two passes over one Builder: the first creates
 * objects and components, registers ids and paths and queues component field values; readAllFields
 * then reads that queue, when the targets of references exist. loadJson runs addParts, which
 * recurses through includes before building a file's own objects, while loadObject makes the same
 * two passes for a single description. The queue holds pointers into the JSON, so the documents
 * must stay alive and unchanged until the second pass is over.
 */
#include "platform/core/SceneLoader.h"

#include <list>
#include <unordered_map>

#include "platform/core/Resources.h"
#include "platform/core/TypeRegistry.h"
#include "platform/util/DataFile.h"

namespace eng {

using nlohmann::json;

LoadError::LoadError(std::string f, std::string l, std::string p)
    : std::runtime_error(f + (l.empty() ? "" : " at " + l) + ": " + p), file(std::move(f)), location(std::move(l)),
      problem(std::move(p)) {}

namespace {

// Reads one file: first every object and component is created, then fields are read, so that
// references may point forwards.
class Builder : public RefResolverBuilder {
public:
    Builder(std::string file, Resources& res) : file_(std::move(file)), res_(res) {}
    void setFile(std::string file) { file_ = std::move(file); }
    // Parts are read from their own documents; fields are read after all parts, so keep them.
    const json& keep(json doc) { return docs_.emplace_back(std::move(doc)); }

    // Runs the first pass only; the caller must call readAllFields before the components have
    // their described values. The loc argument is the prefix for positions in error messages.
    ObjectTree build(const json& desc, const std::string& loc) {
        ObjectTree tree;
        create(desc, loc, nullptr, tree, "");
        return tree;
    }

    // Second pass. Entries are read in the order they were queued, and fields that a description
    // leaves out keep the value they have, such as one copied from a prefab.
    void readAllFields() {
        for (auto& p : pendingFields_) {
            const TypeInfo& t = p.component->type();
            for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
                const std::string loc = p.location + "/" + it.key();
                const FieldInfo* f = t.field(it.key());
                // After the first pass file_ names the last file built, so the label stored with
                // the entry is put back for errors and for objects described inside this field.
                file_ = p.file;
                if (!f) fail(loc, t.name + " has no field \"" + it.key() + "\"");
                try {
                    f->read(t.self(p.component), it.value(), *this);
                } catch (const DataError& e) {
                    fail(loc, t.name + "." + it.key() + ": " + e.what());
                }
            }
        }
        pendingFields_.clear();
    }

    // Tries the three reference forms in turn. Errors raised here carry no position; readAllFields
    // adds the field's location when it catches them.
    Object* resolve(const json& ref) override {
        if (ref.is_object() && ref.contains("ref") && ref["ref"].is_string()) {
            const std::string key = ref["ref"].get<std::string>();
            // Ids win over paths: if one object has the id "Door" and another root is named
            // "Door", the reference means the one with the id.
            if (auto it = ids_.find(key); it != ids_.end()) return it->second;
            if (auto it = paths_.find(key); it != paths_.end()) return it->second;
            dataError("no object or component with id or path \"" + key + "\" in this file");
        }
        if (ref.is_object() && ref.contains("prefab") && ref["prefab"].is_string()) {
            return res_.require(ref["prefab"].get<std::string>());
        }
        if (ref.is_object() && ref.contains("object")) {
            // A separate Builder gives the nested object its own id and path space, so references
            // inside it can't reach the surrounding file's objects. It also has its own queue,
            // which matters because the outer pendingFields_ is being iterated at this moment and
            // must not grow.
            Builder inner(file_, res_);
            ObjectTree tree = inner.build(ref["object"], currentLocation_ + "/object");
            inner.readAllFields();
            return &res_.keepTemplate(std::move(tree));
        }
        dataError("expected a reference: {\"ref\": id}, {\"prefab\": path} or {\"object\": {...}}");
    }

    Object* asset(const std::string& path) override { return res_.require(path); }
    json describe(const Object*) const override { return nullptr; }

    [[noreturn]] void fail(const std::string& loc, const std::string& problem) const { throw LoadError(file_, loc, problem); }

    std::string currentLocation_;

private:
    struct PendingFields {
        Component* component;
        const json* fields;
        std::string location;
        std::string file;
    };

    template <class T>
    T get(const json& desc, const char* key, const std::string& loc, T fallback) {
        const auto it = desc.find(key);
        return it == desc.end() ? fallback : get<T>(&*it, key, loc, fallback);
    }
    // A null value means the key was absent and gives the fallback. Callers mostly pass the
    // object's current value as fallback, so a prefab on layer 5 stays on 5 when the description
    // has no "layer".
    template <class T>
    T get(const json* value, const char* key, const std::string& loc, T fallback) {
        if (!value) return fallback;
        T v = fallback;
        try {
            Codec<T>::read(v, *value, *this);
        } catch (const DataError& e) {
            fail(loc + "/" + key, e.what());
        }
        return v;
    }

    // The keys of an object description, found in one walk over it.
    struct ObjectKeys {
        const json *name = nullptr, *id = nullptr, *tag = nullptr, *layer = nullptr, *active = nullptr,
                   *position = nullptr, *euler = nullptr, *scale = nullptr, *components = nullptr,
                   *children = nullptr, *prefab = nullptr, *overrides = nullptr;
    };
    // Matches each key against a table of member pointers and stores the address of its value, so
    // absent keys stay null. "comment" has no slot: it is accepted and ignored. Any other key is
    // an error, so a misspelt "positon" is reported instead of being skipped.
    ObjectKeys objectKeys(const json& desc, const std::string& loc) const {
        ObjectKeys k;
        const struct {
            const char* name;
            const json* ObjectKeys::*slot;
        } known[] = {
            {"name", &ObjectKeys::name},     {"id", &ObjectKeys::id},
            {"tag", &ObjectKeys::tag},       {"layer", &ObjectKeys::layer},
            {"active", &ObjectKeys::active}, {"position", &ObjectKeys::position},
            {"euler", &ObjectKeys::euler},   {"scale", &ObjectKeys::scale},
            {"components", &ObjectKeys::components},
            {"children", &ObjectKeys::children},
            {"prefab", &ObjectKeys::prefab}, {"overrides", &ObjectKeys::overrides},
            {"comment", nullptr},
        };
        for (auto it = desc.begin(); it != desc.end(); ++it) {
            bool ok = false;
            for (const auto& kn : known)
                if (it.key() == kn.name) {
                    if (kn.slot) k.*kn.slot = &*it;
                    ok = true;
                    break;
                }
            if (!ok) fail(loc + "/" + it.key(), "unknown key \"" + it.key() + "\"");
        }
        return k;
    }

    // Builds one object, then its children by recursion, appending to the shared tree. The
    // starting point is a new object or a copy of a prefab, and the description's values are laid
    // over it.
    void create(const json& desc, const std::string& loc, GameObject* parent, ObjectTree& tree, const std::string& parentPath) {
        if (!desc.is_object()) fail(loc, "expected an object description");
        const ObjectKeys k = objectKeys(desc, loc);
        std::unique_ptr<GameObject> owned;
        ObjectTree prefabTree;
        if (k.prefab) {
            const json& p = *k.prefab;
            if (!p.is_string()) fail(loc + "/prefab", "expected a resource path");
            Object* o = nullptr;
            try {
                o = res_.require(p.get<std::string>());
            } catch (const LoadError&) {
                throw;
            }
            auto* tmpl = dynamic_cast<GameObject*>(o);
            if (!tmpl) fail(loc + "/prefab", "\"" + p.get<std::string>() + "\" is not a prefab");
            // The template itself stays untouched, so many instances can be made from it. The copy
            // may hold a whole hierarchy; its first entry is the root that the description applies
            // to.
            prefabTree = copyTree(*tmpl);
        }
        GameObject* g;
        if (!prefabTree.empty()) {
            g = prefabTree.front().get();
        } else {
            owned = std::make_unique<GameObject>("GameObject");
            g = owned.get();
        }
        const std::string name = get<std::string>(k.name, "name", loc, g->name());
        g->setName(name);
        g->setTag(get<std::string>(k.tag, "tag", loc, g->tag()));
        const int layer = get<int>(k.layer, "layer", loc, g->layer());
        if (layer < 0 || layer > 31) fail(loc + "/layer", "layer must be 0 to 31");
        g->setLayer(layer);
        g->setActive(get<bool>(k.active, "active", loc, g->activeSelf()));
        Transform& t = g->transform();
        t.setLocalPosition(get<Vec3>(k.position, "position", loc, t.localPosition()));
        if (k.euler) t.setLocalRotation(get<Quat>(k.euler, "euler", loc, t.localRotation()));
        // The check below runs on the resulting scale, so a zero that came from the prefab is
        // refused even if the description has no "scale". Negative values pass.
        const Vec3 scale = get<Vec3>(k.scale, "scale", loc, t.localScale());
        // A zero scale collapses the object: its colliders and its inverse transform are undefined.
        for (int i = 0; i < 3; ++i)
            if (scale[i] == 0.0f) fail(loc + "/scale", "item " + std::to_string(i) + " is 0; a scale must not be 0");
        t.setLocalScale(scale);
        // The position, rotation and scale set above are relative to the parent, so attaching must
        // not recalculate them to hold a world position.
        if (parent) t.setParent(&parent->transform(), false);

        const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        // A child "Door" of the root "House" is registered as "House/Door". emplace keeps the
        // first entry, so among objects with equal paths a reference finds the one created first.
        // Objects inside a copied prefab are not registered, only its root under the name given
        // here.
        paths_.emplace(path, g);
        if (k.id) addId(*k.id, loc + "/id", g);

        // Moving the owning pointers leaves the objects where they are, so g stays valid. This
        // must come before the children are created, to keep a parent ahead of its children and
        // the root first in the tree.
        if (owned) tree.push_back(std::move(owned));
        else for (auto& o : prefabTree) tree.push_back(std::move(o));

        // Overrides run before the components and children of this description are added, so their
        // types and paths can match only what the prefab brought along.
        if (k.overrides) {
            if (!k.prefab) fail(loc + "/overrides", "overrides need a \"prefab\"");
            const json& list = *k.overrides;
            if (!list.is_array()) fail(loc + "/overrides", "expected a list of component overrides");
            for (std::size_t i = 0; i < list.size(); ++i) addOverride(*g, list[i], loc + "/overrides/" + std::to_string(i));
        }
        if (k.components) {
            const json& comps = *k.components;
            if (!comps.is_array()) fail(loc + "/components", "expected a list of components");
            for (std::size_t i = 0; i < comps.size(); ++i) addComponent(*g, comps[i], loc + "/components/" + std::to_string(i));
        }
        if (k.children) {
            const json& kids = *k.children;
            if (!kids.is_array()) fail(loc + "/children", "expected a list of objects");
            for (std::size_t i = 0; i < kids.size(); ++i) create(kids[i], loc + "/children/" + std::to_string(i), g, tree, path);
        }
    }

    // Creates the component at once but only queues its fields, since those may refer to objects
    // further down or in a later part.
    void addComponent(GameObject& g, const json& c, const std::string& loc) {
        if (!c.is_object()) fail(loc, "expected a component description");
        for (auto it = c.begin(); it != c.end(); ++it)
            if (it.key() != "type" && it.key() != "id" && it.key() != "enabled" && it.key() != "fields" && it.key() != "comment")
                fail(loc + "/" + it.key(), "unknown key \"" + it.key() + "\"");
        // The contains test has to come first: reading a missing key with [] on a const json value
        // is undefined.
        if (!c.contains("type") || !c["type"].is_string()) fail(loc, "a component needs a \"type\" name");
        const std::string typeName = c["type"].get<std::string>();
        const TypeInfo* type = TypeRegistry::instance().find(typeName);
        if (!type || type->kind != TypeInfo::Kind::Component) fail(loc + "/type", "unknown component type \"" + typeName + "\"");
        Component* comp = g.addComponentOfType(*type);
        comp->setEnabled(get<bool>(c, "enabled", loc, true));
        // Components and objects share one id map, so an id used by an object can't be given to a
        // component too.
        if (c.contains("id")) addId(c["id"], loc + "/id", comp);
        if (c.contains("fields")) {
            if (!c["fields"].is_object()) fail(loc + "/fields", "expected an object of field values");
            // Stores the address of the values, not a copy, together with the current file label
            // for later errors.
            pendingFields_.push_back({comp, &c["fields"], loc + "/fields", file_});
        }
    }

    // Field values (and the enabled flag) for a component the prefab already has, on the
    // instance's root or on the object at "path" below it; refs resolve in this file.
    void addOverride(GameObject& root, const json& o, const std::string& loc) {
        if (!o.is_object()) fail(loc, "expected a component override");
        for (auto it = o.begin(); it != o.end(); ++it)
            if (it.key() != "path" && it.key() != "type" && it.key() != "enabled" && it.key() != "fields" &&
                it.key() != "comment")
                fail(loc + "/" + it.key(), "unknown key \"" + it.key() + "\"");
        GameObject* target = &root;
        const std::string path = get<std::string>(o, "path", loc, "");
        if (!path.empty()) {
            Transform* t = root.transform().find(path);
            if (!t) fail(loc + "/path", "no object \"" + path + "\" in the prefab instance");
            target = &t->gameObject();
        }
        if (!o.contains("type") || !o["type"].is_string()) fail(loc, "an override needs a \"type\" name");
        const std::string typeName = o["type"].get<std::string>();
        Component* comp = nullptr;
        // Compares exact type names and stops at the first match, so if the object has two
        // components of one type, the second can't be overridden.
        for (const auto& c : target->components())
            if (c->type().name == typeName) {
                comp = c.get();
                break;
            }
        if (!comp) fail(loc + "/type", "\"" + target->name() + "\" in the prefab has no \"" + typeName + "\" component");
        // Without the key the prefab's own flag is kept, whereas a component added by addComponent
        // defaults to enabled.
        if (o.contains("enabled")) comp->setEnabled(get<bool>(o, "enabled", loc, comp->enabled()));
        if (o.contains("fields")) {
            if (!o["fields"].is_object()) fail(loc + "/fields", "expected an object of field values");
            pendingFields_.push_back({comp, &o["fields"], loc + "/fields", file_});
        }
    }

    // emplace leaves an existing entry alone and reports false, which becomes the error. Since the
    // parts of a scene share one Builder, a repeat in another part is a duplicate as well.
    void addId(const json& id, const std::string& loc, Object* o) {
        if (!id.is_string()) fail(loc, "an id must be a string");
        if (!ids_.emplace(id.get<std::string>(), o).second) fail(loc, "duplicate id \"" + id.get<std::string>() + "\"");
    }

    // The label used in errors. It changes as the build moves between files, so code that may fail
    // must run with the right one set.
    std::string file_;
    Resources& res_;
    // Both maps hold plain pointers; the objects belong to the trees handed out by build, which
    // must outlive the second pass.
    std::unordered_map<std::string, Object*> ids_;
    std::unordered_map<std::string, Object*> paths_;
    std::vector<PendingFields> pendingFields_;
    // A list, because its elements don't move when more are added. Queued fields point into these
    // documents, and a growing vector would leave them dangling.
    std::list<json> docs_;
};

} // namespace

json SceneLoader::parseFile(const std::filesystem::path& file) {
    std::string text, problem;
    switch (readDataFile(file, text, problem)) {
    case FileRead::Missing: throw LoadError(file.string(), "", "cannot open the file (it does not exist)");
    case FileRead::Bad: throw LoadError(file.string(), "", problem);
    case FileRead::Ok: break;
    }
    json doc;
    // Filled if the parser can tell where it stopped; the error location is then, for example,
    // "byte 120", and otherwise it is left out.
    std::optional<std::size_t> byte;
    if (!parseJson(text, doc, problem, &byte))
        throw LoadError(file.string(), byte ? "byte " + std::to_string(*byte) : "", "not valid JSON: " + problem);
    return doc;
}

// The parsed document is a temporary that lives until loadJson has returned, which is long enough
// for the queued pointers into it.
SceneLoader::Result SceneLoader::loadFile(const std::filesystem::path& file, Resources& resources) {
    return loadJson(parseFile(file), file.string(), resources);
}

SceneLoader::Result SceneLoader::loadJson(const json& doc, const std::string& file, Resources& resources) {
    if (!doc.is_object()) throw LoadError(file, "/", "a scene file must be a JSON object");
    Builder b(file, resources);
    Result r;
    // The files being read, from the scene down to the current part. The first entry also fixes
    // the folder in which part names are looked up.
    std::vector<std::string> chain{file};
    addParts(doc, file, resources, b, r, chain);
    // Runs once after the parts are built, so an object in an included part may refer to one in
    // the file that includes it.
    b.readAllFields();
    return r;
}

// A scene may be split into parts: {"include": ["Levels/Markers", ...]} reads those files (from
// the scenes folder, without extension) first, in order, and every part shares one id space.
void SceneLoader::addParts(const json& doc, const std::string& file, Resources& resources, RefResolverBuilder& builder,
                           Result& r, std::vector<std::string>& chain) {
    // The builder must be a Builder, as the one from loadJson is; the cast is not checked.
    auto& b = static_cast<Builder&>(builder);
    if (!doc.is_object()) throw LoadError(file, "/", "a scene file must be a JSON object");
    // "scene" and "comment" are allowed but not read here.
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "objects" && it.key() != "render" && it.key() != "comment" && it.key() != "scene" && it.key() != "include")
            throw LoadError(file, "/" + it.key(), "unknown key \"" + it.key() + "\"");
    if (doc.contains("include")) {
        const json& inc = doc["include"];
        if (!inc.is_array()) throw LoadError(file, "/include", "expected a list of scene part names");
        for (std::size_t i = 0; i < inc.size(); ++i) {
            const std::string loc = "/include/" + std::to_string(i);
            if (!inc[i].is_string()) throw LoadError(file, loc, "expected a scene part name");
            const std::string name = inc[i].get<std::string>();
            // Two dots in a row are refused anywhere in the name, so "Level..2" fails just as
            // "../Level" does.
            if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos)
                throw LoadError(file, loc, "not a scene part name: \"" + name + "\"");
            // Names count from the top scene's folder at any include depth. With
            // "scenes/Main.json" on top, "Levels/Markers" means "scenes/Levels/Markers.json", even
            // when named by a part that itself lies in "Levels".
            const std::filesystem::path partFile = std::filesystem::path(chain.front()).parent_path() / (name + ".json");
            const std::string partLabel = partFile.lexically_normal().string();
            // Only the current chain is searched. If part B includes C and C includes B, the chain
            // holds both when B comes up again, and loading stops. Two parts may still include the
            // same third one, because its entry is popped in between, though any ids in it would
            // then be duplicates.
            for (const auto& c : chain)
                if (c == partLabel) throw LoadError(file, loc, "\"" + name + "\" includes itself");
            chain.push_back(partLabel);
            addParts(b.keep(parseFile(partFile)), partLabel, resources, b, r, chain);
            chain.pop_back();
        }
    }
    if (doc.contains("objects")) {
        const json& objs = doc["objects"];
        if (!objs.is_array()) throw LoadError(file, "/objects", "expected a list of objects");
        // Set only now, because building the included parts has left their label in the builder.
        b.setFile(file);
        for (std::size_t i = 0; i < objs.size(); ++i) r.roots.push_back(b.build(objs[i], "/objects/" + std::to_string(i)));
    } else if (!doc.contains("include")) {
        // A file that has includes may do without "objects"; one with neither key is an error.
        throw LoadError(file, "/objects", "expected a list of objects");
    }
    // Comes after the includes, so a file's own "render" replaces the whole value taken from its
    // parts, with no merging. Among parts, the later one wins.
    if (doc.contains("render")) r.render = doc["render"];
}

// Ids and paths are limited to this one description, and desc needs to live only until the call
// returns, as both passes finish here.
ObjectTree SceneLoader::loadObject(const json& desc, const std::string& file, const std::string& location, Resources& resources) {
    Builder b(file, resources);
    ObjectTree tree = b.build(desc, location);
    b.readAllFields();
    return tree;
}

} // namespace eng

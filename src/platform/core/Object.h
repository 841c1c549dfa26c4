#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace eng {

// Counts every change that can change which components a scene's step passes run: a component
// enabled, disabled, started, added or destroyed, an object activated or deactivated. The passes
// keep their list of runners for as long as it stands still.
inline std::uint64_t passChanges = 0;

// Shared with every reference to an object, so a reference can tell that its target is gone
// without owning it.
struct Lifetime {
    bool alive = true;
};

// Base of everything that scene data can name: objects, components and resources.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    std::uint64_t instanceId() const { return id_; }
    bool alive() const { return life_->alive; }
    const std::shared_ptr<Lifetime>& lifetime() const { return life_; }

protected:
    // Called once the engine has run the destruction callbacks; references read empty from now on.
    void markDestroyed() {
        life_->alive = false;
        ++passChanges;
    }
    friend class Scene;
    friend class Resources;

private:
    std::string name_;
    std::shared_ptr<Lifetime> life_;
    std::uint64_t id_;
};

} // namespace eng

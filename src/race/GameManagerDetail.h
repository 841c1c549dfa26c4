#pragma once
// What the game manager's sources share: small lookups, not part of its interface.
#include <cstddef>
#include <vector>

#include "audio/SoundManager.h"
#include "platform/core/Component.h"
#include "platform/core/Engine.h"
#include "platform/core/Ref.h"
#include "platform/core/Scene.h"
#include "platform/core/TypeRegistry.h"

namespace game_manager_detail {

template <class T>
T* at(const std::vector<eng::Ref<T>>& list, int i) {
    if (i < 0 || i >= static_cast<int>(list.size())) return nullptr;
    return list[static_cast<std::size_t>(i)].get();
}

inline audio::SoundManager* sound() { return audio::SoundManager::instance.get(); }

// The live component of a registered type (its class-wide instance first), or null when the type
// is not part of this build or has no component in the scene.
inline eng::Component* findLive(const char* typeName) {
    const eng::TypeInfo* type = eng::TypeRegistry::instance().find(typeName);
    if (!type || type->kind != eng::TypeInfo::Kind::Component) return nullptr;
    eng::Component* c = eng::scene().findComponent(*type);
    return c && c->alive() ? c : nullptr;
}

} // namespace game_manager_detail

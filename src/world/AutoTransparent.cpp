/*
 * Swaps the shaders of a set of renderers while the player is inside the trigger. The first entry
 * saves each shader name by renderer index, and the last exit uses the same index to put it back.
 */
#include "world/AutoTransparent.h"

#include "platform/core/GameObject.h"
#include "platform/physics/Collider.h"

void AutoTransparent::reflect(eng::Fields<AutoTransparent>& f) { f.field("_renderer", &AutoTransparent::_renderer).field("m_OldShader", &AutoTransparent::m_OldShader); }
ENG_REGISTER_COMPONENT(AutoTransparent)

void AutoTransparent::start() { m_OldShader.assign(_renderer.size(), std::string()); }

void AutoTransparent::onTriggerEnter(eng::Collider& other) {
    // The tag test comes first so that other colliders never touch the count. With two car
    // colliders the count goes 0 to 1 (swap), then 1 to 2 (ignored).
    if (!other.gameObject().compareTag("Player") || inside_++ > 0) return;
    m_OldShader.resize(_renderer.size());
    for (std::size_t i = 0; i < _renderer.size(); ++i) {
        eng::Material* m = _renderer[i] ? _renderer[i]->material() : nullptr;
        if (!m) continue;
        m_OldShader[i] = m->shaderName();
        m->setShader(kSeeThroughShader);
        m->color.a = kAlpha;
    }
}

void AutoTransparent::onTriggerExit(eng::Collider& other) {
    if (!other.gameObject().compareTag("Player") || inside_ == 0 || --inside_ > 0) return;
    for (std::size_t i = 0; i < _renderer.size() && i < m_OldShader.size(); ++i) {
        eng::Material* m = _renderer[i] ? _renderer[i]->material() : nullptr;
        // An empty name marks a renderer that had no material on entry, so there is nothing to
        // restore.
        if (m && !m_OldShader[i].empty()) m->setShader(m_OldShader[i]);
    }
}

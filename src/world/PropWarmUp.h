#pragma once
#include "platform/core/GameObject.h"
#include "platform/render/MeshFilter.h"

// Builds the meshes of a prop that starts hidden, so that showing it mid-race costs the frame no
// mesh building (and no allocation): a filter builds its shape on first use.
inline void warmUpProp(eng::GameObject& prop) {
    for (eng::MeshFilter* f : prop.getComponentsInChildren<eng::MeshFilter>(true)) f->mesh();
}

/*
 * Registers the particle renderer, which takes its fields from Renderer and adds none.
 */
#include "platform/render/ParticleSystemRenderer.h"

namespace eng {

void ParticleSystemRenderer::reflect(Fields<ParticleSystemRenderer>& f) { f.inherit<Renderer>(); }
ENG_REGISTER_COMPONENT(ParticleSystemRenderer)

} // namespace eng

/*
 * Registers the marker type as a component; reflect lists no fields.
 */
#include "highway/Lanex_DirectionalLight_RT.h"

void Lanex_DirectionalLight_RT::reflect(eng::Fields<Lanex_DirectionalLight_RT>&) {}
ENG_REGISTER_COMPONENT(Lanex_DirectionalLight_RT)

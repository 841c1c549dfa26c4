/*
 * Hands the configured sky material to the shared SelectSkybox helper once, when the component
 * starts.
 */
#include "world/setRenderSettingsM1.h"

#include "world/SelectSkybox.h"

void setRenderSettingsM1::reflect(eng::Fields<setRenderSettingsM1>& f) { f.field("skyboxM2", &setRenderSettingsM1::skyboxM2); }
ENG_REGISTER_COMPONENT(setRenderSettingsM1)

void setRenderSettingsM1::start() { SelectSkybox::applySky(skyboxM2.get()); }

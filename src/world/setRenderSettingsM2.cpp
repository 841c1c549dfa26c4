/*
 * Applies the sky through SelectSkybox, then writes the ambient colour into the global render
 * settings.
 */
#include "world/setRenderSettingsM2.h"

#include "platform/render/RenderSettings.h"
#include "world/SelectSkybox.h"

void setRenderSettingsM2::reflect(eng::Fields<setRenderSettingsM2>& f) {
    f.field("skyboxM2", &setRenderSettingsM2::skyboxM2).field("ambientColor", &setRenderSettingsM2::ambientColor);
}
ENG_REGISTER_COMPONENT(setRenderSettingsM2)

void setRenderSettingsM2::start() {
    SelectSkybox::applySky(skyboxM2.get());
    // Set after the sky, so this colour is the last one written here.
    eng::RenderSettings::setAmbientSkyColor(ambientColor);
}

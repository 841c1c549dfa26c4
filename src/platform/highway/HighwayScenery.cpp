/*
 * Pushes this scenery's light and fog into the global render settings each time it is enabled.
 * Nothing is put back on disabling, so the scenery enabled last decides, and later changes to the
 * fields wait for the next enabling.
 */
#include "platform/highway/HighwayScenery.h"

#include "platform/render/RenderSettings.h"

namespace eng {

void HighwayScenery::reflect(Fields<HighwayScenery>& f) {
    f.field("ambientLight", &HighwayScenery::ambientLight)
        .field("fogColor", &HighwayScenery::fogColor)
        .field("fogStart", &HighwayScenery::fogStart)
        .field("fogEnd", &HighwayScenery::fogEnd);
}
ENG_REGISTER_COMPONENT(HighwayScenery)

void HighwayScenery::onEnable() {
    RenderSettings::setAmbientLight(ambientLight);
    RenderSettings::setFog(true);
    RenderSettings::setFogColor(fogColor);
    RenderSettings::setFogMode(FogMode::Linear);
    RenderSettings::setFogDistances(fogStart, fogEnd);
}

} // namespace eng

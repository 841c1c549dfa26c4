/*
 * Picks the scene's sky, fog and ambient colour from the stored mode and level. start() dispatches
 * on the mode; mode 1 has its own path with lens flares and random skies, while modes 2 to 4 share
 * setForLevelMode(). Each list is checked on its own before use, so a short one costs only its own
 * setting.
 */
#include "world/SelectSkybox.h"

#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/RenderSettings.h"
#include "platform/store/KeyValueStore.h"
#include "platform/util/Random.h"
#include "state/Keys.h"
#include "state/Prefs.h"

void SelectSkybox::reflect(eng::Fields<SelectSkybox>& f) {
    f.field("selectRandom", &SelectSkybox::selectRandom)
        .field("skyboxM1", &SelectSkybox::skyboxM1)
        .field("skyboxM2", &SelectSkybox::skyboxM2)
        .field("lenseFlare", &SelectSkybox::lenseFlare)
        .field("ambientColor", &SelectSkybox::ambientColor)
        .field("numberIs", &SelectSkybox::numberIs)
        .op("setForMode1", &SelectSkybox::setForMode1)
        .op("setForMode2", &SelectSkybox::setForMode2)
        .op("setForMode3", &SelectSkybox::setForMode3)
        .op("setForMode4", &SelectSkybox::setForMode4);
}
ENG_REGISTER_COMPONENT(SelectSkybox)

namespace {

// The stored level of a mode; a damaged index (outside the mode's levels) reads as level 0, the
// level the race then plays.
int storedLevel(int mode) {
    const int level = state::Prefs::starterMode(mode);
    // The upper limit depends on the mode, so the same stored number can be valid in one mode and
    // read as 0 in another.
    return level >= 0 && level < state::Prefs::levelCount(mode) ? level : 0;
}

// Guards an element access: a bad index is logged with the list's name and size, and the caller
// skips that setting. It is a template because it serves both the material and the colour lists.
template <class T>
bool inRange(const std::vector<T>& v, int i, const char* field) {
    if (i >= 0 && i < static_cast<int>(v.size())) return true;
    eng::Log::error("SelectSkybox: " + std::string(field) + " has " + std::to_string(v.size()) + " entries, element " +
                    std::to_string(i) + " was asked for; the scene's sky stays");
    return false;
}

} // namespace

void SelectSkybox::applySky(eng::Material* sky) {
    eng::RenderSettings::setSkybox(sky);
    // A null sky is still passed on above, but the fog keeps its colour then, as it does for a sky
    // without this property.
    if (sky && sky->hasProperty("_FogColor")) eng::RenderSettings::setFogColor(sky->getColor("_FogColor"));
}

void SelectSkybox::start() {
    // No default: a race scene started without a stored mode keeps its own sky.
    switch (eng::Engine::current().store().getInt(state::keys::ModeIs.name, 0)) {
    case 1: setForMode1(); break;
    case 2: setForMode2(); break;
    case 3: setForMode3(); break;
    case 4: setForMode4(); break;
    default: break;
    }
}

void SelectSkybox::setForMode1() {
    const int level = storedLevel(1);
    int index = level;
    // Level 4 still takes sky 4; level 5 is the first to draw. If skyboxM1 is empty, inRange()
    // below turns down whatever index comes out.
    if (selectRandom || level > kLastFixedLevel) index = eng::Random::range(0, static_cast<int>(skyboxM1.size()));
    // Recorded before the range check, so it can hold an index for which no sky was applied.
    numberIs = index;
    if (inRange(skyboxM1, index, "skyboxM1")) applySky(skyboxM1[static_cast<std::size_t>(index)].get());
    // Flares are optional: a shorter list or an empty slot is skipped without an error in the log,
    // unlike a missing sky.
    if (index >= 0 && index < static_cast<int>(lenseFlare.size()) && lenseFlare[static_cast<std::size_t>(index)])
        lenseFlare[static_cast<std::size_t>(index)]->setActive(true);
    if (inRange(ambientColor, 0, "ambientColor")) eng::RenderSettings::setAmbientSkyColor(ambientColor.front());
}

// One level number indexes both skyboxM2 and ambientColor, so the two lists must be kept in the
// same order.
void SelectSkybox::setForLevelMode(int mode) {
    const int level = storedLevel(mode);
    numberIs = level;
    if (inRange(skyboxM2, level, "skyboxM2")) applySky(skyboxM2[static_cast<std::size_t>(level)].get());
    if (inRange(ambientColor, level, "ambientColor"))
        eng::RenderSettings::setAmbientSkyColor(ambientColor[static_cast<std::size_t>(level)]);
}

void SelectSkybox::setForMode2() { setForLevelMode(2); }
void SelectSkybox::setForMode3() { setForLevelMode(3); }
void SelectSkybox::setForMode4() { setForLevelMode(4); }

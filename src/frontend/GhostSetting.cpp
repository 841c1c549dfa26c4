/*
 * Mirrors the stored ghost switch in a toggle and writes it back as 1 or 0 when the player changes
 * it; showing it skips the change event, which would otherwise store and click.
 */
#include "frontend/GhostSetting.h"

#include "frontend/ScreenActions.h"
#include "state/Prefs.h"

void GhostSetting::reflect(eng::Fields<GhostSetting>& f) {
    f.field("toggle", &GhostSetting::toggle).op("changed", &GhostSetting::changed);
}
ENG_REGISTER_COMPONENT(GhostSetting)

void GhostSetting::onEnable() {
    if (eng::Toggle* t = toggle.get()) t->setIsOnWithoutNotify(state::Prefs::get(state::keys::ghostsOnOff) != 0);
}

void GhostSetting::changed(bool on) {
    state::Prefs::set(state::keys::ghostsOnOff, on ? 1 : 0);
    frontend::click();
}

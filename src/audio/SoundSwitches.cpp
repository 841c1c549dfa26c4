/*
 * Each call reads the stored preference again; no switch is cached here.
 */
#include "audio/SoundSwitches.h"

#include "state/Prefs.h"

namespace audio {

bool musicOn() { return state::Prefs::get(state::keys::musicOnOff) == 1; }
bool soundOn() { return state::Prefs::get(state::keys::soundOnOff) == 1; }

} // namespace audio

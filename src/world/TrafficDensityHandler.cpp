/*
 * Every enable overwrites the stored traffic preference with the constant and puts Percentage back
 * to 30, whatever was loaded.
 */
#include "world/TrafficDensityHandler.h"

#include "state/Prefs.h"

void TrafficDensityHandler::reflect(eng::Fields<TrafficDensityHandler>& f) { f.field("Percentage", &TrafficDensityHandler::Percentage); }
ENG_REGISTER_COMPONENT(TrafficDensityHandler)

void TrafficDensityHandler::onEnable() {
    state::Prefs::set(state::keys::traffic, kDensity);
    Percentage = 30;
}

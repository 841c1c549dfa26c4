/*
 * Registers the component with the platform's type registry and binds its four menu references to
 * field names; it adds no behaviour.
 */
#include "highway/Lanex_OptionsHandler.h"

void Lanex_OptionsHandler::reflect(eng::Fields<Lanex_OptionsHandler>& f) {
    f.field("pausedMenu", &Lanex_OptionsHandler::pausedMenu)
        .field("pausedButtons", &Lanex_OptionsHandler::pausedButtons)
        .field("optionsMenu", &Lanex_OptionsHandler::optionsMenu)
        .field("optionsMenu_PP", &Lanex_OptionsHandler::optionsMenu_PP);
}
ENG_REGISTER_COMPONENT(Lanex_OptionsHandler)

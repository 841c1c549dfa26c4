#pragma once
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

// Holds the highway pause and options menus for the scene's buttons; no behaviour of its own.
class Lanex_OptionsHandler : public eng::Component {
    ENG_TYPE(Lanex_OptionsHandler)
public:
    eng::Ref<eng::GameObject> pausedMenu, pausedButtons, optionsMenu, optionsMenu_PP;
};

#include "platform/ui/FocusScope.h"

#include "platform/core/GameObject.h"
#include "platform/ui/FocusNavigation.h"

namespace eng {

void FocusScope::reflect(Fields<FocusScope>& f) {
    f.field("onBack", &FocusScope::onBack).field("firstSelected", &FocusScope::firstSelected);
}
ENG_REGISTER_COMPONENT(FocusScope)

// Every active scope calls in; the navigation runs once a frame for the whole scene.
void FocusScope::update() {
    if (Scene* s = gameObject().scene()) FocusNavigation::step(*s);
}

} // namespace eng

/*
 * Exposes the text widget's content and style by name, beside the inherited layout fields, with
 * setText as a callable operation.
 */
#include "platform/ui/Text.h"

namespace eng {

void Text::reflect(Fields<Text>& f) {
    f.inherit<Widget>()
        .field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment)
        .field("bold", &Text::bold)
        .op("setText", &Text::setText);
}
ENG_REGISTER_COMPONENT(Text)

} // namespace eng

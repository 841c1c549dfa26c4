#pragma once
#include <string>

#include "platform/core/Math.h"
#include "platform/ui/Widget.h"

namespace eng {

// A line (or block) of text drawn inside the widget's rectangle.
class Text : public Widget {
    ENG_TYPE(Text)
public:
    enum class Alignment {
        UpperLeft, UpperCenter, UpperRight,
        MiddleLeft, MiddleCenter, MiddleRight,
        LowerLeft, LowerCenter, LowerRight
    };

    std::string text;
    int fontSize = 14;
    Color color{0.2f, 0.2f, 0.2f, 1.0f};
    Alignment alignment = Alignment::UpperLeft;
    bool bold = false;

    void setText(std::string value) { text = std::move(value); }
};

} // namespace eng

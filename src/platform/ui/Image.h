#pragma once
#include <string>

#include "platform/core/Math.h"
#include "platform/ui/Widget.h"

namespace eng {

// A tinted picture (or a plain colour block without a sprite). Filled images show only the part
// given by the fill amount: gauges, progress bars, radial timers.
class Image : public Widget {
    ENG_TYPE(Image)
public:
    enum class Type { Simple, Sliced, Tiled, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
    // Where the fill starts. Horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top; radial: the
    // corner or edge, counted 0 bottom(-left), 1 left/top(-left), 2 top(-right), 3 right/bottom-right.
    enum class FillOrigin { Origin0, Origin1, Origin2, Origin3 };

    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    std::string sprite; // resource path of the picture; empty: a plain block of colour
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    FillOrigin fillOrigin = FillOrigin::Origin0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    float fillAmount() const;          // 0..1
    void setFillAmount(float amount);  // clamped to 0..1

private:
    float fillAmount_ = 1.0f;
};

} // namespace eng

#include "platform/ui/Image.h"

namespace eng {

namespace {
// NaN reads as empty rather than reaching the renderer.
float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
} // namespace

void Image::reflect(Fields<Image>& f) {
    f.inherit<Widget>()
        .field("color", &Image::color)
        .field("sprite", &Image::sprite)
        .field("type", &Image::type)
        .field("fillMethod", &Image::fillMethod)
        .field("fillOrigin", &Image::fillOrigin)
        .field("fillClockwise", &Image::fillClockwise)
        .field("preserveAspect", &Image::preserveAspect)
        .field("fillAmount", &Image::fillAmount_)
        .op("setFillAmount", &Image::setFillAmount);
}
ENG_REGISTER_COMPONENT(Image)

// Data may hold any number: the getter clamps too.
float Image::fillAmount() const { return unit(fillAmount_); }
void Image::setFillAmount(float amount) { fillAmount_ = unit(amount); }

} // namespace eng

/*
 * Publishes itself through `instance` so that other code can read the rates of pay. The pointer is
 * set in `awake`, so it holds nothing before then, and a component woken later takes its place.
 */
#include "platform/highway/HighwayMoneyMultipliers.h"

namespace eng {

Ref<HighwayMoneyMultipliers> HighwayMoneyMultipliers::instance;

void HighwayMoneyMultipliers::reflect(Fields<HighwayMoneyMultipliers>& f) {
    f.instance(&HighwayMoneyMultipliers::instance)
        .field("distanceMoney", &HighwayMoneyMultipliers::distanceMoney)
        .field("nearMissMoney", &HighwayMoneyMultipliers::nearMissMoney)
        .field("overspeedMoney", &HighwayMoneyMultipliers::overspeedMoney);
}
ENG_REGISTER_COMPONENT(HighwayMoneyMultipliers)

void HighwayMoneyMultipliers::awake() { instance = this; }

} // namespace eng

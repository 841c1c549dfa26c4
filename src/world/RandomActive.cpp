/*
 * Hides the whole list, then shows one random pick from its first two entries.
 */
#include "world/RandomActive.h"

#include <algorithm>

#include "platform/util/Random.h"

void RandomActive::reflect(eng::Fields<RandomActive>& f) { f.field("objects", &RandomActive::objects); }
ENG_REGISTER_COMPONENT(RandomActive)

void RandomActive::onEnable() {
    for (const auto& o : objects)
        if (o) o->setActive(false);
    if (objects.empty()) return;
    // The upper bound is exclusive: five objects give 0 or 1, while a single object always gives
    // 0.
    const int pick = eng::Random::range(0, std::min<int>(2, static_cast<int>(objects.size())));
    if (const auto& o = objects[static_cast<std::size_t>(pick)]) o->setActive(true);
}

#pragma once
// The remote keys the ad service knows, with their defaults, as scene data lists them. `value` is
// the last value read back from the service (informational: game code asks the service itself).
#include <string>

#include "platform/core/TypeRegistry.h"

struct FloatValuesRefined {
    std::string Name;
    float value = 0.0f;
    float defaultValue = 0.0f;
    static void reflect(eng::Fields<FloatValuesRefined>& f) {
        f.field("Name", &FloatValuesRefined::Name)
            .field("value", &FloatValuesRefined::value)
            .field("defaultValue", &FloatValuesRefined::defaultValue);
    }
};

struct StringValuesRefined {
    std::string Name;
    std::string value;
    std::string defaultValue;
    static void reflect(eng::Fields<StringValuesRefined>& f) {
        f.field("Name", &StringValuesRefined::Name)
            .field("value", &StringValuesRefined::value)
            .field("defaultValue", &StringValuesRefined::defaultValue);
    }
};

struct BoleanValuesRefined {
    std::string Name;
    bool value = false;
    bool defaultValue = false;
    static void reflect(eng::Fields<BoleanValuesRefined>& f) {
        f.field("Name", &BoleanValuesRefined::Name)
            .field("value", &BoleanValuesRefined::value)
            .field("defaultValue", &BoleanValuesRefined::defaultValue);
    }
};

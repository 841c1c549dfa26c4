#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

// A plain hand-over scene in front of the race: on its first frame it loads "Levels", whatever the
// stored mode.
class justLoading : public eng::Component {
    ENG_TYPE(justLoading)
public:
    void start() override;
};

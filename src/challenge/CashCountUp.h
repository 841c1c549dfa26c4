#pragma once
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/ui/Text.h"

// The count-up label of the challenge completion panel: while `run` is set it counts its text
// from `currentValue` up to `finalValue` at `speed` units per second of real time (so it counts on
// while the game is paused), sets `finished` and switches itself off when it gets there.
class CashCountUp : public eng::Component {
    ENG_TYPE(CashCountUp)
public:
    eng::Ref<eng::Text> label; // the text it counts on; empty: the text on its own object
    int finalValue = 0;
    float currentValue = 0.0f;
    float speed = 2000.0f;
    bool run = false;
    bool finished = false;

    void start() override;
    void update() override;

private:
    void show();
};

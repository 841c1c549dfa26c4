#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

namespace eng {
class Collider;
}

// What every appearance trigger shares (a plane, an airbus, a parachuting car over a jump): the
// player's car passing shows a prop once; `disableTime` seconds of game time later the prop and
// the trigger go. The families differ only in how they reach their prop (show()).
class AppearanceTrigger : public eng::Component {
public:
    static void reflect(eng::Fields<AppearanceTrigger>& f);

    bool once = false;        // already fired
    float disableTime = 10.0f; // s of game time the prop stays

    void update() override;
    void onTriggerEnter(eng::Collider& other) override;
    // The end of the show: the prop and the trigger go.
    void makeitfalse();

protected:
    virtual void show(bool status) = 0;

private:
    // Seconds of game time left until makeitfalse(), counted in the frame while the trigger is
    // active: no routine to start, so firing mid-race allocates nothing.
    double remaining_ = -1.0;
};

#pragma once

namespace eng {

class VehicleController;
class VehicleWheel;

// Behaviour that rides on a car's physics step without the vehicle package knowing about it.
// A component on the car derives from this as well as from Component, registers itself with
// VehicleController::addStepExtension (usually in onEnable) and removes itself in onDisable.
// Extensions run in registration order. Every call happens inside the physics step, before the
// simulation moves the car:
//   1. the controller updates its speed and takes its inputs (player, or left as external code
//      set them); for a car driven by the player, afterPlayerInput runs here;
//   2. beforeStep;
//   3. the controller's own work: nitro, gears, engine, sounds, skids (wheelStep after each
//      wheel's own skid update), automatic reset;
//   4. afterStep.
// Wheel forces are applied in every Bullet sub-step of the coming simulation from the state left
// by these calls (inputs, rigid-body settings).
class VehicleStepExtension {
public:
    virtual ~VehicleStepExtension() = default;
    virtual void afterPlayerInput(VehicleController& /*vehicle*/) {}
    virtual void beforeStep(VehicleController& /*vehicle*/) {}
    virtual void wheelStep(VehicleController& /*vehicle*/, VehicleWheel& /*wheel*/) {}
    virtual void afterStep(VehicleController& /*vehicle*/) {}
};

} // namespace eng

/*
 * Copies speed, gear, RPM and nitro from one car into text and gauge widgets. The car is looked up
 * afresh on each update, so a newly registered player vehicle appears on the next frame without
 * any notification. Each widget reference is optional and skipped when empty.
 */
#include "platform/vehicle/VehicleDashboard.h"

#include <algorithm>
#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/util/Format.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleRegistry.h"

namespace eng {

Ref<VehicleDashboard> VehicleDashboard::instance;

void VehicleDashboard::reflect(Fields<VehicleDashboard>& f) {
    f.instance(&VehicleDashboard::instance)
        .field("vehicle", &VehicleDashboard::vehicle)
        .field("speedText", &VehicleDashboard::speedText)
        .field("gearText", &VehicleDashboard::gearText)
        .field("rpmGauge", &VehicleDashboard::rpmGauge)
        .field("nitroGauge", &VehicleDashboard::nitroGauge)
        .field("speedFactor", &VehicleDashboard::speedFactor);
}
ENG_REGISTER_COMPONENT(VehicleDashboard)

VehicleController* VehicleDashboard::shownVehicle() const {
    if (vehicle) return vehicle.get();
    return VehicleRegistry::activePlayerVehicle();
}

void VehicleDashboard::start() {
    if (!instance) instance = this;
}

void VehicleDashboard::update() {
    VehicleController* v = shownVehicle();
    if (!v) return;
    if (speedText) speedText->setText(Format::formatFixed(v->speed * speedFactor, 0));
    if (gearText) {
        // Direction is tested before the engine, so a reversing car with its engine off still
        // shows "R". currentGear counts from 0, hence the + 1 below.
        if (v->direction != 1)
            gearText->setText("R");
        else if (!v->engineRunning)
            gearText->setText("N");
        else
            gearText->setText(std::to_string(v->currentGear + 1));
    }
    if (rpmGauge) {
        // The floor of 1 keeps the division valid when both limits are equal. With 900 and 7000,
        // 3950 RPM gives 3050 / 6100 = 0.5.
        const float span = std::max(1.0f, v->maxEngineRPM - v->minEngineRPM);
        rpmGauge->setFillAmount((v->engineRPM - v->minEngineRPM) / span);
    }
    if (nitroGauge) nitroGauge->setFillAmount(v->nitro / 100.0f);
}

} // namespace eng

#pragma once
#include <string>

namespace eng {

class AudioClip;

// The vehicle package's settings, one set for the whole run (like any class-wide value they
// survive scene loads). Game code changes them at run time (the control scheme); reset() puts
// the defaults back (tests).
class VehicleSettings {
public:
    enum class ControllerType : int { Keyboard = 0, Mobile = 1, Custom = 2 };
    // On-screen control schemes.
    enum class MobileController : int { TouchScreen = 0, Gyro = 1, SteeringWheel = 2 };

    ControllerType controllerType = ControllerType::Mobile;
    MobileController mobileController = MobileController::TouchScreen;
    // Flipped cars that have stopped are put back on their wheels; also gates the game's
    // orientation assist.
    bool autoReset = true;
    std::string changeCameraKey = "C";
    std::string lookBackKey = "B";
    std::string nitroClip = "Sounds/Vehicle/Nitro"; // resource path of the nitro loop
    int vehicleLayer = 8;                           // layer of the cars' objects
    bool dontUseAnyParticleEffects = false;
    // The physics step a car sets when it is created (seconds).
    float fixedTimeStep = 0.02f;

    static VehicleSettings& instance();
    static void reset();

    int mobileScheme() const { return static_cast<int>(mobileController); }
    // 0 touch-screen buttons, 1 tilt, 2 steering wheel; other values are ignored.
    void setMobileScheme(int scheme);
    // The nitro clip from the running engine's resources, or null.
    AudioClip* nitroAudioClip() const;
};

} // namespace eng

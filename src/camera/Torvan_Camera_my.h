#pragma once
#include <cstdint>
#include <vector>

#include "camera/CameraEvent.h"
#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/vehicle/VehicleCameraMount.h"
#include "platform/vehicle/VehicleController.h"
#include "platform/vehicle/VehicleSettings.h"
#include "platform/vehicle/camera/VehicleCinematicCamera.h"
#include "platform/vehicle/camera/VehicleFixedCamera.h"

enum class CameraMode : std::int32_t { TPS = 0, FPS = 1, WHEEL = 2, FIXED = 3, CINEMATIC = 4, TOP = 5 };

// The follow camera for the player's car. The rig is this component's object; below it sits a
// `pivot` object (collision kicks and the top view's height act on it) and below that the
// rendering camera. Each late pass places the rig by one of six modes: chase (TPS), hood (FPS),
// wheel (WHEEL), roadside post (FIXED), cinematic orbit (CINEMATIC) and high top-down chase (TOP).
// The chase view adds a speed-driven field of view, a tilt from sideways velocity, look-back,
// drag-to-orbit with recentring, a kick when the car hits something and an occlusion pull-in.
class Torvan_Camera_my : public eng::Component {
    ENG_TYPE(Torvan_Camera_my)
public:
    // The first follow camera created; never cleared.
    static eng::Ref<Torvan_Camera_my> instanc;
    // Raised with the camera's scene object whenever a camera is enabled.
    using onKestroCameraSpawned = CameraEvent<eng::GameObject&>;
    static onKestroCameraSpawned OnKestroCameraSpawned;

    eng::VehicleSettings* TorvanSettingsInstance = nullptr;
    bool isRendering = true;

    eng::Ref<eng::VehicleController> playerCar;
    eng::Ref<eng::Rigidbody> playerRigid;
    float playerSpeed = 0.0f;              // km/h, smoothed
    eng::Vec3 playerVelocity{0.0f};        // m/s in the car's axes (x lateral)

    eng::Ref<eng::Camera> thisCam;
    eng::Ref<eng::GameObject> pivot;

    CameraMode cameraMode = CameraMode::TPS;
    CameraMode lastCameraMode = CameraMode::TPS;

    bool useTopCameraMode = false;
    bool useHoodCameraMode = true;
    bool useOrbitInTPSCameraMode = false;
    bool useOrbitInHoodCameraMode = false;
    bool useWheelCameraMode = true;
    bool useFixedCameraMode = false;
    bool useCinematicCameraMode = false;
    bool useOrthoForTopCamera = false; // carried, not consulted
    bool useOcclusion = true;
    int occlusionLayerMask = ~0;

    bool useAutoChangeCamera = false;
    float autoChangeCameraTimer = 0.0f;

    float distanceOffset = 0.0f;
    float maximumZDistanceOffset = 10.0f;
    float topCameraDistance = 100.0f;

    eng::Vec3 targetPosition{0.0f};
    eng::Vec3 lastFollowerPosition{0.0f};
    eng::Vec3 lastTargetPosition{0.0f};

    int direction = 1;
    int lastDirection = 1;

    float TPSDistance = 6.0f;
    float TPSHeight = 2.0f;
    float TPSHeightDamping = 10.0f;
    float TPSRotationDamping = 5.0f;
    float TPSTiltMaximum = 15.0f;
    float TPSTiltMultiplier = 2.0f;
    float TPSTiltAngle = 0.0f;
    float TPSYawAngle = 0.0f;
    float TPSPitchAngle = 7.0f;

    float targetFieldOfView = 60.0f;
    float TPSMinimumFOV = 50.0f;
    float TPSMaximumFOV = 70.0f;
    float hoodCameraFOV = 60.0f;
    float wheelCameraFOV = 60.0f;
    float minimumOrtSize = 10.0f; // carried, not consulted
    float maximumOrtSize = 20.0f; // carried, not consulted

    int cameraSwitchCount = 0;

    eng::Ref<eng::VehicleCameraMount> hoodCam;
    eng::Ref<eng::VehicleCameraMount> wheelCam;
    eng::Ref<eng::VehicleFixedCamera> fixedCam;
    eng::Ref<eng::VehicleCinematicCamera> cinematicCam;

    eng::Vec3 collisionVector{0.0f};
    eng::Vec3 collisionPos{0.0f};
    eng::Quat collisionRot{1.0f, 0.0f, 0.0f, 0.0f};
    float index = 0.0f; // collision wobble phase, radians

    eng::Quat orbitRotation{1.0f, 0.0f, 0.0f, 0.0f};
    float orbitX = 0.0f;
    float orbitY = 0.0f;
    float minOrbitY = -20.0f;
    float maxOrbitY = 80.0f;
    float orbitXSpeed = 7.5f;
    float orbitYSpeed = 5.0f;
    float orbitResetTimer = 0.0f;

    eng::Quat currentRotation{1.0f, 0.0f, 0.0f, 0.0f};
    eng::Quat wantedRotation{1.0f, 0.0f, 0.0f, 0.0f};

    // The vehicle package settings, fetched on first use.
    eng::VehicleSettings& TorvanSettings();

    void SetTarget(eng::GameObject& player);
    void GetTarget();
    void RemoveTarget();
    // Next permitted mode in the cycle (the chase view at worst).
    void ChangeCamera();
    // This mode; the reset follows in the next late pass.
    void ChangeCamera(CameraMode mode);
    void ToggleCamera(bool state);
    // Drag over the orbit area, by the pointer's movement in pixels.
    void OnDrag(const eng::Vec2& pointerDelta);
    void OnDrag(float deltaX, float deltaY);
    // The collision kick (chase view only).
    void Collision(const eng::Collision& collision);

    void ResetCamera();
    virtual void TPS();
    void FPS();
    void WHEEL();
    void FIXED();
    void CINEMATIC();
    void TOP();
    virtual void ORBIT();
    bool Occluding(const eng::Vec3& targetFollow);
    // Keeps the chase rig on the car's side of anything solid between them (a spring arm from
    // kArmLift above the car's origin, a sphere of kArmRadius); the rig stays put when the way
    // is clear.
    void OccludeRay(const eng::Vec3& targetFollow);
    static constexpr float kArmLift = 1.6f;   // m along the car's up: above the roof of every car
    static constexpr float kArmRadius = 0.3f; // m: room for the camera's near plane
    eng::Vec3 SmoothApproach(const eng::Vec3& pastPosition, const eng::Vec3& pastTargetPosition,
                             const eng::Vec3& targetPosition, float delta);

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void lateUpdate() override;

protected:
    // Finds the camera and caches the settings (creation work shared with derived cameras).
    void setUpRig();
    // The per-frame step up to the field of view; false when it stopped early (hidden or no car).
    bool followStep();
    // The chase view's speed factor: 1 at rest, 0.75 from 100 km/h.
    float speedFactor() const;
    // Takes the car's driving direction; a change of direction recentres the orbit.
    void followDirection();
    // The line test of the occlusion checks: the nearest solid hit between the two points on
    // `layerMask` that is not part of the followed car.
    bool occlusionHit(const eng::Vec3& from, int layerMask, eng::Vec3& point, eng::Vec3& normal) const;
    // The point, or, when it lies within the followed car's boxes (kArmRadius around), the point
    // above them along the car's up.
    eng::Vec3 outsideCar(const eng::Vec3& point);
    // Parents the rig to `mount` with zero local pose.
    void mountOn(eng::Transform& mount);

private:
    int collisionListener_ = 0;
    // The followed car's boxes in its own frame (outsideCar), and whose they are.
    std::uint64_t carBoxesOf_ = 0;
    eng::Vec3 carLo_{0.0f}, carHi_{0.0f};
    mutable std::vector<eng::RaycastHit> occlusionHits_; // kept between frames: no allocation per test
};

#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/vehicle/VehicleStepExtension.h"

namespace eng {

class VehicleController;
class WaypointRoute;

// The driving AI: steers, throttles and brakes the VehicleController on its object along a
// WaypointRoute. It drives only while the controller accepts control (canControl) and has a
// route; otherwise it holds the car on the brake. It sets the controller's externalController
// flag while enabled and gives the car back with neutral inputs when disabled.
//
// Steering is pure pursuit: it aims at the point `lookAhead` metres further along the route,
// seen in the car's own frame (so loops and banks need nothing special), with a look-ahead that
// grows with speed. Speed: flat out where the road allows, braking in time for curves tighter
// than the grip allows at the present speed (and to a stop at the end of an open route). In the
// air the wheels are left straight and the brakes off.
class VehicleAI : public Component, public VehicleStepExtension {
    ENG_TYPE(VehicleAI)
public:
    Ref<WaypointRoute> route;
    int currentWaypoint = 0; // the waypoint the car is heading for; count() once an open route is done

    // Driving style.
    float targetSpeed = 0.0f;    // km/h on open road; 0 drives at the car's own top speed
    float lateralGrip = 0.8f;    // the share of g the AI asks of the tyres in curves
    float braking = 6.0f;        // m/s² of deceleration its braking points are planned with
    float lookAheadMin = 7.0f;   // m
    float lookAheadTime = 0.55f; // s of travel at the present speed added to the look-ahead
    float lookAheadMax = 40.0f;  // m
    float passDistance = 30.0f;  // m: a waypoint counts as passed only this close to the car
    bool useNitro = false;       // boosts on open road below the top speed while the store lasts
    bool stopAtEnd = true;       // brakes to a stop at the last waypoint of an open route
    // Stands in for the player: while the car is not controllable, whoever took the controls
    // away (a scripted section, a cut-scene) drives it and the AI leaves its inputs alone.
    bool yieldWhenNotControllable = false;

    // Heads for waypoint 0 of `r` (null clears the route).
    void setRoute(WaypointRoute* r);
    // Heads for the first waypoint ahead of the car's place on the route, for taking over a car
    // that is already under way.
    void seekNearestWaypoint();
    // Puts the car at rest on the waypoint it is heading for (position and rotation). A waypoint
    // that is not upright (inside a loop) is skipped for the next upright one.
    void moveToCurrentWaypoint();
    bool finishedRoute() const;
    // The point the car aims at; valid after the first step with a route.
    const Vec3& aimPoint() const { return aim_; }
    // The car's distance along the route from waypoint 0 (m).
    float distanceAlongRoute() const { return along_; }

    void awake() override;
    void onEnable() override;
    void start() override;
    void onDisable() override;
    void beforeStep(VehicleController& vehicle) override;

private:
    struct Point {
        Vec3 p{0.0f};
        Vec3 up{0.0f, 1.0f, 0.0f};
        float s = 0.0f;         // distance from waypoint 0
        float curvature = 0.0f; // curvatureAt() of the point, made with the points
    };
    VehicleController* controller() const;
    void attach();
    bool refreshPoints();
    float segmentLength(int i) const; // from point i to the next
    int next(int i) const;
    Vec3 pointAt(float s) const;
    float placeOnRoute(const Vec3& car) const;
    void advance(const Vec3& car, float reach);
    float curvatureAt(int i) const;
    float allowedSpeed(float s, float speed) const;
    float steerLimit(const VehicleController& v) const;
    void hold(VehicleController& v);

    Ref<VehicleController> vehicle_;
    bool attached_ = false;
    bool previousExternal_ = false;
    std::vector<Point> points_;
    float total_ = 0.0f; // route length (including the closing leg)
    bool curvaturesClosed_ = false; // the route's closedLoop the points' curvatures were made for
    const WaypointRoute* cachedRoute_ = nullptr;
    Vec3 cachedOrigin_{0.0f};
    Quat cachedRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    float wheelbase_ = 2.6f;
    Vec3 aim_{0.0f};
    float along_ = 0.0f;
    float stuck_ = 0.0f;
    float reversing_ = 0.0f;
};

} // namespace eng

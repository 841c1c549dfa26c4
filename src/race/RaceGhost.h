#pragma once
#include <filesystem>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/Material.h"
#include "race/GhostFile.h"

// The ghost of the level's best run, modes 1 to 4. While the race runs the timer hands it the
// player's car pose every physics step, which it samples at the ghost's rate; when the run sets a
// record, the samples become the level's ghost file. A race that starts with a ghost file (and
// ghosts switched on in the settings) shows a translucent copy of that run's car, without
// colliders, at the pose between the two samples round the race time, from the countdown's
// release until the ghost's own finish. A missing file is no ghost; an unusable one is moved aside
// with one warning and the race goes on without.
class RaceGhost : public eng::Component {
    ENG_TYPE(RaceGhost)
public:
    static eng::Ref<RaceGhost> instance;

    // Drawn over every part of the ghost car.
    eng::Ref<eng::Material> ghostMaterial;

    void awake() override;
    void start() override;
    void update() override;

    // From the timer: the countdown let the car go; the car's pose `seconds` into the race.
    void raceStarted();
    void record(double seconds, const eng::Vec3& position, const eng::Quat& rotation);
    // The run just finished set a record of `timeMs`: its samples become the level's ghost file.
    // False (said in the log) when there is nothing to keep or the file cannot be written.
    bool saveRecord(int timeMs);

    // The ghost this race plays, null without one.
    const GhostRun* ghost() const { return hasGhost_ ? &ghost_ : nullptr; }
    // The translucent car once built (at the release), null before or without a ghost.
    eng::GameObject* ghostCar() const { return car_.get(); }
    const GhostRecorder& recorder() const { return recorder_; }

    // The settings' switch ("ghostsOnOff"): off hides ghosts; records still keep theirs.
    static bool enabled();
    // The level's ghost file; empty when the game keeps no data on disk.
    static std::filesystem::path fileFor(int mode, int level);

    // Seconds of samples kept without allocating while racing.
    static constexpr double kReservedSeconds = 600.0;

private:
    void buildCar();

    int mode_ = 0;
    int level_ = 0;
    bool hasGhost_ = false;
    GhostRun ghost_;
    GhostRecorder recorder_;
    eng::Ref<eng::GameObject> car_;
};

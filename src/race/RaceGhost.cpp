/*
 * Records the player's run and replays the stored one from the same clock, RaceTimer's seconds.
 * start() loads the level's ghost, raceStarted() empties the way for new samples and builds the
 * car, and record() then feeds the recorder while update() poses the car each frame. saveRecord()
 * writes the samples out under the mode and level that start() took, so it depends on start()
 * having run.
 */
#include "race/RaceGhost.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "race/GameManager.h"
#include "race/RaceTimer.h"
#include "state/Prefs.h"

eng::Ref<RaceGhost> RaceGhost::instance;

void RaceGhost::reflect(eng::Fields<RaceGhost>& f) {
    f.instance(&RaceGhost::instance).field("ghostMaterial", &RaceGhost::ghostMaterial);
}
ENG_REGISTER_COMPONENT(RaceGhost)

namespace {

// Past the ghost's last sample it stays this long where it finished, then goes.
constexpr double kLingerSeconds = 1.0;

// Whether `object` shows as part of `root`: itself and every parent up to the root switched on.
bool shownUnder(const eng::GameObject& object, const eng::GameObject& root) {
    // The walk stops before the root, so a model that is itself switched off still yields its
    // parts; activeInHierarchy would reject them all.
    for (const eng::Transform* t = &object.transform(); t && &t->gameObject() != &root; t = t->parent())
        if (!t->gameObject().activeSelf()) return false;
    return true;
}

} // namespace

bool RaceGhost::enabled() { return state::Prefs::get(state::keys::ghostsOnOff) != 0; }

std::filesystem::path RaceGhost::fileFor(int mode, int level) {
    const std::filesystem::path& dir = eng::Engine::current().config().dataDir;
    return dir.empty() ? std::filesystem::path() : GhostFile::path(dir, mode, level);
}

void RaceGhost::awake() {
    if (!instance) instance = this;
}

void RaceGhost::start() {
    const state::Prefs::RaceChoice choice = state::Prefs::raceChoice();
    mode_ = choice.mode;
    level_ = choice.level;
    // Mode and level are stored before this exit because saveRecord() needs them even with ghosts
    // switched off. hasGhost_ then stays false and no car is built.
    if (mode_ < 1 || mode_ > 4 || !enabled()) return;
    const std::filesystem::path file = fileFor(mode_, level_);
    if (file.empty()) return;
    hasGhost_ = GhostFile::read(file, ghost_, mode_, level_) == GhostFile::Read::Ok;
}

void RaceGhost::raceStarted() {
    // Recording begins with or without a ghost to play, so a level's first record can leave one.
    recorder_.begin(GhostFile::kRate, kReservedSeconds);
    if (hasGhost_ && !car_) buildCar();
}

void RaceGhost::record(double seconds, const eng::Vec3& position, const eng::Quat& rotation) {
    recorder_.observe(seconds, position, rotation);
}

bool RaceGhost::saveRecord(int timeMs) {
    const std::filesystem::path file = fileFor(mode_, level_);
    if (file.empty()) return false;
    // A pose between samples needs at least two of them. Refusing here, before the write, leaves
    // the existing ghost file untouched.
    if (recorder_.full() || recorder_.samples().size() < 2) {
        eng::Log::warning("RaceGhost: the record run left no usable samples; the level keeps its old ghost");
        return false;
    }
    GhostRun run;
    run.rate = recorder_.rate();
    run.mode = mode_;
    run.level = level_;
    run.car = state::Prefs::raceChoice().car;
    run.timeMs = static_cast<std::uint32_t>(std::max(timeMs, 0));
    run.samples = recorder_.samples();
    std::string problem;
    if (!GhostFile::write(file, run, problem)) {
        eng::Log::error("RaceGhost: the ghost of the record was not saved: " + problem);
        return false;
    }
    return true;
}

void RaceGhost::buildCar() {
    // A copy of the ghost run's car model: its meshes only, so nothing of it collides or drives.
    const GameManager* gm = GameManager::instance.get();
    const GameManager::CarEntry* entry = GameManager::carEntry(ghost_.car);
    // Each early return leaves car_ null, which update() takes as nothing to show; the race and
    // its recording go on.
    if (!gm || !entry) return;
    const auto& models = entry->formula ? gm->formulaCar : gm->sportsCar;
    if (entry->model < 0 || entry->model >= static_cast<int>(models.size())) return;
    const eng::GameObject* model = models[static_cast<std::size_t>(entry->model)].get();
    if (!model) return;

    eng::GameObject& root = eng::scene().createObject("GhostCar");
    const eng::Transform& origin = model->transform();
    // Every copy hangs directly under the new root, however deep its part sat in the model, so
    // position, rotation and scale are all taken relative to the model's origin. A part of overall
    // scale 3 in a model of scale 2 gets 1.5. update() then moves the whole car through the root
    // alone.
    const eng::Quat toLocal = glm::inverse(origin.rotation());
    const eng::Vec3 originScale = origin.lossyScale();
    for (eng::MeshRenderer* source : model->getComponentsInChildren<eng::MeshRenderer>(true)) {
        const eng::GameObject& part = source->gameObject();
        eng::MeshFilter* shape = part.getComponent<eng::MeshFilter>();
        if (!shape || !source->enabled() || !shownUnder(part, *model)) continue;
        eng::GameObject& copy = eng::scene().createObject(part.name(), &root.transform());
        copy.transform().setLocalPosition(origin.inverseTransformPoint(part.transform().position()));
        copy.transform().setLocalRotation(toLocal * part.transform().rotation());
        copy.transform().setLocalScale(part.transform().lossyScale() / originScale);
        auto* filter = copy.addComponent<eng::MeshFilter>();
        filter->shape = shape->shape;
        filter->sharedMesh = shape->sharedMesh;
        auto* renderer = copy.addComponent<eng::MeshRenderer>();
        // One ghostMaterial per material slot of the source, and at least one: a part with three
        // materials gets it three times, so no slot is left without.
        const std::size_t slots = std::max<std::size_t>(1, source->sharedMaterials().size());
        renderer->setSharedMaterials(std::vector<eng::Ref<eng::Material>>(slots, ghostMaterial));
        renderer->castShadows = false;
        renderer->receiveShadows = false;
    }
    // Hidden until update() has a race time to pose it by.
    root.setActive(false);
    car_ = &root;
}

void RaceGhost::update() {
    eng::GameObject* car = car_.get();
    if (!car) return;
    const RaceTimer* timer = RaceTimer::instance.get();
    const bool racing = timer && (timer->running() || timer->finished());
    const double t = timer ? timer->seconds() : 0.0;
    // A ghost of 62.5 s shows up to 63.5 s. The timer stops counting at the finish line, so a
    // player who finishes at 58 s leaves the ghost standing at its 58 s pose.
    const bool show = racing && t <= ghost_.duration() + kLingerSeconds;
    if (car->activeSelf() != show) car->setActive(show);
    if (!show) return;
    const GhostSample pose = ghost_.poseAt(t);
    car->transform().setPositionAndRotation(pose.position, pose.rotation);
}

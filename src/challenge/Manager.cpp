/*
 * Runs one challenge at a time as a state machine kept in mode, isFailed, isComplete and isOnce. A
 * start button goes through beginChallenge and selectLevel, which switch on the stored course, and
 * dismissing the pop-up starts its countdown. Complete or Failed then starts a delayed routine
 * that brings up the result panel, and onNext, onRetry or onLeave clears the result flags.
 * Payment, doubling and closing the course each look the level up again through storedLevel, so
 * the stored value must not advance before onNext.
 */
#include "challenge/Manager.h"

#include <array>
#include <string>

#include "challenge/LevelManagerParkOur.h"
#include "challenge/LevelManagerStreetX.h"
#include "challenge/LevelManagerTimeTrail.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/store/KeyValueStore.h"
#include "platform/util/Format.h"
#include "state/Prefs.h"

// Other components reach the controller through this reference, which awake fills.
eng::Ref<Manager> Manager::instance;

void Manager::reflect(eng::Fields<Manager>& f) {
    f.instance(&Manager::instance)
        .field("parkourObjectivePanel", &Manager::parkourObjectivePanel)
        .field("parkourParent", &Manager::parkourParent)
        .field("respawnButton", &Manager::respawnButton)
        .field("LevelsParkOur", &Manager::LevelsParkOur)
        .field("rewardedTextObjective", &Manager::rewardedTextObjective)
        .field("rewardedTextComplete", &Manager::rewardedTextComplete)
        .field("streetObjectivePanel", &Manager::streetObjectivePanel)
        .field("streetParent", &Manager::streetParent)
        .field("explodsParticles", &Manager::explodsParticles)
        .field("explodsParticlesRed", &Manager::explodsParticlesRed)
        .field("explodsEffect", &Manager::explodsEffect)
        .field("boxBreaking", &Manager::boxBreaking)
        .field("ExplodsSound", &Manager::ExplodsSound)
        .field("fillBar", &Manager::fillBar)
        .field("LevelsStreetX", &Manager::LevelsStreetX)
        .field("timeTrailObjectivePanel", &Manager::timeTrailObjectivePanel)
        .field("timeTrailParent", &Manager::timeTrailParent)
        .field("LevelsTimeTrail", &Manager::LevelsTimeTrail)
        .field("objectivePoints", &Manager::objectivePoints)
        .field("player", &Manager::player)
        .field("completePanel", &Manager::completePanel)
        .field("failedPanel", &Manager::failedPanel)
        .field("loadingPanel", &Manager::loadingPanel)
        .field("objectivePOPUP", &Manager::objectivePOPUP)
        .field("winninfEffect", &Manager::winninfEffect)
        .field("audioSource", &Manager::audioSource)
        .field("pickCheckPointSound", &Manager::pickCheckPointSound)
        .field("torvan_cam", &Manager::torvan_cam)
        .field("NOSEffect", &Manager::NOSEffect)
        .field("isFailed", &Manager::isFailed)
        .field("isComplete", &Manager::isComplete)
        .field("NOSSound", &Manager::NOSSound)
        .field("Traffic", &Manager::Traffic)
        .field("Controls", &Manager::Controls)
        .field("winSource", &Manager::winSource)
        .field("faiedSource", &Manager::faiedSource)
        .field("hornSource", &Manager::hornSource)
        .field("objectiveText", &Manager::objectiveText)
        .field("TitleText", &Manager::TitleText)
        .field("countAnimation", &Manager::countAnimation)
        .field("leaveButton", &Manager::leaveButton)
        .field("victoryEffect", &Manager::victoryEffect)
        .field("failedEffect", &Manager::failedEffect)
        .field("doublePopupShow", &Manager::doublePopupShow)
        .field("doubleButton", &Manager::doubleButton)
        .field("continueButton", &Manager::continueButton)
        .field("NoThhanksButton", &Manager::NoThhanksButton)
        .field("noThanksText", &Manager::noThanksText)
        .field("mode", &Manager::mode)
        .field("playerRigid", &Manager::playerRigid)
        .field("torvan_controls", &Manager::torvan_controls)
        .field("isOnce", &Manager::isOnce)
        .field("cashText", &Manager::cashText)
        .field("pausePanel", &Manager::pausePanel)
        .field("nitroButton", &Manager::nitroButton)
        .op("selectParkourObjectiveButton", &Manager::selectParkourObjectiveButton)
        .op("selectStreetXObjectiveButton", &Manager::selectStreetXObjectiveButton)
        .op("selectTimeTrailObjectiveButton", &Manager::selectTimeTrailObjectiveButton)
        .op("PopPupObjective", &Manager::PopPupObjective)
        .op("onNext", &Manager::onNext)
        .op("onRetry", &Manager::onRetry)
        .op("onLeave", &Manager::onLeave)
        .op("onPause", &Manager::onPause)
        .op("onResume", &Manager::onResume)
        .op("onHome", &Manager::onHome)
        .op("Respawn", &Manager::Respawn)
        .op("NOS", &Manager::NOS)
        .op("NOSEND", &Manager::NOSEND)
        .op("showDoublePOpup", &Manager::showDoublePOpup)
        .op("doubleRewad", &Manager::doubleRewad)
        .op("checkRewardedVideoAvailable", &Manager::checkRewardedVideoAvailable)
        .op("Complete", &Manager::Complete)
        .op("Failed", &Manager::Failed)
        .op("RewardedTextsByLevel", &Manager::RewardedTextsByLevel)
        .op("RewardedCash", &Manager::RewardedCash);
}
ENG_REGISTER_COMPONENT(Manager)

namespace {

// Shown and paid amounts by level index.
constexpr std::array<int, Manager::kLevels> kShown{500, 1000, 1500, 2000, 2000, 2500, 2500, 3000, 3500, 4000};
// Both tables need kLevels entries: a longer list does not compile, but a shorter one does and
// leaves rewards of 0 at the end.
constexpr std::array<int, Manager::kLevels> kPaid{500, 1000, 1500, 2000, 2000, 2500, 3000, 3000, 3500, 4000};

// Guards each index into the two reward tables, so it has to hold before the casts to size_t
// below.
bool isLevel(int level) { return level >= 0 && level < Manager::kLevels; }

eng::KeyValueStore& store() { return eng::Engine::current().store(); }

// Gives null for an index outside the list. The sign is tested first, so a negative index such as
// the initial playerIndex_ of -1 is not converted to a huge unsigned one.
template <class T>
T* at(const std::vector<eng::Ref<T>>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(i)].get() : nullptr;
}

// This helper and the ones after it skip null references, so a scene may leave out a panel, sound
// or text without the callers having to test for it.
void setActive(eng::GameObject* object, bool state) {
    if (object) object->setActive(state);
}
void setActive(const eng::Ref<eng::GameObject>& object, bool state) { setActive(object.get(), state); }

void play(const eng::Ref<eng::AudioSource>& source) {
    if (source) source->play();
}
void stop(const eng::Ref<eng::AudioSource>& source) {
    if (source && source->isPlaying()) source->stop();
}
void setText(const eng::Ref<eng::Text>& text, const std::string& value) {
    if (text) text->setText(value);
}

// Puts a car on a pose at rest.
void placeAt(eng::GameObject& car, const eng::Transform& pose) {
    car.transform().setPositionAndRotation(pose.position(), pose.rotation());
    // Moving the transform leaves the body's speed alone, so without this a car put back at a
    // checkpoint would go on with the motion it had before.
    if (auto* body = car.getComponent<eng::Rigidbody>()) {
        body->setVelocity(eng::Vec3(0.0f));
        body->setAngularVelocity(eng::Vec3(0.0f));
    }
}

} // namespace

// ---- Rewards and stored values -------------------------------------------------------------

std::string Manager::shownReward(int level) { return isLevel(level) ? std::to_string(kShown[static_cast<std::size_t>(level)]) : ""; }
int Manager::shownAmount(int level) { return isLevel(level) ? kShown[static_cast<std::size_t>(level)] : 0; }
int Manager::paidReward(int level) { return isLevel(level) ? kPaid[static_cast<std::size_t>(level)] : 0; }

// Null stands for free drive and unknown modes. Callers also use that as the test for whether a
// challenge is running.
const state::IntKey* Manager::levelKey(int m) {
    switch (m) {
    case kParkour: return &state::keys::parkourLevel;
    case kStreetX: return &state::keys::streetXlLevel;
    case kTimeTrail: return &state::keys::timeTrailLevel;
    default: return nullptr;
    }
}

// Reads without writing: a bad value is replaced in selectLevel, so until then each call logs the
// warning again. A stored 12, for example, is returned as 0 and stays 12 in the store.
int Manager::storedLevel(int m) {
    const state::IntKey* key = levelKey(m);
    if (!key) return 0;
    // The kind is checked before getInt so that a value of another type ends in the default case
    // and is not read as a number.
    switch (store().kindOf(key->name)) {
    case eng::KeyValueStore::Kind::None: return key->absent;
    case eng::KeyValueStore::Kind::Int: {
        const int level = store().getInt(key->name, key->absent);
        if (isLevel(level)) return level;
        eng::Log::warning(std::string("challenge: stored ") + key->name + " = " + std::to_string(level) +
                          " is not a level 0 to 9; level 0 is played");
        return 0;
    }
    default:
        eng::Log::warning(std::string("challenge: stored ") + key->name + " is not a whole number; level 0 is played");
        return 0;
    }
}

int Manager::cashBalance() {
    const char* key = state::keys::cash.name;
    const auto kind = store().kindOf(key);
    if (kind == eng::KeyValueStore::Kind::None) return state::keys::cash.absent;
    // A value of the wrong type becomes -1 here, so it takes the same path as a negative balance.
    const int value = kind == eng::KeyValueStore::Kind::Int ? store().getInt(key) : -1;
    if (value >= 0) return value;
    // update asks for the balance every frame, so the warning is limited to one per Manager.
    if (!cashWarned_) {
        eng::Log::warning(std::string("challenge: stored ") + key + " is not a balance of 0 or more; it reads as 0");
        cashWarned_ = true;
    }
    return 0;
}

// Runs when the car enters an objective point. It also sets the target of the completion count-up,
// which replaces a target doubled by an earlier doubleRewad.
void Manager::RewardedTextsByLevel(int level) {
    if (!isLevel(level)) return;
    const std::string shown = shownReward(level);
    for (const auto& t : rewardedTextObjective) setText(t, shown);
    if (countAnimation) countAnimation->finalValue = shownAmount(level);
    setText(rewardedTextComplete, shown);
}

// Pays from kPaid, not from the amount on the panels. With -50 stored, the balance reads as 0 and
// is rewritten as 0 first, so a level 1 payment of 1000 is added to 0 and not to -50.
void Manager::RewardedCash(int level) {
    if (!isLevel(level)) return;
    // A balance that cannot be one starts again from 0 rather than swallowing the payment.
    if (cashBalance() == 0) state::Prefs::set(state::keys::cash, 0);
    state::Prefs::addBalance(state::keys::cash, paidReward(level));
}

// ---- Life cycle ------------------------------------------------------------------------------

void Manager::awake() { instance = this; }

void Manager::start() {
    // The world drives the car the player chose for the races unless a challenge car was stored.
    const bool own = store().kindOf(state::keys::currentPlayer.name) != eng::KeyValueStore::Kind::None;
    // The two keys hold an index into the same player list, and currentPlayer wins whenever it is
    // stored, even if its value turns out to name no car.
    int index = own ? state::Prefs::get(state::keys::currentPlayer) : state::Prefs::get(state::keys::CurrentCar);
    if (!at(player, index)) {
        eng::Log::warning(std::string("challenge: stored ") + (own ? "currentPlayer" : "CurrentCar") + " = " +
                          std::to_string(index) + " names no car of the world; car 0 drives");
        index = 0;
    }
    // Has to be set before playerCar() is called, which looks the car up by this index. If the
    // player list is empty, car 0 is null too and the body and controller references keep their
    // scene values.
    playerIndex_ = index;
    if (eng::GameObject* car = playerCar()) {
        car->setActive(true);
        playerRigid = car->getComponent<eng::Rigidbody>();
        torvan_controls = car->getComponent<eng::VehicleController>();
    }
    setControl(true);
    isOnce = true;
    // The race camera switches itself off on its first frame (an intro normally turns it on);
    // the world has no intro.
    startRoutine(showCameraNextFrame());
}

eng::Routine Manager::showCameraNextFrame() {
    co_await eng::nextFrame();
    if (torvan_cam) torvan_cam->gameObject().setActive(true);
}

void Manager::update() {
    if (cashText) {
        const std::string shown = eng::Format::formatN0(cashBalance());
        // The text is set only when the formatted balance differs, so an unchanged balance does
        // not touch the label every frame.
        if (cashText->text != shown) cashText->setText(shown);
    }
    if (eng::Input::getKeyDown("Escape")) {
        // Escape closes an open pause menu. Otherwise it opens one, but not over a completion or
        // failure panel, where onResume would bring the driving controls back behind the result.
        if (pausePanel && pausePanel->activeSelf()) {
            setActive(pausePanel, false);
            onResume();
        } else if (pausePanel && !(completePanel && completePanel->activeSelf()) &&
                   !(failedPanel && failedPanel->activeSelf())) {
            setActive(pausePanel, true);
            onPause();
        }
    }
    if (eng::Input::getKeyDown("H") && hornSource) hornSource->play();
    // Nitro needs running time and a car under control, so a pause or a result panel counts as
    // letting go even while the button or Shift is still down.
    const bool held = eng::Time::timeScale() > 0.0f && torvan_controls && torvan_controls->canControl &&
                      ((nitroButton && nitroButton->held()) || eng::Input::getKey("LeftShift") ||
                       eng::Input::getKey("RightShift"));
    // NOS runs on every held frame, NOSEND once on the frame the hold ends. nitroHeld_ carries the
    // previous frame's state to detect that change.
    if (held) NOS();
    else if (nitroHeld_) NOSEND();
    nitroHeld_ = held;
}

// Both directions of the change end the nitro, since the argument is ignored. nitroHeld_ is left
// alone, so if the button still reads as held, the next update turns the nitro on again.
void Manager::onApplicationPause(bool) { NOSEND(); }
void Manager::onApplicationFocus(bool) { NOSEND(); }

eng::GameObject* Manager::playerCar() const { return at(player, playerIndex_); }

eng::GameObject* Manager::course(int m, int level) const {
    switch (m) {
    case kParkour: return at(LevelsParkOur, level);
    case kStreetX: return at(LevelsStreetX, level);
    case kTimeTrail: return at(LevelsTimeTrail, level);
    default: return nullptr;
    }
}

void Manager::setControl(bool on) {
    if (torvan_controls) torvan_controls->setCanControl(on);
}

// Clears both speed and spin. It uses the body cached in start and does nothing if the car has
// none.
void Manager::stopBody() {
    if (!playerRigid) return;
    playerRigid->setVelocity(eng::Vec3(0.0f));
    playerRigid->setAngularVelocity(eng::Vec3(0.0f));
}

// ---- Starting a challenge ----------------------------------------------------------------------

void Manager::beginChallenge(int newMode, eng::GameObject* root, const char* objective, const char* title) {
    // The mode stays set until onNext or onLeave. The result routine, retry, doubling and the
    // pop-up all choose their course by it.
    mode = newMode;
    setActive(objectivePoints, false);
    setActive(root, true);
    // Parkour alone gets the respawn button and an empty road; backToFreeDrive undoes both.
    if (newMode == kParkour) {
        setActive(respawnButton, true);
        setActive(Traffic, false);
    }
    if (newMode == kParkour) selectedLevel();
    else if (newMode == kStreetX) selectedLevelStreetX();
    else selectedLevelTimeTrail();
    setActive(Controls, false);
    setText(objectiveText, objective);
    setText(TitleText, title);
    setActive(objectivePOPUP, true);
    // The player may have driven into the objective point at speed, so the car is stopped while
    // the pop-up is read.
    stopBody();
}

void Manager::selectParkourObjectiveButton() {
    beginChallenge(kParkour, parkourParent.get(), "Reach the finish line as fast as you can!", "PARKOUR");
}
void Manager::selectStreetXObjectiveButton() {
    beginChallenge(kStreetX, streetParent.get(), "Break the yellow boxes and avoid red boxes!", "STREETX");
}
void Manager::selectTimeTrailObjectiveButton() {
    beginChallenge(kTimeTrail, timeTrailParent.get(), "Collect all the checkpoints in time to finish!", "TIME TRIAL");
}

// The mode must be 1 to 3, because the key is dereferenced without a null test. Returns the level
// whose course was switched on.
int Manager::selectLevel(int m, const std::vector<eng::Ref<eng::GameObject>>& courses, bool deactivateAll) {
    const state::IntKey& key = *levelKey(m);
    const auto kind = store().kindOf(key.name);
    // A missing value counts as valid and keeps its default; a value of another type or outside 0
    // to 9 does not. The kind comes first so that Prefs::get is not asked for a value of the wrong
    // type.
    const bool valid = (kind == eng::KeyValueStore::Kind::None || kind == eng::KeyValueStore::Kind::Int) &&
                       isLevel(state::Prefs::get(key));
    // Read before the repair below, so that a bad value is still there to be reported. It gives 0
    // in that case, which matches the course the else branch switches on.
    const int level = storedLevel(m);
    if (valid) {
        if (deactivateAll)
            for (const auto& c : courses) setActive(c, false);
        setActive(at(courses, level), true);
    } else {
        // Writing 0 now means completion and onNext later find a usable level: finishing this
        // course pays level 0 and stores 1.
        state::Prefs::set(key, 0);
        setActive(at(courses, 0), true);
    }
    return level;
}

void Manager::selectedLevel() { selectLevel(kParkour, LevelsParkOur, true); }
// Street-X and time trial do not switch their other courses off here. The finished course is
// switched off by completedelay instead.
void Manager::selectedLevelStreetX() { selectLevel(kStreetX, LevelsStreetX, false); }
void Manager::selectedLevelTimeTrail() { selectLevel(kTimeTrail, LevelsTimeTrail, false); }

// Does nothing for parkour, which has no countdown. The pop-up that onLeave shows also ends here
// without effect, because the mode is free drive by then.
void Manager::PopPupObjective() {
    if (mode == kStreetX) {
        if (LevelManagerStreetX* c = LevelManagerStreetX::instance.get()) c->StartTimer();
    } else if (mode == kTimeTrail) {
        if (LevelManagerTimeTrail* c = LevelManagerTimeTrail::instance.get()) c->startTimer();
    }
}

// ---- The end of a course -------------------------------------------------------------------

void Manager::Complete() {
    // The first result wins: a failed course cannot complete, and isOnce ignores a second contact
    // with the finish, which would otherwise start another routine and pay twice.
    if (isFailed || !isOnce) return;
    isComplete = true;
    // Each completion opens a new chance to double the reward.
    doubled_ = false;
    setActive(victoryEffect, true);
    NOSEND();
    stop(hornSource);
    setActive(Controls, false);
    completeDelay_ = startRoutine(completedelay());
    isOnce = false;
}

eng::Routine Manager::completedelay() {
    co_await eng::seconds(kOutcomeDelay);
    // Hidden before the check below, so the effect goes away even if the routine ends early.
    setActive(victoryEffect, false);
    if (isFailed) co_return;
    // Without a challenge there is no course to close and nothing to pay, but the panel still
    // appears.
    if (levelKey(mode)) {
        // Still the level just driven, since onNext is what advances it. With 2 stored, course 2
        // is switched off and 1500 is paid.
        const int level = storedLevel(mode);
        setActive(course(mode, level), false);
        RewardedCash(level);
    }
    setActive(completePanel, true);
    // Lets the label count up to the finalValue that RewardedTextsByLevel set at the objective
    // point.
    if (countAnimation) countAnimation->run = true;
    if (winninfEffect) winninfEffect->play();
    play(winSource);
    setControl(false);
}

// Ignored once the course is complete, so a countdown or hit during the victory effect cannot turn
// a win into a loss.
void Manager::Failed() {
    if (isComplete) return;
    isFailed = true;
    setActive(failedEffect, true);
    setActive(Controls, false);
    NOSEND();
    stop(hornSource);
    failDelay_ = startRoutine(faildelay());
}

// Pays nothing and leaves the course object and the stored level as they are, so onRetry can start
// the same course again.
eng::Routine Manager::faildelay() {
    co_await eng::seconds(kOutcomeDelay);
    setActive(failedEffect, false);
    play(faiedSource);
    setActive(failedPanel, true);
    setControl(false);
}

void Manager::stopOutcomeDelays() {
    // A course left during its 3 s ending must not bring its panel up in free drive afterwards.
    stopRoutine(completeDelay_);
    stopRoutine(failDelay_);
    completeDelay_ = {};
    failDelay_ = {};
    // The stopped routines would have hidden these effects themselves, so it has to be done here.
    setActive(victoryEffect, false);
    setActive(failedEffect, false);
}

// ---- Panels and the pause menu ---------------------------------------------------------------

void Manager::backToFreeDrive() {
    setActive(Controls, true);
    setActive(objectivePoints, true);
    setActive(completePanel, false);
    setActive(failedPanel, false);
    setActive(respawnButton, false);
    // Both flags have to go: a leftover isFailed would make the next Complete return at once, and
    // a leftover isComplete would do the same to Failed.
    isFailed = false;
    isComplete = false;
    setActive(Traffic, true);
}

// Leaves the numbers to the caller: onNext sets currentValue back to 0, while doubleRewad keeps it
// and doubles finalValue.
void Manager::rearmCount() {
    if (!countAnimation) return;
    countAnimation->setEnabled(true);
    countAnimation->run = false;
    countAnimation->finished = false;
}

void Manager::onNext() {
    backToFreeDrive();
    rearmCount();
    if (countAnimation) countAnimation->currentValue = 0.0f;
    // Picked while mode still names the finished challenge; it is reset further down.
    eng::GameObject* root = mode == kTimeTrail ? timeTrailParent.get()
                            : mode == kStreetX ? streetParent.get()
                            : mode == kParkour ? parkourParent.get()
                                               : nullptr;
    if (mode == kParkour)
        if (LevelManagerParkOur* p = LevelManagerParkOur::active()) p->ResetAll();
    setActive(root, false);
    if (const state::IntKey* key = levelKey(mode)) {
        // Moves on by one and wraps at the end: 8 becomes 9, and 9 becomes 0.
        const int level = storedLevel(mode);
        state::Prefs::set(*key, level < kLevels - 1 ? level + 1 : 0);
    }
    mode = kFreeDrive;
    setControl(true);
    // Arms Complete again for the next course.
    isOnce = true;
    // Brings back the two buttons that showDoublePOpup hid, ready for the next completion panel.
    setActive(doubleButton, true);
    setActive(NoThhanksButton, true);
    setText(noThanksText, "No Thanks");
}

void Manager::onRetry() {
    // Comes first, so that a result still waiting from the last run cannot appear during the new
    // one.
    stopOutcomeDelays();
    setActive(Controls, true);
    isFailed = false;
    isComplete = false;
    setActive(failedPanel, false);
    // Street-X and time trial switch their parent off so that beginChallenge activates it anew.
    // Parkour needs no such step, because selectLevel switches its courses off before turning one
    // on.
    if (mode == kTimeTrail) {
        setActive(timeTrailParent, false);
        selectTimeTrailObjectiveButton();
    } else if (mode == kStreetX) {
        setActive(streetParent, false);
        selectStreetXObjectiveButton();
    } else if (mode == kParkour) {
        selectParkourObjectiveButton();
        setActive(Traffic, false);
    }
    setControl(true);
}

void Manager::onLeave() {
    stopOutcomeDelays();
    // The leave button belongs to the pause menu, where time stands still, so the clock has to be
    // started again.
    eng::Time::setTimeScale(1.0f);
    backToFreeDrive();
    isOnce = true;
    setActive(objectivePOPUP, true);
    if (mode == kTimeTrail) {
        setText(objectiveText, "You have left the time trial mode!");
        setActive(timeTrailParent, false);
    } else if (mode == kStreetX) {
        setText(objectiveText, "You have left the streetX mode!");
        setActive(streetParent, false);
    } else if (mode == kParkour) {
        setActive(parkourParent, false);
        setText(objectiveText, "You have left the parkour mode!");
    }
    // Has to come before the mode is cleared, as do the texts above, because levelKey gives null
    // for free drive.
    if (levelKey(mode)) setText(TitleText, "ALERT");
    mode = kFreeDrive;
    setControl(true);
}

void Manager::onPause() {
    // Leaving makes sense only inside a challenge, so the button is hidden in free drive.
    setActive(leaveButton, mode != kFreeDrive);
    eng::Time::setTimeScale(0.0f);
    setActive(Controls, false);
    NOSEND();
    stop(hornSource);
}

void Manager::onResume() {
    eng::Time::setTimeScale(1.0f);
    setActive(Controls, true);
}

void Manager::onHome() {
    // The time scale is global to the engine, so the pause is lifted before the main menu loads.
    eng::Time::setTimeScale(1.0f);
    setActive(loadingPanel, true);
    eng::Engine::current().loadScene(kHomeScene);
    setActive(Controls, true);
}

// Stops the car even when no parkour course is active, but moves it only when there is one and the
// target spot exists.
void Manager::Respawn() {
    stopBody();
    LevelManagerParkOur* course = LevelManagerParkOur::active();
    eng::GameObject* car = playerCar();
    if (!course || !car) return;
    const int current = course->currentCheckPoint;
    // With currentCheckPoint at 0 or below the car returns to the start; at 3 it goes to
    // checkPoints[2], the entry before the current one.
    eng::GameObject* spot = current <= 0 ? course->startPos.get() : at(course->checkPoints, current - 1);
    if (spot) placeAt(*car, spot->transform());
}

void Manager::NOS() {
    if (torvan_controls) torvan_controls->maxSpeed = kNitroTopSpeed;
    if (torvan_cam) torvan_cam->TPSMinimumFOV = torvan_cam->TPSMaximumFOV = 60.0f + 10.0f * eng::Time::deltaTime();
    if (NOSEffect) NOSEffect->setAlpha(1.0f);
    // Called every frame while nitro is held, so the sound starts only when it is silent and is
    // not restarted each time.
    if (NOSSound && !NOSSound->isPlaying()) NOSSound->play();
}

// Also called from pausing, focus changes and both results, often with no nitro running; it then
// just writes the plain values again.
void Manager::NOSEND() {
    if (torvan_controls) torvan_controls->maxSpeed = kPlainTopSpeed;
    if (torvan_cam) torvan_cam->TPSMinimumFOV = torvan_cam->TPSMaximumFOV = 45.0f;
    if (NOSEffect) NOSEffect->setAlpha(0.0f);
    stop(NOSSound);
}

void Manager::showDoublePOpup() {
    setActive(doublePopupShow, true);
    setActive(doubleButton, false);
    setActive(NoThhanksButton, false);
    setActive(continueButton, true);
}

// Pays the level's reward a second time on top of the payment from completedelay. For level 2 that
// is another 1500, and the count-up target goes from 1500 to 3000. It relies on onNext not having
// run yet, since that clears the mode and advances the level.
void Manager::doubleRewad() {
    // Once per completion: a second press would pay the level again.
    if (doubled_) return;
    doubled_ = true;
    rearmCount();
    if (levelKey(mode)) {
        RewardedCash(storedLevel(mode));
        if (countAnimation) countAnimation->finalValue *= 2;
    }
    if (countAnimation) countAnimation->run = true;
}

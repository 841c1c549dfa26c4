/*
 * Plays the game's music, ambience and effects through a handful of audio sources, each call
 * choosing a clip, putting it on a source and starting it. One manager serves the whole run
 * through the shared instance; later copies destroy themselves when they start. Music and ambience
 * calls mostly ask the music switch first and effects the sound switch, and with the switch off a
 * request to stop is passed over as well. Race music rotates through four tracks: the stored track
 * number decides what plays, and a timer set from the track's length calls for the next one.
 * Missing sources or clips are logged and skipped, so an incomplete scene stays playable but
 * silent in places.
 */
#include "audio/SoundManager.h"

#include "audio/SoundSwitches.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/util/Random.h"
#include "state/Prefs.h"

namespace audio {

eng::Ref<SoundManager> SoundManager::instance;

// Names given here are also used as plain strings elsewhere: "nextSong" is what invoke and
// cancelInvoke receive below, so renaming an operation means changing those calls too.
void SoundManager::reflect(eng::Fields<SoundManager>& f) {
    f.instance(&SoundManager::instance)
        .field("menu_music", &SoundManager::menu_music)
        .field("gameplay_music", &SoundManager::gameplay_music)
        .field("gameplay_ambience", &SoundManager::gameplay_ambience)
        .field("win_sound", &SoundManager::win_sound)
        .field("fail_sound", &SoundManager::fail_sound)
        .field("button_click", &SoundManager::button_click)
        .field("nitro_Sound", &SoundManager::nitro_Sound)
        .field("startAnim_sound", &SoundManager::startAnim_sound)
        .field("other_sounds", &SoundManager::other_sounds)
        .field("winSoundClip", &SoundManager::winSoundClip)
        .field("failSoundClips", &SoundManager::failSoundClips)
        .field("gameplaySoundClip", &SoundManager::gameplaySoundClip)
        .field("startAnimSoundClip", &SoundManager::startAnimSoundClip)
        .field("earlyWinSoundClips", &SoundManager::earlyWinSoundClips)
        .field("starSound", &SoundManager::starSound)
        .field("plankSound", &SoundManager::plankSound)
        .field("barsSound", &SoundManager::barsSound)
        .field("girlCheer", &SoundManager::girlCheer)
        .field("driverRap", &SoundManager::driverRap)
        .field("playerHitGround", &SoundManager::playerHitGround)
        .field("carEngineSound", &SoundManager::carEngineSound)
        .field("startRace", &SoundManager::startRace)
        .field("lionRoar", &SoundManager::lionRoar)
        .field("eleSound", &SoundManager::eleSound)
        .field("rhinoSound", &SoundManager::rhinoSound)
        .field("iceBlockSound", &SoundManager::iceBlockSound)
        .field("smallIceImpact", &SoundManager::smallIceImpact)
        .field("bigIceImpact", &SoundManager::bigIceImpact)
        .field("musicNum", &SoundManager::musicNum)
        .field("myAudioListener", &SoundManager::myAudioListener)
        .op("menuMusic", &SoundManager::menuMusic)
        .op("IsMenuMusicPlaying", &SoundManager::IsMenuMusicPlaying)
        .op("gamePlayMusic", &SoundManager::gamePlayMusic)
        .op("gamePlayAmbience", &SoundManager::gamePlayAmbience)
        .op("nextSong", &SoundManager::nextSong)
        .op("changeSongAuto", &SoundManager::changeSongAuto)
        .op("setGamePlayMusicVolume", &SoundManager::setGamePlayMusicVolume)
        .op("buttonClick", &SoundManager::buttonClick)
        .op("nitroSound", &SoundManager::nitroSound)
        .op("winSound", &SoundManager::winSound)
        .op("earlyWinSound", &SoundManager::earlyWinSound)
        .op("failSound", &SoundManager::failSound)
        .op("startAnimSound", &SoundManager::startAnimSound)
        .op("playerCrashSound", &SoundManager::playerCrashSound)
        .op("playStarSound", &SoundManager::playStarSound)
        .op("playBarsSound", &SoundManager::playBarsSound)
        .op("playGirlCheer", &SoundManager::playGirlCheer)
        .op("playDriverRap", &SoundManager::playDriverRap)
        .op("playCarHitGround", &SoundManager::playCarHitGround)
        .op("playCarEngnStartSound", &SoundManager::playCarEngnStartSound)
        .op("playStartRaceSound", &SoundManager::playStartRaceSound)
        .op("playPlankSound", &SoundManager::playPlankSound)
        .op("playLionSound", &SoundManager::playLionSound)
        .op("playEleSound", &SoundManager::playEleSound)
        .op("playRhinoSound", &SoundManager::playRhinoSound)
        .op("playIceBlockSound", &SoundManager::playIceBlockSound)
        .op("playSmallIceSound", &SoundManager::playSmallIceSound)
        .op("playBigceSound", &SoundManager::playBigceSound)
        .op("audioListenerState", &SoundManager::audioListenerState);
}
ENG_REGISTER_COMPONENT(SoundManager)

double SoundManager::trackSeconds(int track) {
    switch (track) {
    case 0: return 39.7;
    case 1: return 42.0;
    case 2: return 38.0;
    case 3: return 30.0;
    default: return 0.0;
    }
}

// ---- life cycle -------------------------------------------------------------------------------

void SoundManager::awake() {
    // A working copy for the rotation: nextSong() advances it and changeSongAuto() times by it,
    // while gamePlayMusic() reads the stored value again.
    musicNum = state::Prefs::get(state::keys::GP_Music);
    // The first sound manager serves from its creation, not only from its first frame: the race
    // scene's countdown may start (and ask for its sound) before any first frame has run.
    if (!instance) instance = this;
}

// Because awake() has already claimed the instance for the first manager, a copy from a later
// scene finds another object there and leaves before it touches the listener or asks to be kept.
void SoundManager::start() {
    // The first sound manager of the run stays; copies placed in later scenes go.
    if (instance && instance.get() != this) {
        eng::scene().destroy(gameObject());
        return;
    }
    instance = this;
    // Replaces whatever the field held with the listener on this same object, or with nothing when
    // it has none.
    myAudioListener = gameObject().getComponent<eng::AudioListener>();
    // Keeps the object across scene changes, so that the copies in later scenes find it and give
    // way.
    eng::scene().dontDestroyOnLoad(gameObject());
}

// ---- helpers ----------------------------------------------------------------------------------

eng::AudioSource* SoundManager::source(const eng::Ref<eng::AudioSource>& s, std::string_view field) const {
    // May return null after logging which field is empty, so callers have to test the result.
    eng::AudioSource* p = s.get();
    if (!p) eng::Log::warning("SoundManager " + gameObject().path() + ": no audio source in " + std::string(field));
    return p;
}

// An index outside the list and an empty slot inside it both give null with the same warning.
// Index 4 in a list of four logs "no clip 4" and "it holds 4".
eng::AudioClip* SoundManager::clipAt(const std::vector<eng::Ref<eng::AudioClip>>& clips, int index,
                                     std::string_view field) const {
    eng::AudioClip* c = index >= 0 && static_cast<std::size_t>(index) < clips.size() ? clips[static_cast<std::size_t>(index)].get()
                                                                                      : nullptr;
    if (!c)
        eng::Log::warning("SoundManager " + gameObject().path() + ": no clip " + std::to_string(index) + " in " +
                          std::string(field) + " (it holds " + std::to_string(clips.size()) + ")");
    return c;
}

eng::AudioClip* SoundManager::randomClip(const std::vector<eng::Ref<eng::AudioClip>>& clips, std::string_view field) const {
    // An empty list skips the random draw and goes to clipAt() only for its warning and its null
    // result.
    if (clips.empty()) return clipAt(clips, 0, field);
    return clipAt(clips, eng::Random::range(0, static_cast<int>(clips.size())), field);
}

// The clip may be null, which lets callers pass a lookup's result straight in: the lookup has
// logged the problem and the source is left as it was. The source is checked first, so when both
// are missing both get reported.
void SoundManager::playOn(const eng::Ref<eng::AudioSource>& s, std::string_view sourceField, eng::AudioClip* clip) {
    eng::AudioSource* src = source(s, sourceField);
    if (!src || !clip) return;
    src->clip = clip;
    src->play();
}

// The effects sent here share the one source other_sounds, so each new effect replaces the clip
// the last one put there. The switch is asked before the clip, so a missing clip is logged only
// while sound is on.
void SoundManager::oneShot(const eng::Ref<eng::AudioClip>& clip, std::string_view clipField) {
    if (!soundOn()) return;
    if (!clip) {
        eng::Log::warning("SoundManager " + gameObject().path() + ": no clip in " + std::string(clipField));
        return;
    }
    playOn(other_sounds, "other_sounds", clip.get());
}

void SoundManager::stopSource(const eng::Ref<eng::AudioSource>& s, std::string_view field) {
    if (eng::AudioSource* src = source(s, field)) src->stop();
}

// Ambience clips sit in the same list as the music tracks, so reordering gameplaySoundClip affects
// both. They play on their own source and can sound together with the music.
void SoundManager::playAmbience(int index) {
    playOn(gameplay_ambience, "gameplay_ambience", clipAt(gameplaySoundClip, index, "gameplaySoundClip"));
}

// ---- music and ambience -----------------------------------------------------------------------

void SoundManager::menuMusic(bool state) {
    if (!musicOn()) return;
    if (state) {
        // Starts the clip the source already carries; none is chosen here, unlike for the race
        // music.
        eng::AudioSource* src = source(menu_music, "menu_music");
        if (src) src->play();
    } else {
        stopSource(menu_music, "menu_music");
    }
}

bool SoundManager::IsMenuMusicPlaying() const {
    // Reads the reference directly instead of through source(), so merely asking logs nothing. A
    // missing source counts as not playing.
    const eng::AudioSource* src = menu_music.get();
    return src && src->isPlaying();
}

// Starts the stored track or stops the music. Starting sets no timer: the rotation only begins
// once changeSongAuto() or nextSong() is called.
void SoundManager::gamePlayMusic(bool state) {
    if (!musicOn()) return;
    if (state) {
        int track = state::Prefs::get(state::keys::GP_Music);
        // Only the four tracks are music; an index outside them (a damaged store) plays the first.
        if (track < 0 || track >= kTrackCount) {
            eng::Log::warning("SoundManager: stored race music track " + std::to_string(track) +
                              " is not one of 0 to 3; track 0 plays");
            track = 0;
        }
        playOn(gameplay_music, "gameplay_music", clipAt(gameplaySoundClip, track, "gameplaySoundClip"));
    } else {
        // The pending change goes first; left in place, it would start the music again after this
        // stop.
        cancelInvoke("nextSong");
        stopSource(gameplay_music, "gameplay_music");
    }
}

// Jungle, Halloween and a fresh winter start return early and leave the music volume alone. The
// rest reach the last line: "city" starts its clip and halves the music, an unknown name only
// halves it.
void SoundManager::gamePlayAmbience(const std::string& env, bool state) {
    if (!musicOn()) return;
    if (!state) {
        stopSource(gameplay_ambience, "gameplay_ambience");
        return;
    }
    if (env == "jungle") {
        playAmbience(kJungleAmbience);
        return;
    }
    if (env == "halloween") {
        playAmbience(kHalloweenAmbience);
        return;
    }
    const eng::AudioSource* amb = gameplay_ambience.get();
    // Winter starts its clip only while no ambience is playing, whichever clip that is. With no
    // source this still calls playAmbience(), which logs the gap.
    if (env == "winter" && !(amb && amb->isPlaying())) {
        playAmbience(kWinterAmbience);
        return;
    }
    // City, any other scenery, and winter while an ambience already plays: the music makes
    // room for the street noise.
    if (env == "city") playAmbience(kCityAmbience);
    setGamePlayMusicVolume(0.5f);
}

void SoundManager::nextSong() {
    if (!musicOn()) return;
    // After the last track, or from an index that is no track at all, the rotation starts over.
    musicNum = (musicNum < 0 || musicNum > 2) ? 0 : musicNum + 1;
    // Stored before the music starts, because gamePlayMusic() takes its track from the store and
    // would otherwise repeat the old one.
    state::Prefs::set(state::keys::GP_Music, musicNum);
    gamePlayMusic(true);
    // A call made before the timer ran out leaves that timer pending. Dropping it keeps one change
    // scheduled, now timed for the new track: moving from 0 to 1 sets 42 seconds.
    cancelInvoke("nextSong");
    changeSongAuto();
}

// Counts from the moment of the call, so it belongs right after the track starts. It does not
// cancel an earlier timer itself; nextSong() does that before coming here.
void SoundManager::changeSongAuto() {
    if (!musicOn()) return;
    const double delay = trackSeconds(musicNum);
    if (delay > 0.0) invoke("nextSong", delay);
}

// Works whatever the music switch says, since it changes only the level and starts nothing.
void SoundManager::setGamePlayMusicVolume(float value) {
    if (eng::AudioSource* src = source(gameplay_music, "gameplay_music")) src->setVolume(value);
}

// ---- effects ----------------------------------------------------------------------------------

void SoundManager::buttonClick() {
    // Clicks have a source of their own with its clip already set, so they do not displace an
    // effect on other_sounds.
    if (!soundOn()) return;
    if (eng::AudioSource* src = source(button_click, "button_click")) src->play();
}

void SoundManager::nitroSound() {
    if (!soundOn()) return;
    if (eng::AudioSource* src = source(nitro_Sound, "nitro_Sound")) src->play();
}

// Picks one of the win clips at random. Stopping acts on the source, so it also ends a jingle
// begun by earlyWinSound(), which shares win_sound.
void SoundManager::winSound(bool state) {
    if (!soundOn()) return;
    if (!state) {
        stopSource(win_sound, "win_sound");
        return;
    }
    eng::AudioClip* clip = randomClip(winSoundClip, "winSoundClip");
    eng::AudioSource* src = source(win_sound, "win_sound");
    // Both lookups have run by now, so a missing clip and a missing source are each logged before
    // leaving.
    if (!clip || !src) return;
    src->loop = false; // a win jingle plays once, whatever the source was set to
    src->clip = clip;
    src->play();
}

// Only starts a jingle: false does nothing here, and winSound(false) is the way to stop it. The
// source's loop setting is left as found, unlike in winSound().
void SoundManager::earlyWinSound(bool state) {
    if (!soundOn() || !state) return;
    playOn(win_sound, "win_sound", randomClip(earlyWinSoundClips, "earlyWinSoundClips"));
}

void SoundManager::failSound(bool state) {
    if (!soundOn()) return;
    if (state)
        playOn(fail_sound, "fail_sound", randomClip(failSoundClips, "failSoundClips"));
    else
        stopSource(fail_sound, "fail_sound");
}

// Here num picks the clip directly, with no random choice. A number outside the list is logged by
// clipAt() and leaves the source unchanged; num is not used when stopping.
void SoundManager::startAnimSound(int num, bool state) {
    if (!soundOn()) return;
    if (state)
        playOn(startAnim_sound, "startAnim_sound", clipAt(startAnimSoundClip, num, "startAnimSoundClip"));
    else
        stopSource(startAnim_sound, "startAnim_sound");
}

void SoundManager::playerCrashSound() {
    // A crash is always heard, whatever the sound switch says.
    playOn(other_sounds, "other_sounds", clipAt(startAnimSoundClip, kCrashClip, "startAnimSoundClip"));
}

// The string passed along with each clip appears only in the warning, where it names the field
// that needs filling.
void SoundManager::playStarSound() { oneShot(starSound, "starSound"); }
void SoundManager::playBarsSound() { oneShot(barsSound, "barsSound"); }
void SoundManager::playGirlCheer() { oneShot(girlCheer, "girlCheer"); }
void SoundManager::playDriverRap() { oneShot(driverRap, "driverRap"); }
void SoundManager::playCarHitGround() { oneShot(playerHitGround, "playerHitGround"); }
void SoundManager::playCarEngnStartSound() { oneShot(carEngineSound, "carEngineSound"); }
void SoundManager::playStartRaceSound() { oneShot(startRace, "startRace"); }
void SoundManager::playPlankSound() { oneShot(plankSound, "plankSound"); }
void SoundManager::playLionSound() { oneShot(lionRoar, "lionRoar"); }
void SoundManager::playEleSound() { oneShot(eleSound, "eleSound"); }
void SoundManager::playRhinoSound() { oneShot(rhinoSound, "rhinoSound"); }
void SoundManager::playIceBlockSound() { oneShot(iceBlockSound, "iceBlockSound"); }
void SoundManager::playSmallIceSound() { oneShot(smallIceImpact, "smallIceImpact"); }
void SoundManager::playBigceSound() { oneShot(bigIceImpact, "bigIceImpact"); }

// ---- listener ---------------------------------------------------------------------------------

void SoundManager::audioListenerState(bool alState) {
    // An empty reference is passed over without a warning. start() fills it, on the manager that
    // stays.
    if (eng::AudioListener* l = myAudioListener.get()) l->setEnabled(alState);
}

} // namespace audio

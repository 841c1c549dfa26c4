#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"

namespace audio {

// The game's one audio service. It lives for the whole run (later copies in other scenes remove
// themselves on their first frame) and owns every shared source: menu music, race music with its
// four-track rotation, scenery ambience, jingles, the button click and the one-shot effects.
// Music and ambience stay silent while "musicOnOff" is not 1, everything else while
// "soundOnOff" is not 1 (the crash sound excepted).
class SoundManager : public eng::Component {
    ENG_TYPE(SoundManager)
public:
    // The live sound manager: the first one created (copies in later scenes remove themselves).
    static eng::Ref<SoundManager> instance;

    // Race music tracks are gameplaySoundClip[0..3]; the ambience clips follow them.
    static constexpr int kTrackCount = 4;
    static constexpr int kJungleAmbience = 4;
    static constexpr int kHalloweenAmbience = 5;
    static constexpr int kWinterAmbience = 6;
    static constexpr int kCityAmbience = 7;
    // The crash shares the second intro's clip.
    static constexpr int kCrashClip = 1;
    // How long each race track runs before the rotation moves on (game time); 0 for anything
    // that is not a track.
    static double trackSeconds(int track);

    // Sources (set in the prefab).
    eng::Ref<eng::AudioSource> menu_music;
    eng::Ref<eng::AudioSource> gameplay_music;
    eng::Ref<eng::AudioSource> gameplay_ambience;
    eng::Ref<eng::AudioSource> win_sound;
    eng::Ref<eng::AudioSource> fail_sound;
    eng::Ref<eng::AudioSource> button_click;
    eng::Ref<eng::AudioSource> nitro_Sound;
    eng::Ref<eng::AudioSource> startAnim_sound;
    eng::Ref<eng::AudioSource> other_sounds; // shared by every one-shot: a new one cuts the last

    // Clips (set in the prefab).
    std::vector<eng::Ref<eng::AudioClip>> winSoundClip;
    std::vector<eng::Ref<eng::AudioClip>> failSoundClips;
    std::vector<eng::Ref<eng::AudioClip>> gameplaySoundClip; // 0-3 tracks, 4 jungle, 5 halloween, 6 winter, 7 city
    std::vector<eng::Ref<eng::AudioClip>> startAnimSoundClip; // by intro number; 1 is also the crash
    std::vector<eng::Ref<eng::AudioClip>> earlyWinSoundClips;
    eng::Ref<eng::AudioClip> starSound, plankSound, barsSound, girlCheer, driverRap, playerHitGround, carEngineSound,
        startRace, lionRoar, eleSound, rhinoSound, iceBlockSound, smallIceImpact, bigIceImpact;

    // Runtime.
    int musicNum = 0; // current race track, mirrored in "GP_Music"
    eng::Ref<eng::AudioListener> myAudioListener;

    void awake() override;
    void start() override;

    // Music and ambience.
    void menuMusic(bool state);
    bool IsMenuMusicPlaying() const; // answers whatever the switch holds
    void gamePlayMusic(bool state);
    void gamePlayAmbience(const std::string& env, bool state);
    void nextSong();
    void changeSongAuto();
    void setGamePlayMusicVolume(float value); // not switched off with the music

    // Effects.
    void buttonClick();
    void nitroSound();
    void winSound(bool state);
    void earlyWinSound(bool state);
    void failSound(bool state);
    void startAnimSound(int num, bool state);
    void playerCrashSound(); // plays even with the sound switched off
    void playStarSound();
    void playBarsSound();
    void playGirlCheer();
    void playDriverRap();
    void playCarHitGround();
    void playCarEngnStartSound();
    void playStartRaceSound();
    void playPlankSound();
    void playLionSound();
    void playEleSound();
    void playRhinoSound();
    void playIceBlockSound();
    void playSmallIceSound();
    void playBigceSound();

    void audioListenerState(bool alState);

private:
    eng::AudioSource* source(const eng::Ref<eng::AudioSource>& s, std::string_view field) const;
    eng::AudioClip* clipAt(const std::vector<eng::Ref<eng::AudioClip>>& clips, int index, std::string_view field) const;
    eng::AudioClip* randomClip(const std::vector<eng::Ref<eng::AudioClip>>& clips, std::string_view field) const;
    // Puts `clip` on the source and plays it from the start; does nothing when either is missing
    // (the lookups have warned).
    void playOn(const eng::Ref<eng::AudioSource>& s, std::string_view sourceField, eng::AudioClip* clip);
    void oneShot(const eng::Ref<eng::AudioClip>& clip, std::string_view clipField);
    void stopSource(const eng::Ref<eng::AudioSource>& s, std::string_view field);
    void playAmbience(int index);
};

} // namespace audio

#pragma once
#include "platform/core/Component.h"
#include "platform/core/TypeRegistry.h"

namespace eng {

// The ears of the scene: sound is heard only while an enabled listener is active (switching the
// listener off silences the mix; sources keep playing). One is expected; a second live one is
// warned about. The global volume and the pause switch are class-wide and may be read from the
// audio thread.
class AudioListener : public Component {
    ENG_TYPE(AudioListener)
public:
    // 0..1; 0 mutes everything.
    static float volume();
    static void setVolume(float volume); // clamped to 0..1
    // While set, no source advances and the mix is silent.
    static bool pause();
    static void setPause(bool paused);

    // The live listener (the first enabled one of an active object), or null.
    static AudioListener* active();
    static int liveCount();

    void onEnable() override;
    void onDisable() override;
    ~AudioListener() override;
};

} // namespace eng

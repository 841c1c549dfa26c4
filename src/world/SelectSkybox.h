#pragma once
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/TypeRegistry.h"
#include "platform/render/Material.h"

// The race scene's sky and ambient light, chosen on the first frame by the stored mode and level:
// mode 1 takes sky L of `skyboxM1` with lens flare L and always the first ambient colour (a random
// sky and its flare when `selectRandom` is set or past the fifth level); modes 2 to 4 take sky L
// of `skyboxM2` and ambient colour L. Any other stored mode (the highway, none) changes nothing.
class SelectSkybox : public eng::Component {
    ENG_TYPE(SelectSkybox)
public:
    static constexpr int kLastFixedLevel = 4; // mode 1 levels after this one get a random sky

    bool selectRandom = false;
    std::vector<eng::Ref<eng::Material>> skyboxM1;
    std::vector<eng::Ref<eng::Material>> skyboxM2; // modes 2, 3 and 4, by level index
    std::vector<eng::Ref<eng::GameObject>> lenseFlare; // one per mode 1 sky
    std::vector<eng::Color> ambientColor;
    int numberIs = 0;

    void start() override;
    void setForMode1();
    void setForMode2();
    void setForMode3();
    void setForMode4();

    // Makes `sky` the scene's sky. A sky that names the air it belongs with ("_FogColor") gives
    // the fog that colour, so distant ground fades into its horizon rather than another sky's.
    static void applySky(eng::Material* sky);

private:
    void setForLevelMode(int mode);
};

#pragma once
#include "platform/services/FullScreenAd.h"

#include <string>

namespace eng {

// A full-screen ad slot; see FullScreenAd for loading, showing and the callbacks.
class InterstitialAd : public FullScreenAd {
public:
    InterstitialAd(AdNetwork& network, std::string unitId, std::string label);
};

} // namespace eng

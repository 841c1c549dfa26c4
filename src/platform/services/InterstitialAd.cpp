/*
 * Passes the interstitial kind to FullScreenAd, which does all the rest.
 */
#include "platform/services/InterstitialAd.h"

namespace eng {

InterstitialAd::InterstitialAd(AdNetwork& network, std::string unitId, std::string label)
    : FullScreenAd(network, AdKind::Interstitial, std::move(unitId), std::move(label)) {}

} // namespace eng

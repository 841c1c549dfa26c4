#include "platform/services/RewardedAd.h"

namespace eng {

RewardedAd::RewardedAd(AdNetwork& network, std::string unitId, std::string label)
    : FullScreenAd(network, AdKind::Rewarded, std::move(unitId), std::move(label)) {}

// Copied before the call so a handler that destroys this object stays alive.
void RewardedAd::deliverReward(const AdReward& reward) {
    if (auto handler = onEarnedReward) handler(reward.amount, reward.type);
}

} // namespace eng

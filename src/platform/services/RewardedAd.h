#pragma once
#include "platform/services/FullScreenAd.h"

#include <functional>
#include <string>

namespace eng {

// A rewarded full-screen ad slot. When it closes normally (headless auto-close, or the player
// closing it with the reward) onEarnedReward runs just before onClosed; an early close without the
// reward raises only onClosed. See FullScreenAd for loading, showing and the other callbacks.
class RewardedAd : public FullScreenAd {
public:
    RewardedAd(AdNetwork& network, std::string unitId, std::string label);

    std::function<void(double amount, const std::string& type)> onEarnedReward;

protected:
    void deliverReward(const AdReward& reward) override;
};

} // namespace eng

#pragma once
#include "platform/services/AdNetwork.h"

#include <functional>
#include <memory>
#include <string>

namespace eng {

// What interstitial and rewarded slots share. `label` names the slot in the network's shown
// counters and onScreen(). Each successful show uses up the load; showing an ad that has not loaded
// (or while another ad is on screen) only raises onFailedToShow. Callbacks run from
// AdNetwork::update() and may destroy this object.
class FullScreenAd {
public:
    virtual ~FullScreenAd();
    FullScreenAd(const FullScreenAd&) = delete;
    FullScreenAd& operator=(const FullScreenAd&) = delete;

    void load(); // a new request; replaces any earlier one
    bool isLoaded() const;
    void show();
    // Drops the slot: pending events for it vanish (also when it is on screen) and every later call
    // does nothing.
    void destroy();
    bool isDestroyed() const { return id_ == 0; }
    const std::string& unitId() const { return unitId_; }
    const std::string& label() const { return label_; }

    std::function<void()> onLoaded;
    std::function<void(const AdError&)> onFailedToLoad;
    std::function<void()> onOpened;
    std::function<void(const AdError&)> onFailedToShow;
    std::function<void()> onClosed;

protected:
    FullScreenAd(AdNetwork& network, AdKind kind, std::string unitId, std::string label);

    // Only rewarded slots are ever sent a reward; the others ignore it.
    virtual void deliverReward(const AdReward&) {}

private:
    AdNetwork* network() const; // null once destroyed or when the network is gone
    void deliver(const AdNetwork::Event& event);

    std::weak_ptr<AdNetwork* const> network_;
    AdNetwork::Id id_ = 0;
    std::string unitId_;
    std::string label_;
};

} // namespace eng

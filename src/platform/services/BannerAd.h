#pragma once
#include "platform/services/AdNetwork.h"

#include <functional>
#include <memory>
#include <string>

namespace eng {

// A banner slot. Once loaded it is displayed at its position until hidden or destroyed; a new
// load takes it off the screen until the new answer arrives. Callbacks run from AdNetwork::update()
// and may destroy this object.
class BannerAd {
public:
    BannerAd(AdNetwork& network, std::string unitId, AdSize size, AdPosition position,
             std::string label = "banner");
    ~BannerAd();
    BannerAd(const BannerAd&) = delete;
    BannerAd& operator=(const BannerAd&) = delete;

    void load();
    void show(); // undoes hide(); a banner that has not loaded appears once it does
    void hide();
    // Drops the slot: pending answers for it vanish and every later call does nothing.
    void destroy();

    bool isLoaded() const;
    bool isVisible() const { return isLoaded() && !hidden_; }
    bool isDestroyed() const { return id_ == 0; }
    const std::string& unitId() const { return unitId_; }
    const std::string& label() const { return label_; }
    AdSize size() const { return size_; }
    AdPosition position() const { return position_; }

    std::function<void()> onLoaded;
    std::function<void(const AdError&)> onFailedToLoad;

private:
    AdNetwork* network() const; // null once destroyed or when the network is gone
    void deliver(const AdNetwork::Event& event);

    std::weak_ptr<AdNetwork* const> network_;
    AdNetwork::Id id_ = 0;
    std::string unitId_;
    std::string label_;
    AdSize size_;
    AdPosition position_;
    bool hidden_ = false;
};

} // namespace eng

/*
 * Forwards banner calls to the ad network under a numeric id and turns the events that come back
 * into two callbacks. The dispatch lambda given to the network captures this, so the banner has to
 * be unregistered before it goes; the destructor does that through destroy(), which may run twice
 * because id_ is 0 after the first time. The network is held weakly, so a banner may outlive it.
 */
#include "platform/services/BannerAd.h"

namespace eng {

BannerAd::BannerAd(AdNetwork& network, std::string unitId, AdSize size, AdPosition position, std::string label)
    : network_(network.handle()), unitId_(std::move(unitId)), label_(std::move(label)), size_(size),
      position_(position) {
    id_ = network.registerAd(AdKind::Banner, unitId_, label_, size, position,
                             [this](const AdNetwork::Event& event) { deliver(event); });
}

BannerAd::~BannerAd() { destroy(); }

AdNetwork* BannerAd::network() const {
    if (id_ == 0) return nullptr;
    auto handle = network_.lock();
    return handle ? *handle : nullptr;
}

void BannerAd::load() {
    if (auto* net = network()) net->requestLoad(id_);
}

void BannerAd::show() {
    if (auto* net = network()) {
        // Changed only while the network is reachable, so show() and hide() leave it alone after
        // destroy().
        hidden_ = false;
        net->setBannerHidden(id_, false);
    }
}

void BannerAd::hide() {
    if (auto* net = network()) {
        hidden_ = true;
        net->setBannerHidden(id_, true);
    }
}

void BannerAd::destroy() {
    if (auto* net = network()) net->unregisterAd(id_);
    id_ = 0;
}

bool BannerAd::isLoaded() const {
    auto* net = network();
    return net && net->isLoaded(id_);
}

// Handlers are copied before the call so a handler that destroys this object stays alive.
void BannerAd::deliver(const AdNetwork::Event& event) {
    using Type = AdNetwork::EventType;
    if (event.type == Type::Loaded) {
        if (auto handler = onLoaded) handler();
    } else if (event.type == Type::FailedToLoad) {
        if (auto handler = onFailedToLoad) handler(event.error);
    }
}

} // namespace eng

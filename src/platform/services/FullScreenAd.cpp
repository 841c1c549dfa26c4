/*
 * Holds one full-screen slot in the ad network: calls go out under a numeric id, and events come
 * back through a lambda that captures this and are sorted by type into callbacks. destroy()
 * unregisters the slot and zeroes id_, after which network() returns null and every forwarding
 * call becomes a no-op. The weak handle gives the same result once the network itself is gone.
 */
#include "platform/services/FullScreenAd.h"

namespace eng {

FullScreenAd::FullScreenAd(AdNetwork& network, AdKind kind, std::string unitId, std::string label)
    : network_(network.handle()), unitId_(std::move(unitId)), label_(std::move(label)) {
    // Events only arrive from AdNetwork::update(), so the derived part is complete by then.
    id_ = network.registerAd(kind, unitId_, label_, AdSize::Banner, AdPosition::Center,
                             [this](const AdNetwork::Event& event) { deliver(event); });
}

FullScreenAd::~FullScreenAd() { destroy(); }

AdNetwork* FullScreenAd::network() const {
    if (id_ == 0) return nullptr;
    auto handle = network_.lock();
    return handle ? *handle : nullptr;
}

void FullScreenAd::load() {
    if (auto* net = network()) net->requestLoad(id_);
}

bool FullScreenAd::isLoaded() const {
    auto* net = network();
    return net && net->isLoaded(id_);
}

void FullScreenAd::show() {
    if (auto* net = network()) net->requestShow(id_);
}

void FullScreenAd::destroy() {
    // Has to come before id_ is cleared, since network() returns null for id 0 and the slot would
    // stay registered.
    if (auto* net = network()) net->unregisterAd(id_);
    id_ = 0;
}

// Handlers are copied before the call so a handler that destroys this object stays alive.
void FullScreenAd::deliver(const AdNetwork::Event& event) {
    using Type = AdNetwork::EventType;
    switch (event.type) {
    case Type::Loaded:
        if (auto handler = onLoaded) handler();
        break;
    case Type::FailedToLoad:
        if (auto handler = onFailedToLoad) handler(event.error);
        break;
    case Type::Opened:
        if (auto handler = onOpened) handler();
        break;
    case Type::FailedToShow:
        if (auto handler = onFailedToShow) handler(event.error);
        break;
    case Type::Closed:
        if (auto handler = onClosed) handler();
        break;
    case Type::EarnedReward:
        // Goes through a virtual method, as this class has no callback member for rewards.
        deliverReward(event.reward);
        break;
    }
}

} // namespace eng

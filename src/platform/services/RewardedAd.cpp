#include "platform/services/RewardedAd.h"

namespace eng {

RewardedAd::RewardedAd(AdNetwork& network, std::string unitId, std::string label)
    : network_(network.handle()), unitId_(std::move(unitId)), label_(std::move(label)) {
    id_ = network.registerAd(AdKind::Rewarded, unitId_, label_, AdSize::Banner, AdPosition::Center,
                             [this](const AdNetwork::Event& event) { deliver(event); });
}

RewardedAd::~RewardedAd() { destroy(); }

AdNetwork* RewardedAd::network() const {
    if (id_ == 0) return nullptr;
    auto handle = network_.lock();
    return handle ? *handle : nullptr;
}

void RewardedAd::load() {
    if (auto* net = network()) net->requestLoad(id_);
}

bool RewardedAd::isLoaded() const {
    auto* net = network();
    return net && net->isLoaded(id_);
}

void RewardedAd::show() {
    if (auto* net = network()) net->requestShow(id_);
}

void RewardedAd::destroy() {
    if (auto* net = network()) net->unregisterAd(id_);
    id_ = 0;
}

// Handlers are copied before the call so a handler that destroys this object stays alive.
void RewardedAd::deliver(const AdNetwork::Event& event) {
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
        if (auto handler = onEarnedReward) handler(event.reward.amount, event.reward.type);
        break;
    }
}

} // namespace eng

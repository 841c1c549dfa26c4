#pragma once
#include <functional>
#include <utility>
#include <vector>

// A class-wide event: listeners subscribe with a handler and get an id to unsubscribe with.
// Raising runs the listeners subscribed at that moment; a listener removed meanwhile (also by
// another listener) is skipped.
template <class... Args>
class CameraEvent {
public:
    using Handler = std::function<void(Args...)>;

    int subscribe(Handler handler) {
        const int id = ++lastId_;
        listeners_.push_back({id, std::move(handler)});
        return id;
    }
    void unsubscribe(int id) {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
            if (it->id == id) {
                listeners_.erase(it);
                return;
            }
    }
    bool empty() const { return listeners_.empty(); }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }

    void raise(Args... args) {
        const auto snapshot = listeners_;
        for (const auto& l : snapshot)
            if (contains(l.id)) l.handler(args...);
    }

private:
    struct Listener {
        int id;
        Handler handler;
    };
    bool contains(int id) const {
        for (const auto& l : listeners_)
            if (l.id == id) return true;
        return false;
    }
    std::vector<Listener> listeners_;
    int lastId_ = 0;
};

#include "platform/ui/FocusNavigation.h"

#include <algorithm>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"
#include "platform/device/Screen.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/FocusScope.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"

namespace eng {

namespace {

struct State {
    Ref<Selectable> focused;
    Ref<FocusScope> scope; // the scope the focus belongs to
    bool visible = false;
    std::int64_t lastFrame = -1;
};
State& st() {
    static State s;
    return s;
}

Vec2 screenSize() { return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())}; }

bool anyDown(std::initializer_list<std::string_view> keys) {
    return std::any_of(keys.begin(), keys.end(), [](std::string_view k) { return Input::getKeyDown(k); });
}

// Top to bottom, then left to right; centres within a few pixels of height share a row.
std::vector<Selectable*> readingOrder(std::vector<Selectable*> list, Vec2 screen) {
    std::stable_sort(list.begin(), list.end(), [screen](const Selectable* a, const Selectable* b) {
        const Vec2 ca = a->screenRect(screen).center();
        const Vec2 cb = b->screenRect(screen).center();
        if (std::fabs(ca.y - cb.y) > 4.0f) return ca.y > cb.y;
        return ca.x < cb.x;
    });
    return list;
}

Selectable* firstOf(const FocusScope& scope, const std::vector<Selectable*>& list, Vec2 screen) {
    const auto listed = [&list](Selectable* s) { return s && std::find(list.begin(), list.end(), s) != list.end(); };
    if (Selectable* s = scope.lastFocused.get(); listed(s)) return s;
    if (GameObject* g = scope.firstSelected.get())
        if (auto* s = g->getComponent<Selectable>(); listed(s)) return s;
    const auto ordered = readingOrder(list, screen);
    return ordered.empty() ? nullptr : ordered.front();
}

void activate(Selectable& s) {
    if (auto* b = dynamic_cast<Button*>(&s)) {
        b->press();
    } else if (auto* t = dynamic_cast<Toggle*>(&s)) {
        t->press();
    } else if (auto* d = dynamic_cast<Dropdown*>(&s)) {
        // A keyboard has no list to open: Return steps through the options, wrapping.
        const int n = static_cast<int>(d->options.size());
        if (n > 0) d->setValue((d->value() + 1) % n);
    }
}

// A focused slider takes Left/Right for its value: a tenth of its range (one for whole numbers).
bool nudgeSlider(Selectable& s, int direction) {
    auto* slider = dynamic_cast<Slider*>(&s);
    if (!slider) return false;
    float stepSize = (slider->maxValue - slider->minValue) / 10.0f;
    if (slider->wholeNumbers) stepSize = std::max(1.0f, std::round(stepSize));
    slider->setValue(slider->value() + stepSize * static_cast<float>(direction));
    return true;
}

} // namespace

FocusScope* FocusNavigation::topScope(const Scene& scene) {
    // The scope whose own widgets start drawing last lies on top: a panel above its screen, a
    // popup above a panel.
    std::vector<FocusScope*> seen;
    for (Widget* w : Widget::drawOrder(scene)) {
        FocusScope* s = w->gameObject().getComponentInParent<FocusScope>();
        if (s && s->isActiveAndEnabled() && std::find(seen.begin(), seen.end(), s) == seen.end()) seen.push_back(s);
    }
    if (!seen.empty()) return seen.back();
    FocusScope* top = nullptr;
    // A scope with no widget drawn yet (everything under it hidden) still counts when alone.
    for (FocusScope* s : scene.findObjectsOfType<FocusScope>())
        if (s->isActiveAndEnabled()) top = s;
    return top;
}

std::vector<Selectable*> FocusNavigation::candidates(const Scene& scene, const FocusScope& scope) {
    std::vector<Selectable*> out;
    for (Widget* w : Widget::drawOrder(scene)) {
        auto* s = dynamic_cast<Selectable*>(w);
        if (!s || !s->isUsable()) continue;
        // Only its own: a selectable inside a nested scope belongs to that scope.
        if (s->gameObject().getComponentInParent<FocusScope>() != &scope) continue;
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    }
    return out;
}

Selectable* FocusNavigation::nearestInDirection(const std::vector<Selectable*>& list, const Selectable& from, Vec2 dir,
                                                Vec2 screen) {
    const ScreenRect origin = from.screenRect(screen);
    const Vec2 c0 = origin.center();
    Selectable* best = nullptr;
    float bestScore = 0.0f;
    for (Selectable* s : list) {
        if (s == &from) continue;
        const Vec2 d = s->screenRect(screen).center() - c0;
        const float along = d.x * dir.x + d.y * dir.y;
        if (along <= 1.0f) continue; // not that way
        const float across = std::fabs(d.x * dir.y - d.y * dir.x);
        // Straight ahead beats nearer but off to the side.
        const float score = along + 2.0f * across;
        if (!best || score < bestScore) {
            best = s;
            bestScore = score;
        }
    }
    return best;
}

void FocusNavigation::step(Scene& scene) {
    State& s = st();
    const std::int64_t frame = Time::frameCount();
    if (s.lastFrame == frame) return;
    s.lastFrame = frame;

    FocusScope* scope = topScope(scene);
    if (!scope) {
        s.focused.reset();
        s.scope.reset();
        return;
    }
    const Vec2 screen = screenSize();
    const std::vector<Selectable*> list = candidates(scene, *scope);
    // A new scope on top (a panel opened or closed): remember where the old one was, then start
    // where the new one wants.
    if (s.scope.get() != scope) {
        // A covered scope keeps its place; a closed one starts afresh when it opens again.
        if (FocusScope* old = s.scope.get()) old->lastFocused = old->isActiveAndEnabled() ? s.focused : Ref<Selectable>();
        s.scope = scope;
        s.focused = firstOf(*scope, list, screen);
    }
    Selectable* current = s.focused.get();
    if (!current || std::find(list.begin(), list.end(), current) == list.end()) {
        current = firstOf(*scope, list, screen);
        s.focused = current;
    }

    const bool back = anyDown({"Escape", kPadBack});
    const bool submit = anyDown({"Return", kPadSubmit});
    const bool tab = Input::getKeyDown("Tab");
    const bool shift = Input::getKey("LeftShift") || Input::getKey("RightShift");
    Vec2 dir{0.0f, 0.0f};
    if (anyDown({"UpArrow", kPadUp})) dir = {0.0f, 1.0f};
    else if (anyDown({"DownArrow", kPadDown})) dir = {0.0f, -1.0f};
    else if (anyDown({"LeftArrow", kPadLeft})) dir = {-1.0f, 0.0f};
    else if (anyDown({"RightArrow", kPadRight})) dir = {1.0f, 0.0f};
    const bool moved = tab || dir.x != 0.0f || dir.y != 0.0f;

    if (back) {
        // Back works whether or not the ring shows: Escape is never ambiguous.
        s.visible = true;
        BoundCall::invokeAll(scope->onBack, nullptr, "back on " + scope->gameObject().path());
        return;
    }
    if (!current) return;
    if (!s.visible) {
        // The first key only shows where the focus is.
        if (moved || submit) s.visible = true;
        return;
    }
    if (submit) {
        activate(*current);
        return;
    }
    if (tab) {
        const auto ordered = readingOrder(list, screen);
        auto it = std::find(ordered.begin(), ordered.end(), current);
        const long n = static_cast<long>(ordered.size());
        long i = it - ordered.begin();
        i = shift ? (i + n - 1) % n : (i + 1) % n;
        s.focused = ordered[static_cast<std::size_t>(i)];
        return;
    }
    if (dir.x != 0.0f && nudgeSlider(*current, dir.x > 0.0f ? 1 : -1)) return;
    if (dir.x != 0.0f || dir.y != 0.0f)
        if (Selectable* next = nearestInDirection(list, *current, dir, screen)) s.focused = next;
}

Selectable* FocusNavigation::focused() {
    // A scope switched off (or a scene without one) takes its focus with it.
    const FocusScope* scope = st().scope.get();
    if (!scope || !scope->isActiveAndEnabled()) return nullptr;
    Selectable* f = st().focused.get();
    return f && f->isUsable() ? f : nullptr;
}

bool FocusNavigation::ringVisible() { return st().visible && focused() != nullptr; }

void FocusNavigation::pointerPressed(const Scene& scene, Selectable* pressed) {
    st().visible = false;
    if (!pressed) return;
    FocusScope* scope = topScope(scene);
    if (!scope) return;
    const auto list = candidates(scene, *scope);
    if (std::find(list.begin(), list.end(), pressed) == list.end()) return;
    st().scope = scope;
    st().focused = pressed;
}

bool FocusNavigation::focus(Scene& scene, Selectable& target) {
    FocusScope* scope = topScope(scene);
    if (!scope) return false;
    const auto list = candidates(scene, *scope);
    if (std::find(list.begin(), list.end(), &target) == list.end()) return false;
    st().scope = scope;
    st().focused = &target;
    st().visible = true;
    return true;
}

void FocusNavigation::reset() { st() = State{}; }

} // namespace eng

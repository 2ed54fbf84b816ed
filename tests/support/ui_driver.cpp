#include "tests/support/ui_driver.hpp"

#include "base/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace orv::test {
namespace {

using app::LoggedItem;
using app::Rect;
using app::Vec2;

// Clips and rectangles meet at fractional points: a point of slack.
constexpr float kSlack = 1.0f;

Rect intersect(Rect a, Rect b) {
    return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
            {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

bool empty(Rect r) { return r.width() < kSlack || r.height() < kSlack; }

// Whether `inner` reaches beyond `outer` by more than the slack.
bool sticks_out(Rect inner, Rect outer) {
    if (empty(inner)) return false;
    if (empty(outer)) return true;
    return inner.min.x < outer.min.x - kSlack || inner.min.y < outer.min.y - kSlack ||
           inner.max.x > outer.max.x + kSlack || inner.max.y > outer.max.y + kSlack;
}

bool same_rect(Rect a, Rect b) {
    return std::abs(a.min.x - b.min.x) <= kSlack && std::abs(a.min.y - b.min.y) <= kSlack &&
           std::abs(a.max.x - b.max.x) <= kSlack && std::abs(a.max.y - b.max.y) <= kSlack;
}

std::string rect_text(Rect r) { return fmt::format("({:.0f},{:.0f})-({:.0f},{:.0f})", r.min.x, r.min.y, r.max.x, r.max.y); }

std::string name_of(const LoggedItem& item) {
    std::string name = !item.label.empty() ? "\"" + item.label + "\"" : std::string();
    if (!item.key.empty()) name += (name.empty() ? "" : " ") + std::string("[") + item.key + "]";
    if (name.empty()) name = fmt::format("id {:08x}", item.id);
    return name + " in " + item.window;
}

}  // namespace

UiDriver::UiDriver(HeadlessFrame& frames, std::function<void()> frame) : frames_(frames), frame_(std::move(frame)) {
    ImGui::SetCurrentContext(frames_.context());
    app::start_item_log();
}

UiDriver::~UiDriver() {
    ImGui::SetCurrentContext(frames_.context());
    app::stop_item_log();
}

void UiDriver::step(int frames) {
    for (int i = 0; i < frames; ++i) frame_();
}

const std::vector<LoggedItem>& UiDriver::items() const {
    ImGui::SetCurrentContext(frames_.context());
    return app::logged_items();
}

std::vector<LoggedItem> UiDriver::find_all(std::string_view label) const {
    std::vector<LoggedItem> out;
    for (const LoggedItem& item : items()) {
        // Dialog buttons pad their labels with spaces ("  Create  ").
        if (base::trim(item.label) != label && item.key != label) continue;
        // An item registered twice in one frame (a hover test, then the press) counts once.
        if (std::ranges::any_of(out, [&](const LoggedItem& o) { return o.id == item.id; })) continue;
        out.push_back(item);
    }
    return out;
}

std::optional<LoggedItem> UiDriver::find(std::string_view label, std::size_t nth) const {
    std::vector<LoggedItem> all = find_all(label);
    if (nth >= all.size()) return std::nullopt;
    return all[nth];
}

std::optional<Vec2> UiDriver::reachable_point(const LoggedItem& item) {
    const Rect r = intersect(intersect(item.rect, item.window_clip), item.draw_clip);
    if (empty(r)) return std::nullopt;
    return r.center();
}

bool UiDriver::click(std::string_view label, std::size_t nth, int settle) {
    const auto item = find(label, nth);
    const auto at = item ? reachable_point(*item) : std::nullopt;
    if (!at) return false;
    click_at(*at, 0, settle);
    return true;
}

void UiDriver::click_at(Vec2 p, int button, int settle) {
    frames_.pointer_at(p);
    step();
    frames_.button(button, true);
    step();
    frames_.button(button, false);
    step(1 + settle);
}

bool UiDriver::hover(std::string_view label, std::size_t nth, int settle) {
    const auto item = find(label, nth);
    const auto at = item ? reachable_point(*item) : std::nullopt;
    if (!at) return false;
    frames_.pointer_at(*at);
    step(1 + settle);
    return true;
}

bool UiDriver::reveal(std::string_view label, std::size_t nth, int notches) {
    for (int i = 0; i <= notches; ++i) {
        const auto item = find(label, nth);
        if (item && reachable_point(*item)) return true;
        // Over the middle of the item's window (or of the display), down
        // unless the item lies above what is shown.
        const Rect over = item && !empty(item->window_clip) ? item->window_clip
                                                            : Rect{{0.0f, 0.0f}, frames_.size()};
        const bool up = item && item->rect.max.y <= over.min.y;
        frames_.pointer_at(over.center());
        frames_.scroll(0.0f, up ? 1.0f : -1.0f);
        step(2);
    }
    return false;
}

void UiDriver::type(std::string_view text, int settle) {
    frames_.type(text);
    step(1 + settle);
}

void UiDriver::press(ImGuiKey key, ImGuiKeyChord modifiers, int settle) {
    frames_.key_press(key, modifiers);
    step(1 + settle);
}

std::vector<std::string> item_faults(const std::vector<LoggedItem>& items) {
    std::vector<std::string> out;
    std::unordered_map<app::WidgetId, const LoggedItem*> first;
    std::unordered_map<app::WidgetId, bool> told;
    for (const LoggedItem& item : items) {
        if (empty(item.rect)) continue;
        auto [seen, fresh] = first.try_emplace(item.id, &item);
        // The toolkit's multi-line field registers its id twice, as a field
        // and as its child window, over one rectangle: only different
        // rectangles make a conflict.
        if (!fresh && !same_rect(seen->second->rect, item.rect) && !told[item.id]) {
            told[item.id] = true;
            out.push_back(fmt::format("one id for two widgets: {} at {} and {} at {}", name_of(*seen->second),
                                      rect_text(seen->second->rect), name_of(item), rect_text(item.rect)));
        }
        const Rect drawn = intersect(item.rect, item.draw_clip);
        const Rect live = intersect(item.rect, item.window_clip);
        if (sticks_out(drawn, live))
            out.push_back(fmt::format("drawn but dead: {} at {}, drawn within {}, responds within {}", name_of(item),
                                      rect_text(item.rect), rect_text(item.draw_clip), rect_text(item.window_clip)));
        else if (sticks_out(live, drawn))
            out.push_back(fmt::format("hoverable where not drawn: {} at {}, drawn within {}, responds within {}",
                                      name_of(item), rect_text(item.rect), rect_text(item.draw_clip),
                                      rect_text(item.window_clip)));
    }
    return out;
}

}  // namespace orv::test

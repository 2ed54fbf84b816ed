#include "tests/support/ui_driver.hpp"

#include "base/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace orv::test {
namespace {

using app::LoggedItem;
using app::LoggedText;
using app::Rect;
using app::Vec2;

// Clips and rectangles meet at fractional points: a point of slack.
constexpr float kSlack = 1.0f;

Rect intersect(Rect a, Rect b) {
    return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
            {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

bool empty(Rect r) { return r.width() < kSlack || r.height() < kSlack; }

float area(Rect r) { return std::max(0.0f, r.width()) * std::max(0.0f, r.height()); }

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

std::string rect_text(Rect r) {
    return fmt::format("({:.0f},{:.0f})-({:.0f},{:.0f})", r.min.x, r.min.y, r.max.x, r.max.y);
}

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

const std::vector<LoggedText>& UiDriver::texts() const {
    ImGui::SetCurrentContext(frames_.context());
    return app::logged_texts();
}

const std::vector<app::LoggedScroll>& UiDriver::scrolls() const {
    ImGui::SetCurrentContext(frames_.context());
    return app::logged_scrolls();
}

const std::vector<app::LoggedFill>& UiDriver::fills() const {
    ImGui::SetCurrentContext(frames_.context());
    return app::logged_fills();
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
        const Rect over = item && !empty(item->window_clip) ? item->window_clip : Rect{{0.0f, 0.0f}, frames_.size()};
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

namespace {

// The part of an item that a pointer can reach, before other items are counted.
Rect reachable(const LoggedItem& item) { return intersect(intersect(item.rect, item.window_clip), item.draw_clip); }

// The first item added before `items[at]` in its window that takes the
// pointer from part of it: the toolkit gives the pointer to the first item
// under it, unless that one lets later items overlap it. Containers aside: a
// child window's place in its parent is never hovered itself, and an item
// that holds the earlier one whole, or is many times its size, is the row,
// list or pane behind it (its controls, a divider across it), added after
// them so that they keep the pointer. Two items of nearly one rectangle are
// never a container and its control: the later is stacked under the earlier.
const LoggedItem* covered_by(const std::vector<LoggedItem>& items, std::size_t at) {
    constexpr float kContainerRatio = 8.0f;
    constexpr float kStackedShare = 0.75f;
    const LoggedItem& item = items[at];
    const Rect mine = reachable(item);
    if (empty(mine)) return nullptr;
    for (std::size_t i = 0; i < at; ++i) {
        const LoggedItem& before = items[i];
        if (before.id == item.id || before.allow_overlap || before.child_place || before.window != item.window)
            continue;
        const Rect theirs = reachable(before);
        const Rect both = intersect(theirs, mine);
        // More than the point of slack both ways: rectangles meet at fractional points.
        if (both.width() <= kSlack || both.height() <= kSlack) continue;
        // A divider across it: edge to edge one way, thin the other.
        const bool across = (theirs.min.x <= mine.min.x + kSlack && theirs.max.x >= mine.max.x - kSlack &&
                             theirs.height() * 4.0f <= mine.height()) ||
                            (theirs.min.y <= mine.min.y + kSlack && theirs.max.y >= mine.max.y - kSlack &&
                             theirs.width() * 4.0f <= mine.width());
        // Two controls on (almost) one spot: the earlier one takes the pointer
        // over nearly all of the later, whichever holds the other.
        const bool stacked = area(both) >= kStackedShare * std::max(area(theirs), area(mine));
        const bool behind =
            !stacked && (across || !sticks_out(theirs, mine) || area(mine) >= kContainerRatio * area(theirs));
        if (!behind) return &before;
    }
    return nullptr;
}

}  // namespace

std::vector<std::string> item_faults(const std::vector<LoggedItem>& items) {
    std::vector<std::string> out;
    std::unordered_map<app::WidgetId, bool> told_covered;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (const LoggedItem* by = covered_by(items, i); by && !told_covered[items[i].id]) {
            told_covered[items[i].id] = true;
            out.push_back(fmt::format("covered: {} at {} lies under {} at {}, added before it", name_of(items[i]),
                                      rect_text(reachable(items[i])), name_of(*by), rect_text(reachable(*by))));
        }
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

namespace {

bool blank(std::string_view text) { return base::trim(text).empty(); }

constexpr std::uint8_t kReadableAlpha = 64;

// Whether `shown` lies in a region that scrolls along the axis, so that its
// edges cut what passes them by design.
bool in_scroll(const LoggedText& t, Rect shown, bool vertical, const std::vector<app::LoggedScroll>& scrolls) {
    if (vertical ? t.window_scrolls_y : t.window_scrolls_x) return true;
    return std::ranges::any_of(
        scrolls, [&](const app::LoggedScroll& s) { return s.vertical == vertical && !sticks_out(shown, s.view); });
}

}  // namespace

std::vector<std::string> text_faults(const std::vector<LoggedText>& texts,
                                     const std::vector<app::LoggedScroll>& scrolls,
                                     const std::vector<app::LoggedFill>& fills) {
    std::vector<std::string> out;
    std::vector<std::pair<Rect, const LoggedText*>> shown;
    for (const LoggedText& t : texts) {
        const Rect part = intersect(t.rect, t.clip);
        if (empty(part) || blank(t.text)) continue;
        // A watermark or a text fading away is not read against what lies over it.
        if (t.alpha >= kReadableAlpha) shown.emplace_back(part, &t);
        // Cut across the reading direction or along it, where nothing scrolls.
        const bool cut_x = t.rect.min.x < t.clip.min.x - kSlack || t.rect.max.x > t.clip.max.x + kSlack;
        const bool cut_y = t.rect.min.y < t.clip.min.y - kSlack || t.rect.max.y > t.clip.max.y + kSlack;
        if ((cut_x && !in_scroll(t, part, false, scrolls)) || (cut_y && !in_scroll(t, part, true, scrolls)))
            out.push_back(fmt::format("text cut by its clip: \"{}\" at {} shown within {}{}", t.text, rect_text(t.rect),
                                      rect_text(t.clip), t.window.empty() ? "" : " in " + t.window));
    }
    // Two texts of one surface on one line whose boxes overlap: they read as one.
    std::ranges::stable_sort(shown, {}, [](const auto& s) { return s.first.min.y; });
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& [a, ta] = shown[i];
        for (std::size_t j = i + 1; j < shown.size() && shown[j].first.min.y < a.max.y; ++j) {
            const auto& [b, tb] = shown[j];
            if (ta->surface != tb->surface) continue;
            if (ta->text == tb->text && same_rect(ta->rect, tb->rect)) continue;  // painted twice, as a glow
            const float across = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
            const float along = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
            if (across < 0.5f * std::min(a.height(), b.height()) || along <= kSlack) continue;
            // A fill painted between them over where they meet hides the earlier one there (a badge over a label).
            const Rect met = intersect(a, b);
            const auto [first, second] = std::minmax(ta->order, tb->order);
            if (std::ranges::any_of(fills, [&](const app::LoggedFill& f) {
                    return f.surface == ta->surface && f.order > first && f.order < second && !sticks_out(met, f.rect);
                }))
                continue;
            out.push_back(fmt::format("texts run together: \"{}\" at {} and \"{}\" at {}{}", ta->text,
                                      rect_text(ta->rect), tb->text, rect_text(tb->rect),
                                      ta->window.empty() ? "" : " in " + ta->window));
        }
    }
    return out;
}

}  // namespace orv::test

/*
 * The order a list last showed is stored in the UI memory under its widget id, as row keys and not
 * positions, because positions change with every sort. steady_row_order works out an order and
 * rewrites that record; row_order_unchanged compares tokens and pointer state and merely renews
 * the frame stamp. A caller can therefore try the latter first and build keys only when it returns
 * false.
 */
#include "app/widgets/held_order.hpp"

#include <string_view>
#include <unordered_map>

#include "app/ui/context.hpp"
#include "app/ui/input.hpp"

namespace orv::app {

namespace {

// What a list showed in the frame it was last drawn.
struct HeldOrder {
    std::vector<std::string> keys;
    std::uint64_t sort_token = 0;
    // Frame number of the last drawing; a list skipped for a frame loses its hold.
    std::uint64_t drawn = 0;
    std::uint64_t rows_token = 0;
    bool over = false;  // the pointer was over the list
};

bool pointer_over(Rect area) { return pointer_known() && area.contains(pointer_position()); }

}  // namespace

std::vector<std::size_t> held_row_order(std::span<const std::string> shown, std::span<const std::string> sorted) {
    std::unordered_map<std::string_view, std::vector<std::size_t>> places;
    // Filled backwards so that back() is the lowest unused place: for sorted {A, B, A}, A maps to
    // {2, 0}, and the first A shown takes 0, the second 2.
    for (std::size_t i = sorted.size(); i-- > 0;) places[sorted[i]].push_back(i);
    std::vector<bool> taken(sorted.size(), false);
    std::vector<std::size_t> out;
    out.reserve(sorted.size());
    for (const std::string& k : shown) {
        auto it = places.find(k);
        if (it == places.end() || it->second.empty()) continue;
        const std::size_t i = it->second.back();
        it->second.pop_back();
        taken[i] = true;
        out.push_back(i);
    }
    // For shown {C, A} and sorted {A, B, C} the loop above gives 2, 0 and this one appends 1.
    for (std::size_t i = 0; i < sorted.size(); ++i)
        if (!taken[i]) out.push_back(i);
    return out;
}

std::vector<std::size_t> steady_row_order(UiContext& ui, WidgetId id, Rect area, std::uint64_t sort_token,
                                          std::span<const std::string> sorted, std::uint64_t rows_token) {
    const std::uint64_t frame = ui.memory().frame();
    HeldOrder* held = ui.memory().find<HeldOrder>(id);
    const bool over = pointer_over(area);
    std::vector<std::size_t> order;
    // The + 1 accepts a record from the previous frame or from an earlier call in this one.
    if (held && over && held->sort_token == sort_token && held->drawn + 1 >= frame) {
        order = held_row_order(held->keys, sorted);
    } else {
        order.resize(sorted.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    }
    HeldOrder next{{}, sort_token, frame, rows_token, over};
    next.keys.reserve(order.size());
    // Keys are saved as displayed, not as sorted, so the next frame holds what the user saw.
    for (std::size_t i : order) next.keys.push_back(sorted[i]);
    ui.memory().put(id, std::move(next));
    return order;
}

bool row_order_unchanged(UiContext& ui, WidgetId id, Rect area, std::uint64_t sort_token, std::uint64_t rows_token) {
    const std::uint64_t frame = ui.memory().frame();
    HeldOrder* held = ui.memory().find<HeldOrder>(id);
    if (!held || rows_token == 0 || held->rows_token != rows_token || held->sort_token != sort_token ||
        held->over != pointer_over(area) || held->drawn + 1 < frame)
        return false;
    held->drawn = frame;
    return true;
}

}  // namespace orv::app

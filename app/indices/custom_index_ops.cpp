// The application's operations on its custom indices.
#include "app/indices/custom_index_ops.hpp"

#include "app/indices/custom_indices_store.hpp"
#include "app/indices/index_store.hpp"
#include "engine/indices/index_ops.hpp"
#include "engine/indices/index_refs.hpp"

namespace orv::app {

// Makes the change in a copy of the list and puts it in place only after the self-reference check,
// so a refusal leaves the state and the saved list untouched.
base::Result<std::string> upsert_custom_index(core::StoreWrite can_write, const IndicesContext& cx,
                                              const std::optional<std::string>& edited, std::string_view name,
                                              std::vector<core::Symbol> members, engine::indices::Weighting weighting) {
    CustomIndicesState& state = cx.indices;
    // The ticker the index will have: its own when edited, else the new one.
    auto draft = state.defs;
    const std::string ticker = engine::indices::upsert_index(draft, edited, name, members, weighting);
    // Checked against the list before the change: if index A has B as a member, editing B to
    // include A is refused here.
    if (auto why = engine::indices::index_reference_error(state.defs, ticker, members)) return base::fail(*why);
    state.defs = std::move(draft);
    // The compare view and the map of every index are turned off, so the panel turns to the index
    // just made or edited.
    state.view.compare_on = false;
    state.view.every_index_map_on = false;
    state.shown_index = ticker;
    state.open_when_ready = ticker;
    save_custom_indices(can_write, cx);
    cx.arranged_tab = cx.shown_tab = BottomTab::Indices;
    request_index_member_history(cx);
    refresh_custom_indices(can_write, cx);
    return ticker;
}

// Doesn't check that the ticker exists, and leaves the compare and map views as they are.
void show_custom_index(const IndicesContext& cx, std::string_view ticker) {
    cx.indices.shown_index = std::string(ticker);
    cx.arranged_tab = cx.shown_tab = BottomTab::Indices;
}

void delete_custom_index(core::StoreWrite can_write, const IndicesContext& cx, std::string_view ticker) {
    CustomIndicesState& state = cx.indices;
    engine::indices::delete_index(state.defs, ticker);
    // Deleting the shown index moves the panel to the first one left, or to none when the list is
    // empty; deleting another keeps the shown one.
    if (state.shown_index == ticker) {
        state.shown_index.reset();
        if (!state.defs.empty()) state.shown_index = state.defs.front().ticker;
    }
    save_custom_indices(can_write, cx);
    cx.refresh_watchlist_quotes();
}

bool toggle_custom_index_member(core::StoreWrite can_write, const IndicesContext& cx, std::string_view ticker,
                                std::string_view id) {
    // A refused toggle returns before anything is saved, requested or recomputed.
    if (!engine::indices::toggle_index_member(cx.indices.defs, ticker, id)) return false;
    save_custom_indices(can_write, cx);
    request_index_member_history(cx);
    refresh_custom_indices(can_write, cx);
    return true;
}

}  // namespace orv::app

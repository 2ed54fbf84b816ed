// A panel's drawing and its apply step, compiled by tests/store_write.cmake:
// as it stands (the control, which must compile) and with the plants below
// (ORV_PLANTS: each a function of its own, each of which must not compile).
// The right to write the workspace reaches the apply step only, so a write or
// a right made up while the panel draws is refused.
#include "app/watchlists/watchlist_panel.hpp"

namespace orv::app {

WatchlistPanelOut planted_watchlist_panel(const WatchlistPanelContext& cx);
void planted_apply(core::StoreWrite can_write, const WatchlistPanelContext& cx);

// While it draws, the panel only hands back what the user asked for.
WatchlistPanelOut planted_watchlist_panel(const WatchlistPanelContext& cx) {
    WatchlistPanelOut out;
    if (!cx.store.watchlists.lists.empty()) out.actions.emplace_back(watch_panel_action::NewList{});
    return out;
}

#if defined(ORV_PLANTS)
void plant_draw_writes(const WatchlistPanelContext& cx);
void plant_draw_makes_right(const WatchlistPanelContext& cx);

void plant_draw_writes(const WatchlistPanelContext& cx) {
    new_watchlist(cx.store);  // stores a new list while it draws
}

void plant_draw_makes_right(const WatchlistPanelContext& cx) {
    new_watchlist(core::StoreWrite{}, cx.store);  // makes itself the right
}
#endif

// Its apply step, handed the right by the frame, writes.
void planted_apply(core::StoreWrite can_write, const WatchlistPanelContext& cx) { new_watchlist(can_write, cx.store); }

}  // namespace orv::app

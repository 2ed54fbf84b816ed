// The Indices tab of the bottom panel: the list of custom indices on the left
// and, on the right, the map of every index, the comparison of indices, one
// index in detail (its figures and its members as a table or a heat map), or
// the empty state.
#pragma once

#include "app/indices/index_form.hpp"
#include "app/indices/indices_context.hpp"
#include "app/widgets/panel_env.hpp"
#include "core/store_write.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orv::app {

struct LogoState;

// What the tab works with besides the indices' own context: the logos it
// paints, and whether a dialog is open (the every-index map leaves the keys
// to it).
struct IndicesPanelContext {
    IndicesContext indices;
    LogoState& logos;
    bool dialog_open = false;
};

// What the user asked of the window: the index editor to open, on an index or
// empty for a new one.
struct IndicesTabAction {
    std::optional<IndexDialogFrame> open_editor;
};

inline constexpr std::string_view kNoIndicesYet = "No indices yet";
inline constexpr std::string_view kCompareTitle = "Compare indices";

// The whole tab in `region`: requests what its members need, computes, draws.
IndicesTabAction indices_tab(core::StoreWrite can_write, const IndicesPanelContext& cx, PanelEnv& env, Rect region);

// The panel right of the list; what the user asked for goes into `out`.
void indices_panel(core::StoreWrite can_write, const IndicesPanelContext& cx, PanelEnv& env, Rect rect,
                   IndicesTabAction& out);

// The header's warning over members the price service no longer has: their
// tickers in member order, one or several ("symbol", "symbols").
std::string missing_members_tip(const std::vector<std::string>& tickers);

// Columns of the metric cards: 14, 7 or 5 when the cards keep their minimum width, else 3.
int metric_card_columns(float available, float min_card);

}  // namespace orv::app

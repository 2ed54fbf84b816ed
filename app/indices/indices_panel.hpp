// The Indices tab of the bottom panel: the list of custom indices on the left
// and, on the right, the map of every index, the comparison of indices, one
// index in detail (its figures and its members as a table or a heat map), or
// the empty state.
#pragma once

#include "app/indices/indices_context.hpp"
#include "app/widgets/panel_env.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orv::app {

struct LogoState;
struct ModalDialog;

// What the tab works with besides the indices' own context: the logos it
// paints, and the window's dialog, in which the index editor opens (the
// every-index map leaves the keys to an open dialog).
struct IndicesPanelContext {
    IndicesContext indices;
    LogoState& logos;
    std::optional<ModalDialog>& modal;
};

inline constexpr std::string_view kNoIndicesYet = "No indices yet";
inline constexpr std::string_view kCompareTitle = "Compare indices";

// The whole tab in `region`: requests what its members need, computes, draws.
void indices_tab(const IndicesPanelContext& cx, PanelEnv& env, Rect region);

// The panel right of the list.
void indices_panel(const IndicesPanelContext& cx, PanelEnv& env, Rect rect);

// The header's warning over members the price service no longer has: their
// tickers in member order, one or several ("symbol", "symbols").
std::string missing_members_tip(const std::vector<std::string>& tickers);

// Columns of the metric cards: 14, 7 or 5 when the cards keep their minimum width, else 3.
int metric_card_columns(float available, float min_card);

}  // namespace orv::app

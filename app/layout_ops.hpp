// The layout's charts as a whole: slots from saved charts, which chart is
// active, the grid, the saved form of the live layout, applying a saved one,
// and keeping the other charts' views in step with the one the user moves.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "app/indices/indices_context.hpp"
#include "app/layout_replay/layout_replay.hpp"
#include "app/layouts/layout.hpp"
#include "app/layouts/layout_store.hpp"
#include "app/layouts/layouts_menu.hpp"
#include "core/symbol.hpp"
#include "series/bar.hpp"

namespace orv::app {

class App;
struct Chart;
struct ChartSlot;

// A live chart from its saved form: no bars, no drawings, no data session.
Chart chart_from_state(const ChartState& state);
ChartSlot new_chart_slot(const ChartState& state);

// Makes chart `index` the active one; nothing for the current index, one
// beyond the list or an empty entry. The outgoing chart's gesture ends.
void set_active_chart(App& app, std::uint64_t index);

// Another grid: charts beyond it are stored and closed from the end, new
// ones are copies of the active chart with their own drawings and sessions.
void set_layout_grid(App& app, LayoutGrid grid);

LayoutState layout_state_of_app(const App& app);

// Opens `symbol` on the active chart, or on every chart when the layout keeps
// symbols in step; the market map gives way to the charts.
void set_symbol_in_layout(App& app, const core::Symbol& symbol);

// Replaces the charts by a saved layout's; the old charts' drawings are
// written and their sessions closed first. A layout without charts keeps
// the active chart as its only chart rather than failing.
void apply_layout(App& app, LayoutState state);

// The time at the chart's right edge and the span 800 points cover, in ms;
// none for a monthly interval or a chart without bars.
std::optional<std::pair<std::int64_t, std::int64_t>> visible_time_span(const Chart& chart);
// The fractional bar position of `time_ms`: between bars by their times,
// beyond either end by the interval's length.
double bar_index_at_time(std::span<const series::Bar> bars, std::int64_t interval_ms, std::int64_t time_ms);
// With time or date-range sync on, every other chart follows chart `lead`.
void sync_views_from_chart(App& app, std::uint64_t lead);

// The custom indices' context over the window's states, built for each call.
IndicesContext indices_context(App& app);
// The layout replay's context over the window's states, built for each call
// (the states are the App's references, so a const App gives them too).
LayoutReplayContext layout_replay_context(const App& app);
// The layout store's context over the window's states, built for each call.
LayoutStoreContext layout_store_context(App& app);
// Carries out what the layouts menu and the grid menu asked for, in order.
void apply_layouts_menu_actions(App& app, std::span<const LayoutsMenuAction> actions);

}  // namespace orv::app

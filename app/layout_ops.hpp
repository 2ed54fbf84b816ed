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
#include "core/store_write.hpp"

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
void set_layout_grid(core::StoreWrite can_write, App& app, LayoutGrid grid);

LayoutState layout_state_of_app(const App& app);

// Opens `symbol` on the active chart, or on every chart when the layout keeps
// symbols in step; the market map gives way to the charts.
void set_symbol_in_layout(core::StoreWrite can_write, App& app, const core::Symbol& symbol);

// Replaces the charts by a saved layout's; the old charts' drawings are
// written and their sessions closed first. A layout without charts keeps
// the active chart as its only chart rather than failing.
void apply_layout(core::StoreWrite can_write, App& app, LayoutState state);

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
// The layout store's context over the window's states, built for each call.
LayoutStoreContext layout_store_context(App& app);
// Carries out what the layouts menu and the grid menu asked for, in order.
void apply_layouts_menu_actions(core::StoreWrite can_write, App& app, std::span<const LayoutsMenuAction> actions);

// The layout's replay over the window's states, for the chart's pane, the
// chart grid and the date dialog.
bool layout_ready_for_replay(const App& app);
void pick_layout_replay_candle(App& app, std::int64_t open_ms);
void try_start_layout_replay(App& app, const ReplayClock& clock, ReplayWake& wake);
std::optional<std::int64_t> next_layout_replay_time(const App& app, std::int64_t t);
void layout_replay_tick(App& app, const ReplayClock& clock, ReplayWake& wake);
void exit_layout_replay(App& app);
void layout_replay_play_pause(App& app, const ReplayClock& clock, ReplayWake& wake);
void layout_replay_cycle_speed(App& app, const ReplayClock& clock, ReplayWake& wake);
bool layout_replay_waits_for_pick(const App& app);
void cancel_replay_date_load(App& app);

}  // namespace orv::app

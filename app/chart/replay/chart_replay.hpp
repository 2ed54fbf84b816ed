// Bar replay of one chart: starting from a picked bar, ending it, and the two
// operations through which a replay of the whole layout drives the chart on
// its common clock. The chart keeps working on the visible bars only; the
// bars still to come wait in its replay record.
#pragma once

#include "core/timeframe.hpp"
#include "series/bar.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orv::app {

struct Chart;

// The length of one bar of `tf` in ms; none for months, which vary.
std::optional<std::int64_t> replay_bar_ms(core::Timeframe tf);

// Off becomes picking a start bar; picking before any click becomes off
// again, untouched; a running replay stops.
void toggle_chart_replay(Chart& chart);
// Starts (or restarts) single-chart replay so that displayed bar `index` is
// the last one shown. Nothing for an index beyond the bars or a chart in a
// layout replay.
void start_chart_replay_at(Chart& chart, std::size_t index);
// Reveals the next hidden bar through the live-bar path; false (and playing
// off) when none is left or a layout replay drives the chart.
bool step_chart_replay(Chart& chart);
// Ends any replay: every bar back and the newest in view. A start not yet
// picked is only dropped.
void stop_chart_replay(Chart& chart);

// Sets the chart up for a layout replay at `chosen_ms`, given the wall clock:
// only bars closed by `now_ms` take part, those closed by `chosen_ms` show.
// False (and nothing changes) for an interval without a fixed bar length.
bool closed_bars_for_replay(Chart& chart, std::int64_t chosen_ms, std::int64_t now_ms);
// The same for every chart of a layout, side by side on the data-parallel
// pool (each chart computes its studies again); true when every chart could
// take part.
bool closed_bars_for_replay(std::span<Chart* const> charts, std::int64_t chosen_ms, std::int64_t now_ms);
// Brings a chart in layout replay forward to `time_ms`: every closed bar that
// closed by then joins through the live-bar path. False when the time would
// go backwards (nothing changes then).
bool advance_chart_replay(Chart& chart, std::int64_t time_ms);

// Open time + bar length, saturating.
std::int64_t replay_bar_close(std::int64_t open_ms, std::int64_t bar_ms);
// How many leading bars have closed by `t` (the series is oldest first).
std::size_t bars_closed_by(std::span<const series::Bar> bars, std::int64_t bar_ms, std::int64_t t);
// The bars a chart offers a layout replay: its set-aside series while it
// takes part in one, its source bars otherwise.
const std::vector<series::Bar>& replay_offered_bars(const Chart& chart);

}  // namespace orv::app

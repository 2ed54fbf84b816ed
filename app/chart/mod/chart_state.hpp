// A chart as a whole: its saved state, a change of symbol or interval, and a
// change of style that rebuilds only what the new style makes stale.
#pragma once

#include "app/chart/mod/saved.hpp"

#include <cstdint>
#include <span>

namespace orv::app {

struct Chart;

ChartState chart_state_of(const Chart& chart);
// A layout's charts with every study key held once: a study whose key an
// earlier chart (or study) already holds (a chart copied into a new slot, a
// layout padded with copies of its first chart) loses it and is given a new
// one when it is made, so an alert never finds two studies by one key.
void keep_study_keys_apart(std::span<ChartState> charts);
// Clears everything data-related for the new symbol and interval; studies,
// compares, panes, drawings, style and flags stay. The caller requests the
// new data under a new request id.
void reinit_chart_symbol(Chart& chart, core::Symbol symbol, std::uint32_t count, core::TimeUnit unit);
void set_chart_style(Chart& chart, ChartStyle style);
// Prices adjusted for dividends or not: the working bars and studies are rebuilt.
void set_chart_dividend_adjustment(Chart& chart, bool on);
// With or without the extended trading hours: the chart starts over as for a
// new symbol; the caller requests the data again.
void set_chart_extended_hours(Chart& chart, bool on);

}  // namespace orv::app

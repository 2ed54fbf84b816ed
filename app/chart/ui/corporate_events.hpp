// Dividends, splits and earnings dates as lettered circles along the bottom
// of the main pane, with their tooltip texts. Future events (the next
// earnings date) sit beyond the newest bar at the distance their date implies.
#pragma once

#include "app/ui/painter.hpp"
#include "core/timeframe.hpp"
#include "data/earnings.hpp"
#include "series/bar.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace orv::app {

struct Chart;
struct PaneFrame;

std::string dividend_event_text(double amount, std::string_view currency, std::int64_t time);
// "Split or bonus" on Indian exchanges; a ratio below 1 is a reverse split.
std::string split_event_text(double ratio, std::int64_t time, bool indian_exchange);
// Upcoming (no reported EPS) or reported earnings.
std::string earnings_event_text(const data::EarningsRow& row);
// The marker's fill: grey upcoming, red below the estimate, else green.
Rgba earnings_event_fill(const data::EarningsRow& row);

// The fractional bar position of an event at `t`: the first bar of its day
// (or of a later day within a week), or beyond the newest bar for a future
// date; none when it falls in a gap of more than a week in the data.
struct EventPlace {
    double index = 0.0;
    bool beyond = false;  // after the newest bar
};
std::optional<EventPlace> corporate_event_place(std::span<const series::Bar> bars, const date::time_zone* zone,
                                                core::Timeframe tf, std::int64_t t);

// Paints the chart's events in its main pane; returns the text of the
// marker under the pointer (the last one painted wins).
std::optional<std::string> paint_corporate_events(Painter& painter, const Chart& chart, const PaneFrame& frame,
                                                  std::optional<Vec2> pointer);

}  // namespace orv::app

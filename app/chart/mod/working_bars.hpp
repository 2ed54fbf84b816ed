// The working bars a chart draws and computes on: the raw bars adjusted for
// dividends when asked, then transformed by the chart type.
#pragma once

#include "app/chart/mod/bar_transform.hpp"
#include "series/bar.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace date {
class time_zone;
}

namespace orv::app {

struct Chart;

// Earlier prices scaled down by each dividend's share of the close before its
// ex-day (the zone gives the exchange's days); volumes are never scaled.
std::vector<series::Bar> adjust_for_dividends(std::span<const series::Bar> raw,
                                              std::span<const std::pair<std::int64_t, double>> dividends,
                                              const date::time_zone* zone);

// The bars, bricks, lines or columns of a transform; element times stay
// strictly increasing.
std::vector<series::Bar> transform_bars(std::vector<series::Bar> bars, const BarTransform& transform);

// One Heikin Ashi bar from a raw bar and the (open, close) it continues from.
series::Bar heikin_ashi_bar(const series::Bar& raw, double prev_open, double prev_close);

// The chart's working bars; sets its `transform_key`, `transform_param`,
// `refused_box` and, for the element-building types, `bricks`.
std::vector<series::Bar> build_adjusted_bars(Chart& chart);

// After a live bar went into `raw_bars` (appended, or replacing the newest),
// brings a brick chart type's working bars up to date from `bricks` and gives
// the index of the first element that changed; none when they must be built
// again (no cursor, adjusted prices, a changed style, or past the brick bound).
std::optional<std::size_t> extend_working_bricks(Chart& chart, bool appended);

}  // namespace orv::app

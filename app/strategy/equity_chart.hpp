// The Overview's chart of a run: the equity per bar against buy-and-hold
// from the first open, the drawdown bars beneath and the hover read-out.
#pragma once

#include "app/ui/painter.hpp"
#include "series/bar.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orv::app {

struct EquitySeries {
    std::vector<double> equity;
    std::vector<double> buy_hold;
    std::vector<double> drawdown;
    double max_drawdown = 0.0;
    std::vector<Vec2> points;          // the painter's buffer for the two lines
    std::vector<std::uint32_t> shown;  // the indices drawn of one series
};

// The indices of `values` worth drawing across `columns` screen columns:
// all of them when there are at most four per column, else per column its
// first, lowest, highest and last value in index order, which draws the same
// line as all of them.
void equity_drawn_indices(std::span<const double> values, std::size_t columns, std::vector<std::uint32_t>& out);

// n = the shorter of the equity list and the bars; empty below 2 values.
void equity_series(std::span<const double> equity, std::span<const series::Bar> bars, double capital,
                   EquitySeries& out);

struct EquityChartInput {
    Rect area;
    double capital = 0.0;
    std::span<const series::Bar> bars;
    std::string_view time_zone;
    std::string_view suffix;      // currency of the amounts
    std::optional<Vec2> pointer;  // when the pointer is over the area
};

void paint_equity_chart(Painter& painter, const ThemePalette& palette, const EquityChartInput& in, EquitySeries& series,
                        Mesh& scratch);

}  // namespace orv::app

// The texts and colours of the strategy report: the rows of its four tables,
// the Overview's tiles and the trade list's running profit sums. Built fresh
// every frame from a finished run; nothing here computes a metric.
#pragma once

#include "app/theme.hpp"
#include "app/widgets/panel_display.hpp"
#include "core/timeframe.hpp"
#include "series/bar.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::engine {
struct StrategyReport;
struct StrategyProps;
struct ClosedTrade;
}  // namespace orv::engine

namespace orv::app {

struct Chart;

struct ReportRow {
    std::string label;
    std::vector<ReportCell> cells;
};

// What the Properties table reads of the chart.
struct ReportChartFacts {
    std::string_view symbol_id;
    core::Timeframe interval;
    std::span<const series::Bar> bars;
    std::string_view time_zone;
};

// The chart symbol's currency, "USD" when it has none.
std::string_view report_currency(std::string_view currency);

std::vector<ReportRow> performance_rows(const engine::StrategyReport& report, std::string_view suffix,
                                        const ThemePalette& palette);
std::vector<ReportRow> trades_analysis_rows(const engine::StrategyReport& report, std::string_view suffix,
                                            const ThemePalette& palette);
std::vector<ReportRow> ratio_rows(const engine::StrategyReport& report, std::string_view suffix,
                                  const ThemePalette& palette);
std::vector<ReportRow> properties_rows(const engine::StrategyProps& props, const ReportChartFacts& chart,
                                       std::string_view suffix, const ThemePalette& palette);

struct OverviewTile {
    std::string caption;
    std::string value;
    std::string note;
    Rgba colour;
};
// Five tiles, six when trades are open.
std::vector<OverviewTile> overview_tiles(const engine::StrategyReport& report, std::string_view suffix,
                                         const ThemePalette& palette);

// The running sum of the trades' profits, oldest first, each including its own trade.
void cumulative_profits(std::span<const engine::ClosedTrade> trades, std::vector<double>& out);

}  // namespace orv::app

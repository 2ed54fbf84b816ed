// The results of a walk-forward, Monte Carlo or portfolio run beside the
// lab's setup form: a grid of headline tiles, one chart and a table, rebuilt
// every frame from the kept result of the chosen run kind.
#pragma once

#include "app/lab/lab_setup.hpp"
#include "app/lab/lab_table_view.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/strategy/report_rows.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace date {
class time_zone;
}

namespace orv::engine {
struct WfResults;
struct McResults;
struct PortfolioResult;
}  // namespace orv::engine

namespace orv::app {

struct Chart;
struct LabState;

inline constexpr std::string_view kLabEfficiencyNote =
    "Efficiency: out-of-sample profit per bar as a share of in-sample profit per bar. Above 50% is usually read as "
    "robust.";

struct LabTile {
    std::string value;
    std::string_view caption;
    Rgba colour;
};

// The tile grid: how many tiles a row holds at `width` for `count` tiles (at
// least one), and the width of each.
struct LabTileColumns {
    std::size_t columns = 1;
    float width = 0.0f;
};
LabTileColumns lab_tile_columns(float width, std::size_t count);
// The date of an instant in the zone ("2024-03-01"); empty outside the dated range.
std::string lab_date_format(std::int64_t ms, const date::time_zone* zone);

// The x labels of the charts: "After trade 12", and a bar time in the zone.
std::string mc_trade_label(double x);
std::string lab_time_label(double x, std::string_view zone);
// The chart's height for a content area `content_h` high.
float lab_chart_height(float content_h);

// Where the Monte Carlo chart and its percentile table go in `area`.
struct LabMcLayout {
    Rect chart;
    Rect table;
};
LabMcLayout lab_mc_layout(Rect area, float chart_h);

std::vector<LabTile> lab_mc_tiles(const engine::McResults& r, McMethod method, std::string_view currency,
                                  const ThemePalette& p);
// A walk-forward in which no run went through has no figures to show, only
// the failure: "All {} runs failed: {}" with the count and the first run's
// words. None when some run went through.
inline constexpr std::string_view kLabAllRunsFailed = "All {} runs failed: {}";
std::optional<std::string> lab_wf_failed_text(const engine::WfResults& r);
// The tile that tells the windows that failed ("2 of 41"), beside the
// others when any did, and a failed window's out-of-sample figure.
inline constexpr std::string_view kLabFailedWindows = "Failed windows";
inline constexpr std::string_view kLabWindowFailed = "Failed";
std::vector<LabTile> lab_wf_tiles(const engine::WfResults& r, std::string_view currency, const ThemePalette& p);
std::vector<LabTile> lab_portfolio_tiles(const engine::PortfolioResult& r, std::string_view currency,
                                         const ThemePalette& p);

std::vector<ReportRow> lab_mc_rows(const engine::McResults& r, const ThemePalette& p);
std::vector<std::string> lab_wf_headers(const engine::WfResults& r);
std::vector<LabTableRow> lab_wf_rows(const engine::WfResults& r, std::string_view currency, const date::time_zone* zone,
                                     const ThemePalette& p);
std::vector<std::string> lab_portfolio_headers();
std::vector<LabTableRow> lab_portfolio_rows(const engine::PortfolioResult& r, std::string_view currency,
                                            const ThemePalette& p);

// What the results view reads: the kept runs, the setup's chosen run kind and
// the active chart, whose currency and zone the figures are told in.
struct LabResultsContext {
    const LabState& state;
    const LabSetup& setup;
    const Chart& chart;
};

// The view of the chosen run kind's kept result; nothing when there is none.
void lab_results_view(const LabResultsContext& cx, PanelEnv& env, Rect area);

}  // namespace orv::app

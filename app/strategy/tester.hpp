// The strategy tester's runner: per chart, one run per strategy (its final
// broker and report) and the marks the chart pane paints for the chosen run,
// recomputed only when the chart's bars, studies or Python outputs changed.
#pragma once

#include "engine/strategy_run.hpp"

#include "base/json_value.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct Chart;
struct ChartScript;

// The report panel's tabs, by their stored number.
enum class ReportTab : std::uint8_t {
    Overview = 0, Performance = 1, TradesAnalysis = 2, Ratios = 3, ListOfTrades = 4, Properties = 5
};

// What the tester keeps per chart; it travels with the chart's slot.
struct StrategyTesterState {
    std::vector<engine::StrategyRun> runs;
    std::optional<std::uint64_t> selected_run;  // study id; none: the first run
    engine::RunKey run_key;
    std::string export_status;
    ReportTab report_tab = ReportTab::Overview;
};

// The user's saved overrides of a script's strategy properties; an empty
// object when none are saved or the saved text is not one JSON value.
base::json::Value load_strategy_props(core::Workspace& workspace, std::string_view script_id);

struct TesterContext {
    std::int64_t now_ms = 0;
    // The saved overrides for a script id (see load_strategy_props).
    std::function<base::json::Value(std::string_view script_id)> load_props;
};

// Whether the chart's last bar is still forming at `now_ms`.
bool chart_last_bar_forming(const Chart& chart, std::int64_t now_ms);

void run_script_strategy(Chart& chart, StrategyTesterState& tester, std::span<const ChartScript> scripts,
                         const TesterContext& context);

}  // namespace orv::app

// The strategy tester's runner: per chart, one run per strategy (its final
// broker and report) and the marks the chart pane paints for the chosen run,
// recomputed only when the chart's bars, studies or Python outputs changed.
#pragma once

#include "app/strategy_tester_state.hpp"
#include "base/json_value.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

struct Chart;
struct ChartScript;

struct TesterContext {
    std::int64_t now_ms = 0;
    // The saved overrides for a script id (see load_strategy_props in scripting/props_cache.hpp).
    std::function<base::json::Value(std::string_view script_id)> load_props;
};

// Whether the chart's last bar is still forming at `now_ms`.
bool chart_last_bar_forming(const Chart& chart, std::int64_t now_ms);

// A strategy whose script stopped on an error has no run: its report is the
// error ("<path>: <the script's words>"), for the strategy at `path` when one is
// named, else the first strategy that failed; none when no strategy failed.
std::optional<std::string> failed_strategy_text(std::span<const ChartScript> scripts, std::string_view path = {});

void run_script_strategy(Chart& chart, StrategyTesterState& tester, std::span<const ChartScript> scripts,
                         const TesterContext& context);

}  // namespace orv::app

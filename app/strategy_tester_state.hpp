// What the strategy tester keeps per chart: its runs and the report's view of
// them. It travels with the chart's slot, so it sits below the features that
// read it (the tester and its report, the lab, the still renderer).
#pragma once

#include "engine/strategy_run.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

// The report panel's tabs, by their stored number.
enum class ReportTab : std::uint8_t {
    Overview = 0,
    Performance = 1,
    TradesAnalysis = 2,
    Ratios = 3,
    ListOfTrades = 4,
    Properties = 5
};

struct StrategyTesterState {
    std::vector<engine::StrategyRun> runs;
    std::optional<std::uint64_t> selected_run;  // study id; none: the first run
    engine::RunKey run_key;
    std::string export_status;
    ReportTab report_tab = ReportTab::Overview;
};

}  // namespace orv::app

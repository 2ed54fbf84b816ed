// A chart of the layout together with everything the application keeps beside
// it, so that it all travels with the chart when slots are exchanged.
#pragma once

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_script.hpp"
#include "app/chart/view/pane_state.hpp"
#include "app/strategy_tester_state.hpp"

#include <cstdint>
#include <vector>

namespace orv::app {

struct ChartSlot {
    Chart chart;
    ChartUiState ui;  // the chart pane's state between frames
    StrategyTesterState strategy_state;
    std::vector<ChartScript> scripts;
    std::uint64_t drawings_saved_revision = 0;
    // The chart's data session was asked for under its current request id.
    bool data_requested = false;
};

}  // namespace orv::app

// A chart whose scripts come from a folder of the test's own and run on the
// calling thread, for tests that hold what a script does to what the chart
// shows.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/chart/mod/chart.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::app::test {

struct ScriptChart {
    orv::test::TempDir dir;
    ChartScriptsState st;
    Chart chart;
    std::vector<ChartScript> scripts;

    ScriptChart(const core::Symbol& symbol, std::vector<series::Bar> bars) {
        st.folder = dir.path();
        st.libraries.background = false;
        st.start_workers = false;
        chart = new_chart(1, symbol, 1, core::TimeUnit::Hour);
        chart.bars = std::move(bars);
    }
    void write(const std::string& rel, const std::string& text) {
        std::ofstream(dir.path() / rel, std::ios::binary | std::ios::trunc) << text;
    }
};

}  // namespace orv::app::test

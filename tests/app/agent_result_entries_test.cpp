/*
 * Checks the small JSON lists that agent tools put into their results: script errors, screener
 * errors and the plot values at one bar. The tests build scripts, rows and a study by hand and
 * compare the whole list, so an extra entry fails as surely as a missing one. No application is
 * started.
 */
#include "app/agent_tools/result_entries.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_script.hpp"
#include "app/screener/screen_state.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include <cmath>
#include <limits>

namespace orv::app {
namespace {

using nlohmann::json;

// An entry needs both an error and no study id. A script that is on the chart is left out even
// when it has an error.
TEST(AgentResultEntries, OnlyScriptsOffTheChartWithAnErrorAreListed) {
    struct Case {
        std::optional<std::uint64_t> study;
        std::optional<std::string> error;
        bool listed;
    } cases[] = {
        {std::nullopt, "line 3: no such variable", true},
        {std::nullopt, std::nullopt, false},
        {7, "a run-time error on the chart", false},
        {7, std::nullopt, false},
    };
    for (const auto& c : cases) {
        ChartScript s;
        s.path = "lib/a.pine";
        s.study_id = c.study;
        s.error = c.error;
        const json expected =
            c.listed ? json::array({{{"error", *c.error}, {"script_file", "lib/a.pine"}}}) : json::array();
        EXPECT_EQ(script_error_entries(std::span<const ChartScript>(&s, 1)), expected) << c.error.value_or("-");
    }
}

TEST(AgentResultEntries, OnlyScreenerRowsWithAnErrorAreListed) {
    std::vector<ScreenRow> rows(3);
    rows[0].symbol.id = "NASDAQ:AAPL";
    rows[1].symbol.id = "NASDAQ:MSFT";
    rows[1].error = "no data";
    rows[2].symbol.id = "NYSE:IBM";
    // An empty error text still counts as an error, since what matters is whether one is set. The
    // first row has none set and is left out.
    rows[2].error = "";
    EXPECT_EQ(screener_error_entries(rows),
              json::parse(R"([{"error":"no data","symbol":"NASDAQ:MSFT"},{"error":"","symbol":"NYSE:IBM"}])"));
    EXPECT_EQ(screener_error_entries({}), json::array());
}

TEST(AgentResultEntries, PlotValuesAtABarTakeAtLeastTwoDecimals) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    series::BuiltinEntry entry;
    entry.plots.resize(3);
    entry.plots[0].title = "Fast";
    entry.plots[1].title = "Slow";
    entry.plots[2].title = "Short";
    StudyEntry study;
    study.instance.entry = &entry;
    study.instance.outputs.values = {{1.0, 2.5, 3.14159}, {10.0, nan, 30.0}, {5.0}};
    using Pairs = std::vector<std::pair<std::string, json>>;
    // Bars are counted from 1, so bar 3 reads index 2: 3.14159 becomes "3.14" even when 0 decimals
    // are asked for. NaN becomes null. "Short" has one value and is listed at bar 1 only, and bars
    // 0 and 4 lie outside and give an empty list.
    struct Case {
        std::size_t bar;
        int decimals;
        Pairs expected;
    } cases[] = {
        {3, 0, {{"Fast", "3.14"}, {"Slow", "30.00"}}},
        {3, 4, {{"Fast", "3.1416"}, {"Slow", "30.0000"}}},
        {2, 2, {{"Fast", "2.50"}, {"Slow", json()}}},
        {1, 1, {{"Fast", "1.00"}, {"Slow", "10.00"}, {"Short", "5.00"}}},
        {0, 2, {}},
        {4, 2, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plot_value_entries(study, c.bar, c.decimals), c.expected) << c.bar << " " << c.decimals;
    // The plot titles come from the entry, so a study without one has nothing to list, even at a
    // bar that has values.
    study.instance.entry = nullptr;
    EXPECT_TRUE(plot_value_entries(study, 1, 2).empty());
}

}  // namespace
}  // namespace orv::app

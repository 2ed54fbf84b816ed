// Saved layouts, with the fall-back to a single chart.
#include <gtest/gtest.h>

#include "app/layouts/layouts_doc.hpp"
#include "doc_test_util.hpp"

namespace orv::app {
namespace {

using ::orv::test::message_of;

const std::string sym =
    R"({"id":"NASDAQ:AAPL","description":"Apple","kind":"Stock","currency":"USD","tick_size":0.01})";
const std::string chart = R"({"version":1,"symbol":)" + sym + R"(,"tf":{"count":1,"unit":"Day"}})";

TEST(LayoutDoc, DocumentsThatRead) {
    struct Case {
        std::string text;
        std::uint32_t version;
        LayoutGrid grid;
        Sync sync;
        std::uint64_t active;
        std::size_t charts;
    } cases[] = {
        {R"({"version":2,"charts":[)" + chart + "]}", 2, LayoutGrid::One, Sync{}, 0, 1},
        {R"({"version":7,"grid":"Four","sync":{"crosshair":false},"active":3,"charts":[)" + chart + "," + chart + "]}",
         7, LayoutGrid::Four, Sync{false, false, false, false, false}, 3, 2},
        {R"([2,"TwoRows",[true,true,false,true,true],1,[)" + chart + "," + chart + "]]", 2, LayoutGrid::TwoRows,
         Sync{true, true, false, true, true}, 1, 2},
        {R"([2,"Eight",[true],0,[)" + chart + "]]", 2, LayoutGrid::Eight, Sync{true, false, true, false, false}, 0, 1},
        // One chart state on its own is a one-chart layout.
        {chart, 2, LayoutGrid::One, Sync{}, 0, 1},
        {" " + chart + "\n", 2, LayoutGrid::One, Sync{}, 0, 1},
    };
    for (const auto& c : cases) {
        auto got = read_layout(c.text);
        ASSERT_TRUE(got) << c.text << ": " << got.error().message;
        EXPECT_EQ(got->version, c.version) << c.text;
        EXPECT_EQ(got->grid, c.grid) << c.text;
        EXPECT_EQ(got->sync, c.sync) << c.text;
        EXPECT_EQ(got->active, c.active) << c.text;
        EXPECT_EQ(got->charts.size(), c.charts) << c.text;
    }
}

TEST(LayoutDoc, DocumentsThatFail) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        // A document with a chart list is a layout: the error is the layout's own.
        {R"({"charts":[)" + chart + "]}", "missing field `version`"},
        {R"({"version":2,"grid":"One","sync":{},"active":0,"charts":[]})", "the layout has no charts"},
        {R"({"version":2,"grid":"Nine","charts":[)" + chart + "]}",
         "unknown variant `Nine`, expected one of `One`, `TwoCols`, `TwoRows`, `ThreeCols`, `ThreeRows`, `BigLeftTwo`, "
         "`BigTopTwo`, `Four`, `FourCols`, `BigLeftThree`, `Five`, `Six`, `SixRows`, `Seven`, `Eight`"},
        {R"({"version":2,"charts":[{"version":1}]})", "missing field `symbol`"},
        {R"({"version":2,"charts":[{"version":1,"symbol":)" + sym + R"(,"tf":{"count":0,"unit":"Day"}}]})",
         "invalid value: integer `0`, expected a nonzero u32"},
        // Anything else: the single chart's.
        {"[2]", "invalid length 1, expected struct ChartState with 12 elements"},
        {R"({"version":1,"symbol":)" + sym + R"(,"tf":{"count":0,"unit":"Day"}})",
         "invalid value: integer `0`, expected a nonzero u32"},
        {"", "EOF while parsing a value"},
        {chart + " x", "trailing characters"},
    };
    for (const auto& c : cases) EXPECT_EQ(message_of(read_layout(c.text)), c.message) << c.text;
}

TEST(LayoutDoc, RoundTripGivesTheSameBytes) {
    LayoutState l;
    l.grid = LayoutGrid::BigLeftThree;
    l.sync.symbol = true;
    l.active = 2;
    for (int i = 0; i < 4; ++i) {
        ChartState c;
        c.symbol = {"NASDAQ:AAPL", "Apple", core::AssetClass::Stock, "USD", 0.01, 0.0, "America/New_York"};
        c.tf = {std::uint32_t(i + 1), core::TimeUnit::Hour};
        l.charts.push_back(c);
    }
    std::string text = layout_state_to_json(l);
    EXPECT_EQ(
        text.rfind(R"({"version":2,"grid":"BigLeftThree","sync":{"symbol":true,"interval":false,"crosshair":true,)"
                   R"("time":false,"date_range":false},"active":2,"charts":[{"version":1,)",
                   0),
        0u);
    auto back = read_layout(text);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, l);
    EXPECT_EQ(layout_state_to_json(*back), text);
}

TEST(LayoutDoc, GridChartCounts) {
    const std::size_t want[] = {1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 5, 6, 6, 7, 8};
    for (std::size_t i = 0; i < std::size(want); ++i)
        EXPECT_EQ(grid_chart_count(static_cast<LayoutGrid>(i)), want[i]) << i;
}

}  // namespace
}  // namespace orv::app

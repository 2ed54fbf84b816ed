/*
 * Checks how a chart gains, loses and moves its compares, and what that does to its colours,
 * revision, price scale and panes. Each test builds its own CompareFixture, an hourly chart with a
 * request channel, and changes it through chart_add_compare, remove_compare or
 * set_compare_placement. Results are read back from the chart's fields or, for sessions, from the
 * requests those calls left in the channel.
 */
#include "app/chart/mod/compares.hpp"

#include "app/chart/mod/chart.hpp"
#include "tests/app/chart_test_util.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using test::symbol_of;

struct CompareFixture {
    Chart chart = new_chart(1, symbol_of("NASDAQ:AAPL"), 1, core::TimeUnit::Hour);
    std::pair<base::Sender<data::HubRequest>, base::Receiver<data::HubRequest>> hub =
        base::make_channel<data::HubRequest>();
    bool add(std::string id, CompareMode mode = CompareMode::Percent) {
        return chart_add_compare(chart, symbol_of(std::move(id)), mode, hub.first);
    }
    // Empties the channel, so a second call returns only what was sent since the first.
    std::vector<data::HubRequest> sent() {
        std::vector<data::HubRequest> out;
        while (auto r = hub.second.try_recv()) out.push_back(std::move(*r));
        return out;
    }
};

TEST(ChartCompares, ColoursComeFromThePaletteInOrder) {
    CompareFixture f;
    EXPECT_TRUE(f.add("NASDAQ:MSFT"));
    EXPECT_TRUE(f.add("NASDAQ:GOOG"));
    EXPECT_EQ(f.chart.compares[0].color, 0xFF9800FFu);
    EXPECT_EQ(f.chart.compares[1].color, 0x9C27B0FFu);
    remove_compare(f.chart, 0, f.hub.first);
    EXPECT_TRUE(f.add("NASDAQ:AMZN"));
    // Removing MSFT freed the first colour, and AMZN takes it although GOOG still holds the
    // second. The choice follows what is free, not how many compares there are.
    EXPECT_EQ(f.chart.compares.back().color, 0xFF9800FFu);

    CompareFixture g;
    // X:S0 to X:S7 are all still held when the ninth arrives, so no removal explains its getting
    // the first colour again.
    for (int i = 0; i < 8; ++i) g.add("X:S" + std::to_string(i));
    g.add("X:NINTH");
    EXPECT_EQ(g.chart.compares.back().color, kComparePalette[0]);
}

TEST(ChartCompares, OwnOrRepeatedSymbolsAreIgnored) {
    CompareFixture f;
    EXPECT_FALSE(f.add("NASDAQ:AAPL"));
    EXPECT_TRUE(f.add("NASDAQ:MSFT"));
    EXPECT_FALSE(f.add("NASDAQ:MSFT"));
    EXPECT_EQ(f.chart.compares.size(), 1u);
}

TEST(ChartCompares, AddingOpensASessionAndRemovingClosesIt) {
    CompareFixture f;
    const auto rev = f.chart.revision;
    f.add("NASDAQ:MSFT", CompareMode::Scale);
    EXPECT_EQ(f.chart.revision, rev + 2);
    const auto id = f.chart.compares[0].request_id;
    EXPECT_NE(id, 0u);
    auto sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    const auto& open = std::get<data::req::OpenChart>(sent[0]);
    EXPECT_EQ(open.session_id, id);
    EXPECT_EQ(open.symbol.id, "NASDAQ:MSFT");
    EXPECT_EQ(open.timeframe, f.chart.tf);
    EXPECT_FALSE(open.extended_hours);
    f.add("NASDAQ:GOOG");
    EXPECT_NE(f.chart.compares[1].request_id, id);
    // Throws away GOOG's open request, so that the list read after the removal holds the close
    // alone.
    f.sent();
    remove_compare(f.chart, 0, f.hub.first);
    sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<data::req::CloseChart>(sent[0]).session_id, id);
    // Read after the removal, which may itself change the revision. One compare is left, so index
    // 5 is out of range and must change nothing.
    const auto rev2 = f.chart.revision;
    remove_compare(f.chart, 5, f.hub.first);
    EXPECT_EQ(f.chart.revision, rev2);
}

TEST(ChartCompares, PercentModeSwitchesThePriceScale) {
    CompareFixture f;
    // Log is switched on first so that the add has something to clear. The removal later ends
    // percent but does not bring log back.
    f.chart.log = true;
    f.add("NASDAQ:MSFT", CompareMode::Percent);
    EXPECT_FALSE(f.chart.log);
    EXPECT_TRUE(f.chart.percent);
    remove_compare(f.chart, 0, f.hub.first);
    EXPECT_FALSE(f.chart.percent);
    EXPECT_FALSE(f.chart.log);
}

TEST(ChartCompares, PanesComeAndGoWithThePlacement) {
    CompareFixture f;
    f.add("NASDAQ:MSFT", CompareMode::Pane);
    const auto first = f.chart.compares[0].pane;
    EXPECT_NE(first, 0u);
    EXPECT_EQ(f.chart.panes.size(), 2u);
    // Pane again: same pane, its scale back to automatic.
    f.chart.compares[0].scale = PaneScale{false, 1, 2};
    set_compare_placement(f.chart, 0, CompareMode::Pane);
    EXPECT_EQ(f.chart.compares[0].pane, first);
    EXPECT_TRUE(f.chart.compares[0].scale.autoscale);
    set_compare_placement(f.chart, 0, CompareMode::Scale);
    EXPECT_EQ(f.chart.compares[0].pane, 0u);
    EXPECT_EQ(f.chart.panes.size(), 1u);
    set_compare_placement(f.chart, 0, CompareMode::Pane);
    EXPECT_GT(f.chart.compares[0].pane, first);  // ids are never reused
    // Percent to scale turns percent off once no compare is in percent.
    set_compare_placement(f.chart, 0, CompareMode::Percent);
    EXPECT_TRUE(f.chart.percent);
    EXPECT_EQ(f.chart.panes.size(), 1u);
    set_compare_placement(f.chart, 0, CompareMode::Scale);
    EXPECT_FALSE(f.chart.percent);
}

TEST(ChartCompares, LayoutReplayCutsTheCompare) {
    CompareFixture f;
    f.chart.replay = ReplayState{};
    f.chart.replay->layout = LayoutReplayShare{{}, 3'600'000, 1'000'000'000};
    f.add("NASDAQ:MSFT");
    // The expected cut is 996'400'000, one hour before the share's 1'000'000'000.
    EXPECT_EQ(f.chart.compares[0].cut, 1'000'000'000 - 3'600'000);
    f.chart.tf.unit = core::TimeUnit::Month;
    f.add("NASDAQ:GOOG");
    // Only the unit differs from the first add: on a monthly chart the new compare gets no cut.
    EXPECT_FALSE(f.chart.compares[1].cut);
}

}  // namespace
}  // namespace orv::app

/*
 * Checks the chart model through the free functions that create and change it, with no painter
 * involved. The tests build charts with new_chart, call functions on them and read the public
 * fields back. Two rules of order matter: a changed time zone style takes effect once
 * resolve_chart_time_zone runs, and a drawing edit is preceded by push_drawings_undo. Ids and
 * revision counters are compared exactly, so an extra increment fails a test.
 */
#include "app/chart/mod/chart.hpp"

#include "core/markets.hpp"
#include "series/builtins/catalog.hpp"
#include "tests/app/chart_test_util.hpp"

#include <date/tz.h>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include "tests/app/chart_test_util.hpp"

namespace orv::app {
namespace {

core::Symbol symbol_with(double tick, std::string timezone = "America/New_York") {
    core::Symbol s;
    s.id = "NASDAQ:AAPL";
    s.tick_size = tick;
    s.timezone = std::move(timezone);
    return s;
}

using test::study_of;

TEST(Chart, NewChartStartsWithOnePaneAndTheDefaultView) {
    Chart c = new_chart(7, symbol_with(0.01), 4, core::TimeUnit::Hour);
    EXPECT_EQ(c.request_id, 7u);
    EXPECT_EQ(c.tf.count, 4u);
    EXPECT_EQ(c.tf.unit, core::TimeUnit::Hour);
    ASSERT_EQ(c.panes.size(), 1u);
    EXPECT_EQ(c.panes[0], (Pane{0, 3.0f, PaneScale{true, 0.0, 1.0}}));
    EXPECT_EQ(c.next_id, 1u);
    EXPECT_EQ(c.right_bar, 6.0);
    EXPECT_EQ(c.bar_spacing, 8.0f);
    EXPECT_EQ(c.status.kind, ChartStatus::Kind::Loading);
    EXPECT_EQ(c.style, ChartStyle{});
    EXPECT_EQ(c.revision + c.data_version + c.drawings_revision, 0u);
    EXPECT_FALSE(c.strategy_marks);
    ASSERT_NE(c.exchange_zone, nullptr);
    EXPECT_EQ(c.exchange_zone->name(), "America/New_York");
    EXPECT_EQ(c.display_zone, c.exchange_zone);
    // Equal arguments still give a different identity, so identity tells two charts apart where
    // request_id cannot.
    EXPECT_NE(new_chart(7, symbol_with(0.01), 4, core::TimeUnit::Hour).identity, c.identity);
}

TEST(Chart, TimeZonesFallBackToUtc) {
    for (std::string zone : {"", "Mars/Olympus_Mons"}) {
        Chart c = new_chart(0, symbol_with(0.01, zone), 1, core::TimeUnit::Day);
        ASSERT_NE(c.exchange_zone, nullptr) << zone;
        EXPECT_EQ(c.exchange_zone->name(), "UTC") << zone;
        EXPECT_EQ(c.display_zone, c.exchange_zone) << zone;
    }
    Chart c = new_chart(0, symbol_with(0.01, "Asia/Tokyo"), 1, core::TimeUnit::Day);
    c.style.timezone = TzMode{TzMode::Kind::Zone, "Europe/Berlin"};
    // display_zone is a resolved pointer, so each change of style.timezone needs this call before
    // the zone is read.
    resolve_chart_time_zone(c);
    EXPECT_EQ(c.display_zone->name(), "Europe/Berlin");
    c.style.timezone = TzMode{TzMode::Kind::Zone, "Nowhere/Land"};
    resolve_chart_time_zone(c);
    EXPECT_EQ(c.display_zone->name(), "UTC");
    c.style.timezone = TzMode{TzMode::Kind::Utc, ""};
    resolve_chart_time_zone(c);
    EXPECT_EQ(c.display_zone->name(), "UTC");
    // The exchange's own zone comes back after three other settings, so resolving must leave
    // exchange_zone untouched.
    c.style.timezone = TzMode{TzMode::Kind::Exchange, ""};
    resolve_chart_time_zone(c);
    EXPECT_EQ(c.display_zone->name(), "Asia/Tokyo");
    c.style.timezone = TzMode{TzMode::Kind::Local, ""};
    resolve_chart_time_zone(c);
    EXPECT_NE(c.display_zone, nullptr);
}

TEST(Chart, PriceDecimalsFollowTheTickOrTheStyle) {
    struct Case {
        double tick;
        std::optional<std::uint8_t> precision;
        std::uint8_t decimals;
    } cases[] = {
        {0.25, {}, 2},
        {1.0, {}, 0},
        {0.00001, {}, 5},
        {0.01, {}, 2},
        {5.0, {}, 0},
        {0.1, {}, 1},
        {1e-12, {}, 10},
        {1e-9, {}, 9},
        {0.123456789123, {}, 10},
        {0.25, 3, 3},
        {1e-12, 0, 0},
        {0.0, {}, 0},
        {1e-10, {}, 10},
        // The pane, the axes and the legend read these decimals too; a tick that is not a number needs none.
        {std::nan(""), {}, 0},
        {std::numeric_limits<double>::infinity(), {}, 0},
    };
    for (const auto& k : cases) {
        Chart c = new_chart(0, symbol_with(k.tick), 1, core::TimeUnit::Day);
        c.style.precision = k.precision;
        EXPECT_EQ(chart_price_decimals(c), k.decimals) << k.tick;
    }
}

TEST(Chart, StudiesTakePanesFromTheSharedIdCounter) {
    Chart c = new_chart(0, symbol_with(0.01), 1, core::TimeUnit::Day);
    // A new pane draws its id before the study does: pane 1 and study 2, then pane 3 and study 4.
    // Asking for pane 0 does not put the second study in the main pane; it gets a pane of its own.
    EXPECT_EQ(add_study(c, study_of("rsi"), {}, std::nullopt, true), 2u);
    EXPECT_EQ(add_study(c, study_of("rsi"), {}, 0, true), 4u);
    ASSERT_EQ(c.panes.size(), 3u);
    EXPECT_EQ(c.panes[1].id, 1u);
    EXPECT_EQ(c.panes[2].id, 3u);
    EXPECT_EQ(c.panes[1].weight, 1.0f);
    EXPECT_EQ(c.studies[1].pane, 3u);

    // An overlay stays in the main pane whatever pane it asks for.
    const auto sma = add_study(c, study_of("sma"), {}, 5, false);
    EXPECT_EQ(find_study(c, sma)->pane, 0u);
    EXPECT_FALSE(find_study(c, sma)->visible);
    EXPECT_EQ(c.panes.size(), 3u);
    EXPECT_EQ(c.revision, 3u);

    // A study restored into a pane of its own keeps that pane's id.
    Chart d = new_chart(0, symbol_with(0.01), 1, core::TimeUnit::Day);
    d.next_id = 2;
    // The counter is at 2 but must jump past the restored id: pane 7 is kept, the study takes 8
    // and 9 is next. Otherwise a later id could repeat 7.
    EXPECT_EQ(add_study(d, study_of("rsi"), {}, 7, true), 8u);
    EXPECT_EQ(d.next_id, 9u);
    EXPECT_EQ(d.panes.back().id, 7u);
    // A second study asking for the same pane shares it.
    add_study(d, study_of("rsi"), {}, 7, true);
    EXPECT_EQ(d.panes.size(), 2u);

    // Removing one of two studies of a pane keeps it; removing the last drops it.
    remove_study(d, 8);
    EXPECT_EQ(d.panes.size(), 2u);
    remove_study(d, d.studies[0].id);
    EXPECT_EQ(d.panes.size(), 1u);
    const auto before = d.revision;
    remove_study(d, 12345);
    EXPECT_EQ(d.revision, before);
}

TEST(Chart, ComputesAddedStudiesOverTheWorkingBars) {
    Chart c = new_chart(0, symbol_with(0.01), 1, core::TimeUnit::Day);
    for (int i = 0; i < 30; ++i) c.bars.push_back(Bar{i * 86'400'000LL, 10.0 + i, 11.0 + i, 9.0 + i, 10.5 + i, 100});
    // The bars are pushed straight into the chart, so the flags, one for each bar, are filled by
    // hand before the study is added.
    c.day_flags.assign(c.bars.size(), 1);
    const auto id = add_study(c, study_of("sma"), {}, std::nullopt, true);
    const StudyEntry* s = find_study(c, id);
    ASSERT_FALSE(s->instance.outputs.values.empty());
    EXPECT_EQ(s->instance.outputs.values[0].size(), c.bars.size());
}

// Ids run from 1 to n, so lists of different length never compare equal and the length tells which
// edit made a list.
std::vector<Drawing> list_of(std::uint64_t n) {
    std::vector<Drawing> list;
    for (std::uint64_t i = 1; i <= n; ++i) {
        Drawing d;
        d.id = i;
        list.push_back(std::move(d));
    }
    return list;
}

TEST(Chart, DrawingHistoryKeepsTheLastHundredSnapshots) {
    Chart c = new_chart(0, symbol_with(0.01), 1, core::TimeUnit::Day);
    for (std::uint64_t edit = 1; edit <= 105; ++edit) {
        // The snapshot must be taken before the list changes. Edit k saves list_of(k - 1), so
        // after 105 edits the kept hundred run from list_of(5) to list_of(104).
        push_drawings_undo(c);
        c.drawings = list_of(edit);
        ++c.drawings_revision;
    }
    EXPECT_EQ(c.undo.size(), 100u);
    for (int i = 0; i < 100; ++i) undo_drawings(c);
    EXPECT_EQ(c.drawings, list_of(5));  // as before the sixth edit
    const auto revision = c.drawings_revision;
    undo_drawings(c);
    EXPECT_EQ(c.drawings_revision, revision);

    redo_drawings(c);
    EXPECT_EQ(c.drawings, list_of(6));
    undo_drawings(c);
    redo_drawings(c);
    EXPECT_EQ(c.drawings, list_of(6));
    EXPECT_EQ(c.drawings_revision, revision + 3);

    // A new edit after an undo ends the redo history.
    undo_drawings(c);
    // Taking a snapshot is what empties the redo list.
    push_drawings_undo(c);
    c.drawings = list_of(1);
    EXPECT_TRUE(c.redo.empty());
    redo_drawings(c);
    EXPECT_EQ(c.drawings, list_of(1));

    // Loading another symbol's list leaves nothing to undo into.
    const auto before = c.drawings_revision;
    set_chart_drawings(c, list_of(2));
    EXPECT_TRUE(c.undo.empty());
    EXPECT_TRUE(c.redo.empty());
    // Replacing the list leaves drawings_revision as it was, unlike undo and redo, which raise it.
    EXPECT_EQ(c.drawings_revision, before);
    undo_drawings(c);
    EXPECT_EQ(c.drawings, list_of(2));
}

}  // namespace
}  // namespace orv::app

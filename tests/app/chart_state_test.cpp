/*
 * Checks the operations that change a chart as a whole and the upkeep of its drawings. The tests
 * on chart data start from loaded_chart and compare its state before and after; revision and
 * data_version tell what an edit has made stale. The drawing tests use a chart without bars and
 * follow ids from loading through placing to deletion, where a ChartUiState must let go of what
 * was removed. The last test stores a tool's style in a workspace kept in a temporary directory.
 */
#include "app/chart/view/drawing_delete.hpp"
#include "app/chart/view/pane_state.hpp"
#include "app/chart/mod/chart_state.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/mod/studies.hpp"
#include "tests/app/chart_test_util.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <limits>

namespace orv::app {
namespace {

using test::hourly;
using test::study_of;
using test::symbol_of;

using test::kT0;

// The thirty closes repeat 100 to 106. The sma is there so that the tests can see what a reset
// does to a study as well as to the bars.
Chart loaded_chart() {
    Chart c = new_chart(1, symbol_of("NYSE:IBM", 0.01, "America/New_York"), 1, core::TimeUnit::Hour);
    add_study(c, study_of("sma"), {}, std::nullopt, true);
    std::vector<double> closes;
    for (int i = 0; i < 30; ++i) closes.push_back(100 + (i % 7));
    set_chart_bars(c, hourly(kT0, closes), false);
    return c;
}

TEST(ChartState, StyleChangesRebuildOnlyWhatIsStale) {
    // Both numbers are increases, not totals. Heikin Ashi computes new candles from the raw ones,
    // so it is the one row that moves data_version; hollow candles and colours draw the same bars
    // in another way and move only revision.
    struct Case {
        const char* name;
        void (*edit)(ChartStyle&);
        std::uint64_t revision;
        std::uint64_t data_version;
    } cases[] = {
        {"equal style", [](ChartStyle&) {}, 0, 0},
        {"up colour", [](ChartStyle& s) { s.up_body = 0x112233FF; }, 1, 0},
        {"hollow candles", [](ChartStyle& s) { s.kind = ChartType::HollowCandles; }, 1, 0},
        {"heikin ashi", [](ChartStyle& s) { s.kind = ChartType::HeikinAshi; }, 1, 1},
        {"time zone",
         [](ChartStyle& s) {
             s.timezone = TzMode{TzMode::Kind::Utc, ""};
         },
         1, 0},
    };
    for (const auto& k : cases) {
        Chart c = loaded_chart();
        const auto flags = c.day_flags;
        const auto rev = c.revision, data = c.data_version;
        // The edit is made on a copy because set_chart_style compares the new style with the one
        // the chart still holds. Editing c.style in place would make the two equal, and nothing
        // would be rebuilt.
        ChartStyle style = c.style;
        k.edit(style);
        set_chart_style(c, style);
        EXPECT_EQ(c.revision - rev, k.revision) << k.name;
        EXPECT_EQ(c.data_version - data, k.data_version) << k.name;
        EXPECT_EQ(c.day_flags, flags) << k.name;  // the exchange's days whatever the display zone
    }
    Chart c = loaded_chart();
    ChartStyle style = c.style;
    style.timezone = TzMode{TzMode::Kind::Utc, ""};
    set_chart_style(c, style);
    // Only the display zone follows the style. The exchange zone comes from the symbol and stays
    // as it was.
    EXPECT_EQ(c.display_zone->name(), "UTC");
    EXPECT_EQ(c.exchange_zone->name(), "America/New_York");
}

// The toolbar's EXT switch starts the chart over as a new symbol does.
TEST(ChartState, TheExtendedHoursSwitchStartsTheChartOver) {
    Chart c = loaded_chart();
    set_chart_extended_hours(c, true);
    EXPECT_TRUE(c.ext);
    EXPECT_TRUE(c.bars.empty());
    EXPECT_TRUE(c.raw_bars.empty());
    EXPECT_TRUE(c.day_flags.empty());
    // The symbol and the study survive; what goes is the data loaded for the former session
    // setting.
    EXPECT_EQ(c.symbol.id, "NYSE:IBM");
    ASSERT_EQ(c.studies.size(), 1u);
}

TEST(ChartState, SymbolChangeClearsTheDataAndKeepsTheRest) {
    Chart c = loaded_chart();
    c.compares.resize(1);
    c.compares[0].bars = c.bars;
    c.compares[0].request_id = 9;
    // The fixed scale and the right_bar of 3 are there to make the resets visible: autoscale comes
    // back on, since one symbol's price range does not suit another, and right_bar becomes 6.
    c.panes[0].scale = PaneScale{false, 1, 2};
    c.right_bar = 3;
    c.drawings.resize(2);
    const auto rev = c.revision;
    reinit_chart_symbol(c, symbol_of("NASDAQ:MSFT", 0.01, "Europe/Berlin"), 4, core::TimeUnit::Hour);
    EXPECT_TRUE(c.bars.empty() && c.raw_bars.empty() && c.day_flags.empty());
    EXPECT_EQ(c.right_bar, 6.0);
    EXPECT_TRUE(c.panes[0].scale.autoscale);
    ASSERT_EQ(c.studies.size(), 1u);
    // The study stays in the list but its values must go too, or it would show results computed
    // from the former symbol's bars.
    EXPECT_TRUE(c.studies[0].instance.outputs.values[0].empty());
    EXPECT_TRUE(c.compares[0].bars.empty());
    // The compare loses its bars but keeps its request id. An id other than 0 marks a compare that
    // has its session, and open_slot_sessions skips those.
    EXPECT_EQ(c.compares[0].request_id, 9u);
    EXPECT_EQ(c.drawings.size(), 2u);
    EXPECT_EQ(c.exchange_zone->name(), "Europe/Berlin");
    EXPECT_EQ(c.tf, (core::Timeframe{4, core::TimeUnit::Hour}));
    // Data, scale, zone and timeframe all change, yet the reset counts as a single step of the
    // revision.
    EXPECT_EQ(c.revision, rev + 1);
    EXPECT_EQ(c.status.kind, ChartStatus::Kind::Loading);
}

TEST(ChartState, SavedStateHoldsCompareModesAndScriptsStillWaiting) {
    Chart c = loaded_chart();
    c.compares.resize(2);
    c.compares[0].mode = CompareMode::Scale;
    c.compares[1].mode = CompareMode::Percent;
    SavedStudy script;
    // A script id is held in the chart until its script has run. If the saved state took only
    // finished studies, saving in the meantime would lose this one.
    script.id = "py:x.py";
    script.inputs.values["length"] = std::int64_t{3};
    script.key = "k-py";
    add_saved_study(c, script);
    c.log = true;
    const ChartState s = chart_state_of(c);
    // The overlay flag is saved beside the mode and has to agree with it: true for Scale, false
    // for Percent.
    EXPECT_TRUE(s.compares[0].overlay);
    EXPECT_FALSE(s.compares[1].overlay);
    EXPECT_EQ(s.compares[0].mode, CompareMode::Scale);
    // The script whose study is not made yet is saved as it came.
    ASSERT_EQ(s.studies.size(), 2u);
    EXPECT_EQ(s.studies[1], script);
    EXPECT_TRUE(s.log);
    EXPECT_EQ(s.panes, c.panes);
    EXPECT_EQ(s.version, 1u);
}

TEST(ChartDrawings, NewIdsAreNeverReused) {
    Chart c = new_chart(0, symbol_of("X:Y"), 1, core::TimeUnit::Day);
    // Places a drawing in the order that undo needs: the undo step comes first, so that it holds
    // the list without the new drawing, and then the id is taken and the drawing added.
    auto place = [&] {
        push_drawings_undo(c);
        Drawing d;
        d.id = new_drawing_id(c);
        c.drawings.push_back(d);
        ++c.drawings_revision;
        return d.id;
    };
    EXPECT_EQ(place(), 1u);
    const auto second = place();
    ChartUiState ui;
    ui.selected_drawing = second;
    // Of ids 1 and 2, the second goes, yet the next one placed is 3. The chart remembers the last
    // id it gave out and does not look only at the list; giving 2 again would clash with the
    // deleted drawing once an undo brought it back.
    EXPECT_EQ(delete_drawings(c, ui, std::span<const std::uint64_t>(&second, 1)), 1u);
    EXPECT_FALSE(ui.selected_drawing);
    EXPECT_EQ(c.drawings.size(), 1u);
    // The deleted drawing's id is not handed out again.
    EXPECT_EQ(place(), 3u);
    // Nor after loading a list with higher ids.
    Drawing loaded;
    loaded.id = 40;
    set_chart_drawings(c, {loaded});
    EXPECT_EQ(new_drawing_id(c), 41u);
}

// Ids next to the largest one: by the first-free-id rule, never a wrap to
// one a drawing already has; a loaded list whose ids repeat or are 0 (a
// damaged or imported record) has them made unique.
TEST(ChartDrawings, IdsBesideTheLargestTakeTheFirstFreeOne) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    // In {0, 3} the 0 takes the number after the largest, 4, and new drawings go on from 5. In {0,
    // top, 1} there is no number after the largest, so the search goes up from 1, finds it taken
    // and gives 2. Where an id repeats, the first drawing keeps it and the later one moves: {5, 5}
    // becomes {5, 6}.
    const struct {
        const char* what;
        std::vector<std::uint64_t> loaded;
        std::vector<std::uint64_t> after_load;  // the ids once loaded, in list order
        std::vector<std::uint64_t> made;        // three new drawings' ids
    } cases[] = {
        {"none", {}, {}, {1, 2, 3}},
        {"one below the largest", {top - 1}, {top - 1}, {top, 1, 2}},
        {"the largest", {top}, {top}, {1, 2, 3}},
        {"the largest and the lowest", {top, 1, 2}, {top, 1, 2}, {3, 4, 5}},
        {"the two largest", {top - 1, top}, {top - 1, top}, {1, 2, 3}},
        {"a repeated id", {5, 5}, {5, 6}, {7, 8, 9}},
        {"a repeated largest id", {top, top}, {top, 1}, {2, 3, 4}},
        {"id 0", {0, 3}, {4, 3}, {5, 6, 7}},
        {"id 0 beside the largest", {0, top, 1}, {2, top, 1}, {3, 4, 5}},
    };
    for (const auto& c : cases) {
        Chart chart = new_chart(0, symbol_of("X:Y"), 1, core::TimeUnit::Day);
        std::vector<Drawing> list;
        for (const std::uint64_t id : c.loaded) {
            Drawing d;
            d.id = id;
            list.push_back(d);
        }
        set_chart_drawings(chart, std::move(list));
        std::vector<std::uint64_t> ids;
        for (const Drawing& d : chart.drawings) ids.push_back(d.id);
        EXPECT_EQ(ids, c.after_load) << c.what;
        std::vector<std::uint64_t> made;
        // Each drawing joins the list before the next id is asked for, because the first-free rule
        // passes over the ids that the list holds.
        for (int i = 0; i < 3; ++i) {
            Drawing d;
            d.id = new_drawing_id(chart);
            made.push_back(d.id);
            chart.drawings.push_back(d);
        }
        EXPECT_EQ(made, c.made) << c.what;
    }
    // The last id handed out stays taken after its drawing is deleted.
    Chart chart = new_chart(0, symbol_of("X:Y"), 1, core::TimeUnit::Day);
    Drawing high;
    high.id = top - 1;
    set_chart_drawings(chart, {high});
    // This drawing is not added to the list. Only the chart's memory of the last id given out
    // shows that the largest is in use, so the next search starts again from the bottom and finds
    // 1.
    Drawing d;
    d.id = new_drawing_id(chart);
    ASSERT_EQ(d.id, top);
    EXPECT_EQ(new_drawing_id(chart), 1u) << "the drawing at the largest id is still being placed";
}

// The object tree, the eraser, the remove menu, the Delete key and the agent
// all delete through one function: one undo step, and nothing keeps pointing
// at a removed drawing.
TEST(ChartDrawings, DeletingLetsEveryHolderGoOfTheDrawing) {
    Chart c = new_chart(0, symbol_of("X:Y"), 1, core::TimeUnit::Day);
    // The drawings go in directly, without undo steps, so that the undo list changes only through
    // the deletions below.
    for (std::uint64_t id : {1u, 2u, 3u}) {
        Drawing d;
        d.id = id;
        c.drawings.push_back(d);
    }
    ChartUiState ui;
    ui.selected_drawing = 2;
    ui.hovered_drawing = 2;
    ui.last_clicked_drawing = 2;
    ui.pin_open = true;
    const std::uint64_t none_known = 77;
    // An id that no drawing has removes nothing and returns 0, and the selection stays. The
    // pointer and the count of 1 make a span over the local value.
    EXPECT_EQ(delete_drawings(c, ui, std::span<const std::uint64_t>(&none_known, 1)), 0u);
    EXPECT_EQ(ui.selected_drawing, std::optional<std::uint64_t>(2));
    EXPECT_EQ(delete_drawings(c, ui, {}), 0u);
    const std::uint64_t two = 2;
    // Taken after the two calls that found nothing to delete, so the difference of 1 belongs to
    // the real deletion.
    const auto undo_before = c.undo.size();
    EXPECT_EQ(delete_drawings(c, ui, std::span<const std::uint64_t>(&two, 1)), 1u);
    EXPECT_EQ(c.undo.size(), undo_before + 1);
    EXPECT_FALSE(ui.selected_drawing);
    EXPECT_FALSE(ui.hovered_drawing);
    EXPECT_FALSE(ui.last_clicked_drawing);
    EXPECT_FALSE(ui.pin_open);
    ui.selected_drawing = 3;
    EXPECT_EQ(delete_all_drawings(c, ui), 2u);
    EXPECT_TRUE(c.drawings.empty());
    EXPECT_FALSE(ui.selected_drawing);
    // Removing drawings 1 and 3 together was one undo step, so a single undo brings both back.
    // Drawing 2 went in an earlier step and stays deleted.
    undo_drawings(c);
    EXPECT_EQ(c.drawings.size(), 2u);
}

}  // namespace
}  // namespace orv::app

#include "app/chart/mod/drawing_defaults.hpp"
#include "app/chart/mod/drawing_doc.hpp"
#include "core/workspace.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

namespace orv::app {
namespace {

TEST(ChartDrawings, DefaultStyleIsStoredUnderTheToolsNumber) {
    orv::test::TempDir dir;
    auto ws = core::load_workspace(dir.path());
    ASSERT_TRUE(ws);
    DrawStyleDefaults defaults;
    DrawStyle style;
    style.width = 4;
    ASSERT_TRUE(save_drawing_style_default(store_write_for_tests(), *ws, defaults, DrawTool::TrendLine, style));
    // The save has to reach two places: the map in memory that the caller passes in, and the
    // workspace's rows.
    ASSERT_TRUE(defaults.contains(DrawTool::TrendLine));
    EXPECT_EQ(defaults[DrawTool::TrendLine].width, 4);
    const auto& rows = ws->templates["drawing"];
    ASSERT_EQ(rows.size(), 1u);
    // Two different fours meet here: the row's name is the tool's number written as text, and the
    // width inside its json is the 4 set above. As stored rows go by that number, renumbering the
    // tools would tie old rows to other tools.
    EXPECT_EQ(rows[0].name, "4");
    EXPECT_EQ(read_draw_style(rows[0].json)->width, 4);
}

}  // namespace
}  // namespace orv::app

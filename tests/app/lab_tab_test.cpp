// The Strategy Lab tab: its layout, texts and colours as tables, and a whole
// grid run on the demo chart from the Run button to a heat-map click that
// puts the inputs on the chart and an export of the results.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include "app/lab/lab_header.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/lab/band_view.hpp"
#include "app/lab/heat_map_view.hpp"
#include "app/lab/lab_app.hpp"
#include "app/lab/lab_tab.hpp"
#include "app/lab/opt_results.hpp"
#include "app/lab/results_view.hpp"
#include "app/steps/background_charts.hpp"
#include "app/ui/icons.hpp"
#include "base/thread.hpp"
#include "core/settings.hpp"
#include "app/widgets/buttons.hpp"
#include "engine/lab/monte_carlo.hpp"
#include "engine/lab/param_rows.hpp"
#include "engine/lab/portfolio.hpp"
#include "engine/lab/walk_forward.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/app/staged_window.hpp"
#include "tests/support/hang.hpp"
#include "app/chart_slot.hpp"
#include "app/lab/lab_setup.hpp"
#include "app/lab/lab_state.hpp"
#include "app/notes/notes_state.hpp"
#include "app/steps/steps.hpp"
#include "tests/support/store_write.hpp"

namespace orv::app {
namespace {

using testing_util::chart_scripts_settle;
using testing_util::text_rect;

// The header returns the room it leaves free, and whatever is laid out there next must not touch
// the run's title. The test therefore compares the left edge of that room with the right edge of
// the title as it was painted, and asks for at least 10 points between them.
TEST(LabTabLayout, TheRunsTitleKeepsClearOfTheExportBar) {
    test::HeadlessFrame frames({1400.0f, 400.0f}, test::HeadlessFrame::Fonts::Stub);
    RecordingPainter painter;
    LabMode mode = LabMode::Optimize;
    const std::vector<LabRunTitle> runs = {{7, "SMA cross 10 30"}};
    Rect rest;
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    frames.frame([&] {
        PanelEnv env{frames.ui(), frames.fonts(), painter, palette, 0.0};
        rest = lab_tab_header(env, mode, runs, std::uint64_t{7}, {{0, 0}, {1000, 32}});
    });
    const auto title = text_rect(painter, "SMA cross 10 30");
    ASSERT_TRUE(title);
    EXPECT_GE(rest.min.x, title->max.x + 10.0f) << "the Run button would touch the title";
}

// The middle cases fit 36% of the tab's width: 800 gives 288 and 1000 gives 360. At 480 that share
// would be 172.8 and is raised to 280; at 2000 it would be 720 and is cut to 380.
TEST(LabTabLayout, SetupColumnIsHeldBetween280And380) {
    const struct { float width, left; } cases[] = {{480, 280}, {800, 288}, {1000, 360}, {2000, 380}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(lab_setup_width(c.width), c.left) << c.width;
}

// The line multiplies the numbers of values of the ticked inputs, so 11 and 5 make 55
// combinations. A random search runs its number of trials, but no more than there are
// combinations: 150 of 1000, yet 40 of 40. For 300 x 200 = 60000 the grid refuses and names the
// other searches, while the random search still describes its run.
TEST(LabTabLayout, SummaryLineFollowsTheSearchAndTheRunKind) {
    // From 1 to n in steps of 1 the input takes exactly n values, so the argument is the factor it
    // adds to the number of combinations.
    auto ints = [](std::int64_t n) { return engine::LabParam{engine::IntRange{1, n, 1}, "k", "K"}; };
    const std::vector<engine::LabParam> two{ints(11), ints(5)};
    const std::vector<engine::LabParam> many{ints(1000)};
    const std::vector<engine::LabParam> forty{ints(40)};
    const std::vector<engine::LabParam> huge{ints(300), ints(200)};
    const std::vector<engine::LabParam> one{ints(1)};
    // Beyond the method or the mode these setups keep their defaults, so the 150 runs and the 5
    // windows in the table rest on them. A change of a default trial count or window length has to
    // be followed in the expected lines.
    LabSetup grid;
    LabSetup random;
    random.method = SearchMethod::Random;
    LabSetup walk;
    walk.mode = LabMode::WalkForward;
    const struct {
        const LabSetup* setup;
        // A span doesn't own its elements: the vectors above must live as long as the table. An
        // empty one stands for a setup with no input ticked, which both the grid and the
        // walk-forward answer with a request to tick some.
        std::span<const engine::LabParam> params;
        std::uint64_t bars;
        std::string line;
    } cases[] = {
        {&grid, two, 2000, "55 runs of 55 combinations on the chart's 2000 bars."},
        {&random, many, 2000, "150 runs of 1000 combinations on the chart's 2000 bars."},
        {&random, forty, 2000, "40 runs of 40 combinations on the chart's 2000 bars."},
        {&grid, huge, 2000, "60000 combinations: too many for every combination. Use Random or Bayesian."},
        {&random, huge, 2000, "150 runs of 60000 combinations on the chart's 2000 bars."},
        {&grid, {}, 2000, "Tick the inputs to vary."},
        {&walk, {}, 2000, "Tick the inputs to vary."},
        {&walk, two, 1000, "5 windows \u00d7 55 runs on the chart's 1000 bars."},
        {&walk, two, 500, "0 windows \u00d7 55 runs on the chart's 500 bars."},
        // One of a kind is singular.
        {&grid, one, 1, "1 run of 1 combination on the chart's 1 bar."},
        {&walk, one, walk.in_sample + 1,
         fmt::format("1 window \u00d7 1 run on the chart's {} bars.", walk.in_sample + 1)},
    };
    for (const auto& c : cases) EXPECT_EQ(lab_summary_line(*c.setup, c.params, c.bars), c.line);
    // Windows that advance by no bars would have no end, so an out-of-sample length of zero must
    // count as no window instead of being divided by.
    EXPECT_EQ(lab_window_count(1000, 500, 0), 0u);
}

// The rank comes first, then a column for each input, then the figures. A score that is the net
// profit would show the same number twice, so that objective gets no column; the Sharpe ratio gets
// one in front of the figures, at index 2 after the rank and the single input.
TEST(LabTabLayout, ObjectiveAddsAColumnUnlessItIsNetProfit) {
    const std::vector<engine::LabParam> params{{engine::IntRange{}, "f", "Fast"}};
    EXPECT_EQ(lab_result_columns(params, engine::Objective::NetProfit),
              (std::vector<std::string>{"#", "Fast", "Net P&L", "Trades", "Win %", "Profit factor", "Max DD"}));
    EXPECT_EQ(lab_result_columns(params, engine::Objective::Sharpe)[2], "Sharpe ratio");
}

// The case of 636 fits 36 points set aside and the rest shared by the other columns: 600 / 6 =
// 100. By the same sum ten columns in 600 would get 62.7 and are held at 92, and seven in 1000
// would get 160.7 and are held at 150. A single column leaves no other to divide by and still gets
// 92.
TEST(LabTabLayout, ResultColumnsShareTheWidthWithin92And150) {
    const struct {
        float available;
        std::size_t columns;
        float width;
    } cases[] = {{600, 10, 92}, {1000, 7, 150}, {636, 7, 100}, {100, 1, 92}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(lab_result_column_width(c.available, c.columns), c.width) << c.available;
}

// The cells follow the order of the column headings: rank, inputs, the score if it is asked for,
// then the figures. The table checks the text of each cell but the colour of one per row, picked
// where the colour depends on the value. A failed trial ends after its inputs with one cell of
// words, so its zeroed figures can't be read as a result.
TEST(LabTabLayout, TrialCellsShowRankInputsAndFiguresInTheirColours) {
    const ThemePalette p = theme_by_name("Orvantis Dark");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    engine::TrialResult loss{{std::int64_t(8), 1.5}, {}, nan, false, {}};
    loss.metrics.net_profit = -1234.5;
    loss.metrics.total_trades = 17;
    loss.metrics.percent_profitable = 41.176;
    loss.metrics.profit_factor = nan;
    loss.metrics.max_drawdown = 300;
    engine::TrialResult flat = loss;
    // A profit of exactly zero is neither a gain nor a loss and keeps the strong text colour. With
    // the score shown in front of it, the net profit sits at index 4 here, against 3 in the first
    // row.
    flat.metrics.net_profit = 0;
    flat.metrics.profit_factor = 1.23456;
    flat.score = 0.5;
    engine::TrialResult failed{{std::int64_t(3), 2.0}, {}, nan, true, {}};
    const struct {
        const engine::TrialResult* trial;
        bool objective;
        std::vector<std::string> texts;
        std::size_t coloured;  // the cell whose colour is checked
        int slot;
    } cases[] = {
        {&loss, false, {"4", "8", "1.5", "\u22121,234.50", "17", "41.18%", "\u2014", "300.00"}, 3, kDown},
        {&loss, true, {"4", "8", "1.5", "\u2014", "\u22121,234.50", "17", "41.18%", "\u2014", "300.00"}, 0, kFaintText},
        {&flat, true, {"4", "8", "1.5", "0.50", "0.00", "17", "41.18%", "1.235", "300.00"}, 4, kStrongText},
        {&failed, true, {"4", "3", "2", "Script failed"}, 3, kFaintText},
    };
    for (const auto& c : cases) {
        const auto cells = lab_trial_cells(*c.trial, 4, c.objective, p);
        std::vector<std::string> texts;
        for (const auto& cell : cells) texts.push_back(cell.text);
        EXPECT_EQ(texts, c.texts);
        // The comparison of the texts above doesn't stop the test when it fails, so this check
        // keeps a row that came out too short from being read past its end.
        ASSERT_LT(c.coloured, cells.size());
        EXPECT_EQ(cells[c.coloured].colour, p[c.slot]) << c.texts[c.coloured];
    }
}

// The best line pairs inputs and values by position, so their order must be the same in both
// lists. It must also cope with a trial that holds fewer values than there are inputs, which the
// second half tries.
TEST(LabTabLayout, BestLineAndSelectionTint) {
    const std::vector<engine::LabParam> params{{engine::IntRange{}, "f", "Fast"}, {engine::IntRange{}, "s", "Slow"}};
    engine::TrialResult best{{std::int64_t(8), std::int64_t(20)}, {}, 1.0, false, {}};
    best.metrics.net_profit = 1234.5;
    best.metrics.net_profit_pct = 12.345;
    best.metrics.total_trades = 17;
    EXPECT_EQ(lab_best_line(params, best), "Best: Fast 8 \u00b7 Slow 20  \u2192  1,234.50 (12.35%), 17 trades");
    best.values.pop_back();  // fewer values than inputs: only those shown
    EXPECT_EQ(lab_best_line(params, best), "Best: Fast 8  \u2192  1,234.50 (12.35%), 17 trades");
    // The accent laid over the background (dark) or lifted towards white (light).
    EXPECT_EQ(lab_selection_tint(theme_by_name("Orvantis Dark")), (Rgba{16, 49, 38, 255}));
    EXPECT_EQ(lab_selection_tint(theme_by_name("Orvantis Light")), (Rgba{223, 242, 234, 255}));
}

// Tiles stand 8 points apart. In 470 points three columns leave (470 - 16) / 3 = 151.3 each, while
// a fourth would leave 111.5 and isn't taken. There are no more columns than tiles, as 2000 points
// with five tiles show, and no fewer than one, even where the width is negative; that width is
// passed on as it is.
TEST(LabTiles, RowsFillTheWidthWithAtMostOneRowPerTileCount) {
    const struct {
        float width;
        std::size_t count, columns;
        float tile;
    } cases[] = {{470, 6, 3, (470.0f - 16.0f) / 3.0f},
                 {100, 5, 1, 100},
                 {2000, 5, 5, (2000.0f - 32.0f) / 5.0f},
                 {-20, 3, 1, -20}};
    for (const auto& c : cases) {
        const LabTileColumns got = lab_tile_columns(c.width, c.count);
        EXPECT_EQ(got.columns, c.columns) << c.width;
        EXPECT_FLOAT_EQ(got.width, c.tile) << c.width;
    }
    // Instants are milliseconds since 1970, and without a zone the date reads as in UTC.
    EXPECT_EQ(lab_date_format(0, nullptr), "1970-01-01");
    // An instant this late gives an empty text, so whoever shows the date has to expect a blank
    // one.
    EXPECT_EQ(lab_date_format(253'402'207'200'001, nullptr), "");
    EXPECT_EQ(lab_date_format(1'709'251'200'000, nullptr), "2024-03-01");
}

TEST(LabHeatMap, CellColoursRunFromALightTintToTheAccent) {
    const ThemePalette dark = theme_by_name("");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Rgba accent = dark[kAccent];
    EXPECT_EQ(heat_cell_colour(dark, 5, 1, 5), (Rgba{accent.r, accent.g, accent.b, 255}));
    // Where lowest and highest are equal, the place on the scale would be (3 - 3) / (3 - 3), which
    // has no value. Such a cell takes the full accent, the colour of a best score.
    EXPECT_EQ(heat_cell_colour(dark, 3, 3, 3), (Rgba{accent.r, accent.g, accent.b, 255}));  // all equal: t = 1
    const Rgba low = heat_cell_colour(dark, 1, 1, 5);
    EXPECT_EQ(low, (Rgba{22, 46, 43, 255}));  // 12% of the way from the raised surface, rounded
    // A cell without a score takes a faint wash of the text colour instead of a colour from the
    // scale, so it can't be mistaken for the lowest score.
    EXPECT_EQ(heat_cell_colour(dark, nan, 1, 5), fade(dark[kStrongText], dark.dark ? 0.075f : 0.06f));
    EXPECT_EQ(heat_cell_text(nan), "");
    // NaN means that nothing ran there and leaves the cell blank, while an infinite score did come
    // from a run and reads as a dash. The two must stay apart.
    EXPECT_EQ(heat_cell_text(std::numeric_limits<double>::infinity()), "\u2014");
    EXPECT_EQ(heat_hover_text("Fast", "5", "Slow", "20", "Net profit", nan),
              "Fast 5 \u00b7 Slow 20\nNet profit: not run\nClick to put the best of these on the chart");
}

// The scale runs through the cells' colours from the lowest score's text to
// the highest's, with a swatch for the cells that were not run; its ends are
// written with two decimals, as the Best line above writes the net profit.
TEST(LabHeatMap, TheLegendShowsTheColourScaleBetweenTheLowestAndHighestScore) {
    const ThemePalette dark = theme_by_name("Orvantis Dark");
    engine::HeatGrid grid;
    grid.xs = {engine::InputValue{std::int64_t(1)}, engine::InputValue{std::int64_t(2)}};
    grid.ys = grid.xs;
    // The NaN stands for a combination that was not run. It has to be left out of the range: the
    // scale then goes from -50 to 120, a span of 170.
    grid.cells = {{-50.0, 120.0}, {std::nan(""), 35.0}};
    ASSERT_EQ(heat_score_range(grid), (std::pair{-50.0, 120.0}));
    RecordingPainter painter;
    const Rect room{{440, 10}, {800, 38}};
    paint_heat_legend(painter, dark, room, grid);
    const auto low = text_rect(painter, "\u221250.00");
    const auto high = text_rect(painter, "120.00");
    const auto not_run = text_rect(painter, kHeatNotRun);
    ASSERT_TRUE(low && high && not_run);
    EXPECT_LT(low->max.x, high->min.x);
    EXPECT_LT(high->max.x, not_run->min.x);
    EXPECT_LE(not_run->max.x, room.max.x);
    EXPECT_GE(low->min.x, room.min.x);
    // The bar between them: its first and last pieces are the scale's ends.
    std::vector<Rgba> pieces;
    // The bar is found by its place, as the filled rectangles between the two texts. This keeps
    // the swatch for cells not run, which lies to the right of the highest score, out of the
    // count.
    for (const auto& s : painter.shapes())
        if (s.kind == RecordingPainter::Kind::RectFilled && s.rect.min.x >= low->max.x && s.rect.max.x <= high->min.x)
            pieces.push_back(s.colour);
    ASSERT_GE(pieces.size(), 12u);
    EXPECT_NE(pieces.front(), pieces.back());
    // The figures fit a bar of 24 pieces, each coloured by the score at its middle. A piece covers
    // 170 / 24 = 7.08, half of that is 170 / 48 = 3.54, and so the last piece stands for 116.46
    // and the first for -46.46. Another number of pieces changes both expectations.
    EXPECT_EQ(pieces.back(), heat_cell_colour(dark, 120.0 - 170.0 / 48.0, -50.0, 120.0));
    EXPECT_EQ(pieces.front(), heat_cell_colour(dark, -50.0 + 170.0 / 48.0, -50.0, 120.0));
    // Too narrow a room leaves out the "not run" swatch, then the whole scale.
    RecordingPainter narrow;
    // This room is one point wider than the stretch from the lowest score's text to the end of the
    // highest's, measured in the first drawing. The scale just fits and nothing is left for the
    // swatch.
    paint_heat_legend(narrow, dark, {{room.max.x - (high->max.x - low->min.x) - 1.0f, room.min.y}, room.max}, grid);
    EXPECT_TRUE(text_rect(narrow, "120.00"));
    EXPECT_FALSE(text_rect(narrow, kHeatNotRun));
    RecordingPainter none_fits;
    // In 40 points not even the scale fits. Nothing at all may be painted then, since half a scale
    // would give a wrong reading.
    paint_heat_legend(none_fits, dark, {{room.max.x - 40.0f, room.min.y}, room.max}, grid);
    EXPECT_TRUE(none_fits.shapes().empty());
    // A grid of nothing run has no scale.
    engine::HeatGrid empty = grid;
    empty.cells = {{std::nan(""), std::nan("")}, {std::nan(""), std::nan("")}};
    RecordingPainter none;
    paint_heat_legend(none, dark, room, empty);
    EXPECT_TRUE(none.shapes().empty());
}

TEST(LabHeatMap, LabelStepsAndCellTextFollowTheCellSize) {
    // A plot 600 wide: 60 values give cells of 10, labels every 4th.
    const Rect area{{0, 0}, {672, 426}};
    // The margins take 72 points of the width and 26 of the height, which leaves a plot of 600 x
    // 400. Cells are then 600 / 60 = 10 wide and 400 / 25 = 16 high. Labels across stand 4 x 10 =
    // 40 points apart, while rows of 16 points have room for a label each.
    const HeatLayout l = heat_layout(area, 60, 25);
    ASSERT_TRUE(l.drawn);
    EXPECT_FLOAT_EQ(l.cell_w, 10.0f);
    EXPECT_EQ(l.x_label_step, 4u);
    EXPECT_FLOAT_EQ(l.cell_h, 16.0f);
    EXPECT_EQ(l.y_label_step, 1u);
    // Rows grow upwards from the bottom; cells of more than 6 points are inset.
    const Rect bottom_left = heat_cell_rect(l, 0, 0);
    // The inset is half a point on each side, so neighbouring cells show a gap of one point
    // between them.
    EXPECT_FLOAT_EQ(bottom_left.max.y, l.plot.max.y - 0.5f);
    EXPECT_FLOAT_EQ(bottom_left.min.x, l.plot.min.x + 0.5f);
    // Of the 100 points the margins take 72, and the 28 left are too few for a plot.
    EXPECT_FALSE(heat_layout({{0, 0}, {100, 426}}, 3, 3).drawn);  // a plot under 40 wide
}

// For 500 pixels about 1000 of the 10000 points are kept, so the step is 10: indices 0 to 9990
// make 1000, and the last point, which the step misses, is added as number 1001. Without it the
// curve would stop short of its final value.
TEST(LabBandView, ThinningKeepsAboutTwoPointsAPixelAndTheLast) {
    const auto idx = band_thin_indices(10'000, 500.0f);
    ASSERT_EQ(idx.size(), 1001u);
    EXPECT_EQ(idx[1], 10u);
    EXPECT_EQ(idx[999], 9990u);
    EXPECT_EQ(idx.back(), 9999u);
    // A width of zero must not end in a division by it or in an empty list: the first and the last
    // point remain, enough for a line.
    EXPECT_EQ(band_thin_indices(100'000, 0.0f), (std::vector<std::size_t>{0, 99'999}));
    // With fewer points than the width can show each is kept, and the last one, already reached by
    // the step, must not be added twice.
    EXPECT_EQ(band_thin_indices(3, 500.0f), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(band_thin_indices(0, 500.0f).empty());
}

// The trials come ranked with the best first, so the first match is the best one. Inputs 6 and 30
// are held by trials 1 and 2, which differ in the third input, and the answer is 1 with its score
// of 7.
TEST(LabHeatMap, AClickedCellPutsOnTheBestTrialWithBothValues) {
    using V = std::vector<engine::InputValue>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<engine::TrialResult> ranked{{V{std::int64_t(5), std::int64_t(20), true}, {}, 9, false, {}},
                                                  {V{std::int64_t(6), std::int64_t(30), true}, {}, 7, false, {}},
                                                  {V{std::int64_t(6), std::int64_t(30), false}, {}, 3, false, {}},
                                                  {V{std::int64_t(7)}, {}, nan, true, {}}};
    const struct {
        // x and y are positions in a trial's list of values, not cell coordinates. The second case
        // swaps them, together with the values looked for, and must find the same kind of match.
        std::size_t x, y;
        engine::InputValue xv, yv;
        std::optional<std::size_t> trial;
    } cases[] = {{0, 1, std::int64_t(6), std::int64_t(30), 1},
                 {1, 0, std::int64_t(20), std::int64_t(5), 0},
                 {0, 2, std::int64_t(6), false, 2},
                 {0, 1, std::int64_t(7), std::int64_t(30), std::nullopt},  // too few values
                 {0, 1, std::int64_t(5), std::int64_t(30), std::nullopt}};
    // The trial with a single value has nothing at index 1. It must be passed over before that
    // index is read, and a pair that no trial holds gives no trial instead of a near one.
    for (const auto& c : cases) EXPECT_EQ(lab_trial_in_cell(ranked, c.x, c.y, c.xv, c.yv), c.trial);
}

// The read-out takes the first point at or after the pointer, not the nearest: a target of 4 reads
// the point at 10 although 0 is closer. Targets outside the points are held to the first and the
// last index.
TEST(LabBandView, HoverReadsTheNextPointAndTheBoxFlipsAtTheRightEdge) {
    const std::vector<double> xs{0, 10, 20, 30};
    const struct {
        double target;
        std::size_t index;
    } cases[] = {{-5, 0}, {0, 0}, {4, 1}, {10, 1}, {29.5, 3}, {99, 3}};
    for (const auto& c : cases) EXPECT_EQ(band_hover_index(xs, xs.size(), c.target), c.index) << c.target;
    // The box is the text of 100 x 30 with padding added, 114 x 40, and starts 10 points right of
    // the pointer: 200 + 10 = 210, which leaves it well inside the edge at 600.
    const Rect right = band_readout_box({100, 30}, 200, 16, 600);
    EXPECT_FLOAT_EQ(right.min.x, 210.0f);
    EXPECT_FLOAT_EQ(right.width(), 114.0f);
    EXPECT_FLOAT_EQ(right.height(), 40.0f);
    // To the right it would end at 550 + 10 + 114 = 674, past the edge at 600. So it goes to the
    // other side and ends 10 points before the pointer.
    const Rect left = band_readout_box({100, 30}, 550, 16, 600);
    EXPECT_FLOAT_EQ(left.max.x, 540.0f);
}

// All values equal the reference line, so highest minus lowest is zero and nothing could be scaled
// by it. The range is opened to 1000 to 1001 and padded by 6% at both ends, which gives 999.94 to
// 1001.06, a span of 1.12.
TEST(LabBandView, AFlatSeriesAtTheReferenceGetsARangeOfOne) {
    const ThemePalette p = theme_by_name("Orvantis Dark");
    RecordingPainter painter;
    const std::vector<double> xs{0, 1, 2, 3};
    const std::vector<double> flat{1000, 1000, std::numeric_limits<double>::quiet_NaN(), 1000};
    lab_band_view(painter, p, {{0, 0}, {400, 232}}, {xs, flat, p[kAccent], {}, {}, 1000}, mc_trade_label);
    std::vector<std::string> grid;
    for (const auto* t : painter.of_kind(RecordingPainter::Kind::Text)) grid.push_back(t->text);
    // Five grid values from 999.94 to 1001.06 at 0 decimals, then the first and last x labels.
    ASSERT_EQ(grid.size(), 7u);
    // Without decimals 999.94 is written as 1,000 and 1001.06 as 1,001, so the labels are rounded
    // while the lines keep their exact places.
    EXPECT_EQ(grid[0], "1,000");
    EXPECT_EQ(grid[4], "1,001");
    EXPECT_EQ(grid[5], "After trade 0");
    EXPECT_EQ(grid[6], "After trade 3");
    const auto lines = painter.of_kind(RecordingPainter::Kind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0]->points.size(), 3u);  // the NaN point is skipped
    // The plot starts 10 points down and is 200 high, and y grows downwards. The value 1000 lies
    // 1.06 below the top of a span of 1.12, so its y is 10 + 200 x 1.06 / 1.12 = 199.29.
    EXPECT_NEAR(lines[0]->points[0].y, 10.0f + 200.0f * (1001.06f - 1000.0f) / 1.12f, 0.01f);
    // Only the frame for a single point.
    painter.clear();
    // One point makes no line, and a time axis from a point to itself has no length. The view must
    // leave after its frame, before it divides by that length.
    lab_band_view(painter, p, {{0, 0}, {400, 232}}, {std::span(xs).first(1), flat, p[kAccent], {}, {}, 1000},
                  mc_trade_label);
    EXPECT_EQ(painter.shapes().size(), 2u);
}

// The six tiles keep their places while some change their meaning with the method. Shuffling
// reorders the same trades, so their sum is the same in every run: the first tile then says so,
// and the second shows the backtest's own drawdown instead of a worst case of the profit.
TEST(LabTiles, TheMonteCarloTilesFollowTheMethodChosenNow) {
    const ThemePalette p = theme_by_name("Orvantis Dark");
    engine::McResults mc;
    // Each figure is a list of five marks from low to high, with the median in the middle. The
    // worst 5% is the first mark for a profit, -500 here, but the last for a drawdown or a losing
    // streak, where more is worse.
    mc.net_profit = {-500, 0, 1200, 0, 0};
    mc.max_drawdown_pct = {0, 0, 12.5, 0, 30.25};
    // A drawdown far below the starting capital: money beside money, never "0.00%".
    mc.max_drawdown = {0, 0, 42, 0, 1234.5};
    // An infinite streak stands for a figure that can't be written as a number. It has to come out
    // as a dash both on the tile and in the table.
    mc.longest_losing_streak = {0, 0, 0, 0, std::numeric_limits<double>::infinity()};
    mc.actual_max_drawdown = 800;
    mc.prob_loss = 20;
    mc.prob_ruin = 1.5;
    const struct {
        McMethod method;
        std::vector<std::string> captions, values;
    } cases[] = {
        {McMethod::Bootstrap,
         {"Median P&L", "P&L, worst 5%", "Median max drawdown", "Max drawdown, worst 5%", "Chance of a loss",
          "Chance of ruin"},
         {"1,200.00 USD", "\u2212500.00 USD", "42.00 USD", "1,234.50 USD", "20.00%", "1.50%"}},
        {McMethod::Shuffle,
         {"Net P&L (every run)", "Backtest's max drawdown", "Median max drawdown", "Max drawdown, worst 5%",
          "Losing streak, worst 5%", "Chance of ruin"},
         {"1,200.00 USD", "800.00 USD", "42.00 USD", "1,234.50 USD", "\u2014", "1.50%"}},
    };
    // Both methods read the same results, so the words follow the method passed in now. A caption
    // that doesn't match how the results were made would come from the caller's choice, not from
    // the data.
    for (const auto& c : cases) {
        const auto tiles = lab_mc_tiles(mc, c.method, "USD", p);
        std::vector<std::string> captions, values;
        for (const auto& t : tiles) {
            captions.emplace_back(t.caption);
            values.push_back(t.value);
        }
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(tiles[0].colour, p[kUp]);
        EXPECT_EQ(tiles[5].colour, p[kStrongText]);
    }
    const auto rows = lab_mc_rows(mc, p);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].label, "Max drawdown %");
    // The second cell of a row holds the median, the third mark of the list, and the third cell
    // holds the last mark.
    EXPECT_EQ(rows[2].cells[1].text, "12.50%");
    EXPECT_EQ(rows[3].cells[2].text, "\u2014");
}

TEST(LabTiles, WalkForwardAndPortfolioFiguresAndTables) {
    const ThemePalette p = theme_by_name("Orvantis Dark");
    engine::WfResults wf;
    wf.setup.params = {{engine::IntRange{}, "f", "Fast"}, {engine::IntRange{}, "s", "Slow"}};
    wf.summary.out_net = -50;
    wf.summary.efficiency = std::numeric_limits<double>::quiet_NaN();
    wf.summary.profitable_windows = 60;
    wf.summary.out_trades = 12;
    wf.windows.resize(2);
    wf.windows[0].values = std::vector<engine::InputValue>{std::int64_t(8), std::int64_t(20)};
    wf.windows[0].out_time = {0, 86'400'000};
    wf.windows[0].in_sample.net_profit = 10;
    // One value for two inputs can't be matched to them with certainty. The row below shows a dash
    // for both inputs, even for the one that has a value, unlike the best line of the optimizer,
    // which shows the values it has.
    wf.windows[1].values = std::vector<engine::InputValue>{std::int64_t(8)};  // fewer than inputs
    const auto tiles = lab_wf_tiles(wf, "EUR", p);
    ASSERT_EQ(tiles.size(), 5u);
    EXPECT_EQ(tiles[0].value, "\u221250.00 EUR");
    EXPECT_EQ(tiles[0].colour, p[kDown]);
    EXPECT_EQ(tiles[1].caption, "Efficiency");
    EXPECT_EQ(tiles[1].value, "\u2014");
    // The inputs' titles stand between the dates and the figures, so the index of a figure moves
    // with the number of inputs. With two inputs the in-sample profit is cell 3, as the rows below
    // count on.
    EXPECT_EQ(lab_wf_headers(wf), (std::vector<std::string>{"Out of sample", "Fast", "Slow", "In-sample P&L",
                                                            "Out-of-sample P&L", "Trades"}));
    const auto rows = lab_wf_rows(wf, "EUR", nullptr, p);
    ASSERT_EQ(rows.size(), 2u);
    // The window ends 86,400,000 milliseconds after the start of 1970, which is one day, so the
    // two dates differ by one.
    EXPECT_EQ(rows[0][0].text, "1970-01-01 \u2014 1970-01-02");
    EXPECT_EQ(rows[0][0].colour, p[kWeakText]);
    EXPECT_EQ(rows[0][2].text, "20");
    EXPECT_EQ(rows[0][3].colour, p[kUp]);
    EXPECT_EQ(rows[1][1].text, "\u2014");
    EXPECT_EQ(rows[1][2].text, "\u2014");

    engine::PortfolioResult port;
    port.net_profit_pct = 4.5;
    port.sharpe = std::numeric_limits<double>::quiet_NaN();
    // The portfolio's figures are set by hand and don't add up among themselves. This is enough
    // because the tiles show what the result holds and the legs' rows are built from the legs
    // alone.
    port.total_trades = 31;
    port.legs.push_back({"BTCUSDT", 500, {}, -2});
    port.legs[0].summary.net_profit_pct = 3;
    const auto ptiles = lab_portfolio_tiles(port, "USD", p);
    ASSERT_EQ(ptiles.size(), 6u);
    EXPECT_EQ(ptiles[1].value, "4.50%");
    EXPECT_EQ(ptiles[1].colour, p[kUp]);
    EXPECT_EQ(ptiles[3].value, "31");
    EXPECT_EQ(ptiles[4].value, "\u2014");
    const auto legs = lab_portfolio_rows(port, "USD", p);
    ASSERT_EQ(legs.size(), 1u);
    // Headings and rows come from separate functions. If one gains a column without the other,
    // each figure after it stands under the wrong caption.
    ASSERT_EQ(legs[0].size(), lab_portfolio_headers().size());
    EXPECT_EQ(legs[0][2].text, "3.00%");
    EXPECT_EQ(legs[0][6].colour, p[kDown]);
}

TEST(LabTiles, ChartSizeAndTheMonteCarloTablesPlace) {
    const struct { float content, height; } heights[] = {{1000, 340}, {100, 220}, {220, 220}, {500, 275}};
    // The chart takes 55% of the content's height, held between 220 and 340: 500 gives 275, 1000
    // would give 550 and is cut. The lower bound wins even over the content itself, so at 100 the
    // chart is higher than the room it was given.
    for (const auto& c : heights) EXPECT_FLOAT_EQ(lab_chart_height(c.content), c.height) << c.content;
    const struct {
        float width;
        float chart_w;
        Rect table;
    } cases[] = {
        {699, 699, {{0, 206}, {699, 350}}}, {700, 373, {{385, 0}, {700, 200}}}, {1200, 808, {{820, 0}, {1200, 200}}}};
    for (const auto& c : cases) {
        // Below 700 points the table goes under the chart, 6 points down and 144 high. From 700 on
        // it stands beside it with 45% of the width, at most 380, and 12 points between them: 700
        // gives a table of 315 and a chart of 373, and 1200 gives 380 and 808.
        const LabMcLayout l = lab_mc_layout({{0, 0}, {c.width, 600}}, 200);
        EXPECT_FLOAT_EQ(l.chart.width(), c.chart_w) << c.width;
        EXPECT_FLOAT_EQ(l.chart.height(), 200.0f);
        EXPECT_FLOAT_EQ(l.table.min.x, c.table.min.x) << c.width;
        EXPECT_FLOAT_EQ(l.table.min.y, c.table.min.y) << c.width;
        EXPECT_FLOAT_EQ(l.table.max.x, c.table.max.x) << c.width;
        EXPECT_FLOAT_EQ(l.table.max.y, c.table.max.y) << c.width;
    }
    // The axis passes fractions of a trade number, which are cut and not rounded. A negative value
    // or NaN counts as 0, because C++ leaves the conversion of NaN to an integer undefined.
    EXPECT_EQ(mc_trade_label(12.7), "After trade 12");
    EXPECT_EQ(mc_trade_label(-3), "After trade 0");
    EXPECT_EQ(mc_trade_label(std::numeric_limits<double>::quiet_NaN()), "After trade 0");
    // A read-out's instant says its zone's offset.
    EXPECT_EQ(lab_time_label(1'709'251'200'000.0, "UTC"), "2024-03-01 00:00 UTC");
    EXPECT_EQ(lab_time_label(1'709'251'200'000.0, "Asia/Kolkata"), "2024-03-01 05:30 UTC+5:30");
    EXPECT_EQ(lab_time_label(std::numeric_limits<double>::quiet_NaN(), "UTC"), "1970-01-01 00:00 UTC");
    // A value this large fits no integer type, so it must be refused before it is converted. The
    // label is then empty.
    EXPECT_EQ(lab_time_label(1e300, "UTC"), "");
}

// The words may be shortened, joined or hyphenated, in either case of letters: "Walk-For" and
// "walkforward" pick the same kind. A text that is empty or names no other kind falls back to the
// optimizer.
TEST(LabStill, ModeWordsPickTheFirstMatchingRunKind) {
    const struct {
        const char* text;
        LabMode mode;
    } cases[] = {{"monte", LabMode::MonteCarlo},
                 {"walkforward", LabMode::WalkForward},
                 {"Walk-For", LabMode::WalkForward},
                 {"heatmap", LabMode::Optimize},
                 {"", LabMode::Optimize},
                 {"port", LabMode::Portfolio}};
    for (const auto& c : cases) EXPECT_EQ(lab_mode_from_text(c.text), c.mode) << c.text;
    // Slash, colon and brackets become underscores, while spaces stay. The number picks the word
    // for the kind of run and the flag the ending, json or csv.
    EXPECT_EQ(lab_export_file_name("BTC/USD: RSI (14)", 0, false), "BTC_USD_ RSI _14_ optimizer.csv");
    // An empty title leaves the space that would follow it, so the name begins with a blank. The
    // grid run below looks for such a file.
    EXPECT_EQ(lab_export_file_name("", 2, true), " monte carlo.json");
    // A run whose total isn't known yet has a total of 0 and shows no progress, without a division
    // by it. A count past the total is held to a full bar.
    EXPECT_FLOAT_EQ(lab_progress_fraction(5, 0), 0.0f);
    EXPECT_FLOAT_EQ(lab_progress_fraction(7, 5), 1.0f);
}

// A staged Monte Carlo of a strategy that its script's error stops on every
// start never gets the trades it waits for: it ends as the Run button does,
// with the script's words, whether the error comes on the first bar or later.
TEST(LabStill, MonteCarloOfAFailedStrategyEndsWithTheScriptsWords) {
    // On the first bar no trade can exist. By bar 200 the script, which enters every 20 bars and
    // closes ten bars later, has already closed trades, and these must not be replayed as if the
    // backtest had come to its end.
    for (const char* when : {"bar_index == 0", "bar_index == 200"}) {
        SCOPED_TRACE(when);
        testing_util::StagedWindow w("script:stops.pine,lab:monte");
        App& app = *w.h.app;
        ASSERT_TRUE(app.chart_scripts);
        // In the scripts folder before the chart's bars come, as the scene adds it then.
        std::filesystem::create_directories(app.chart_scripts->folder);
        std::ofstream(app.chart_scripts->folder / "stops.pine")
            << "//@version=6\nstrategy(\"stops\")\nif bar_index % 20 == 0\n    strategy.entry(\"L\", "
               "strategy.long)\nif bar_index % 20 == 10\n    strategy.close(\"L\")\nif "
            << when << "\n    runtime.error(\"the feed ran dry\")\nplot(close)\n";
        // The call that fails is the eighth line of the script written above, so a change to that
        // text moves the number expected here.
        const std::string words = "stops.pine: Line 8: the feed ran dry";
        // The chart's bars, its scripts and the staged run come in over several frames, so the
        // test steps the window until the words arrive instead of counting frames.
        const bool told = test::wait_until([&] {
            w.ui.step();
            return app.lab_state.status == words;
        });
        EXPECT_TRUE(told) << "status: " << app.lab_state.status;
        EXPECT_EQ(app.lab.mode, LabMode::MonteCarlo);
        // The mark for the staged start has to be cleared by the failure as well. While it stood,
        // later frames would still be waiting to start the run.
        EXPECT_FALSE(app.lab_state.autostart) << "the staged run never started";
        EXPECT_FALSE(app.lab_state.job.has_value()) << "a failed strategy has nothing to replay";
        EXPECT_TRUE(w.shows(words)) << "the status line";
    }
}

// A symbol counts as perpetual by the ending ".P" of its id. A request is due when none was made
// for this very symbol or when the last is at least 60 seconds old.
TEST(FundingRates, PerpetualChartsAskOnceAMinutePerSymbol) {
    const Instant t0 = std::chrono::steady_clock::now();
    Chart c;
    c.symbol.id = "BINANCE:BTCUSDT.P";
    EXPECT_TRUE(funding_request_due(c, t0));
    // The symbol is remembered along with the instant. With the instant alone, a chart switched to
    // another symbol would wait out the minute of the one before.
    c.funding_asked = std::pair{c.symbol.id, t0};
    EXPECT_FALSE(funding_request_due(c, t0 + std::chrono::seconds(59)));
    EXPECT_TRUE(funding_request_due(c, t0 + std::chrono::seconds(60)));
    EXPECT_FALSE(funding_request_due(c, t0 - std::chrono::seconds(5)));  // a clock that went back
    c.symbol.id = "BINANCE:ETHUSDT.P";                                   // another symbol: asked at once
    EXPECT_TRUE(funding_request_due(c, t0));
    // The ending alone decides, even with no name in front of it. "X:P" further down lacks the dot
    // and is not taken for a perpetual.
    c.symbol.id = "X:.P";
    c.funding_asked.reset();
    EXPECT_TRUE(funding_request_due(c, t0));
    c.symbol.id = "X:P";
    EXPECT_FALSE(funding_request_due(c, t0));
    c.symbol.id = "NASDAQ:AAPL";
    EXPECT_FALSE(funding_request_due(c, t0));
}

struct LabPanel {
    static void draw(App& app, PanelEnv& env) {
        // The tab reports through its return value that the sample was asked for and leaves it to
        // the caller to add it. Without this branch the click on the button in the grid test would
        // put nothing on the chart.
        if (lab_tab(store_write_for_tests(), lab_context(app), env, {{0, 380}, {1400, 880}}))
            (void)add_lab_sample_strategy(app);
    }
};
using LabTabFrame = testing_util::PanelFrame<LabPanel>;

// A fixed wave, so a run gives the same trades each time: a sine that turns about every 57 bars,
// for averages to cross on, plus a step of 0 to 6 that repeats every 7 bars. The bars are an hour
// apart, 3,600,000 milliseconds.
std::vector<Bar> hourly_wave(std::size_t n) {
    std::vector<Bar> bars(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double c = 100.0 + 10.0 * std::sin(double(i) / 9.0) + double(i % 7);
        bars[i] = {std::int64_t(i) * 3'600'000, c, c + 1, c - 1, c, 10};
    }
    return bars;
}

// Draws frames with the lab's step until `done` holds or a minute passes.
template <class Done>
bool frames_until(LabTabFrame& f, Done&& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // The step comes before the drawing, so the painter holds the state that `done` is asked
        // about next, and a test may look for texts as soon as this returns.
        lab_frame_step(store_write_for_tests(), lab_context(*f.h.app));
        f.draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The condition is asked once more after the loop, so a run that ends in the last frame before
    // the deadline still counts as done.
    return done();
}

// Without a strategy on the chart the lab offers the sample as a framed
// button centred under its title, and Run stays off.
TEST_F(LabTabFrame, TheEmptyStateOffersAFramedCentredButtonAndRunWaits) {
    App& app = *h.app;
    draw();
    const auto title = text_rect(painter, kLabNoStrategyOnChart);
    const auto label = text_rect(painter, kLabAddSample);
    ASSERT_TRUE(title && label);
    EXPECT_NEAR(label->center().x, title->center().x, 1.0f) << "the button is not centred under the title";
    // The frame is recognised as an outline that holds the whole label. The half point taken off
    // the far corner keeps an outline that ends right at the text from failing on its edge.
    const auto framed = std::ranges::any_of(painter.of_kind(RecordingPainter::Kind::RectStroke), [&](const auto* s) {
        return s->rect.contains(label->min) && s->rect.contains({label->max.x - 0.5f, label->max.y - 0.5f});
    });
    EXPECT_TRUE(framed) << "the button has no frame";
    const std::string run = button_text(icon::text(icon::kReplayPlay), "Run");
    ASSERT_TRUE(text_rect(painter, run));
    // A start, and a refused start too, would write to the status line. An unchanged status
    // therefore shows that the click did nothing at all, not merely that no run began.
    const std::string before = app.lab_state.status;
    click(run);
    EXPECT_EQ(app.lab_state.status, before) << "Run started with no strategy on the chart";
    EXPECT_FALSE(lab_busy(app.lab_state));
}

TEST_F(LabTabFrame, AGridRunOnTheDemoChartEndsInAHeatMapWhoseCellPutsItsInputsOnTheChart) {
    App& app = *h.app;
    draw();
    ASSERT_TRUE(text_rect(painter, kLabNoStrategyOnChart));
    click(kLabAddSample);
    ASSERT_TRUE(chart_scripts_settle(app));
    ASSERT_TRUE(lab_strategy_source(lab_context(app))) << lab_strategy_source(lab_context(app)).error();
    // The bars are replaced after the chart's scripts have settled, so the search runs on the 800
    // known bars and the summary line can be checked word for word.
    app.active_slot.chart.bars = hourly_wave(800);
    auto strategy = *lab_strategy_source(lab_context(app));
    // This refers to the rows inside the lab's own setup, so ticking them here is the same as
    // ticking them in the form. The ids are read through it down to the end of the test, so the
    // list must not be rebuilt meanwhile.
    auto& rows = engine::lab_param_rows(app.lab, *strategy.entry);
    ASSERT_GE(rows.size(), 2u);
    rows[0].on = true;
    // 4, 6 and 8 make three values, and 20, 25 and 30 below make three more: 3 x 3 = 9 runs.
    rows[0].range = engine::IntRange{4, 8, 2};
    rows[1].on = true;
    rows[1].range = engine::IntRange{20, 30, 5};
    app.lab_state.heat_map = true;
    draw();
    ASSERT_TRUE(text_rect(painter, "9 runs of 9 combinations on the chart's 800 bars."));
    click(button_text(icon::text(icon::kReplayPlay), "Run"));
    ASSERT_TRUE(frames_until(*this, [&] { return !lab_busy(app.lab_state); })) << "the run never ended";
    ASSERT_TRUE(app.lab_state.optimizer) << app.lab_state.status;
    EXPECT_TRUE(app.lab_state.status.starts_with("9 runs in ")) << app.lab_state.status;
    // The results are ranked, so the front one is the best. The reference stays good because no
    // second search replaces the results in this test.
    const auto& best = app.lab_state.optimizer->outcome.results.front();
    // A best score of NaN would mean that no trial could be scored. The cell would be blank and
    // the search for its text below would have nothing to find.
    ASSERT_FALSE(std::isnan(best.score));
    draw();
    ASSERT_TRUE(text_rect(painter, "Heatmap"));
    // The best cell shows the best score; clicking it puts those inputs on the chart.
    const auto cell = text_rect(painter, heat_cell_text(best.score));
    ASSERT_TRUE(cell) << heat_cell_text(best.score);
    // The colour scale beside the axis choosers names the lowest and the highest score.
    double lowest = best.score;
    for (const auto& t : app.lab_state.optimizer->outcome.results)
        if (!std::isnan(t.score)) lowest = std::min(lowest, t.score);
    const auto choosers = text_rect(painter, "Across");
    ASSERT_TRUE(choosers);
    // A score can be written both in a cell and on the scale. The text counts as the scale's only
    // if it stands within 10 points of the height of the axis choosers and more than 300 points to
    // their right.
    const auto in_scale = [&](const std::string& text) {
        return std::ranges::any_of(painter.shapes(), [&](const RecordingPainter::Shape& s) {
            return s.kind == RecordingPainter::Kind::Text && s.text == text &&
                   std::abs(s.rect.center().y - choosers->center().y) < 10.0f &&
                   s.rect.min.x > choosers->max.x + 300.0f;
        });
    };
    EXPECT_TRUE(in_scale(heat_score_text(lowest))) << heat_score_text(lowest);
    EXPECT_TRUE(in_scale(heat_score_text(best.score)));
    click_point(cell->center());
    EXPECT_EQ(app.lab_state.status, kLabApplied);
    const StudyEntry* study = find_study(app.active_slot.chart, strategy.study_id);
    ASSERT_TRUE(study);
    // A trial's values come in the order of the ticked inputs, while the study keeps its inputs by
    // id. The rows join the two: value 0 belongs to the id of row 0.
    EXPECT_EQ(study->instance.inputs.values.at(rows[0].id), best.values[0]);
    EXPECT_EQ(study->instance.inputs.values.at(rows[1].id), best.values[1]);
    // The study is looked up anew at each call, so the inputs are read as they are after the
    // latest click and not through a pointer taken before it.
    auto chart_inputs = [&] {
        const StudyEntry* e = find_study(app.active_slot.chart, strategy.study_id);
        return std::pair{e->instance.inputs.values.at(rows[0].id), e->instance.inputs.values.at(rows[1].id)};
    };
    // The list: one click selects a row, a double click puts its inputs on the chart.
    click("List");
    EXPECT_FALSE(app.lab_state.heat_map);
    ASSERT_TRUE(text_rect(painter, lab_best_line(app.lab_state.optimizer->setup.params, best)));
    const auto& ranked = app.lab_state.optimizer->outcome.results;
    // The third row, 24 points under the first one's rank cell (right of the setup form).
    std::optional<Rect> first_rank;
    // The form on the left may show a "1" of its own, so the search takes the first one to the
    // right of the setup column.
    for (const auto& shape : painter.shapes())
        if (shape.kind == RecordingPainter::Kind::Text && shape.text == "1" &&
            shape.rect.min.x > lab_setup_width(1400)) {
            first_rank = shape.rect;
            break;
        }
    ASSERT_TRUE(first_rank);
    // Rows are 24 points high, so the third starts 2 x 24 = 48 points under the first. It shows
    // the result at index 2.
    const std::optional<Rect> third = first_rank->translated({0.0f, 48.0f});
    app.lab_state.status.clear();
    for (int i = 0; i < 40; ++i) draw();  // well after the last click
    click_point(third->center());
    EXPECT_EQ(app.lab_state.selected_row, std::optional<std::size_t>(2));
    EXPECT_TRUE(app.lab_state.status.empty()) << "one click only selects";
    // No idle frames come between this click and the one before, so the two are close enough to
    // count as a double click on the same row.
    click_point(third->center());  // the second click of a double click
    EXPECT_EQ(app.lab_state.status, kLabApplied);
    EXPECT_EQ(chart_inputs(), (std::pair{ranked[2].values[0], ranked[2].values[1]}));
    // "Apply best" puts the first row's inputs back.
    for (int i = 0; i < 40; ++i) draw();
    // The button must take the first result and not the selected one: the third row stays selected
    // afterwards while the chart goes back to the best inputs.
    click(kLabApplyBest);
    EXPECT_EQ(chart_inputs(), (std::pair{best.values[0], best.values[1]}));
    EXPECT_EQ(app.lab_state.selected_row, std::optional<std::size_t>(2));
    // The export is written on its worker and reported on the status line.
    click("CSV");
    // The job is set while the file is being written. Its end has to be awaited before the status
    // and the file are looked at, and it is the frames' step that brings the outcome in.
    ASSERT_TRUE(frames_until(*this, [&] { return !app.lab_state.export_job.has_value(); }));
    EXPECT_TRUE(app.lab_state.status.starts_with("Saved to ")) << app.lab_state.status;
    // The name starts with a blank, which is what the naming function gives for an empty title.
    EXPECT_TRUE(std::filesystem::exists(h.dir / "exports" / " optimizer.csv"));
    // The agent's summary reads the same result.
    const std::string text =
        lab_summary_json(app.lab, app.lab_state).find("content")->as_array()[0].find("text")->as_string();
    EXPECT_NE(text.find("\"runs\": 9"), std::string::npos) << text;
}

// The stored name of a preset isn't always the one shown: "India large caps" reads "Indian large
// caps". The watchlist's id belongs to no list in this test, and the choice must still show a
// general word instead of an empty box.
TEST_F(LabTabFrame, TheSymbolsChoiceNamesItsUniverseEvenWhenItsWatchlistIsGone) {
    App& app = *h.app;
    ASSERT_TRUE(add_lab_sample_strategy(app));
    ASSERT_TRUE(chart_scripts_settle(app));
    app.lab.mode = LabMode::Portfolio;
    const struct {
        Universe universe;
        const char* shown;
    } cases[] = {{PresetUniverse{"India large caps"}, "Indian large caps"},
                 {PresetUniverse{"Crypto majors"}, "Crypto majors"},
                 {WatchlistUniverse{987654}, "Watchlist"}};
    for (const auto& c : cases) {
        app.lab.universe = c.universe;
        draw();
        EXPECT_TRUE(text_rect(painter, c.shown)) << c.shown;
    }
    // The Monte Carlo rows show whatever the strategy.
    app.lab.mode = LabMode::MonteCarlo;
    draw();
    EXPECT_TRUE(text_rect(painter, "Ruin at drawdown"));
    EXPECT_TRUE(text_rect(painter, "Shuffle the order"));
}

// One click on a drag field of the form puts the caret in it: Enter keeps the
// typed value within the field's bounds and Escape the old one. Text that is
// no whole number stays in the field, which says so until Escape gives it up.
TEST_F(LabTabFrame, AFormFieldIsTypedAfterOneClick) {
    // The cases build on each other, since each starts from the number the one before left: 2500
    // stays when "2500.6" is refused, "0" is raised to the lower bound of 100, "abc" and Escape
    // leave that, and 999999 is cut to 100,000.
    App& app = *h.app;
    app.lab.mode = LabMode::MonteCarlo;
    app.lab.mc.runs = 1000;
    const struct {
        const char* typed;
        ImGuiKey end;
        std::uint64_t runs;
        bool refused;
    } cases[] = {{"2500", ImGuiKey_Enter, 2500, false}, {"2500.6", ImGuiKey_Enter, 2500, true},
                 {"0", ImGuiKey_Enter, 100, false},     {"abc", ImGuiKey_Enter, 100, true},
                 {"5000", ImGuiKey_Escape, 100, false}, {"999999", ImGuiKey_Enter, 100'000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        draw();
        // The field is found by the number it shows now. It must be drawn afresh before each case,
        // or the search would look for a value the painter hasn't got.
        const auto box = text_rect(painter, fmt::format("{}", app.lab.mc.runs));
        ASSERT_TRUE(box);
        testing_util::type_into_field(h.frames, box->center(), c.typed, c.end, [&] { draw(); });
        EXPECT_EQ(app.lab.mc.runs, c.runs);
        draw();
        EXPECT_EQ(text_rect(painter, "Enter a whole number.").has_value(), c.refused);
        if (!c.refused) continue;
        // The line under the field has its room: the next row starts below it.
        const auto why = text_rect(painter, "Enter a whole number.");
        const auto next = text_rect(painter, "Method");
        ASSERT_TRUE(why && next);
        EXPECT_LE(why->max.y + 4.0f, next->min.y) << "the line lies on the Method row";
        // The refused text has to be given up before the next case. While it stands, the field
        // doesn't show the number that the search above looks for.
        testing_util::click_at(h.frames, box->center(), [&] { draw(); });
        h.frames.key_press(ImGuiKey_Escape);
        for (int i = 0; i < 3; ++i) draw();
        EXPECT_FALSE(text_rect(painter, "Enter a whole number."));
        EXPECT_EQ(app.lab.mc.runs, c.runs);
    }
}

// The header names the strategy run the tester shows, the first when the
// chosen one is gone, and nothing without runs.
TEST_F(LabTabFrame, TheHeaderNamesTheShownStrategyRun) {
    // The runs are put into the tester by hand and no strategy is on the chart, so the header is
    // tested for its choice alone. The id 9 belongs to none of the runs, and the header must then
    // name the first instead of nothing.
    App& app = *h.app;
    auto& tester = app.active_slot.strategy_state;
    const struct {
        std::vector<std::pair<std::uint64_t, const char*>> runs;
        std::optional<std::uint64_t> selected;
        const char* title;
    } cases[] = {{{{5, "SMA cross"}, {6, "RSI swing"}}, 6, "RSI swing"},
                 {{{5, "SMA cross"}, {6, "RSI swing"}}, 9, "SMA cross"},
                 {{{5, "SMA cross"}, {6, "RSI swing"}}, std::nullopt, "SMA cross"},
                 {{}, std::nullopt, nullptr}};
    for (const auto& c : cases) {
        tester.runs.clear();
        for (const auto& [id, name] : c.runs) {
            engine::StrategyRun r;
            r.id = id;
            r.name = name;
            tester.runs.push_back(std::move(r));
        }
        tester.selected_run = c.selected;
        draw();
        if (c.title) {
            EXPECT_TRUE(text_rect(painter, c.title)) << c.title;
        } else {
            // This looks for a name that the case before did draw, so a title left over from a run
            // that is gone would be caught.
            EXPECT_FALSE(text_rect(painter, "SMA cross"));
        }
    }
}

// A walk-forward whose last windows failed out of sample says so: a tile
// counts the failed windows among all, and their rows read "Failed" where a
// window that ran shows its out-of-sample P&L.
TEST_F(LabTabFrame, AWalkForwardTellsItsFailedWindowsOnTheTilesAndInTheirRows) {
    // The results are made by hand: windows 0 and 1 earn 12.5 each, which takes the capital of
    // 1000 to 1012.5 and then 1025, and windows 2 and 3 failed. The curve has points for the first
    // two windows and none for the others.
    App& app = *h.app;
    ASSERT_TRUE(add_lab_sample_strategy(app));
    ASSERT_TRUE(chart_scripts_settle(app));
    engine::WfResults wf;
    wf.setup.params = {{engine::IntRange{}, "f", "Fast"}};
    wf.windows.resize(4);
    for (std::size_t k = 0; k < wf.windows.size(); ++k) {
        wf.windows[k].values = std::vector<engine::InputValue>{std::int64_t(8)};
        wf.windows[k].out_time = {std::int64_t(k) * 86'400'000, std::int64_t(k) * 86'400'000};
        wf.windows[k].out_net = 12.5;
        wf.windows[k].failed = k >= 2;
        if (k >= 2) wf.windows[k].out_net = 0;
    }
    wf.equity = {{0, 1012.5}, {86'400'000, 1025}};
    wf.summary.initial_capital = 1000;
    wf.summary.out_net = 25;
    // Of the two windows that ran both made a profit, so the share is 100%. Counted among all four
    // windows it would be 50%.
    wf.summary.profitable_windows = 100;
    wf.summary.failed_windows = 2;
    app.lab.mode = LabMode::WalkForward;
    app.lab_state.walk_forward = wf;
    draw();
    EXPECT_TRUE(text_rect(painter, kLabFailedWindows));
    EXPECT_TRUE(text_rect(painter, "2 of 4"));
    EXPECT_TRUE(text_rect(painter, "100.00%")) << "the failed windows are no windows of 0.00";
    const auto failed = std::ranges::count_if(painter.of_kind(RecordingPainter::Kind::Text),
                                              [](const auto* t) { return t->text == kLabWindowFailed; });
    // The words are counted exactly: two such rows and no more, so a window that ran can't be
    // marked as failed without the test seeing it.
    EXPECT_EQ(failed, 2);
}

// Closing the window during a long run stops it rather than waiting for it
// to finish, and the run's thread has ended by the time the App is gone (it
// would otherwise still run scripts while the process tears down).
TEST(LabTabClose, ClosingTheApplicationStopsARunningSearchAndOutlivesItsThread) {
    struct Case {
        SearchMethod method;
        std::uint64_t trials;
    };
    // The searches have to be far from done when the App closes. The inputs below give 199 x 246 =
    // 48,954 combinations on 3000 bars; the grid goes through these whatever its number of trials,
    // and the other two searches through 5,000.
    const Case cases[] = {
        {SearchMethod::Grid, 150},
        {SearchMethod::Random, 5'000},  // the form's most; a stored setup is held to it when read
        {SearchMethod::Bayesian, 5'000},
    };
    for (const auto& c : cases) {
        // The mark is taken before the App exists, so each detached thread that the App starts
        // counts as later than it.
        const base::DetachMark mark = base::detach_mark();
        testing_util::AppHarness h;
        App& app = *h.app;
        ASSERT_TRUE(add_lab_sample_strategy(app));
        ASSERT_TRUE(chart_scripts_settle(app));
        app.active_slot.chart.bars = hourly_wave(3000);
        auto strategy = lab_strategy_source(lab_context(app));
        ASSERT_TRUE(strategy);
        auto& rows = engine::lab_param_rows(app.lab, *strategy->entry);
        rows[0].on = true;
        rows[0].range = engine::IntRange{2, 200, 1};
        rows[1].on = true;
        rows[1].range = engine::IntRange{5, 250, 1};
        app.lab.method = c.method;
        app.lab.trials = c.trials;
        start_lab_run(store_write_for_tests(), lab_context(app));
        ASSERT_TRUE(app.lab_state.job) << app.lab_state.status;
        // The progress is copied out because the job goes with the App, and the checks after the
        // reset still read it.
        auto progress = app.lab_state.job->progress;
        h.app.reset();  // waits for its workers
        EXPECT_TRUE(progress->stopped());
        // Fewer runs done than planned shows that the search was cut off. Without this check a
        // search that had simply finished in time would pass as stopped.
        EXPECT_LT(progress->done.load(), progress->total.load());
        const std::vector<std::string> running = base::running_detached_threads_since(mark);
        // The threads are told apart by name, so others that the App may have left running don't
        // fail the test.
        EXPECT_EQ(std::ranges::count(running, std::string("lab")), 0) << int(c.method);
    }
}

// An unreadable saved setup is kept aside and told once; the defaults are
// used, and the first run saves the setup the form shows.
TEST_F(LabTabFrame, AnUnreadableSavedSetupIsKeptAsideAndTold) {
    App& app = *h.app;
    // The mark is cleared so that the setup is read again, now from the broken text stored below.
    // With the mark set, the read would do nothing, which is what the second read further down
    // relies on.
    app.lab_state.setup_loaded = false;
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), app.workspace, engine::kLabSetting, "{\"mode\":"));
    read_lab_setup(store_write_for_tests(), lab_context(app));
    ASSERT_FALSE(app.notes.list.empty());
    EXPECT_EQ(app.notes.list.front().title, "Strategy Lab");
    // The text is kept exactly as it was, broken as it is. The next save writes over the setting
    // itself, and the user's old setup would otherwise be lost.
    EXPECT_EQ(core::get_setting(app.workspace, engine::kLabSettingAside).value(),
              std::optional<std::string>("{\"mode\":"));
    EXPECT_EQ(app.lab, lab_setup_default());
    read_lab_setup(store_write_for_tests(), lab_context(app));  // once per run of the program
    EXPECT_EQ(app.notes.list.size(), 1u);
    ASSERT_TRUE(add_lab_sample_strategy(app));
    ASSERT_TRUE(chart_scripts_settle(app));
    app.lab.mode = LabMode::MonteCarlo;  // no trades yet: refused, nothing saved
    start_lab_run(store_write_for_tests(), lab_context(app));
    EXPECT_EQ(app.lab_state.status, kLabNoTrades);
    app.lab.mode = LabMode::Optimize;
    // An unusual number serves as a mark: when it is read back from the saved text, that text must
    // have come from this setup and not from the defaults.
    app.lab.min_trades = 7;
    start_lab_run(store_write_for_tests(), lab_context(app));  // nothing ticked: refused, still nothing saved
    EXPECT_EQ(app.lab_state.status, kLabTickInputs);
    auto strategy = lab_strategy_source(lab_context(app));
    ASSERT_TRUE(strategy);
    // This is the one thing the refused start lacked. Only a start that goes through saves the
    // setup, so the read that follows belongs to this third attempt.
    engine::lab_param_rows(app.lab, *strategy->entry)[0].on = true;
    start_lab_run(store_write_for_tests(), lab_context(app));
    const auto saved = core::get_setting(app.workspace, engine::kLabSetting).value();
    ASSERT_TRUE(saved);
    EXPECT_EQ(engine::read_lab_setup_text(*saved).value().min_trades, 7u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The search started above still runs on its thread. The test takes in its result before it
    // ends, with a deadline so that a search that hangs fails here instead of blocking.
    while (lab_busy(app.lab_state) && std::chrono::steady_clock::now() < deadline) {
        take_lab_result(lab_context(app));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(lab_busy(app.lab_state));
}

// A portfolio run over the demo source: the hub's replies in the lab's id
// range are taken in, foreign and repeated replies dropped, and the run
// starts once every symbol has answered.
TEST_F(LabTabFrame, APortfolioRunLoadsItsSymbolsThroughTheHubAndCombinesThem) {
    App& app = *h.app;
    ASSERT_TRUE(add_lab_sample_strategy(app));
    ASSERT_TRUE(chart_scripts_settle(app));
    app.lab.mode = LabMode::Portfolio;
    app.lab.universe = PresetUniverse{"Crypto majors"};
    app.lab.port_bars = 300;
    start_lab_run(store_write_for_tests(), lab_context(app));
    ASSERT_TRUE(app.lab_state.loading) << app.lab_state.status;
    // The number is taken now because the loading state is gone once the run itself has begun, and
    // the count of legs and failures is compared with it at the end.
    const std::size_t n = app.lab_state.loading->symbols.size();
    EXPECT_EQ(app.lab_state.status, fmt::format("Loading {} symbols\u2026", n));
    const std::uint64_t base = app.lab_state.loading->base_id;
    // A reply outside the loading's block, or for a symbol it didn't ask for, is dropped.
    data::ev::History foreign;
    // The first reply has a symbol that was asked for but an id far past the block that starts at
    // the base id; the second has an id inside the block but a foreign symbol. A reply has to pass
    // both checks, so each of them is tried alone.
    foreign.request_id = base + 10'000;
    foreign.symbol_id = app.lab_state.loading->symbols[0].id;
    portfolio_history_arrived(lab_context(app), foreign);
    data::ev::History stranger;
    stranger.request_id = base;
    stranger.symbol_id = "NOWHERE:XYZ";
    portfolio_history_arrived(lab_context(app), stranger);
    EXPECT_TRUE(app.lab_state.loading->received.empty());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (lab_busy(app.lab_state) && std::chrono::steady_clock::now() < deadline) {
        // The symbols' bars arrive as events of the hub. They have to be handed out in each frame
        // before the lab's step, or the loading would wait for replies that nobody takes in.
        dispatch_hub_events(app);
        lab_frame_step(store_write_for_tests(), lab_context(app));
        draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(lab_busy(app.lab_state)) << app.lab_state.status;
    ASSERT_TRUE(app.lab_state.portfolio) << app.lab_state.status;
    // Each symbol ends in one of two lists, as a leg that was tested or as a failure, so none may
    // vanish from the sum. The status line counts the legs alone.
    EXPECT_EQ(app.lab_state.portfolio->legs.size() + app.lab_state.portfolio_failed.size(), n);
    EXPECT_TRUE(app.lab_state.status.starts_with(fmt::format("{} symbols in ", app.lab_state.portfolio->legs.size())))
        << app.lab_state.status;
    draw();
    EXPECT_TRUE(text_rect(painter, "Total P&L"));
    EXPECT_TRUE(text_rect(painter, "Buy & hold"));
    // Stop while loading ends the loading at once.
    start_lab_run(store_write_for_tests(), lab_context(app));
    ASSERT_TRUE(app.lab_state.loading);
    // The stop comes while the lab still waits for bars and no run has started. There is no thread
    // to wait for, so the lab must be free at once, without another frame.
    stop_lab_run(lab_context(app));
    EXPECT_FALSE(lab_busy(app.lab_state));
    EXPECT_EQ(app.lab_state.status, kLabStopped);
}

}  // namespace
}  // namespace orv::app

// What the chart pane paints, read back from the recording painter: which
// candles in which colours, lines, plots, labels and readouts, in which order.
#include "app/chart/view/colors.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/ui/crosshair.hpp"
#include "app/chart/ui/layers.hpp"
#include "app/chart/ui/main_series.hpp"
#include "app/chart/ui/pane_frame.hpp"
#include "app/chart/ui/study_plots.hpp"

#include "app/theme.hpp"
#include "tests/app/app_test_util.hpp"
#include "chart_pane_fixture.hpp"
#include "core/markets.hpp"
#include "series/builtins/catalog.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace orv::app {
namespace {

using testing::bar_at;
using testing::bars_from_closes;
using testing::chart_with;
using Kind = RecordingPainter::Kind;
using Shape = RecordingPainter::Shape;

using testing::mesh_rects;
using testing::MeshRect;
using testing_util::texts;

// Matches a whole recorded text, not a part of one, so a price and its countdown have to be
// painted as separate texts.
bool has_text(const RecordingPainter& p, std::string_view t) {
    const auto all = texts(p);
    return std::find(all.begin(), all.end(), t) != all.end();
}

// The words are packed as red, green, blue, alpha. Inside this namespace these two hide the app
// constants of the same names, so the alert tests write app::kUp when they need the palette's
// entry instead of a colour.
const Rgba kUp = color_from_rgba_word(0x089981FF);
const Rgba kDown = color_from_rgba_word(0xF23645FF);

struct SeriesPaint {
    RecordingPainter painter;
    PaintScratch scratch;
    // Positions are easy to work out here: the last bar sits at x 380, and prices 0 to 200 over a
    // 200 px rectangle give y = 200 - price. The range from first to last includes both ends.
    // Shapes pile up in the recorder, so a test that compares two paints uses a second object.
    void paint(const Chart& chart, std::size_t first, std::size_t last, float spacing = 10.0f,
               Rect rect = {{0, 0}, {400, 200}}) {
        const BarView view{double(chart.bars.size()) - 1.0, 380.0f, spacing};
        const ScaleWindow scale{0.0, 200.0, rect.min.y, rect.max.y, false};
        paint_main_series(painter, scratch, chart, scale, view, first, last, 1.0f, rect);
    }
};

TEST(MainSeries, CandlesAreTwoMeshesWicksFirstInTheUpAndDownColours) {
    Chart chart = chart_with({bar_at(0, 100, 120, 90, 110), bar_at(1, 110, 115, 80, 90), bar_at(2, 90, 130, 85, 125),
                              bar_at(3, 125, 126, 100, 101)});
    SeriesPaint p;
    // Results are indexed from the first painted bar, so bodies[0] is bar 1: 110 to 90, down. Then
    // come 90 to 125, up, and 125 to 101, down.
    p.paint(chart, 1, 3);  // bar 0 is out of view
    const auto meshes = p.painter.of_kind(Kind::Mesh);
    ASSERT_EQ(meshes.size(), 2u);
    const auto wicks = mesh_rects(*meshes[0]);
    const auto bodies = mesh_rects(*meshes[1]);
    ASSERT_EQ(wicks.size(), 3u);
    ASSERT_EQ(bodies.size(), 3u);  // borders equal the bodies' colours: none
    EXPECT_EQ(bodies[0].c, kDown);
    EXPECT_EQ(bodies[1].c, kUp);
    EXPECT_EQ(bodies[2].c, kDown);
    EXPECT_EQ(wicks[1].c, kUp);
    EXPECT_FLOAT_EQ(bodies[1].r - bodies[1].l, 8.0f);  // 0.8 x spacing
    EXPECT_LT(bodies[0].l, bodies[1].l);               // oldest on the left
}

TEST(MainSeries, DojiKeepsAOnePixelBodyAndNarrowBarsLoseTheirBorders) {
    // Bar 0 opens and closes at 100, so its body would have no height and is raised to 1 px. It
    // does not close above its open, so it is filled even in the hollow style.
    Chart chart = chart_with({bar_at(0, 100, 110, 90, 100), bar_at(1, 100, 110, 90, 105)});
    chart.style.kind = ChartType::HollowCandles;
    SeriesPaint p;
    p.paint(chart, 0, 1, 2.5f);
    const auto meshes = p.painter.of_kind(Kind::Mesh);
    ASSERT_EQ(meshes.size(), 2u);
    const auto wicks = mesh_rects(*meshes[0]);
    const auto bodies = mesh_rects(*meshes[1]);
    ASSERT_EQ(bodies.size(), 1u);  // the hollow up candle has no fill and, this narrow, no border
    EXPECT_FLOAT_EQ(bodies[0].b - bodies[0].t, 1.0f);
    // At a spacing of 2.5 the body takes the whole spacing, not the 0.8 share of 2 px.
    EXPECT_FLOAT_EQ(bodies[0].r - bodies[0].l, 2.5f);
    EXPECT_FLOAT_EQ(wicks[0].r - wicks[0].l, 1.0f);
}

TEST(MainSeries, HollowCandlesTakeTheirBorderFromTheReferencePrice) {
    Chart chart = chart_with({bar_at(0, 100, 130, 90, 120), bar_at(1, 100, 118, 95, 110)});
    chart.style.kind = ChartType::HollowCandles;
    chart.style.color_on_prev_close = true;  // 110 < 120: a down candle, hollow as close > open
    SeriesPaint p;
    // Only bar 1 is painted, yet its colour needs the close of bar 0, so the previous bar must be
    // read from outside the painted range.
    p.paint(chart, 1, 1);
    const auto bodies = mesh_rects(*p.painter.of_kind(Kind::Mesh)[1]);
    ASSERT_EQ(bodies.size(), 4u);  // four border edges, no fill
    for (const auto& r : bodies) EXPECT_EQ(r.c, color_from_rgba_word(chart.style.down_border));
}

TEST(MainSeries, StudyBarColoursOverrideCandlesOnlyFromShownMainPaneStudies) {
    Chart chart = chart_with({bar_at(0, 100, 120, 90, 110), bar_at(1, 110, 115, 80, 90)});
    StudyEntry s;
    // An entry of 0 means no override, so bar 0 keeps its normal colour and bar 1 turns yellow.
    s.instance.outputs.bar_colors = {0, 0xFFEB3BFF};
    chart.studies.push_back(std::move(s));
    SeriesPaint p;
    p.paint(chart, 0, 1);
    auto bodies = mesh_rects(*p.painter.of_kind(Kind::Mesh)[1]);
    EXPECT_EQ(bodies[0].c, kUp);
    EXPECT_EQ(bodies[1].c, color_from_rgba_word(0xFFEB3BFF));
    chart.studies[0].pane = 3;  // in a sub-pane it does not colour bars
    // A fresh recorder is needed, since the first paint's meshes would still be at index 1 of the
    // old one.
    SeriesPaint q;
    q.paint(chart, 0, 1);
    EXPECT_EQ(mesh_rects(*q.painter.of_kind(Kind::Mesh)[1])[1].c, kDown);
}

TEST(MainSeries, BricksHaveNoWicks) {
    Chart chart = chart_with({bar_at(0, 100, 120, 90, 110), bar_at(1, 110, 115, 80, 90)});
    chart.style.kind = ChartType::Renko;
    SeriesPaint p;
    p.paint(chart, 0, 1);
    const auto meshes = p.painter.of_kind(Kind::Mesh);
    // Without wicks that mesh is left out altogether, not painted empty, so the bodies move to
    // index 0.
    ASSERT_EQ(meshes.size(), 1u);  // bodies only
}

TEST(MainSeries, LineTypesAreOnePolyline) {
    Chart chart = chart_with(bars_from_closes({100, 110, 105, 120}, 0, 1));
    struct Case {
        ChartType kind;
        // Four bars make four points, and a step line adds a corner between neighbours: 4 + 3 = 7.
        // Markers appear at a spacing of 10 but not at 2, where they would run together.
        std::size_t points, circles, meshes;
        float spacing;
    } cases[] = {
        {ChartType::Line, 4, 0, 0, 10.0f},        {ChartType::StepLine, 7, 0, 0, 10.0f},
        {ChartType::LineMarkers, 4, 4, 0, 10.0f}, {ChartType::LineMarkers, 4, 0, 0, 2.0f},
        {ChartType::Area, 4, 0, 1, 10.0f},
    };
    for (const Case& c : cases) {
        chart.style.kind = c.kind;
        SeriesPaint p;
        p.paint(chart, 0, 3, c.spacing);
        const auto lines = p.painter.of_kind(Kind::Polyline);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0]->points.size(), c.points);
        EXPECT_EQ(lines[0]->colour, color_from_rgba_word(chart.style.line_color));
        EXPECT_EQ(p.painter.of_kind(Kind::CircleFilled).size(), c.circles);
        EXPECT_EQ(p.painter.of_kind(Kind::Mesh).size(), c.meshes);
        if (c.meshes) {
            EXPECT_EQ(p.painter.shapes().front().kind, Kind::Mesh);  // the fill under the line
        }
    }
}

TEST(MainSeries, BaselineSplitsAtItsLevelAndAboveOneHundredSitsAtTheTop) {
    // The level is a percentage of the visible height, so 50 is price 100 at y 100. The closes 50,
    // 150 and 60 cross it twice, which cuts the line into three pieces that meet on the level.
    Chart chart = chart_with(bars_from_closes({50, 150, 60}, 0, 1));
    chart.style.kind = ChartType::Baseline;
    SeriesPaint p;
    p.paint(chart, 0, 2);  // level 50: the middle, price 100
    const auto lines = p.painter.of_kind(Kind::Polyline);
    ASSERT_EQ(lines.size(), 3u);  // below, above, below
    EXPECT_EQ(lines[0]->colour, color_from_rgba_word(chart.style.baseline_down));
    EXPECT_EQ(lines[1]->colour, color_from_rgba_word(chart.style.baseline_up));
    // The upper piece has to start at the crossing itself, not at a bar, or the colour would
    // change off the level.
    EXPECT_FLOAT_EQ(lines[1]->points.front().y, 100.0f);
    EXPECT_EQ(p.painter.shapes().front().kind, Kind::Mesh);
    // 200% would lie above the rectangle, so the dotted level line is held at y 0.
    chart.style.baseline_level = 200;
    SeriesPaint q;
    q.paint(chart, 0, 2);
    EXPECT_FLOAT_EQ(q.painter.of_kind(Kind::CircleFilled).front()->rect.center().y, 0.0f);
}

TEST(MainSeries, HighLowLabelsAppearFromASpacingOf38) {
    Chart chart = chart_with({bar_at(0, 100, 120, 90, 110)});
    chart.style.kind = ChartType::HighLow;
    SeriesPaint narrow;
    // 37 is just under the threshold and 38 exactly on it, so this pair fixes both the value and
    // that it is inclusive.
    narrow.paint(chart, 0, 0, 37.0f);
    EXPECT_TRUE(narrow.painter.of_kind(Kind::Text).empty());
    SeriesPaint wide;
    wide.paint(chart, 0, 0, 38.0f);
    EXPECT_TRUE(has_text(wide.painter, "120.00"));
    EXPECT_TRUE(has_text(wide.painter, "90.00"));
}

// A study with one entry row of plots whose values are given per bar.
struct TestStudy {
    series::BuiltinEntry entry;
    StudyEntry study;
    // The outer vector has one list per plot and the inner one a value per bar. The study ends up
    // pointing at this object's own entry, so a TestStudy must stay where it was built: a copy's
    // study would still point at the original's entry.
    explicit TestStudy(std::vector<std::vector<double>> values, PlotStyle style = PlotStyle::Line) {
        entry.id = "test";
        for (std::size_t i = 0; i < values.size(); ++i) {
            series::PlotSpec spec;
            spec.style = style;
            spec.width = 2;
            // Two colours per plot; a bar's plot flag picks one by index, and the first is used
            // when no flags are given.
            spec.colors = {{"a", 0x2962FFFF}, {"b", 0xFF9800FF}};
            entry.plots.push_back(spec);
        }
        // Moved only after the loop, which takes the number of plots from values.size().
        study.instance.outputs.values = std::move(values);
        study.instance.entry = &entry;
    }
};

struct PlotPaint {
    RecordingPainter painter;
    PaintScratch scratch;
    // Needs at least one bar, because bars - 1 wraps round at zero. The bars are blank, as the
    // plots take their heights from the study's values. Bar i lies at 380 - (bars + 5 - i) * 10,
    // and values 0 to 100 fill the 200 px, 2 px per unit.
    void paint(const StudyEntry& s, std::size_t bars, Rect rect = {{0, 0}, {400, 200}}) {
        std::vector<Bar> none(bars);
        const BarView view{double(bars) + 5.0, 380.0f, 10.0f};
        const ScaleWindow scale{0.0, 100.0, rect.min.y, rect.max.y, false};
        paint_study_plots(painter, scratch, none, s, scale, view, 0, bars - 1, 1.0f, rect);
    }
};

TEST(StudyPlots, ColourChangesKeepTheLineJoinedAndLineBrGapsBreakIt) {
    const double nan = std::nan("");
    TestStudy line({{10, 20, 30, 40}});
    // The flags switch colour at bar 2. A polyline has one colour, so two are painted, and they
    // must share a point or a gap would show at the change.
    line.study.instance.outputs.plot_flags = {{0, 0, 1, 1}};
    PlotPaint p;
    p.paint(line.study, 4);
    auto paths = p.painter.of_kind(Kind::Polyline);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0]->points.back(), paths[1]->points.front());
    EXPECT_EQ(paths[1]->colour, color_from_rgba_word(0xFF9800FF));

    TestStudy br({{10, 20, nan, 40, 50}}, PlotStyle::LineBr);
    PlotPaint q;
    q.paint(br.study, 5);
    paths = q.painter.of_kind(Kind::Polyline);
    ASSERT_EQ(paths.size(), 2u);  // two separate lines around the missing value
    EXPECT_EQ(paths[0]->points.size(), 2u);
    EXPECT_EQ(paths[1]->points.size(), 2u);
    EXPECT_NE(paths[0]->points.back(), paths[1]->points.front());
    // The same values in the plain style: the missing one is skipped and its neighbours are
    // joined, which leaves four points in one line.
    TestStudy joined({{10, 20, nan, 40, 50}}, PlotStyle::Line);
    PlotPaint r;
    r.paint(joined.study, 5);
    ASSERT_EQ(r.painter.of_kind(Kind::Polyline).size(), 1u);
    EXPECT_EQ(r.painter.of_kind(Kind::Polyline)[0]->points.size(), 4u);
}

TEST(StudyPlots, ALoneValueIsADot) {
    const double nan = std::nan("");
    // With gaps on both sides there is no segment to draw, so the value would vanish without a
    // dot. Its radius is 0.8 times the line width of 2, which makes it 3.2 px across.
    TestStudy one({{nan, 20, nan}});
    PlotPaint p;
    p.paint(one.study, 3);
    const auto dots = p.painter.of_kind(Kind::CircleFilled);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_NEAR(dots[0]->rect.width(), 2.0f * 0.8f * 2.0f, 1e-3);
}

TEST(StudyPlots, HistogramsStartAtTheirBaseKeptInsideThePane) {
    TestStudy hist({{50, 60}}, PlotStyle::Histogram);
    // A base of 500 would put the bars' upper edge far outside the pane. It is held at the top, y
    // 0, and the bars hang down from there to their values.
    hist.entry.plots[0].base = 500.0;  // above the pane
    PlotPaint p;
    p.paint(hist.study, 2);
    const auto rects = mesh_rects(*p.painter.of_kind(Kind::Mesh)[0]);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_FLOAT_EQ(rects[0].t, 0.0f);
    // A column whose value equals its base has no height and is still painted 1 px high, so it
    // shows that a value exists.
    TestStudy flat({{0, 0}}, PlotStyle::Columns);
    PlotPaint q;
    q.paint(flat.study, 2);
    EXPECT_FLOAT_EQ(
        mesh_rects(*q.painter.of_kind(Kind::Mesh)[0])[0].b - mesh_rects(*q.painter.of_kind(Kind::Mesh)[0])[0].t, 1.0f);
}

TEST(StudyPlots, OffsetPlotsRunPastTheLastBar) {
    TestStudy shifted({{10, 20, 30, 40}});
    // Shifted by three, the last value moves from bar 3 to index 6, where there is no bar. It must
    // still be painted, at 380 - (9 - 6) * 10 = 350.
    shifted.entry.plots[0].offset = std::int64_t{3};
    PlotPaint p;
    p.paint(shifted.study, 4);
    const auto paths = p.painter.of_kind(Kind::Polyline);
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(paths[0]->points.size(), 4u);
    const BarView view{9.0, 380.0f, 10.0f};
    EXPECT_FLOAT_EQ(paths[0]->points.back().x, view.index_to_x(6.0));
}

TEST(StudyPlots, FillsSkipBarsWhereEitherPlotHasNoValue) {
    const double nan = std::nan("");
    // The second plot has no value at bar 1, which rules out the stretches 0 to 1 and 1 to 2. Bar
    // 0 has both values but no neighbour to be joined to.
    TestStudy band({{60, 70, 80, 90}, {40, nan, 50, 60}});
    series::FillSpec fill;
    fill.first = 0;
    fill.second = 1;
    fill.colors = {{"f", 0x2962FF40}};
    band.entry.fills.push_back(fill);
    PlotPaint p;
    p.paint(band.study, 4);
    const Shape& mesh = *p.painter.of_kind(Kind::Mesh)[0];
    EXPECT_EQ(mesh.indices.size(), 6u);                      // only bars 2 and 3 have both: one quad of two triangles
    EXPECT_EQ(p.painter.shapes().front().kind, Kind::Mesh);  // fills under the lines
}

TEST(StudyPlots, LabelShapesPickTheirTextColourByLuma) {
    TestStudy marks({{50}}, PlotStyle::Shape);
    marks.entry.plots[0].shape =
        series::ShapeMark{"B", 13.0f, series::ShapeKind::LabelUp, series::ShapeLocation::Absolute};
    // Yellow is bright, so the label's letter must be dark; the blue tried next is dark enough for
    // white.
    marks.entry.plots[0].colors = {{"light", 0xFFEB3BFF}};
    PlotPaint p;
    p.paint(marks.study, 1);
    ASSERT_EQ(p.painter.of_kind(Kind::Text).size(), 1u);
    EXPECT_EQ(p.painter.of_kind(Kind::Text)[0]->colour, kDarkText);
    marks.entry.plots[0].colors = {{"dark", 0x2962FFFF}};
    PlotPaint q;
    q.paint(marks.study, 1);
    EXPECT_EQ(q.painter.of_kind(Kind::Text)[0]->colour, (Rgba{255, 255, 255, 255}));
}

TEST(ChartLayers, WatermarkTextAndSize) {
    Chart chart = chart_with({});
    chart.tf = core::Timeframe{1, core::TimeUnit::Day};
    // The exchange prefix of NASDAQ:AAPL is dropped from the text.
    EXPECT_EQ(watermark_text(chart), "AAPL, 1D");
    // 600 gives a twelfth of itself. 120 would give 10 and is raised to 18, and 1200 would give
    // 100 and is cut to 56.
    EXPECT_FLOAT_EQ(watermark_size(600.0f), 50.0f);
    EXPECT_FLOAT_EQ(watermark_size(120.0f), 18.0f);
    EXPECT_FLOAT_EQ(watermark_size(1200.0f), 56.0f);
}

TEST(ChartLayers, ExtendedHoursShadeUsStockBarsBeforeTheOpenAndFromTheClose) {
    // 2026-03-04 (EST, UTC-5): 09:25, 09:30, 15:55, 16:00 and 16:05 New York time.
    const std::int64_t day = 20'516LL * 86'400'000;
    // New York is five hours behind UTC on this winter date, so local hour 9 is 14 UTC. The fixed
    // offset would be wrong for a date in summer time.
    auto ny = [&](int h, int m) { return day + (h + 5) * 3'600'000LL + m * 60'000LL; };
    std::vector<Bar> bars{bar_at(ny(9, 20), 1, 1, 1, 1),  bar_at(ny(9, 25), 1, 1, 1, 1), bar_at(ny(9, 30), 1, 1, 1, 1),
                          bar_at(ny(15, 55), 1, 1, 1, 1), bar_at(ny(16, 0), 1, 1, 1, 1), bar_at(ny(16, 5), 1, 1, 1, 1)};
    Chart chart = chart_with(bars, core::TimeUnit::Minute, 5);
    chart.symbol = testing::test_symbol("NASDAQ:AAPL");
    chart.ext = true;
    // The session hours depend on the market, so the runs below mean nothing if the symbol is not
    // recognised as a US one.
    ASSERT_EQ(core::market_of_symbol(chart.symbol), core::Market::UnitedStates);
    std::vector<ExtendedRun> runs;
    extended_hours_runs(chart, 0, 5, runs);
    // Bars 2 and 3 open within the session and split the rest into two runs. The bar that opens at
    // 16:00 already belongs to the later run, while the one at 9:30 belongs to the session.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].first, 0u);
    EXPECT_EQ(runs[0].last, 1u);
    EXPECT_FALSE(runs[0].after_hours);
    EXPECT_EQ(runs[1].first, 4u);
    EXPECT_EQ(runs[1].last, 5u);
    EXPECT_TRUE(runs[1].after_hours);
    chart.tf = core::Timeframe{1, core::TimeUnit::Day};
    // The vector still holds two runs from the call above, so finding it empty shows that the
    // function clears its output first.
    extended_hours_runs(chart, 0, 5, runs);
    EXPECT_TRUE(runs.empty());
}

TEST(ChartLayers, SeasonalityDrawsEachYearWithItsLabelAndTheMonthNames) {
    std::vector<series::SeasonalCurve> curves(2);
    curves[0].year = 2024;
    // The first number is the share of the year and the second the change in percent. On a pane
    // 500 px wide this curve ends at x 500, and the other one at x 250.
    curves[0].points = {{0.0, 0.0}, {1.0, 10.0}};  // ends at the right edge: label to the left
    curves[1].year = 2025;
    curves[1].points = {{0.0, 0.0}, {0.5, -5.0}};
    PaneLayout pane;
    pane.rect = Rect{{0, 300}, {500, 500}};
    pane.scale = ScaleWindow{-10.0, 20.0, 300.0f, 500.0f, false};
    RecordingPainter p;
    PaintScratch scratch;
    const ChartColors colors = chart_colors(ChartStyle{}, theme_by_name("Orvantis Dark"));
    paint_seasonality(p, scratch, curves, pane, colors);
    const auto lines = p.of_kind(Kind::Polyline);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[0]->width, 1.25f);
    // Curves come oldest first, but rank is counted from the newest: the last one gets the thicker
    // line and the first colour.
    EXPECT_FLOAT_EQ(lines[1]->width, 2.0f);
    EXPECT_EQ(lines[1]->colour, color_from_rgba_word(0x2962FFFF));  // the newest year takes the first colour
    EXPECT_EQ(lines[0]->colour, color_from_rgba_word(0xFF9800FF));
    const auto all = texts(p);
    EXPECT_EQ(std::count(all.begin(), all.end(), "Jan"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "Dec"), 1);
    for (const Shape* t : p.of_kind(Kind::Text)) {
        if (t->text == "2024") {
            EXPECT_LT(t->rect.max.x, 492.0f + 0.01f);  // right-aligned left of its end
        }
        if (t->text == "2025") {
            EXPECT_GT(t->rect.min.x, 250.0f);
        }
    }
}

// A whole pane painted on an 800 x 600 cell.
struct PanePaint {
    RecordingPainter painter;
    PaneBuffers buffers;
    ChartUiState state;
    PaneFrame frame;
    std::vector<PriceLine> alerts;
    // The order matters: the frame is computed first, then settled on the chart, and only then
    // painted from. The actions asked for are thrown away. A second call adds to the same
    // recorder, so the tests use a new object for another paint.
    void paint(Chart& chart, std::optional<Vec2> pointer, std::int64_t now_ms = 0) {
        std::vector<PaneAction> actions;
        frame = compute_pane_frame(chart, state, painter, Rect{{0, 0}, {800, 600}}, 1.0f, now_ms, actions);
        settle_pane_frame(chart, frame);
        const ThemePalette palette = theme_by_name("Orvantis Dark");
        paint_chart_pane(painter, buffers, chart, state, frame, chart_colors(chart.style, palette), palette, pointer,
                         now_ms, false, alerts);
    }
};

// Closes run from 100 to 106 and repeat every seven bars. With 50 bars the last index is 49, a
// multiple of 7, so the last price is exactly 100.00, the text that many tests below look for.
Chart hourly_chart(std::size_t n) {
    std::vector<double> closes;
    for (std::size_t i = 0; i < n; ++i) closes.push_back(100.0 + double(i % 7));
    return chart_with(bars_from_closes(closes, 20'440LL * 86'400'000, 3'600'000));
}

TEST(ChartPanePaint, BackgroundThenContentsThenAxesAndTheLastPriceBadge) {
    Chart chart = hourly_chart(50);
    PanePaint p;
    p.paint(chart, std::nullopt);
    const auto& shapes = p.painter.shapes();
    ASSERT_GT(shapes.size(), 3u);
    EXPECT_EQ(shapes[1].kind, Kind::RectFilled);  // the background, inside the cell's clip
    EXPECT_EQ(shapes[1].rect, (Rect{{0, 0}, {800, 600}}));
    EXPECT_TRUE(has_text(p.painter, "AAPL, 1h"));
    EXPECT_TRUE(has_text(p.painter, "100.00"));  // the last close on its badge
    bool axis_label = false;
    // Texts carry no role, so axis labels are told apart by where they start: at or right of the
    // price axis's left edge.
    for (const Shape* t : p.painter.of_kind(Kind::Text))
        if (t->rect.min.x >= p.frame.price_axis_left()) axis_label = true;
    EXPECT_TRUE(axis_label);
    // Only visible bars are painted: 50 bodies at most, and the candles' clip is the main pane.
    std::size_t bodies = 0;
    // Wicks and bodies are separate meshes, so the largest one is compared with the bar count, not
    // their sum.
    for (const Shape* m : p.painter.of_kind(Kind::Mesh)) bodies = std::max(bodies, mesh_rects(*m).size());
    EXPECT_LE(bodies, 50u);
    EXPECT_FALSE(p.state.hovered_time);
    // Without a pointer the legend falls back to the newest bar, while the hovered time stays
    // unset.
    EXPECT_EQ(p.state.legend_bar, std::optional<std::size_t>(49));
}

// Marks of one colour on the horizontal line at y inside the pane: how many,
// and the leftmost and rightmost x they reach.
struct AlongLine {
    int marks = 0;
    // The extremes start inverted so that the first mark found sets both. With no marks they stay
    // that way and fail the checks on reach.
    float left = 1e9f, right = -1e9f;
};
// Dashes are recorded as short lines and dots as filled circles, so both are gathered. A mark
// counts if it has the exact colour and lies within half a pixel of y inside the pane, which
// leaves out the badge on the axis.
AlongLine marks_along(const RecordingPainter& p, float y, Rgba colour, Rect pane) {
    AlongLine out;
    auto take = [&](float x0, float x1) {
        ++out.marks;
        out.left = std::min(out.left, x0);
        out.right = std::max(out.right, x1);
    };
    for (const Shape& s : p.shapes()) {
        if (s.colour != colour) continue;
        if (s.kind == Kind::Line && s.points.size() == 2 && std::fabs(s.points[0].y - y) < 0.5f &&
            std::fabs(s.points[1].y - y) < 0.5f && s.points[0].x >= pane.min.x - 0.5f &&
            s.points[1].x <= pane.max.x + 0.5f)
            take(s.points[0].x, s.points[1].x);
        if (s.kind == Kind::CircleFilled && std::fabs(s.rect.center().y - y) < 0.5f && pane.contains(s.rect.center()))
            take(s.rect.center().x, s.rect.center().x);
    }
    return out;
}

TEST(ChartPanePaint, APriceAlertDrawsItsLineAndItsLevelOnThePriceAxis) {
    const ThemePalette palette = theme_by_name("Orvantis Dark");
    struct Case {
        const char* name;
        PriceLine mark;
        const char* label;
        Kind stroke;  // dashes for an active alert, dots for a stopped one
    } cases[] = {
        {"active",
         {.id = 1, .price = 103.37, .colour = app::kUp, .stroke = PriceLineStroke::Dashed, .axis_badge = true},
         "103.37",
         Kind::Line},
        {"stopped",
         {.id = 2, .price = 101.13, .colour = app::kFaintText, .stroke = PriceLineStroke::Dotted, .axis_badge = true},
         "101.13",
         Kind::CircleFilled},
    };
    for (const Case& c : cases) {
        Chart chart = hourly_chart(50);
        PanePaint p;
        p.alerts = {c.mark};
        p.paint(chart, std::nullopt);
        const PaneLayout& main = p.frame.main();
        const float y = main.scale.price_to_y(c.mark.price);
        // The price must lie inside the visible range first; outside it the checks on the line
        // would fail for the wrong reason.
        ASSERT_GT(y, main.rect.min.y) << c.name;
        ASSERT_LT(y, main.rect.max.y) << c.name;
        const Rgba colour = palette[c.mark.colour];
        // Across the whole pane at the alert's price.
        const AlongLine along = marks_along(p.painter, y, colour, main.rect);
        // Many marks reaching within 12 px of both edges show one broken line across the pane. The
        // allowance covers a gap that falls at either end.
        EXPECT_GT(along.marks, 20) << c.name;
        EXPECT_LT(along.left, main.rect.min.x + 12.0f) << c.name;
        EXPECT_GT(along.right, main.rect.max.x - 12.0f) << c.name;
        bool stroke_kind = false;
        for (const Shape* s : p.painter.of_kind(c.stroke)) stroke_kind |= s->colour == colour;
        EXPECT_TRUE(stroke_kind) << c.name;
        // The level's label on the price axis, framed and written in the alert's colour.
        bool badge = false, label = false;
        for (const Shape& s : p.painter.shapes()) {
            if (s.kind == Kind::RectStroke && s.colour == colour && s.rect.min.x >= p.frame.price_axis_left() &&
                s.rect.min.y <= y && s.rect.max.y >= y)
                badge = true;
            // The text's centre may be up to 9 px off, half the height of an 18 px badge, so the
            // label has to sit on its own level.
            if (s.kind == Kind::Text && s.text == c.label && s.colour == colour &&
                s.rect.min.x >= p.frame.price_axis_left() && std::fabs(s.rect.center().y - y) < 9.0f)
                label = true;
        }
        EXPECT_TRUE(badge) << c.name;
        EXPECT_TRUE(label) << c.name;
    }
    // Without alerts no such line: the rows above are the alert's doing.
    Chart chart = hourly_chart(50);
    PanePaint p;
    p.paint(chart, std::nullopt);
    EXPECT_FALSE(has_text(p.painter, "103.37"));
}

TEST(ChartPanePaint, TheLastPriceBadgeCountsDownOnlyOutsideARunningReplay) {
    struct Case {
        const char* name;
        bool replay;
        bool picking_start;
        bool countdown;
    } cases[] = {{"live", false, false, true},
                 {"replay picking its start", true, true, true},
                 {"replay running", true, false, false}};
    for (const Case& c : cases) {
        Chart chart = hourly_chart(50);
        chart.style.countdown = true;
        // While the start is still being picked, the live bars are on show and the countdown
        // stays. It goes once the replay runs.
        if (c.replay) {
            chart.replay.emplace();
            chart.replay->full_bars = chart.bars;
            chart.replay->picking_start = c.picking_start;
        }
        PanePaint p;
        // Ten minutes into the newest hourly bar: fifty minutes remain.
        p.paint(chart, std::nullopt, chart.bars.back().time + 600'000);
        EXPECT_EQ(has_text(p.painter, "50:00"), c.countdown) << c.name;
        EXPECT_TRUE(has_text(p.painter, "100.00")) << c.name;
    }
}

// The last price keeps its place on the axis with its countdown; alert
// levels at and just above it give way instead of covering it.
TEST(ChartPanePaint, TheLastPriceAndItsCountdownStayInViewAmongOtherBadges) {
    Chart chart = hourly_chart(50);
    chart.style.countdown = true;
    PanePaint p;
    // The three levels lie within 0.02 of the last price, so their badges would cover its badge if
    // each stayed at its own price.
    for (const auto& [id, price, colour] :
         {std::tuple{1, 100.0, app::kUp}, std::tuple{2, 100.02, app::kDown}, std::tuple{3, 99.99, app::kWarning}})
        p.alerts.push_back({.id = std::uint64_t(id),
                            .price = price,
                            .colour = colour,
                            .stroke = PriceLineStroke::Dashed,
                            .axis_badge = true});
    p.paint(chart, std::nullopt, chart.bars.back().time + 600'000);
    const PaneLayout& main = p.frame.main();
    const float y = main.scale.price_to_y(100.0);
    const float axis = p.frame.price_axis_left();
    // The last price's badge: the filled box 34 high around its price.
    std::optional<Rect> last;
    std::size_t last_at = 0;
    const auto& shapes = p.painter.shapes();
    // The badge is found by its height: 34 px with the countdown, against 18 for a plain one. The
    // search runs on to the end, so the last match is kept.
    for (std::size_t i = 0; i < shapes.size(); ++i)
        if (shapes[i].kind == Kind::RectFilled && shapes[i].rect.min.x >= axis && shapes[i].rect.height() == 34.0f) {
            last = shapes[i].rect;
            last_at = i;
        }
    ASSERT_TRUE(last);
    // Only the price's row, 18 px high, is centred on the price, so the box starts 9 px above it
    // and the countdown extends it downwards, to y + 25.
    EXPECT_FLOAT_EQ(last->min.y, y - 9.0f) << "the last price stays at its price";
    // Starts at the badge's own index because shapes are stored in paint order: a text found
    // earlier would be hidden under the box.
    const auto text_at = [&](std::string_view t) -> std::optional<Rect> {
        for (std::size_t i = last_at; i < shapes.size(); ++i)
            if (shapes[i].kind == Kind::Text && shapes[i].text == t && last->contains(shapes[i].rect.center()))
                return shapes[i].rect;
        return std::nullopt;
    };
    EXPECT_TRUE(text_at("100.00")) << "painted on its badge, after it";
    EXPECT_TRUE(text_at("50:00"));
    // No other badge on the axis meets it.
    int others = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const Shape& s = shapes[i];
        if (i == last_at || s.rect.min.x < axis || (s.kind != Kind::RectFilled && s.kind != Kind::RectStroke)) continue;
        if (s.rect.height() != 18.0f) continue;
        ++others;
        // Sharing an edge is allowed; only a real overlap fails.
        EXPECT_TRUE(s.rect.max.y <= last->min.y || s.rect.min.y >= last->max.y)
            << "a badge at " << s.rect.min.y << " covers the last price at " << last->min.y;
    }
    // Keeps the loop from passing with nothing to check: the alerts must have been moved aside,
    // not left out.
    EXPECT_GE(others, 3);
}

// What a user reads on the price axis: the badges' boxes, and the tick
// labels painted where no badge is (a badge's own texts are inside it).
std::vector<Rect> axis_label_boxes(const RecordingPainter& p, const PaneFrame& frame) {
    const float axis = frame.price_axis_left();
    const float bottom = frame.panes.back().rect.max.y;
    std::vector<Rect> badges, out;
    for (const Shape& s : p.shapes())
        if ((s.kind == Kind::RectFilled || s.kind == Kind::RectStroke) && s.rect.min.x >= axis &&
            (s.rect.height() == 18.0f || s.rect.height() == 34.0f) && std::ranges::find(badges, s.rect) == badges.end())
            badges.push_back(s.rect);
    out = badges;
    for (const Shape* t : p.of_kind(Kind::Text)) {
        // Texts whose centre is below the last pane belong to the time axis and are not judged
        // here.
        if (t->rect.min.x < axis || t->rect.center().y > bottom) continue;
        if (std::ranges::any_of(badges, [&](const Rect& b) { return b.contains(t->rect.center()); })) continue;
        out.push_back(t->rect);
    }
    return out;
}

// Short charts with bands, oscillators in their own panes, alert levels and
// the countdown: every label on the price axis lies inside its pane and none
// covers another; the last price is always among them.
TEST(ChartPanePaint, AxisLabelsNeverCoverOneAnotherOrLeaveTheirPane) {
    struct Case {
        float height;  // of the chart's cell
        // Names of built-in studies. Some share the main pane and add value labels there, while
        // others open a pane of their own and leave less height for each.
        std::vector<const char*> studies;
        int alerts;  // levels just above and below the last price
    };
    const Case cases[] = {
        {120, {"bb", "rsi", "macd"}, 2},
        {160, {"bb", "rsi", "macd"}, 2},
        {160, {"bb", "sma", "ema"}, 4},
        {300, {"bb", "rsi", "macd"}, 4},
        {90, {"bb", "rsi"}, 0},
        {600, {"bb", "rsi", "macd"}, 4},
        {160, {}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} px, {} studies, {} alerts", c.height, c.studies.size(), c.alerts));
        // The bars are set only after the studies have been added to an empty chart.
        std::vector<Bar> bars = hourly_chart(50).bars;
        Chart chart = chart_with({});
        chart.style.countdown = true;
        for (const char* id : c.studies) {
            const series::BuiltinEntry* entry = series::find_builtin(id);
            ASSERT_NE(entry, nullptr) << id;
            add_study(chart, series::create_study(*entry, series::default_inputs(entry->inputs)), StudyLook{},
                      std::nullopt, true);
        }
        set_chart_bars(chart, std::move(bars), true);
        PanePaint p;
        for (int k = 0; k < c.alerts; ++k)
            p.alerts.push_back({.id = std::uint64_t(k + 1),
                                .price = 100.0 + (k % 2 ? -0.05 : 0.05) * (k + 1),
                                .colour = app::kUp,
                                .stroke = PriceLineStroke::Dashed,
                                .axis_badge = true});
        std::vector<PaneAction> actions;
        const std::int64_t now = chart.bars.back().time + 600'000;
        // The same steps as PanePaint::paint, repeated because that one uses a fixed cell height
        // of 600.
        p.frame = compute_pane_frame(chart, p.state, p.painter, Rect{{0, 0}, {800, c.height}}, 1.0f, now, actions);
        settle_pane_frame(chart, p.frame);
        const ThemePalette palette = theme_by_name("Orvantis Dark");
        paint_chart_pane(p.painter, p.buffers, chart, p.state, p.frame, chart_colors(chart.style, palette), palette,
                         std::nullopt, now, false, p.alerts);

        EXPECT_TRUE(has_text(p.painter, "100.00"));  // the last price
        const std::vector<Rect> labels = axis_label_boxes(p.painter, p.frame);
        // Without this, a paint that dropped its labels would pass both loops below.
        ASSERT_FALSE(labels.empty());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const Rect& a = labels[i];
            // One pane has to hold the label's full height; a label across a divider fails even
            // though two panes cover it together.
            const bool inside = std::ranges::any_of(p.frame.panes, [&](const PaneLayout& pane) {
                return a.min.y >= pane.rect.min.y && a.max.y <= pane.rect.max.y;
            });
            EXPECT_TRUE(inside) << "a label from " << a.min.y << " to " << a.max.y << " leaves its pane";
            for (std::size_t j = i + 1; j < labels.size(); ++j) {
                const Rect& b = labels[j];
                // The labels share one column, so comparing heights is enough. Strict comparisons
                // let neighbours touch.
                EXPECT_FALSE(a.min.y < b.max.y && b.min.y < a.max.y)
                    << "labels at " << a.min.y << ".." << a.max.y << " and " << b.min.y << ".." << b.max.y << " meet";
            }
        }
    }
}

TEST(ChartPanePaint, CrosshairReadsOutPriceAndTimeAndPublishesTheHoveredTime) {
    Chart chart = hourly_chart(50);
    PanePaint p;
    // Painted once without a pointer only to learn where bar 40 lies; the checks use fresh
    // objects.
    p.paint(chart, std::nullopt);
    const float x = p.frame.view.index_to_x(40.0);
    PanePaint q;
    q.paint(chart, Vec2{x + 2.0f, 300.0f});
    EXPECT_EQ(q.state.hovered_time, chart.bars[40].time);
    EXPECT_EQ(q.state.legend_bar, std::optional<std::size_t>(40));
    EXPECT_TRUE(has_text(q.painter, format_bar_time(chart.bars[40].time, core::TimeUnit::Hour, chart.display_zone)));

    // Right of the last bar on an hourly chart: extrapolated by one hour per bar.
    const float beyond = p.frame.view.index_to_x(52.0);
    PanePaint r;
    r.paint(chart, Vec2{beyond, 300.0f});
    // Index 52 is three past the last bar, 49, so its time is the last one plus three hours. The
    // legend has no bar to show there and stays on 49.
    EXPECT_EQ(r.state.hovered_time, chart.bars[49].time + 3 * 3'600'000LL);
    EXPECT_EQ(r.state.legend_bar, std::optional<std::size_t>(49));

    // Over the price axis: no crosshair and no hovered time.
    PanePaint s;
    // Same height as before, but 10 px into the axis, so only the horizontal position can switch
    // the crosshair off.
    s.paint(chart, Vec2{p.frame.price_axis_left() + 10.0f, 300.0f});
    EXPECT_FALSE(s.state.hovered_time);
}

TEST(ChartPanePaint, OwnScaleComparesGetTheirColumnLineAndBadge) {
    Chart chart = hourly_chart(50);
    ChartCompare c;
    c.mode = CompareMode::Scale;
    c.color = 0x9C27B0FF;
    c.symbol = testing::test_symbol("NYSE:IBM", 0.5);
    c.bars = bars_from_closes(std::vector<double>(50, 250.0), chart.bars.front().time, 3'600'000);
    // The last close differs from the constant 250, so the text can only come from that bar. The
    // symbol's step of 0.5 calls for one decimal, where the main chart shows two.
    c.bars.back().close = 251.5;
    chart.compares.push_back(c);
    PanePaint p;
    p.paint(chart, Vec2{300.0f, 200.0f});
    ASSERT_EQ(p.frame.own_axes.size(), 1u);
    const OwnScaleAxis& a = p.frame.own_axes[0];
    // The compare's own column starts where the main price axis ends.
    EXPECT_FLOAT_EQ(a.left, p.frame.price_axis_left() + p.frame.axis_width);
    EXPECT_TRUE(has_text(p.painter, "251.5"));  // its last close with its own tick's decimals
    bool line = false;
    for (const Shape* l : p.painter.of_kind(Kind::Polyline))
        if (l->colour == color_from_rgba_word(0x9C27B0FF) && l->points.size() > 10) line = true;
    EXPECT_TRUE(line);
    // The pointer in the main pane reads out the compare's value on its own axis too.
    std::size_t readouts = 0;
    // The crosshair's labels have no name in the recording, so they are counted by their fill
    // colour.
    for (const Shape* r : p.painter.of_kind(Kind::RectFilled))
        if (r->colour == chart_colors(chart.style, theme_by_name("Orvantis Dark")).crosshair_label) ++readouts;
    EXPECT_EQ(readouts, 3u);  // the main price, the compare's value and the time
}

TEST(ChartPanePaint, PercentModeLabelsTheMainAxisInPercent) {
    Chart chart = hourly_chart(50);
    chart.percent = true;
    PanePaint p;
    p.paint(chart, std::nullopt);
    EXPECT_TRUE(p.frame.main().percent);
    // The 0% tick lies under the last price's badge, which reads in percent too.
    const auto all = texts(p.painter);
    // At least three texts in percent, so the ticks must have changed along with the badge.
    EXPECT_GE(std::ranges::count_if(all, [](const std::string& t) { return t.ends_with('%'); }), 3);
    // The last price must not remain anywhere as a plain number once the scale is in percent.
    EXPECT_FALSE(has_text(p.painter, "100.00"));
}

TEST(ChartPanePaint, LargeNumbersFollowTheMarketsGrouping) {
    PaneValueFormat f;
    f.kind = 2;
    f.market = MarketGroup::India;
    EXPECT_EQ(format_pane_value(f, 2.5e7), format_large_number(2.5e7, MarketGroup::India));
    f.kind = 1;
    f.own_decimals = 3;
    EXPECT_EQ(format_pane_value(f, 2.5), "2.500");
    f.kind = 0;
    EXPECT_EQ(format_pane_value(f, std::nan("")), "\u2014");
}

TEST(ChartPanePaint, CandlesAreClippedToTheMainPane) {
    Chart chart = hourly_chart(50);
    // The second pane makes the main one shorter than the plot, so a clip to the whole plot would
    // be noticed.
    chart.panes.push_back(Pane{5, 1.0f, {}});
    PanePaint p;
    p.paint(chart, std::nullopt);
    const Rect main = p.frame.main().rect;
    // The last clip opened before the candle meshes is the main pane's rectangle.
    std::optional<Rect> clip;
    bool candles = false;
    // Clips are recorded among the shapes in paint order, so the latest one seen before the first
    // mesh is the one in force for it.
    for (const Shape& s : p.painter.shapes()) {
        if (s.kind == Kind::Clip) clip = s.rect;
        if (s.kind == Kind::Mesh && !candles) {
            candles = true;
            ASSERT_TRUE(clip);
            EXPECT_EQ(*clip, main);
        }
    }
    EXPECT_TRUE(candles);
    EXPECT_LT(main.max.y, p.frame.plot.max.y);  // the second pane lies below it
}

TEST(ChartPanePaint, PanesStackByWeightAndTheLastEndsAtThePlotBottom) {
    // The last weight is raised to 0.05, so the sum is 4.05 and the first pane gets 403.3 * 3 /
    // 4.05, about 298.7 px.
    const float weights[] = {3.0f, 1.0f, 0.01f};
    float tops[3], bottoms[3];
    stack_panes(weights, 10.0f, 413.3f, tops, bottoms);
    EXPECT_FLOAT_EQ(tops[0], 10.0f);
    // The last bottom is the plot's own edge, so rounding in the shares cannot leave a gap there.
    EXPECT_FLOAT_EQ(bottoms[2], 413.3f);
    EXPECT_FLOAT_EQ(tops[1], bottoms[0]);
    EXPECT_NEAR(bottoms[0] - tops[0], 403.3f * 3.0f / 4.05f, 1e-3);  // the tiny weight counts as 0.05
}

TEST(ChartPanePaint, MonthlyChartsShowNoTimeBeyondTheLastBar) {
    Chart chart = hourly_chart(20);
    chart.tf = core::Timeframe{1, core::TimeUnit::Month};
    // Months differ in length, so no fixed step can be added past the last bar, index 19, and the
    // result is empty. Inside the data the bar's own time is returned, and before the first bar
    // there is none.
    EXPECT_FALSE(crosshair_time(chart, 21.0));
    EXPECT_EQ(crosshair_time(chart, 3.0), chart.bars[3].time);
    EXPECT_FALSE(crosshair_time(chart, -1.0));
}

TEST(ChartPanePaint, AnEmptyChartStillHasItsAxesAndAPriceReadout) {
    // No bars means no range to fit, so the scale falls back to 0 to 1 and still has ticks to
    // label.
    Chart chart = chart_with({});
    PanePaint p;
    p.paint(chart, Vec2{300.0f, 300.0f});
    EXPECT_TRUE(has_text(p.painter, "0.5"));  // a tick of the range [0, 1]
    EXPECT_GE(p.frame.axis_width, 56.0f);
    EXPECT_FALSE(p.state.hovered_time);
    // There is no last bar to fall back on, so the legend's index must stay empty instead of
    // pointing at bar 0.
    EXPECT_FALSE(p.state.legend_bar);
    EXPECT_TRUE(p.painter.of_kind(Kind::Mesh).empty());
}

TEST(ChartPanePaint, VolumeFillsTheLowestFifthOfTheMainPane) {
    Chart chart = hourly_chart(50);
    const series::BuiltinEntry* volume = series::find_builtin("volume");
    ASSERT_NE(volume, nullptr);
    add_study(chart, series::create_study(*volume, series::default_inputs(volume->inputs)), StudyLook{}, std::nullopt,
              true);
    PanePaint p;
    p.paint(chart, std::nullopt);
    const Rect main = p.frame.main().rect;
    bool band = false;
    for (const Shape* m : p.painter.of_kind(Kind::Mesh)) {
        const auto rs = mesh_rects(*m);
        // The volume mesh is the one whose columns stand exactly on the pane's lower edge; candle
        // meshes end above it and are skipped.
        if (rs.empty() || rs.front().b != main.max.y) continue;
        band = true;
        // Each column's top must stay within the lowest 20% of the pane's height, with 0.01 px
        // allowed for rounding.
        for (const auto& r : rs) EXPECT_GE(r.t, main.max.y - 0.2f * main.height() - 0.01f);
    }
    EXPECT_TRUE(band);
}

// The crosshair's price label keeps to its own pane's part of the axis: near
// the main pane's foot it stays off the RSI pane's value labels below.
TEST(ChartPanePaint, TheCrosshairsPriceLabelKeepsToItsPane) {
    Chart chart = hourly_chart(50);
    const series::BuiltinEntry* rsi = series::find_builtin("rsi");
    ASSERT_NE(rsi, nullptr);
    add_study(chart, series::create_study(*rsi, series::default_inputs(rsi->inputs)), StudyLook{}, std::nullopt, true);
    PanePaint p;
    // A first paint finds where the panes meet; the cases then put the pointer 2 px to either side
    // of that edge.
    p.paint(chart, std::nullopt);
    ASSERT_GE(p.frame.panes.size(), 2u);
    const Rect main = p.frame.main().rect;
    const Rect lower = p.frame.panes[1].rect;
    const Rgba label = chart_colors(chart.style, theme_by_name("Orvantis Dark")).crosshair_label;
    struct Case {
        std::string_view what;
        float y;
        Rect pane;
    };
    const Case cases[] = {{"at the main pane's foot", main.max.y - 2.0f, main},
                          {"at the lower pane's top", lower.min.y + 2.0f, lower}};
    for (const Case& c : cases) {
        PanePaint q;
        // A label centred this close to the edge would reach past it, so it has to be pushed back
        // into the pointer's pane.
        q.paint(chart, Vec2{main.center().x, c.y});
        bool found = false;
        for (const Shape* r : q.painter.of_kind(Kind::RectFilled)) {
            // The time label has the same colour but starts left of the price axis, so it is
            // passed over.
            if (r->colour != label || r->rect.min.x < q.frame.price_axis_left()) continue;
            found = true;
            EXPECT_GE(r->rect.min.y, c.pane.min.y - 0.5f) << c.what;
            EXPECT_LE(r->rect.max.y, c.pane.max.y + 0.5f) << c.what;
        }
        // Fails when no label was painted at all, which the limits above would let through.
        EXPECT_TRUE(found) << c.what;
    }
}

}  // namespace
}  // namespace orv::app

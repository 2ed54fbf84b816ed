// Volume profiles: the look from a study's inputs, the rows and lines of one
// profile, and where the chart's profile studies put theirs.
#include "app/chart/view/profile.hpp"

#include "app/chart/mod/studies.hpp"
#include "app/chart/view/frame.hpp"
#include "chart_pane_fixture.hpp"
#include "series/builtins/catalog.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::app {
namespace {

using testing::bar_at;
using Kind = RecordingPainter::Kind;

using testing::mesh_rects;
using testing::MeshRect;

// Row 0 covers prices 0 to 10 and row 1 covers 10 to 20. Row 1 is both the point of control and
// the whole value area, so tests can tell plain colours from value-area colours by row.
series::VolumeProfile two_rows(double up0, double down0, double up1, double down1) {
    series::VolumeProfile p;
    p.up = {up0, up1};
    p.down = {down0, down1};
    p.low = 0.0;
    p.row_height = 10.0;
    p.poc = 1;
    p.va_low = 1;
    p.va_high = 1;
    return p;
}

// The high price is at the top, so price 0 lies at y 1000 and row 0 of two_rows spans y 900 to
// 1000.
const ScaleWindow kScale{0.0, 100.0, 0.0f, 1000.0f, false};  // 10 points per price unit

// No inputs at all gives the full default look, while inputs that are present but incomplete are
// read key by key. That is why va_line is blue for a null pointer but opaque black when its key is
// missing. An unreadable colour such as "bad" falls back to that colour's default.
TEST(VolumeProfile, StyleFromInputs) {
    const ProfileStyle none = volume_profile_style(nullptr);
    EXPECT_EQ(none.up, color_from_rgba_word(0x2962FF4D));
    EXPECT_EQ(none.va_line, color_from_rgba_word(0x2962FFFF));
    EXPECT_TRUE(none.split_up_down);
    EXPECT_FALSE(none.poc);
    series::Inputs in;
    in.values["volume"] = std::string("Total");
    in.values["poc"] = true;
    in.values["va_lines"] = std::int64_t{1};  // not a bool: off
    in.values["va_up"] = std::string("#11223300");
    in.values["down"] = std::string("bad");
    const ProfileStyle s = volume_profile_style(&in);
    EXPECT_FALSE(s.split_up_down);
    EXPECT_TRUE(s.poc);
    EXPECT_FALSE(s.va_lines);
    // An alpha of 00 clears the colour channels as well: the result is four zeros, not 11, 22, 33
    // with zero alpha.
    EXPECT_EQ(s.va_up, (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(s.va_line, (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(s.down, color_from_rgba_word(0xFBC02D4D));
}

TEST(VolumeProfile, RowsSplitIntoUpAndDownFromTheAnchor) {
    // Row 0: up 30, down 10 against a peak of 80, width 200, anchor 1000 growing left.
    const auto p = two_rows(30, 10, 50, 30);
    RecordingPainter painter;
    Mesh mesh;
    ProfileStyle style = volume_profile_style(nullptr);
    style.poc = true;
    // The profile is anchored at x 1000, 200 wide, and grows to the left. The largest row total,
    // 50 + 30 = 80, takes the full width, so one unit of volume is 2.5 points.
    paint_volume_profile(painter, mesh, p, style, kScale, {1000.0f, 200.0f, true, 0.0f, 1000.0f});
    const auto rects = mesh_rects(painter);
    // Each row gives an up part and then a down part, in row order. Up 30 takes 75 points from the
    // anchor, 925 to 1000, and down 10 continues for 25 points to 900. Row 1 fills the whole width
    // and ends at 800.
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_FLOAT_EQ(rects[0].l, 925.0f);
    EXPECT_FLOAT_EQ(rects[0].r, 1000.0f);
    EXPECT_EQ(rects[0].c, style.up);
    EXPECT_FLOAT_EQ(rects[1].l, 900.0f);
    EXPECT_FLOAT_EQ(rects[1].r, 925.0f);
    EXPECT_EQ(rects[1].c, style.down);
    // Rows over 3 points tall are inset by half a point at each end.
    EXPECT_FLOAT_EQ(rects[0].t, 900.5f);
    EXPECT_FLOAT_EQ(rects[0].b, 999.5f);
    // The point of control sits in the value area and takes its colours.
    EXPECT_EQ(rects[2].c, style.va_up);
    EXPECT_FLOAT_EQ(rects[3].l, 800.0f);
    const auto lines = painter.of_kind(Kind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FLOAT_EQ(lines[0]->points[0].y, 850.0f);  // the middle of row 1
    EXPECT_EQ(lines[0]->colour, style.poc_color);
}

// Widths are volume divided by the peak, so a zero or NaN peak has no usable scale and the painter
// must receive nothing.
TEST(VolumeProfile, NothingAtAllWithoutWidthOrVolume) {
    struct Case {
        series::VolumeProfile p;
        float width;
    } cases[] = {{two_rows(30, 10, 50, 30), 0.0f}, {two_rows(0, 0, 0, 0), 200.0f}, {two_rows(NAN, 0, 0, 0), 200.0f}};
    for (const Case& c : cases) {
        RecordingPainter painter;
        Mesh mesh;
        ProfileStyle style = volume_profile_style(nullptr);
        // Both kinds of line are switched on so that an empty result covers the lines as well as
        // the rows.
        style.poc = style.va_lines = true;
        paint_volume_profile(painter, mesh, c.p, style, kScale, {0.0f, c.width, false, 0.0f, 100.0f});
        EXPECT_TRUE(painter.shapes().empty());
    }
}

TEST(VolumeProfile, TotalVolumeRowsAreOneBarInTheUpColourAndThinRowsKeepTheirHeight) {
    auto p = two_rows(30, 10, 50, 30);
    p.row_height = 0.3;  // 3 points
    RecordingPainter painter;
    Mesh mesh;
    ProfileStyle style = volume_profile_style(nullptr);
    style.split_up_down = false;
    style.va_lines = true;
    // Width 80 against a peak of 80 makes one point per unit, so row 0 ends at its total of 40.
    // Rows exactly 3 points tall are not inset, since the inset begins above 3.
    paint_volume_profile(painter, mesh, p, style, kScale, {0.0f, 80.0f, false, 0.0f, 100.0f});
    const auto rects = mesh_rects(painter);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_FLOAT_EQ(rects[0].r, 40.0f);
    EXPECT_EQ(rects[0].c, style.up);
    EXPECT_EQ(rects[1].c, style.va_up);
    EXPECT_NEAR(rects[0].b - rects[0].t, 3.0f, 1e-3);
    const auto lines = painter.of_kind(Kind::Line);
    ASSERT_EQ(lines.size(), 2u);  // value-area high, then low
    // y grows downwards, so the value-area high, drawn first, has the smaller y.
    EXPECT_LT(lines[0]->points[0].y, lines[1]->points[0].y);
    EXPECT_EQ(lines[0]->colour, color_from_rgba_word(0x2962FFFF));
}

// Holds a chart and a hand-made frame that shows the whole of it. Tests add studies after SetUp,
// so these are computed over bars that already exist.
struct ProfileStudies : ::testing::Test {
    Chart chart = testing::chart_with({});
    PaneFrame frame;
    RecordingPainter painter;
    Mesh mesh;
    void SetUp() override {
        // The closes alternate between 95 and 105 with equal volume and fixed highs and lows, so
        // the average price comes out at exactly 100.
        for (int i = 0; i < 200; ++i) chart.bars.push_back(bar_at(i * 3'600'000, 100, 110, 90, i % 2 ? 105 : 95, 10));
        // One flag for each bar; a 1 marks the first bar of a session, here every 24 hourly bars:
        // 0, 24, 48 and so on.
        chart.day_flags.assign(200, 0);
        for (int i = 0; i < 200; i += 24) chart.day_flags[std::size_t(i)] = 1;
        frame.area = {{0, 0}, {1060, 600}};
        frame.plot = {{0, 0}, {1000, 572}};
        // Bar 199 sits at x 995 with 5 points per bar, so bar i is centred at 5 * i and bar 0 at x
        // 0.
        frame.view = BarView{199.0, 995.0f, 5.0f};
        frame.has_bars = true;
        frame.first = 0;
        frame.last = 199;
        frame.panes.push_back(
            PaneLayout{0, false, 0.0, ScaleWindow{80.0, 120.0, 0.0f, 572.0f, false}, Rect{{0, 0}, {1000, 572}}});
    }
    void add(std::string_view id, std::vector<std::pair<std::string, series::InputValue>> inputs = {}) {
        const series::BuiltinEntry* entry = series::find_builtin(id);
        // A fatal assertion leaves only this helper, so the test body goes on without the study if
        // the id is unknown.
        ASSERT_NE(entry, nullptr);
        // Starts from the study's defaults and overrides only the named inputs, so tests state
        // just what they vary.
        series::Inputs in = series::default_inputs(entry->inputs);
        for (auto& [k, v] : inputs) in.values[k] = v;
        add_study(chart, series::create_study(*entry, in), default_study_look(*entry), std::nullopt, true);
    }
};

TEST_F(ProfileStudies, VisibleRangeProfileTakesThirtyPercentFromTheRightOrLeftEdge) {
    add("vpvr");
    paint_profile_studies(painter, mesh, chart, frame);
    auto rects = mesh_rects(painter);
    ASSERT_FALSE(rects.empty());
    float widest = 0.0f;
    for (const auto& r : rects) {
        EXPECT_LE(r.r, 1000.0f);
        // Distance from the plot's right edge at 1000 to the bar's left end; the longest row must
        // reach 30% of the plot's 1000 points.
        widest = std::max(widest, 1000.0f - r.l);
    }
    EXPECT_FLOAT_EQ(widest, 300.0f);
    chart.studies.clear();
    add("vpvr", {{"placement", std::string("Left")}});
    // The painter keeps the shapes of earlier calls, so without clearing it the right-hand profile
    // would still be counted.
    painter.clear();
    paint_profile_studies(painter, mesh, chart, frame);
    rects = mesh_rects(painter);
    ASSERT_FALSE(rects.empty());
    EXPECT_FLOAT_EQ(rects.front().l, 0.0f);
}

TEST_F(ProfileStudies, SessionProfilesStartAtTheirSessionsFirstBarEvenOffScreen) {
    add("vpsv");
    frame.first = 30;  // mid-way through the session that starts at bar 24
    frame.last = 60;
    paint_profile_studies(painter, mesh, chart, frame);
    const auto meshes = painter.of_kind(Kind::Mesh);
    ASSERT_EQ(meshes.size(), 2u);  // sessions from 24 and 48; the one from 72 starts after bar 60
    float left = 1e9f;
    // Each session has its own mesh, so the leftmost point of the first one is where the session
    // from bar 24 begins.
    for (std::size_t i = 0; i < meshes[0]->points.size(); ++i) left = std::min(left, meshes[0]->points[i].x);
    // Bar 24 is centred at 120 and a bar is 5 wide, so its left edge is 117.5, although the first
    // visible bar is 30.
    EXPECT_FLOAT_EQ(left, frame.view.index_to_x(24.0) - 2.5f);
}

TEST_F(ProfileStudies, AveragePriceLineWidthAndLabel) {
    // The width input is held between 1 and 4: 0 is raised to 1, 2 passes through and 9 is cut to
    // 4.
    const std::pair<std::int64_t, float> widths[] = {{0, 1.0f}, {2, 2.0f}, {9, 4.0f}};
    for (const auto& [w, want] : widths) {
        chart.studies.clear();
        add("vap", {{"width", w}});
        painter.clear();
        paint_profile_studies(painter, mesh, chart, frame);
        const auto lines = painter.of_kind(Kind::Line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_FLOAT_EQ(lines[0]->width, want);
        EXPECT_FLOAT_EQ(lines[0]->points[0].y, frame.main().scale.price_to_y(100.0));
        const auto texts = painter.of_kind(Kind::Text);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->text, "VAP 100.00");
        EXPECT_EQ(texts[0]->colour, color_from_rgba_word(0xFF9800FF));
        // The label ends 6 points inside the plot's right edge at 1000.
        EXPECT_FLOAT_EQ(texts[0]->rect.max.x, 994.0f);
    }
}

}  // namespace
}  // namespace orv::app

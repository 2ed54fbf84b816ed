// Text-bearing tools, tables, the captured bars pattern, the ghost feed and
// the profile tools: what they show and where they are hit.
#include "app/chart/draw/candles.hpp"
#include "app/chart/draw/hit.hpp"
#include "app/chart/draw/labels.hpp"
#include "app/chart/draw/paint.hpp"
#include "app/ui/icons.hpp"
#include "draw_test_util.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::app {
namespace {

using namespace draw_test;
using Kind = RecordingPainter::Kind;

struct DrawLabels : DrawFixture {
    // This hides the base's hit, which takes a list, and wraps one drawing for it. The
    // DrawFixture:: prefix is needed: without it the name would find this method again.
    std::optional<DrawingHit> hit(const Drawing& d, Vec2 p) { return DrawFixture::hit({d}, p); }
};

TEST_F(DrawLabels, LabelTextsByKind) {
    // A text of nothing but spaces counts as empty and gives the tool's placeholder. A price note
    // shows the price of its first anchor, 400 - 100 = 300, not that of the second, and shows
    // nothing while it has just one.
    struct Case {
        DrawTool tool;
        std::string text;
        std::vector<Anchor> pts;
        std::vector<std::string> shown;
    } cases[] = {
        {DrawTool::Note, "   ", {at(100, 100)}, {"Note"}},
        {DrawTool::Comment, "", {at(100, 100)}, {"Comment"}},
        {DrawTool::PriceNote, "", {at(100, 100), at(200, 150)}, {"300.00"}},
        {DrawTool::PriceNote, "", {at(100, 100)}, {}},
        {DrawTool::SocialPost, "watch", {at(100, 100)}, {"Add a public link", "watch"}},
        {DrawTool::PriceLabel, "", {at(100, 100)}, {"300.00"}},
    };
    for (const Case& c : cases) {
        Drawing d = drawing_of(c.tool, {});
        d.pts = c.pts;
        d.text = c.text;
        paint(d);
        // The exact count catches extra texts that the search for the expected ones would miss.
        EXPECT_EQ(painter.of_kind(Kind::Text).size(), c.shown.size()) << draw_tool_name(c.tool);
        for (const auto& t : c.shown) EXPECT_TRUE(shows(t)) << draw_tool_name(c.tool) << " " << t;
    }
}

TEST_F(DrawLabels, LabelPlacement) {
    // Near the right edge the box opens to the left of its point.
    Drawing note = drawing_of(DrawTool::Note, {{97 * kMinute, 200}});
    mapping.view = BarView{80.0, 797.0f, 10.0f};  // bar 97 at x = 967: move the view so it sits 3 px from the edge
    // With bar 80 at x = 797, bar 97 would stand 17 bars further right, at 797 + 170 = 967. Making
    // it the right bar puts the note's point at 797, leaving 3 px to the pane's edge.
    mapping.view.right_bar = 97.0;
    auto label = drawing_label_layout(note, mapping, painter);
    ASSERT_TRUE(label);
    EXPECT_LT(label->box.max.x, 797.0f);
    // Back to the normal view, as the signpost's numbers below count on it.
    mapping = pane_of(bars);
    // A signpost whose label point is below its foot hangs 4 px under it.
    Drawing post = drawing_of(DrawTool::Signpost, {at(300, 100), at(300, 200)});
    label = drawing_label_layout(post, mapping, painter);
    ASSERT_TRUE(label);
    EXPECT_FLOAT_EQ(label->box.min.y, 204.0f);
}

TEST_F(DrawLabels, CalloutHitOnItsBoxAndConnector) {
    Drawing callout = drawing_of(DrawTool::Callout, {at(100, 300), at(300, 100)});
    callout.text = "look";
    const auto label = drawing_label_layout(callout, mapping, painter);
    ASSERT_TRUE(label);
    // The box centre is taken from the layout itself, so the test does not depend on how wide
    // "look" is in the font.
    const auto in_box = hit(callout, label->box.center());
    ASSERT_TRUE(in_box);
    EXPECT_EQ(in_box->part, HitPart::Body);
    EXPECT_TRUE(hit(callout, {200, 200}));  // on the connector towards the box
    // The connector runs along x + y = 400. This pointer is some 92 px away from it and outside
    // the box, though within the rectangle spanned by the two anchors, which is therefore not hit
    // as a whole.
    EXPECT_FALSE(hit(callout, {150, 120}));
    paint(callout);
    EXPECT_TRUE(shows("look"));
    EXPECT_EQ(painter.of_kind(Kind::RectStroke).size(), 1u);
}

TEST_F(DrawLabels, TablesShowAtMostEightByEight) {
    Drawing table = drawing_of(DrawTool::Table, {at(100, 100), at(500, 300)});
    paint(table);
    // Two rows and two columns need three lines each way.
    EXPECT_EQ(painter.of_kind(Kind::Line).size(), 6u);  // an empty 2 x 2 grid
    table.table = ChartTable{};
    // Twelve rows of ten cells exceed the limit both ways. What is left is eight by eight: nine
    // lines each way and 64 texts.
    for (int r = 0; r < 12; ++r) table.table->rows.push_back(std::vector<std::string>(10, "x"));
    paint(table);
    EXPECT_EQ(painter.of_kind(Kind::Line).size(), 9u + 9u);
    EXPECT_EQ(painter.of_kind(Kind::Text).size(), 64u);
    // The column count follows the first row. Emptied, it leaves one column, so two upright lines
    // beside the nine across, even though the other rows still hold ten cells.
    table.table->rows[0].clear();
    paint(table);
    EXPECT_EQ(painter.of_kind(Kind::Line).size(), 9u + 2u);
}

TEST_F(DrawLabels, GhostCandlesFollowTheirTable) {
    const PatternBar bar = ghost_candle(3, 10, 10.0, 1.0);
    EXPECT_NEAR(bar.open, 3.56, 1e-12);
    EXPECT_NEAR(bar.close, 3.58, 1e-12);
    EXPECT_NEAR(bar.high, 4.11, 1e-12);
    EXPECT_NEAR(bar.low, 3.18, 1e-12);
    // A single candle has to cover the whole move by itself, from 0 to 10. It is also the case
    // where dividing by count - 1 would divide by zero.
    const PatternBar only = ghost_candle(0, 1, 10.0, 1.0);
    EXPECT_EQ(only.open, 0.0);
    EXPECT_EQ(only.close, 10.0);

    Drawing ghost = drawing_of(DrawTool::GhostFeed, {{10 * kMinute, 100}, {20 * kMinute, 110}});
    paint(ghost);
    ASSERT_EQ(painter.of_kind(Kind::Mesh).size(), 1u);
    const auto run = ghost_feed_geometry(ghost, mapping);
    ASSERT_TRUE(run);
    const CandleGeometry c = run_candle(*run, ghost, mapping, 4);
    // The candle comes from the same geometry as the feed, so the test follows any change in its
    // shape. high is a screen y here, which is why subtracting moves upwards.
    EXPECT_TRUE(hit(ghost, {c.x, c.high - 7.0f}));  // 7 px above a ghost bar's high
}

TEST_F(DrawLabels, BarsPatternBeforeAndAfterCapture) {
    Drawing pattern = drawing_of(DrawTool::BarsPattern, {{10 * kMinute, 100}, {14 * kMinute, 100}});
    paint(pattern);
    const auto band = painter.of_kind(Kind::RectFilled);
    // Before the capture the two anchors, at x = 100 and 140, are shown as one band. With bars 10
    // px wide, half a bar on each side gives 95 to 145.
    ASSERT_EQ(band.size(), 1u);
    EXPECT_FLOAT_EQ(band[0]->rect.min.x, 95.0f);  // half a bar beyond the first and last bar
    EXPECT_FLOAT_EQ(band[0]->rect.max.x, 145.0f);
    // A captured pattern keeps a single anchor and carries its bars with it, in a list that is
    // shared and cannot be changed through this pointer.
    pattern.pts.resize(1);
    pattern.bars_pattern =
        std::make_shared<const std::vector<PatternBar>>(std::vector<PatternBar>{{0, 10, -10, 5}, {5, 8, -2, 6}});
    paint(pattern);
    EXPECT_EQ(painter.of_kind(Kind::Mesh).size(), 1u);
}

TEST_F(DrawLabels, AProfileToolIsHitInsideItsRange) {
    std::vector<Bar> varied;
    for (int i = 0; i < 100; ++i)
        varied.push_back(Bar{i * kMinute, 200.0 + i % 7, 205.0 + i % 7, 195.0 + i % 7, 201.0 + i % 5, 100.0 + i});
    bars = varied;
    // The mapping has to be rebuilt once the bars are replaced.
    mapping = pane_of(bars);
    Drawing profile = drawing_of(DrawTool::FixedRangeVolumeProfile, {at(100, 200), at(300, 200)});
    paint(profile);
    EXPECT_EQ(painter.of_kind(Kind::Mesh).size(), 1u);
    // The tool covers x 100 to 300, bars 10 to 30. Price 203 lies within the highs and lows of
    // those bars at both pointers, so only x decides: 200 is inside the range and 400 is past its
    // end.
    EXPECT_TRUE(hit(profile, {200, 400 - 203}));
    EXPECT_FALSE(hit(profile, {400, 400 - 203}));
}

TEST_F(DrawLabels, IconsAndPinsShowTheirGlyphs) {
    Drawing flag = drawing_of(DrawTool::Icon, {at(300, 200)});
    flag.style.icon = DrawIcon::Flag;
    paint(flag);
    const auto* glyph = text_shape(icon::text(0xE244));
    ASSERT_NE(glyph, nullptr);
    // An icon is centred on its anchor, while the pin below has its bottom edge there.
    EXPECT_FLOAT_EQ(glyph->rect.center().x, 300.0f);
    EXPECT_FLOAT_EQ(glyph->rect.center().y, 200.0f);
    paint(drawing_of(DrawTool::Pin, {at(300, 200)}));
    const auto* pin = text_shape(icon::text(icon::kPushPin));
    ASSERT_NE(pin, nullptr);
    EXPECT_FLOAT_EQ(pin->rect.max.y, 200.0f);  // standing on its anchor
}

}  // namespace
}  // namespace orv::app

// Every drawing tool with anchors at the extremes a user reaches: a year
// back and years ahead on a one-minute chart zoomed in to the widest bars,
// prices far off the scale, all anchors on one point, a price that did not
// read back. Each paints a bounded number of finite shapes near the pane and
// answers the hit test (how fast is benchmarked, not tested).
#include "tests/app/draw_test_util.hpp"
#include "tests/app/frame_finite.hpp"

#include <cmath>
#include <limits>

namespace orv::app {
namespace {

using namespace draw_test;

constexpr std::int64_t kDrawYear = 525'600 * kMinute;

struct AnchorSet {
    const char* what;
    std::vector<Anchor> pts;
};

TEST(DrawExtremes, EveryToolAtExtremeAnchorsPaintsBoundedFiniteShapes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const AnchorSet sets[] = {
        {"a year back to years ahead",
         {{-kDrawYear, 205},
          {3 * kDrawYear, 1e9},
          {40 * kMinute, -1e9},
          {-kDrawYear, -1e9},
          {3 * kDrawYear, 205},
          {60 * kMinute, 1e9}}},
        {"prices far off the scale",
         {{10 * kMinute, 1e12},
          {20 * kMinute, -1e12},
          {30 * kMinute, 1e12},
          {40 * kMinute, -1e12},
          {50 * kMinute, 1e12},
          {60 * kMinute, -1e12}}},
        {"one point", std::vector<Anchor>(6, Anchor{50 * kMinute, 205})},
        {"a price that did not read",
         {{10 * kMinute, nan},
          {20 * kMinute, 205},
          {30 * kMinute, nan},
          {40 * kMinute, 210},
          {50 * kMinute, 200},
          {60 * kMinute, 190}}},
    };
    std::vector<Bar> bars = minute_bars();
    PaneMapping mapping = pane_of(bars);
    mapping.view.bar_spacing = 80.0f;  // zoomed in to the widest bars
    mapping.view.right_bar = 60.0;
    RecordingPainter painter;
    DrawScratch scratch;
    for (std::size_t k = 0; k < draw_tool_count; ++k) {
        const auto tool = DrawTool(k);
        for (const AnchorSet& set : sets) {
            for (LineStyle line : {LineStyle::Solid, LineStyle::Dotted}) {
                Drawing d = drawing_of(tool, {});
                d.pts = set.pts;
                d.style.line = line;
                d.style.fill = 0x2962FF33;
                d.style.extend_left = d.style.extend_right = true;
                d.text = "Note";
                const std::string where = std::string(draw_tool_name(tool)) + ", " + set.what;
                painter.clear();
                paint_drawings(painter, scratch, d, mapping, true, DrawFixture::kBackground);
                (void)hit_test_drawing(std::span<const Drawing>(&d, 1), mapping, {400, 200}, painter, scratch);
                EXPECT_LT(painter.shapes().size(), 20'000u) << where;
                EXPECT_EQ(testing_util::first_non_finite(painter), "") << where;
            }
        }
    }
}

}  // namespace
}  // namespace orv::app

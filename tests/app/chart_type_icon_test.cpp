/*
 * Paints chart type icons into a RecordingPainter and checks the shapes it recorded, along with
 * the conversion of colour words. An icon is laid out on a grid of 16 units that scales to the
 * rectangle it is given, so a 16-point square at the origin yields grid coordinates directly.
 * Shapes are read by index, which makes paint order part of what is tested and calls for an empty
 * painter before each icon.
 */
#include "app/shell/chart_type_icon.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;

// The alpha is the lowest byte, and the other channels are scaled by it and rounded to nearest: in
// 0x80808080, 128 * 128 / 255 is 64.25 and gives 64, while in 0x010101FE, 254 / 255 gives 1 where
// truncation would give 0.
TEST(ChartTypeIcon, AColourWordBecomesThePremultipliedPainterColour) {
    struct Case {
        std::uint32_t word;
        Rgba colour;
    } cases[] = {
        {0x2962FF00, {0, 0, 0, 0}},     {0xFFFFFF00, {0, 0, 0, 0}},      {0x2962FFFF, {0x29, 0x62, 0xFF, 0xFF}},
        {0xFF000080, {128, 0, 0, 128}}, {0x80808080, {64, 64, 64, 128}}, {0xFFFFFF01, {1, 1, 1, 1}},
        {0x010101FE, {1, 1, 1, 254}},   {0x000000FF, {0, 0, 0, 255}},
    };
    for (const auto& c : cases) EXPECT_EQ(color_from_rgba_word(c.word), c.colour) << std::hex << c.word;
    // Evaluated at compile time, so the conversion must stay constexpr.
    static_assert(color_from_rgba_word(0xFF9800FF) == Rgba{0xFF, 0x98, 0x00, 0xFF});
}

TEST(ChartTypeIcon, ShapesSitOnTheSixteenUnitGrid) {
    const Rgba c{200, 100, 50, 255};
    RecordingPainter painter;
    paint_chart_type_icon(painter, {{10, 20}, {34, 44}}, ChartType::Candles, c);  // 24 points: 1.5 a unit
    const auto& shapes = painter.shapes();
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_EQ(shapes[0].kind, Kind::Line);
    EXPECT_FLOAT_EQ(shapes[0].points[0].x, 10.0f + 7.5f);  // the wick at grid x 5
    EXPECT_FLOAT_EQ(shapes[0].width, 1.2f);
    EXPECT_EQ(shapes[1].kind, Kind::RectFilled);
    // The body spans grid (3, 4) to (7, 10): x runs from 10 + 3 * 1.5 = 14.5 to 10 + 7 * 1.5 =
    // 20.5, and y from 26 to 35 in the same way.
    EXPECT_EQ(shapes[1].rect, (Rect{{14.5f, 26.0f}, {20.5f, 35.0f}}));
    EXPECT_FLOAT_EQ(shapes[1].rounding, 1.0f);

    painter.clear();
    paint_chart_type_icon(painter, {{0, 0}, {16, 16}}, ChartType::HollowCandles, c);
    EXPECT_EQ(painter.shapes()[1].kind, Kind::RectStroke);
    EXPECT_EQ(painter.shapes()[1].rect, (Rect{{3, 4}, {7, 10}}));
}

TEST(ChartTypeIcon, EachTypePaintsItsShapes) {
    struct Case {
        ChartType type;
        std::size_t shapes;
    } cases[] = {
        {ChartType::Bars, 6},        {ChartType::HeikinAshi, 6}, {ChartType::Line, 1},      {ChartType::LineMarkers, 5},
        {ChartType::StepLine, 1},    {ChartType::Area, 5},       {ChartType::Baseline, 6},  {ChartType::Columns, 4},
        {ChartType::HighLow, 3},     {ChartType::Renko, 3},      {ChartType::LineBreak, 3}, {ChartType::Kagi, 2},
        {ChartType::PointFigure, 9},
    };
    for (const Case& c : cases) {
        RecordingPainter painter;
        paint_chart_type_icon(painter, {{0, 0}, {16, 16}}, c.type, Rgba{255, 255, 255, 255});
        EXPECT_EQ(painter.shapes().size(), c.shapes) << int(c.type);
    }
}

TEST(ChartTypeIcon, KagiThickensAndAreaFillsAtAThird) {
    RecordingPainter painter;
    paint_chart_type_icon(painter, {{0, 0}, {16, 16}}, ChartType::Kagi, Rgba{255, 255, 255, 255});
    EXPECT_FLOAT_EQ(painter.shapes()[1].width, 2.0f * painter.shapes()[0].width);
    painter.clear();
    paint_chart_type_icon(painter, {{0, 0}, {16, 16}}, ChartType::Area, Rgba{100, 200, 10, 255});
    EXPECT_EQ(painter.shapes()[0].kind, Kind::ConvexFilled);
    // The colour is premultiplied, so fading scales all four channels, here by 0.35: 255 becomes
    // 89, 100 becomes 35, 200 becomes 70, and 10 becomes 3.5, rounded up to 4.
    EXPECT_EQ(painter.shapes()[0].colour, (Rgba{35, 70, 4, 89}));
    EXPECT_EQ(painter.shapes()[0].points[0], (Vec2{1.5f, 14.5f}));  // the fan starts at the last corner
    EXPECT_EQ(painter.shapes()[4].kind, Kind::Polyline);
}

TEST(ChartTypeIcon, ATransparentColourStrokesNothing) {
    RecordingPainter painter;
    paint_chart_type_icon(painter, {{0, 0}, {16, 16}}, ChartType::PointFigure, Rgba{0, 0, 0, 0});
    // Transparency has to show as zero line width in each recorded shape.
    for (const auto& s : painter.shapes()) EXPECT_FLOAT_EQ(s.width, 0.0f);
}

TEST(ChartTypeIcon, ColourWordsBecomePremultiplied) {
    struct Case {
        std::uint32_t word;
        Rgba colour;
    } cases[] = {
        {0x2962FF00u, Rgba{0, 0, 0, 0}},
        {0x2962FFFFu, Rgba{0x29, 0x62, 0xFF, 0xFF}},
        {0xFF000080u, Rgba{128, 0, 0, 128}},
        {0x80808080u, Rgba{64, 64, 64, 128}},
    };
    for (const Case& c : cases) EXPECT_EQ(color_from_rgba_word(c.word), c.colour) << std::hex << c.word;
}

}  // namespace
}  // namespace orv::app

// The measure overlay's readout texts and where its parts are painted.
#include "app/chart/ui/measure.hpp"

#include "app/chart/view/frame.hpp"
#include "chart_pane_fixture.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using testing::bar_at;
using Kind = RecordingPainter::Kind;

// Times are in milliseconds, so 60'000 is one minute and the spans below can be written as
// multiples of it.
constexpr std::int64_t kMeasureMin = 60'000;
constexpr std::int64_t kMeasureHour = 60 * kMeasureMin;
constexpr std::int64_t kMeasureDay = 24 * kMeasureHour;

TEST(Measure, SpanTexts) {
    // From a day up, the text shows days and hours and drops the minutes, so 2 days 30 minutes
    // reads 2d. A zero unit is left out, the sign is ignored, and 59 seconds is cut to 0m rather
    // than rounded up.
    const std::pair<std::int64_t, std::string_view> cases[] = {
        {0, "0m"},
        {90 * kMeasureMin, "1h 30m"},
        {2 * kMeasureDay + 30 * kMeasureMin, "2d"},
        {23 * kMeasureHour + 59 * kMeasureMin, "23h 59m"},
        {kMeasureDay, "1d"},
        {kMeasureDay + 5 * kMeasureHour, "1d 5h"},
        {3 * kMeasureHour, "3h"},
        {-90 * kMeasureMin, "1h 30m"},
        {59 * 1000, "0m"},
    };
    for (const auto& [ms, want] : cases) EXPECT_EQ(measure_span_text(ms), want) << ms;
}

TEST(Measure, ReadoutTexts) {
    // The volumes reveal which bars were summed: 0 to 1 h gives 100 + 250 = 350, so both end bars
    // count, and 0 to 2 h gives 1000, shown as 1K.
    const std::vector<Bar> bars{bar_at(0, 1, 1, 1, 1, 100), bar_at(kMeasureHour, 1, 1, 1, 1, 250),
                                bar_at(2 * kMeasureHour, 1, 1, 1, 1, 650)};
    const std::vector<Bar> silent{bar_at(0, 1, 1, 1, 1, 0), bar_at(kMeasureHour, 1, 1, 1, 1, 0)};
    struct Case {
        Measurement m;
        const std::vector<Bar>& bars;
        // The price change over this step is the last number of the first line: -10 / 0.5 = -20. A
        // step of 0 must read 0 instead of dividing by it, and so must the percentage when the
        // start price is 0.
        double tick;
        std::string want;
    } cases[] = {
        {{0, 100.0, 2 * kMeasureHour, 90.0}, bars, 0.5, "\u221210.00 (-10.00%) \u221220\n2 bars, 2h\nVol 1K"},
        {{0, 100.0, kMeasureHour, 100.0}, bars, 0.01, "0.00 (0.00%) 0\n1 bars, 1h\nVol 350"},
        {{2 * kMeasureHour, 50.0, 0, 60.0}, bars, 0.01, "10.00 (+20.00%) 1,000\n-2 bars, 2h\nVol 1K"},
        // Into the future: volume only over existing bars; none at all leaves the line out.
        {{kMeasureHour, 1.0, 10 * kMeasureHour, 2.0}, silent, 0.0, "1.00 (+100.00%) 0\n9 bars, 9h"},
        {{0, 0.0, kMeasureHour, 2.0}, silent, 1.0, "2.00 (0.00%) 2\n1 bars, 1h"},
    };
    for (const Case& c : cases) {
        // The bar count comes from the time span and this one-hour interval, so 1 h to 10 h is 9
        // bars although the data holds two.
        const MeasureTextInput in{c.bars, kMeasureHour, 2, c.tick, false};
        EXPECT_EQ(measure_readout_text(c.m, in), c.want);
    }
}

struct MeasurePaint : ::testing::Test {
    Chart chart = testing::chart_with({bar_at(0, 100, 101, 99, 100), bar_at(kMeasureHour, 100, 101, 99, 100),
                                       bar_at(2 * kMeasureHour, 100, 101, 99, 100)});
    PaneFrame frame;
    RecordingPainter painter;
    // The frame is filled by hand so positions are easy to derive. Prices 50 to 150 over 400 px
    // make 4 px per unit, so 110 lies at y 160 and 100 at y 200.
    void SetUp() override {
        frame.area = {{0, 0}, {600, 428}};
        frame.plot = {{0, 0}, {540, 400}};
        frame.time_axis = {{0, 400}, {540, 428}};
        frame.axis_width = 60.0f;
        frame.view = BarView{8.0, 540.0f, 40.0f};
        frame.has_bars = true;
        frame.last = 2;
        frame.panes.push_back(
            PaneLayout{0, false, 0.0, ScaleWindow{50.0, 150.0, 0.0f, 400.0f, false}, Rect{{0, 0}, {540, 400}}});
    }
    // The readout box is recognised by its corner rounding of 4, and the one painted last wins.
    // Null means no box was painted, so callers assert before reading it.
    const RecordingPainter::Shape* box() const {
        const RecordingPainter::Shape* last = nullptr;
        for (const auto* s : painter.of_kind(Kind::RectFilled))
            if (s->rounding == 4.0f) last = s;
        return last;
    }
};

TEST_F(MeasurePaint, ARiseIsBlueWithItsReadoutAboveTheRange) {
    paint_measure_overlay(painter, chart, frame, {0, 100.0, 2 * kMeasureHour, 110.0, Measurement::Phase::Finished});
    const auto* b = box();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->colour, rgb(0x2962FF));
    // 110 lies at y 160, so the box must end at 152.
    const float top_of_range = frame.main().scale.price_to_y(110.0);
    EXPECT_FLOAT_EQ(b->rect.max.y, top_of_range - 8.0f);
    // Arrows: a vertical and a horizontal one, each a line and a two-line head.
    EXPECT_EQ(painter.of_kind(Kind::Line).size(), 6u);
}

TEST_F(MeasurePaint, AFallIsRedWithItsReadoutBelow) {
    paint_measure_overlay(painter, chart, frame, {0, 110.0, 2 * kMeasureHour, 100.0, Measurement::Phase::Finished});
    const auto* b = box();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->colour, rgb(0xF23645));
    EXPECT_FLOAT_EQ(b->rect.min.y, frame.main().scale.price_to_y(100.0) + 8.0f);
}

TEST_F(MeasurePaint, ARangeTallerThanThePaneIsPinnedUnderItsTop) {
    // Price 180 lies at y -120, so a box above the range would be out of sight.
    paint_measure_overlay(painter, chart, frame, {0, 20.0, 2 * kMeasureHour, 180.0, Measurement::Phase::Finished});
    const auto* b = box();
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->rect.min.y, 6.0f);
}

TEST_F(MeasurePaint, FlatMeasureDrawsNoVerticalArrowAndNothingWithoutAMeasurement) {
    paint_measure_overlay(painter, chart, frame, {0, 100.0, 2 * kMeasureHour, 100.0, Measurement::Phase::Measuring});
    EXPECT_EQ(painter.of_kind(Kind::Line).size(), 3u);
    // The recorder keeps earlier shapes, which would fail the emptiness check below.
    painter.clear();
    // The end points are still valid here; the phase alone must stop the painting.
    paint_measure_overlay(painter, chart, frame, {0, 100.0, 2 * kMeasureHour, 100.0, Measurement::Phase::None});
    paint_measure_axes(painter, chart, frame, {0, 100.0, 2 * kMeasureHour, 100.0, Measurement::Phase::None});
    EXPECT_TRUE(painter.shapes().empty());
}

TEST_F(MeasurePaint, PriceBadgesOnlyInsideThePaneWhileTheBandIsClamped) {
    // Price 500 lies at y -1400: its badge is dropped, while the band is cut at the pane's top.
    paint_measure_axes(painter, chart, frame, {0, 100.0, 2 * kMeasureHour, 500.0, Measurement::Phase::Finished});
    std::vector<std::string> texts;
    for (const auto* t : painter.of_kind(Kind::Text)) texts.push_back(t->text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "100.00"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "500.00"), texts.end());
    const auto* band = painter.of_kind(Kind::RectFilled).front();
    EXPECT_FLOAT_EQ(band->rect.min.y, 0.0f);
    EXPECT_EQ(band->colour, (Rgba{7, 18, 46, 46}));  // 0x2962FF x 0.18 at alpha 46
}

}  // namespace
}  // namespace orv::app

// The Overview's drawing pieces on the recording painter: metric tiles and
// the equity chart.
#include "app/strategy/equity_chart.hpp"
#include "app/strategy/metric_tile.hpp"
#include "tests/app/headless_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;
using testing::HeadlessFrame;

// Gives the first text shape that matches exactly, or null if the text wasn't drawn. The pointer
// leads into the painter's own list, so use it before the painter is cleared or draws again.
const RecordingPainter::Shape* text_shape(const RecordingPainter& p, std::string_view text) {
    for (const auto& s : p.shapes())
        if (s.kind == Kind::Text && s.text == text) return &s;
    return nullptr;
}

using MetricTile = HeadlessFrame;

TEST_F(MetricTile, OneLineValuesShrinkTwoStepsAtMost) {
    const ThemePalette palette = theme_by_name("");
    // The recording painter lays text out 7 points a character at 13.5 points.
    struct Case {
        const char* value;
        float size;
    };
    const Case cases[] = {
        {"12.50%", 13.0f},                 // fits 0.7 x (180 - 20) = 112 points at 13
        {"123,456,789.0 USD", 12.0f},      // 17 characters: 114.6 points at 13, 105.8 at 12
        {"1,234,567,890.12 USDT", 11.0f},  // still 119.8 points at 11: drawn at 11 all the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        run_frame([](ImGuiIO&) {},
                  [&] {
                      metric_tile(painter, palette, 1, {0, 0}, 180.0f, true, "Total P&L", c.value, {}, palette[kUp]);
                  });
        const auto* v = text_shape(painter, c.value);
        // ASSERT ends the test here, because the next lines read through the pointer.
        ASSERT_TRUE(v);
        EXPECT_FLOAT_EQ(v->font.size, c.size);
        EXPECT_FLOAT_EQ(v->rect.max.x, 170.0f);  // right edge 10 points inside the tile
    }
}

TEST_F(MetricTile, TwoLineNotesGoWhereTheyFit) {
    const ThemePalette palette = theme_by_name("");
    struct Case {
        const char* name;
        float width;
        const char* note;
        bool after_value;
        bool top_right;
    };
    // Caption and value are the same in all cases, so only the tile's width and the note's length
    // decide where the note goes, or whether it is drawn at all.
    const Case cases[] = {
        {"after the value", 300.0f, "3.00%", true, false},
        {"top right", 120.0f, "12/40", false, true},
        {"tooltip only", 120.0f, "a note far too long for the tile", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_frame([](ImGuiIO&) {},
                  [&] {
                      metric_tile(painter, palette, 2, {10, 20}, c.width, false, "Caption", "30.00 USD", c.note,
                                  palette[kStrongText]);
                  });
        const auto* note = text_shape(painter, c.note);
        EXPECT_EQ(note != nullptr, c.after_value || c.top_right);
        // A note left to the tooltip has no shape, so there is no position to check.
        if (!note) continue;
        if (c.after_value) {
            // The tile starts at y = 20, so the note's top lies 30 points below the tile's top.
            EXPECT_FLOAT_EQ(note->rect.min.y, 50.0f);
        }
        if (c.top_right) {
            // The note ends 12 points inside the tile: 10 + 120 - 12 = 118. Its top is 9 points
            // below the tile's top, at 29.
            EXPECT_FLOAT_EQ(note->rect.max.x, 10.0f + c.width - 12.0f);
            EXPECT_FLOAT_EQ(note->rect.min.y, 29.0f);
        }
    }
}

// Bars one minute apart, all closing at `price`. Only the first bar opens at `open0`, so
// buy-and-hold has one constant value of capital x price / open0.
std::vector<series::Bar> flat_bars(std::size_t n, double open0, double price) {
    std::vector<series::Bar> bars;
    for (std::size_t i = 0; i < n; ++i)
        bars.push_back({std::int64_t(i) * 60'000, i == 0 ? open0 : price, price, price, price, 1});
    return bars;
}

// A 600 x 300 chart area over the bars, amounts in USD, times in UTC.
EquityChartInput chart_input(std::span<const series::Bar> bars, std::optional<Vec2> pointer = std::nullopt) {
    EquityChartInput in;
    in.area = {{0, 0}, {600, 300}};
    // Must equal the capital given to equity_series, or the chart and its series would start from
    // different amounts.
    in.capital = 1000;
    in.bars = bars;
    in.time_zone = "UTC";
    in.suffix = "USD";
    in.pointer = pointer;
    return in;
}

TEST(EquityChart, SeriesFollowEquityBuyAndHoldAndDrawdown) {
    EquitySeries s;
    const auto bars = flat_bars(4, 100, 110);
    // Five values for four bars, with a NaN in the range that is kept, test both the trimming and
    // the handling of undefined equity.
    const double equity[] = {1000, 1100, 1050, std::nan(""), 1200};
    equity_series(equity, bars, 1000, s);
    ASSERT_EQ(s.equity.size(), 4u);                                        // the shorter of equity and bars
    EXPECT_EQ(s.buy_hold, (std::vector<double>{1100, 1100, 1100, 1100}));  // capital x close / first open
    // The peak so far is 1,100 and the equity is 1,050, which leaves a drawdown of 50.
    EXPECT_DOUBLE_EQ(s.drawdown[2], 50);
    EXPECT_DOUBLE_EQ(s.max_drawdown, 50);

    // A single value makes no line. The series object is used again on purpose: its four earlier
    // points must be gone.
    equity_series(std::span<const double>(equity, 1), bars, 1000, s);
    EXPECT_TRUE(s.equity.empty());
}

TEST(EquityChart, LongHistoriesKeepTheirShapePerColumn) {
    std::vector<double> values(1000);
    // The pattern stays within 0 to 100, so -5 and 500 are the only extremes of the whole series.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = double((i * 37) % 101);
    values[503] = -5;   // the lowest value
    values[504] = 500;  // the highest, in the same column
    values[10] = std::nan("");
    std::vector<std::uint32_t> shown;
    equity_drawn_indices(values, 100, shown);
    // At most four points for each of the 100 columns, in rising order and without repeats, even
    // where one value serves two purposes, such as being both first and lowest.
    EXPECT_LE(shown.size(), 400u);
    EXPECT_TRUE(std::ranges::is_sorted(shown));
    EXPECT_EQ(std::ranges::adjacent_find(shown), shown.end());
    EXPECT_EQ(shown.front(), 0u);
    EXPECT_EQ(shown.back(), 999u);
    EXPECT_NE(std::ranges::find(shown, 503u), shown.end());
    EXPECT_NE(std::ranges::find(shown, 504u), shown.end());
    // Few values for the columns: every one is drawn.
    equity_drawn_indices(std::span<const double>(values.data(), 400), 100, shown);
    // 400 values are exactly four for each column, so the limit itself still counts as few.
    EXPECT_EQ(shown.size(), 400u);
}

TEST(EquityChart, FlatEquityLiesAtMidHeightWithoutDrawdown) {
    const ThemePalette palette = theme_by_name("");
    const auto bars = flat_bars(5, 0, 50);  // a zero first open: buy-and-hold stays at the capital
    const double equity[] = {1000, 1000, 1000, 1000, 1000};
    EquitySeries s;
    equity_series(equity, bars, 1000, s);
    RecordingPainter painter;
    Mesh mesh;
    paint_equity_chart(painter, palette, chart_input(bars), s, mesh);
    // The drawdown strip takes 22% of the height but at most 70 points: 66 here, so it starts at
    // 234. The middle of the plot above it is (234 - 6) / 2 = 114.
    const float dd_top = 300.0f - std::min(0.22f * 300.0f, 70.0f);
    const float mid = (dd_top - 6.0f) / 2.0f;
    const auto lines = painter.of_kind(Kind::Polyline);
    // The order counts: the equity line comes last and so lies over the buy-and-hold line.
    ASSERT_EQ(lines.size(), 2u);  // buy-and-hold, then equity
    for (const auto* l : lines)
        for (Vec2 p : l->points) EXPECT_NEAR(p.y, mid, 0.01f);
    EXPECT_EQ(lines[1]->colour, palette[kAccent]);
    EXPECT_FLOAT_EQ(lines[1]->width, 1.6f);
    EXPECT_EQ(text_shape(painter, "Equity")->colour, palette[kWeakText]);
    // No drawdown: no bars and no label in the down colour.
    for (const auto& sh : painter.shapes())
        if (sh.kind == Kind::Text) {
            EXPECT_NE(sh.colour, palette[kDown]) << sh.text;
        }
}

TEST(EquityChart, TheReadOutFlipsLeftNearTheRightEdge) {
    const ThemePalette palette = theme_by_name("");
    // Eleven bars make ten gaps, so 514 / 10 gives the spacing of 51.4.
    const auto bars = flat_bars(11, 100, 100);
    std::vector<double> equity(11);
    for (std::size_t i = 0; i < equity.size(); ++i) equity[i] = 1000.0 + double(i % 3) * 10.0;
    EquitySeries s;
    equity_series(equity, bars, 1000, s);
    struct Case {
        float pointer_x;
        bool left_of_line;
    };
    // The plot spans 0..514; bar i sits at 51.4 i.
    for (const Case c : {Case{60.0f, false}, Case{500.0f, true}}) {
        SCOPED_TRACE(c.pointer_x);
        RecordingPainter painter;
        Mesh mesh;
        paint_equity_chart(painter, palette, chart_input(bars, Vec2{c.pointer_x, 100}), s, mesh);
        const auto circles = painter.of_kind(Kind::CircleFilled);
        ASSERT_EQ(circles.size(), 1u);
        // The circle sits on the bar nearest to the pointer, not at the pointer: 60 snaps to bar 1
        // at 51.4, and 500 to bar 10 at 514.
        const float x = circles[0]->rect.center().x;
        // The read-out's box is the last filled rectangle drawn, so it lies over the rest of the
        // chart.
        const auto* box = painter.of_kind(Kind::RectFilled).back();
        EXPECT_EQ(box->colour, palette[kFloating]);
        // At 514 the box ends at 502, while at 51.4 it starts at 63.4: a gap of 12 points on
        // either side.
        if (c.left_of_line) EXPECT_FLOAT_EQ(box->rect.max.x, x - 12.0f);
        else EXPECT_FLOAT_EQ(box->rect.min.x, x + 12.0f);
        EXPECT_TRUE(std::ranges::any_of(
            painter.shapes(), [](const auto& sh) { return sh.kind == Kind::Text && sh.text.starts_with("Equity  "); }));
    }
}

}  // namespace
}  // namespace orv::app

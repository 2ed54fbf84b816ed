// Dividend, split and earnings markers: their texts, colours, where they sit
// on daily, intraday, weekly and monthly charts, and the tooltip under the pointer.
#include "app/chart/ui/corporate_events.hpp"

#include "app/chart/view/axis_values.hpp"
#include "app/chart/view/frame.hpp"
#include "chart_pane_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::app {
namespace {

using testing::bar_at;
using Kind = RecordingPainter::Kind;

// One day in milliseconds, the unit of the bar and event times here.
constexpr std::int64_t kEventDay = 86'400'000;
constexpr std::int64_t kMon26Feb2024 = 1'708'905'600'000;

// Weekday daily bars from Monday 26 Feb 2024 for the given number of weeks.
std::vector<Bar> weekday_bars(int weeks, std::int64_t start = kMon26Feb2024) {
    std::vector<Bar> out;
    // Steps seven days per week but fills only five, so Saturdays and Sundays have no bar. Day d
    // of week w lands at index w * 5 + d: the Monday of the third week is index 10, though 14 days
    // after the start. This holds for weekdays only if start is a Monday.
    for (int w = 0; w < weeks; ++w)
        for (int d = 0; d < 5; ++d) out.push_back(bar_at(start + (w * 7 + d) * kEventDay, 1, 1, 1, 1));
    return out;
}

TEST(CorporateEvents, Texts) {
    const std::int64_t t = 1'709'942'400'000;  // Sat 09 Mar 2024
    // The rows fix the wording at its turning points. A ratio below 1 reads as a reverse split
    // with the ratio inverted, so 0.5 gives 1:2. Earnings without a reported EPS become "Next
    // earnings". A missing estimate shows a dash, while a missing surprise drops its line
    // altogether, and a surprise of exactly zero still carries a plus sign.
    struct Case {
        std::string got, want;
    } cases[] = {
        {split_event_text(0.5, t, false), "Reverse split 1:2\n09 Mar 2024\nEarlier prices adjusted"},
        {split_event_text(1.5, t, true), "Split or bonus 1.5:1\n09 Mar 2024\nEarlier prices adjusted"},
        {split_event_text(2.0, t, false), "Split 2:1\n09 Mar 2024\nEarlier prices adjusted"},
        {dividend_event_text(0.24, "USD", t), "Dividend 0.24 USD\nEx-date 09 Mar 2024"},
        {earnings_event_text({std::nullopt, 1.1, std::nullopt, t}), "Next earnings 09 Mar 2024\nEstimate 1.1"},
        {earnings_event_text({std::nullopt, std::nullopt, std::nullopt, t}),
         "Next earnings 09 Mar 2024\nEstimate \u2014"},
        {earnings_event_text({1.02, 1.1, -7.27, t}),
         "Earnings 09 Mar 2024\nReported EPS 1.02\nEstimate 1.1\n\nSurprise -7.27%"},
        {earnings_event_text({1.1, 1.1, 0.0, t}),
         "Earnings 09 Mar 2024\nReported EPS 1.1\nEstimate 1.1\n\nSurprise +0.00%"},
        {earnings_event_text({1.02, std::nullopt, std::nullopt, t}),
         "Earnings 09 Mar 2024\nReported EPS 1.02\nEstimate \u2014"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(CorporateEvents, EarningsColours) {
    // An EPS below the estimate, 1.02 against 1.10, is red and one above it green. With no
    // estimate to miss, a reported EPS is green too, and a row with no EPS yet is grey.
    struct Case {
        data::EarningsRow row;
        Rgba fill;
    } cases[] = {
        {{1.02, 1.10, std::nullopt, 0}, rgb(0xF23645)},
        {{1.02, std::nullopt, std::nullopt, 0}, rgb(0x089981)},
        {{1.20, 1.10, std::nullopt, 0}, rgb(0x089981)},
        {{std::nullopt, 1.10, std::nullopt, 0}, rgb(0x787B86)},
    };
    for (const Case& c : cases) EXPECT_EQ(earnings_event_fill(c.row), c.fill);
}

TEST(CorporateEvents, PlacementOnEachInterval) {
    // Fifteen bars, indices 0 to 14, so a place beyond 14 lies to the right of the newest bar.
    const auto daily = weekday_bars(3);  // to Fri 15 Mar 2024
    const std::int64_t newest = daily.back().time;
    std::vector<Bar> hourly;
    for (int i = 0; i < 48; ++i) hourly.push_back(bar_at(kMon26Feb2024 + i * 3'600'000, 1, 1, 1, 1));
    std::vector<Bar> weekly;
    for (int i = 0; i < 4; ++i) weekly.push_back(bar_at(kMon26Feb2024 + i * 7 * kEventDay, 1, 1, 1, 1));
    const std::vector<Bar> monthly{bar_at(1'704'067'200'000, 1, 1, 1, 1), bar_at(1'706'745'600'000, 1, 1, 1, 1)};
    // Five bars from 26 Feb to 1 Mar, then one on 18 Mar. The event tried against them falls on 6
    // Mar, between the two, and must get no place instead of sliding to the distant next bar.
    std::vector<Bar> gap = weekday_bars(1);
    gap.push_back(bar_at(kMon26Feb2024 + 21 * kEventDay, 1, 1, 1, 1));
    struct Case {
        const char* what;
        const std::vector<Bar>& bars;
        core::Timeframe tf;
        std::int64_t t;
        // A position counted in bars, which may lie past the last one. The count ahead follows the
        // interval: 14 days are 10 weekdays on a daily chart, 14 * 24 = 336 bars on an hourly one,
        // where weekends are not skipped, and 2 on a weekly one. Empty means the event has no
        // place.
        std::optional<double> index;
    } cases[] = {
        {"Saturday on the next Monday", daily, {1, core::TimeUnit::Day}, 1'709'942'400'000, 10.0},
        {"a weekday on its own bar", daily, {1, core::TimeUnit::Day}, kMon26Feb2024 + 2 * kEventDay, 2.0},
        {"14 days ahead of a daily chart", daily, {1, core::TimeUnit::Day}, newest + 14 * kEventDay, 14.0 + 10.0},
        {"14 days ahead of an hourly chart",
         hourly,
         {1, core::TimeUnit::Hour},
         hourly.back().time + 14 * kEventDay,
         47.0 + 336.0},
        {"14 days ahead of a weekly chart",
         weekly,
         {1, core::TimeUnit::Week},
         weekly.back().time + 14 * kEventDay,
         3.0 + 2.0},
        {"two months ahead of a monthly chart", monthly, {1, core::TimeUnit::Month}, 1'711'929'600'000, 1.0 + 2.0},
        {"in a gap of over a week", gap, {1, core::TimeUnit::Day}, kMon26Feb2024 + 9 * kEventDay, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto place = corporate_event_place(c.bars, nullptr, c.tf, c.t);
        // Both must be present or both absent. Stopping here on a mismatch keeps the dereference
        // of c.index below valid.
        ASSERT_EQ(place.has_value(), c.index.has_value()) << c.what;
        if (place) {
            EXPECT_NEAR(place->index, *c.index, 1e-9) << c.what;
        }
    }
}

TEST(CorporateEvents, MarkersSitAtTheBottomAndTheLastUnderThePointerGivesTheTip) {
    Chart chart = testing::chart_with(weekday_bars(2), core::TimeUnit::Day);
    chart.corporate_events = data::ChartEventsData{};
    // All three events share this Wednesday, the bar at index 2, so their markers land on one spot
    // and the pointer is over all of them at once.
    const std::int64_t wed = kMon26Feb2024 + 2 * kEventDay;
    chart.corporate_events->dividends = {{wed, 0.24}};
    chart.corporate_events->splits = {{wed, 2.0}};
    chart.corporate_events->earnings = {{1.02, 1.10, std::nullopt, wed}};
    // The frame is filled in by hand instead of being laid out, so the expected positions follow
    // from these numbers. Bars 0 to 9 are the two weeks of data, and the plot's bottom edge is at
    // 372.
    PaneFrame frame;
    frame.area = {{0, 0}, {600, 400}};
    frame.plot = {{0, 0}, {540, 372}};
    frame.view = BarView{12.0, 540.0f, 20.0f};
    frame.has_bars = true;
    frame.first = 0;
    frame.last = 9;
    frame.panes.push_back(PaneLayout{0, false, 0.0, {}, Rect{{0, 0}, {540, 372}}});
    RecordingPainter painter;
    const float x = frame.view.index_to_x(2.0);
    // Markers are centred 13 above the plot's bottom, at y 359. The pointer is 3 to the right and
    // 5 above that centre, about 5.8 away, which still counts as a hit.
    const auto tip = paint_corporate_events(painter, chart, frame, Vec2{x + 3, 372 - 13 - 5});
    const auto circles = painter.of_kind(Kind::CircleFilled);
    // Stops the test before the indexed colour checks if a marker is missing.
    ASSERT_EQ(circles.size(), 3u);
    for (const auto* c : circles) EXPECT_EQ(c->rect.center(), (Vec2{x, 372 - 13}));
    EXPECT_EQ(circles[0]->colour, rgb(0x00897B));
    EXPECT_EQ(circles[1]->colour, rgb(0xFF9800));
    EXPECT_EQ(circles[2]->colour, rgb(0xF23645));
    std::vector<std::string> letters;
    for (const auto* t : painter.of_kind(Kind::Text)) letters.push_back(t->text);
    EXPECT_EQ(letters, (std::vector<std::string>{"D", "S", "E"}));
    ASSERT_TRUE(tip);
    // Earnings are painted last, after the dividend and the split, so theirs is the tip that wins.
    EXPECT_TRUE(tip->starts_with("Earnings ")) << *tip;
    EXPECT_FALSE(paint_corporate_events(painter, chart, frame, Vec2{x + 10, 372 - 13}));  // 10 away
}

// Values are rounded to four places and trailing zeros after the point are dropped, with the point
// itself if nothing follows: 2.0 gives "2", but 100.0 keeps its zeros. A value too small for four
// places, such as 0.00004, becomes a plain "0".
TEST(CorporateEvents, ShortDecimalsKeepFourPlacesAndNameWhatIsNoNumber) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.25, "0.25"},
        {2.0, "2"},
        {100.0, "100"},
        {1.0 / 3.0, "0.3333"},
        {0.00004, "0"},
        {0.0, "0"},
        {1234.56789, "1234.5679"},
        {std::nan(""), "NaN"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_short_decimal(c.value), c.text) << c.value;
}

// What the user reads under the pointer: a dividend, split or estimate that
// came as no number reads NaN or inf, not the dash of a missing figure.
TEST(CorporateEvents, AMarkersTipNamesAFigureThatIsNoNumber) {
    const std::int64_t wed = kMon26Feb2024 + 2 * kEventDay;
    // Each row fills just one of the three lists, so one marker is painted and the tip can come
    // from nowhere else.
    struct Case {
        const char* what;
        std::vector<std::pair<std::int64_t, double>> dividends, splits;
        std::vector<data::EarningsRow> earnings;
        // Only the beginning is compared, which leaves the text after the figure, such as a
        // dividend's currency, out of the check.
        const char* tip_starts;
    } cases[] = {
        {"a NaN dividend", {{wed, std::nan("")}}, {}, {}, "Dividend NaN "},
        {"an infinite dividend", {{wed, INFINITY}}, {}, {}, "Dividend inf "},
        {"an infinite split", {}, {{wed, INFINITY}}, {}, "Split inf:1\n"},
        {"a NaN estimate",
         {},
         {},
         {{std::nullopt, std::nan(""), std::nullopt, wed}},
         "Next earnings 28 Feb 2024\nEstimate NaN"},
        {"an infinite EPS", {}, {}, {{-INFINITY, 1.0, std::nullopt, wed}}, "Earnings 28 Feb 2024\nReported EPS -inf\n"},
    };
    for (const Case& c : cases) {
        // Chart, frame and painter are made anew for each row, so the count of circles below
        // covers this row's marker alone.
        Chart chart = testing::chart_with(weekday_bars(2), core::TimeUnit::Day);
        chart.corporate_events = data::ChartEventsData{};
        chart.corporate_events->dividends = c.dividends;
        chart.corporate_events->splits = c.splits;
        chart.corporate_events->earnings = c.earnings;
        PaneFrame frame;
        frame.area = {{0, 0}, {600, 400}};
        frame.plot = {{0, 0}, {540, 372}};
        frame.view = BarView{12.0, 540.0f, 20.0f};
        frame.has_bars = true;
        frame.first = 0;
        frame.last = 9;
        frame.panes.push_back(PaneLayout{0, false, 0.0, {}, Rect{{0, 0}, {540, 372}}});
        RecordingPainter painter;
        const float x = frame.view.index_to_x(2.0);
        const auto tip = paint_corporate_events(painter, chart, frame, Vec2{x, 372 - 13});
        ASSERT_EQ(painter.of_kind(Kind::CircleFilled).size(), 1u) << c.what;
        ASSERT_TRUE(tip) << c.what;
        EXPECT_TRUE(tip->starts_with(c.tip_starts)) << c.what << ": " << *tip;
        // A dash would mean the figure was taken as missing. The infinite EPS row has an estimate
        // of 1.0 for this reason, since leaving it out would put a dash in the tip by itself.
        EXPECT_EQ(tip->find("\u2014"), std::string::npos) << c.what << ": " << *tip;
    }
}

}  // namespace
}  // namespace orv::app

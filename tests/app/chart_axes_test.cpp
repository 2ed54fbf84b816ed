/*
 * Checks the numbers and texts on the chart's price and time axes: tick steps, labels, countdowns,
 * the stacking of price badges and the choice of bars that get a time label. The functions under
 * test take plain ranges, badges or bars and fill vectors owned by the caller, so nothing is
 * painted. Tests often pass the same vector again, which also shows that old results are cleared.
 * Most expected values are exact and follow from pixel sizes such as a badge height of 18.
 */
#include "app/chart/view/axis_values.hpp"
#include "app/chart/ui/price_axis.hpp"
#include "app/chart/ui/time_axis.hpp"

#include "chart_pane_fixture.hpp"
#include "core/markets.hpp"
#include "series/civil_date.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

namespace orv::app {
namespace {

using testing::bar_at;

// The length divided by the spacing gives the wanted number of steps, and the raw step is rounded
// up to a nice one. 260 over 480 px at 48 px gives 26, which becomes 50 with ticks at 0, 50 and so
// on to 250, six in all. An empty or reversed range gives step 1 and no ticks. A 50 px axis still
// gets three ticks, at 0, 5 and 10.
TEST(AxisTicks, NiceStepsAtTheWantedSpacing) {
    struct Case {
        double lo, hi;
        float length;
        double step;
        std::size_t count;
    } cases[] = {
        {0, 100, 480, 10, 11}, {0.5, 1.7, 300, 0.2, 6}, {0, 250, 480, 25, 11}, {0, 260, 480, 50, 6},
        {3.2, 3.2, 480, 1, 0}, {5, 2, 480, 1, 0},       {0, 10, 50, 5, 3},
    };
    std::vector<double> out;
    for (const Case& c : cases) {
        EXPECT_NEAR(nice_axis_ticks(c.lo, c.hi, c.length, 48.0f, out), c.step, 1e-12) << c.lo << ".." << c.hi;
        EXPECT_EQ(out.size(), c.count) << c.lo << ".." << c.hi;
    }
    // One pixel of spacing over ten million pixels would ask for millions of ticks; the list stops
    // at 200.
    nice_axis_ticks(0, 1e6, 1e7f, 1.0f, out);
    EXPECT_EQ(out.size(), 200u);
}

TEST(AxisTicks, LogTicksAreThinnedToFortyPoints) {
    std::vector<double> out;
    // Four decades over 300 px make 75 px a decade. From 2000, the multiples 4000 and 6000 lie
    // about 23 and 36 px away and are dropped, while 8000 is 45 px away and stays. 10,000 is then
    // only 7 px further on and goes too.
    EXPECT_DOUBLE_EQ(log_axis_ticks(1.0, 10'000.0, 300.0f, out), 2000.0);
    EXPECT_EQ(out, (std::vector<double>{2000.0, 8000.0}));
}

TEST(AxisTicks, PercentChangeAndShortDecimalTexts) {
    // A base of 0 gives no percentage and a NaN gives no number, so both show a dash. Zero change
    // carries no sign, and the base is ignored when pct is false.
    struct Case {
        bool pct;
        double base, value;
        std::uint16_t decimals;
        std::string text;
    } cases[] = {
        {true, 100, 105, 2, "+5.00%"}, {true, 100, 100, 2, "0.00%"}, {true, 100, 95, 2, "-5.00%"},
        {true, 0, 5, 2, "\u2014"},     {false, 0, 1.5, 3, "1.500"},  {false, 0, std::nan(""), 2, "\u2014"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_percent_change(c.pct, c.base, c.value, c.decimals), c.text);
}

TEST(AxisTicks, CivilTimesInAZone) {
    // One millisecond before 1970 has to round down to 23:59:59 with 999 ms left over. Division
    // towards zero would land in 1970 with a negative remainder.
    const auto utc = civil_time_in_zone(-1, nullptr);
    ASSERT_TRUE(utc);
    EXPECT_EQ(utc->year, 1969);
    EXPECT_EQ(utc->second, 59);
    EXPECT_EQ(utc->nanos, 999'000'000);
    const auto india = civil_time_in_zone(0, core::zone_or_utc("Asia/Kolkata"));
    ASSERT_TRUE(india);
    EXPECT_EQ(india->hour, 5);
    EXPECT_EQ(india->minute, 30);
    // This is the last millisecond accepted; the next one gives an empty result, which callers
    // have to expect.
    EXPECT_TRUE(civil_time_in_zone(253'402'207'200'000, nullptr));
    EXPECT_FALSE(civil_time_in_zone(253'402'207'200'001, nullptr));
}

std::vector<std::string> labels_of(const std::vector<PriceTick>& ticks) {
    std::vector<std::string> out;
    for (const auto& t : ticks) out.push_back(t.label);
    return out;
}

// Builds a pane whose scale and rectangle share the same top and height. Fields not set here keep
// their defaults, and the tests change them where needed.
PaneLayout pane(double lo, double hi, float height) {
    PaneLayout p;
    p.scale = ScaleWindow{lo, hi, 0.0f, height, false};
    p.rect = Rect{{0, 0}, {500, height}};
    return p;
}

TEST(PriceAxis, LabelsFollowTheStep) {
    std::vector<double> scratch;
    std::vector<PriceTick> ticks;
    // The step is 0.25, so the labels need two decimals. The first multiple inside the range is
    // 99.50, and the last is 101.50 because 101.75 lies above 101.7.
    price_axis_ticks(pane(99.3, 101.7, 480), MarketGroup::Ordinary, scratch, ticks);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().label, "99.50");
    EXPECT_EQ(ticks[1].label, "99.75");
    EXPECT_EQ(ticks.back().label, "101.50");
    // The lower end is off by a rounding error, yet the tick at -1.0 has to appear. The middle
    // label must read "0.0" without a minus sign.
    price_axis_ticks(pane(-1.0 - 1e-15, 1.0, 200), MarketGroup::Ordinary, scratch, ticks);
    EXPECT_EQ(labels_of(ticks), (std::vector<std::string>{"-1.0", "-0.5", "0.0", "0.5", "1.0"}));
    price_axis_ticks(pane(0, 500, 100), MarketGroup::Ordinary, scratch, ticks);
    EXPECT_EQ(labels_of(ticks), (std::vector<std::string>{"0", "250", "500"}));
}

TEST(PriceAxis, PercentPaneLabelsChangesFromItsBase) {
    PaneLayout p = pane(190, 231, 200);
    // Steps are chosen in percent of the base: 190 to 231 around 200 is -5% to 15.5%, which gives
    // labels from -5% to 15%. The ticks still hold prices, so 0% sits at 200 and can be placed on
    // the ordinary scale.
    p.percent = true;
    p.percent_base = 200;
    std::vector<double> scratch;
    std::vector<PriceTick> ticks;
    price_axis_ticks(p, MarketGroup::Ordinary, scratch, ticks);
    EXPECT_EQ(labels_of(ticks), (std::vector<std::string>{"-5%", "0%", "5%", "10%", "15%"}));
    EXPECT_DOUBLE_EQ(ticks[1].price, 200.0);
}

TEST(PriceAxis, LargeNumberPanesUseTheMarketsGrouping) {
    PaneLayout p = pane(0, 5e6, 100);
    p.value_kind = 2;
    std::vector<double> scratch;
    std::vector<PriceTick> ticks;
    price_axis_ticks(p, MarketGroup::Ordinary, scratch, ticks);
    // The second tick is used because it lies well above zero, where the text carries the letter
    // for millions.
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_EQ(ticks[1].label, format_large_number(ticks[1].price, MarketGroup::Ordinary));
    EXPECT_NE(ticks[1].label.find('M'), std::string::npos);
}

// From a day upwards the seconds are dropped: 90,061 s is one day, one hour, one minute and one
// second, shown as "1d 01:01". Parts of a second are cut off, so 999 ms reads "00:00", and a time
// already past stays at "00:00" too.
TEST(PriceAxis, CountdownTexts) {
    struct Case {
        std::int64_t ms;
        std::string text;
    } cases[] = {
        {90'061'000, "1d 01:01"}, {3'725'000, "01:02:05"}, {59'000, "00:59"}, {-5'000, "00:00"}, {999, "00:00"}};
    for (const Case& c : cases) EXPECT_EQ(countdown_text(c.ms), c.text);
}

TEST(PriceAxis, BadgesStackWithoutOverlapInsideTheirPane) {
    // A plain badge is 18 high and centred on its y, so 100 gives a top of 91. The second badge at
    // 100 moves to 91 + 18 + 1 = 110. The one at 500 would end at 509, below the pane's 505, so
    // its top becomes 505 - 18 = 487.
    std::vector<PriceBadge> badges{{"a", 100, {}, {}}, {"b", 100, {}, {}}, {"c", 500, {}, {}}, {"far", 900, {}, {}}};
    std::vector<BadgeSlot> slots;
    stack_price_badges(badges, 0.0f, 505.0f, slots);
    ASSERT_EQ(slots.size(), 3u);  // the badge far outside its pane is dropped
    EXPECT_FLOAT_EQ(slots[0].top, 91.0f);
    EXPECT_FLOAT_EQ(slots[1].top, 110.0f);  // 18 + 1 below
    EXPECT_FLOAT_EQ(slots[2].top, 487.0f);  // pushed up from the bottom
    // A countdown makes a badge 34 high. "y" takes the bottom at 487, and "x" has to end one pixel
    // above it, which puts its top at 452.
    std::vector<PriceBadge> bottom{{"x", 500, {}, std::string("00:10")}, {"y", 504, {}, {}}};
    stack_price_badges(bottom, 0.0f, 505.0f, slots);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_FLOAT_EQ(slots[1].top, 487.0f);
    EXPECT_FLOAT_EQ(slots[0].top, 487.0f - 1.0f - 34.0f);
}

// The last price holds its place; the others stack above and below it, and
// a side with no room hands its badges to the other.
TEST(PriceAxis, TheLastPriceHoldsItsPlaceAndTheOthersGiveWay) {
    const auto last = [](float y) {
        PriceBadge b{"last", y, {}, std::string("09:15")};
        b.holds_place = true;
        return b;
    };
    const auto plain = [](const char* t, float y) { return PriceBadge{t, y, {}, {}}; };
    // The last price is centred by its first line, so y 100 gives top 91 and, at 34 high, an end
    // at 125. The neighbours go to 91 - 19 = 72 above and to 126 and 145 below. With the last
    // price at 20 its top is 11, too little room for a badge of 18 and its gap, so all three
    // others go below, starting at 46.
    struct Case {
        const char* name;
        std::vector<PriceBadge> badges;
        float pane_bottom;
        std::vector<std::pair<std::string, float>> tops;  // by badge text, the last price last
    } cases[] = {
        {"around it",
         {last(100), plain("above", 95), plain("same", 100), plain("below", 110)},
         505,
         {{"above", 72}, {"same", 126}, {"below", 145}, {"last", 91}}},
        {"at the bottom", {last(500), plain("under", 504)}, 505, {{"under", 452}, {"last", 471}}},
        {"at the top",
         {last(20), plain("a", 5), plain("b", 10), plain("c", 15)},
         505,
         {{"a", 46}, {"b", 65}, {"c", 84}, {"last", 11}}},
        {"alone", {last(250)}, 505, {{"last", 241}}},
    };
    for (const Case& c : cases) {
        std::vector<BadgeSlot> slots;
        stack_price_badges(c.badges, 0.0f, c.pane_bottom, slots);
        ASSERT_EQ(slots.size(), c.tops.size()) << c.name;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            // A slot names its badge by index into the input, so the badge list has to stay
            // unchanged while the slots are in use.
            EXPECT_EQ(c.badges[slots[i].badge].text, c.tops[i].first) << c.name;
            EXPECT_FLOAT_EQ(slots[i].top, c.tops[i].second) << c.name << " " << c.tops[i].first;
        }
    }
}

// However short the pane and however many badges, the slots lie inside it
// and none meets another; the last price is kept first, then the levels of
// alerts and orders, then the values.
TEST(PriceAxis, AShortPaneKeepsTheBadgesThatFitBestFirst) {
    const auto last = [](float y) {
        PriceBadge b{"last", y, {}, std::string("09:15")};
        b.holds_place = true;
        return b;
    };
    const auto level = [](float y) {
        PriceBadge b{"level", y, {}, {}};
        b.outlined = true;
        return b;
    };
    const auto value = [](float y) { return PriceBadge{"value", y, {}, {}}; };
    struct Case {
        float height;
        std::vector<PriceBadge> badges;
        std::size_t kept;
    };
    // In the first row the last price covers 51 to 85. Two badges of 19 with their gap fit into
    // the 51 px above and three into the 75 below, which makes six. At 30 px a badge of 34 cannot
    // fit, yet the last price is kept, so its slot has to be lower there. In the last row 161 is
    // kept because half of its badge would reach into the pane, while -50 and 300 are too far out.
    const Case cases[] = {
        {160, {value(10), value(12), last(60), value(61), value(62), level(63), value(150), value(159)}, 6},
        {120, {last(5), value(5), value(6), value(7), value(8), value(9), value(10)}, 5},
        {300, {last(150), value(150), value(150), value(150), level(150), value(150), value(150)}, 7},
        {40, {value(20), last(20), level(21)}, 1},  // the last price with its countdown fills it
        {30, {value(20), last(20), level(21)}, 1},
        {22, {value(2), value(11), value(20)}, 1},
        {10, {value(5), last(5)}, 0},
        {160, {value(-50), value(0), value(80), value(161), value(300)}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.height << " px, " << c.badges.size() << " badges");
        std::vector<BadgeSlot> slots;
        stack_price_badges(c.badges, 0.0f, c.height, slots);
        EXPECT_EQ(slots.size(), c.kept);
        bool any_level = false, any_last = false;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const BadgeSlot& a = slots[i];
            EXPECT_GE(a.top, 0.0f);
            EXPECT_LE(a.top + a.height, c.height);
            // Two spans overlap when each starts before the other ends. The strict comparison lets
            // badges touch without counting as a clash.
            for (std::size_t j = i + 1; j < slots.size(); ++j)
                EXPECT_FALSE(a.top < slots[j].top + slots[j].height && slots[j].top < a.top + a.height)
                    << a.top << " meets " << slots[j].top;
            any_level = any_level || c.badges[a.badge].outlined;
            any_last = any_last || c.badges[a.badge].holds_place;
        }
        const bool has_level = std::ranges::any_of(c.badges, [](const PriceBadge& b) { return b.outlined; });
        const bool has_last = std::ranges::any_of(c.badges, [](const PriceBadge& b) { return b.holds_place; });
        // With room for a single badge it has to be the last price. Two slots are enough to demand
        // a level as well, since the last price alone ranks above it.
        if (slots.size() >= 1 && has_last) {
            EXPECT_TRUE(any_last);
        }
        if (slots.size() >= 2 && has_level) {
            EXPECT_TRUE(any_level);
        }
    }
}

// One-minute bars from 23:50 to 00:10 UTC.
std::vector<Bar> minutes_over_midnight() {
    std::vector<Bar> bars;
    // Midnight of day 20,440 less ten minutes, so bar 10 falls exactly on the day change. The LL
    // keeps the product in 64 bits; it is about 1.77 million million.
    const std::int64_t start = 20'440LL * 86'400'000 - 10 * 60'000;
    for (int i = 0; i <= 20; ++i) bars.push_back(bar_at(start + i * 60'000, 1, 1, 1, 1));
    return bars;
}

// Several fields can change at once, and the largest one decides: at New Year the month, day and
// hour change too, but the weight is 70 and the text is the year. Within hours and minutes rounder
// values weigh more, so 09:30 gets 24, 09:45 gets 23 and 09:11 gets 20. Equal times give 0.
TEST(TimeAxis, WeightsFollowTheRoundestChangedField) {
    struct Case {
        CivilTime prev, now;
        int weight;
        std::string text;
    } cases[] = {
        {{2025, 12, 31, 23, 0, 0}, {2026, 1, 1, 0, 0, 0}, 70, "2026"},
        {{2026, 1, 31, 0, 0, 0}, {2026, 2, 1, 0, 0, 0}, 60, "Feb"},
        {{2026, 2, 1, 0, 0, 0}, {2026, 2, 2, 0, 0, 0}, 50, "2"},
        {{2026, 2, 2, 11, 0, 0}, {2026, 2, 2, 12, 0, 0}, 34, "12:00"},
        {{2026, 2, 2, 17, 0, 0}, {2026, 2, 2, 18, 0, 0}, 33, "18:00"},
        {{2026, 2, 2, 8, 0, 0}, {2026, 2, 2, 9, 0, 0}, 32, "09:00"},
        {{2026, 2, 2, 9, 0, 0}, {2026, 2, 2, 10, 0, 0}, 30, "10:00"},
        {{2026, 2, 2, 9, 29, 0}, {2026, 2, 2, 9, 30, 0}, 24, "09:30"},
        {{2026, 2, 2, 9, 44, 0}, {2026, 2, 2, 9, 45, 0}, 23, "09:45"},
        {{2026, 2, 2, 9, 9, 0}, {2026, 2, 2, 9, 10, 0}, 22, "09:10"},
        {{2026, 2, 2, 9, 10, 0}, {2026, 2, 2, 9, 11, 0}, 20, "09:11"},
        {{2026, 2, 2, 14, 5, 6}, {2026, 2, 2, 14, 5, 7}, 10, "14:05:07"},
        {{2026, 2, 2, 14, 5, 7}, {2026, 2, 2, 14, 5, 7}, 0, ""},
    };
    for (const Case& c : cases) {
        const std::uint8_t w = time_label_weight(c.prev, c.now);
        EXPECT_EQ(w, c.weight) << c.text;
        // Weight 0 means that nothing changed, so such a bar has no label to test.
        if (w) {
            EXPECT_EQ(time_label_text(w, c.now), c.text);
        }
    }
}

TEST(TimeAxis, MidnightGetsTheDayNumberAndLabelsKeepTheirDistance) {
    const auto bars = minutes_over_midnight();
    TimeLabelScratch scratch;
    std::vector<TimeLabel> labels;
    // At 9 px a bar the labels have to lie at least ten bars apart. Many minutes compete for a
    // place, and the day change wins its own because it weighs more.
    select_time_labels(bars, 0, bars.size() - 1, 9.0f, core::TimeUnit::Minute, nullptr, scratch, labels);
    ASSERT_FALSE(labels.empty());
    bool midnight = false;
    for (const TimeLabel& l : labels) {
        EXPECT_NE(l.bar, 0u);  // bar 0 has nothing to compare with
        if (l.bar == 10) {
            midnight = true;
            EXPECT_EQ(l.weight, 50);
            EXPECT_EQ(l.text, std::to_string(series::civil_from_days(20'440).day));
        }
    }
    EXPECT_TRUE(midnight);
    for (std::size_t i = 1; i < labels.size(); ++i) EXPECT_GE(labels[i].bar - labels[i - 1].bar, 10u);
    select_time_labels(bars, 0, bars.size() - 1, 90.0f, core::TimeUnit::Minute, nullptr, scratch, labels);
    EXPECT_EQ(labels.size(), 20u);  // a gap of one bar: every changed bar
    // Bar 5 can be labelled although it opens the range, because bar 4 still exists in the data.
    // Bar 0 has no such neighbour.
    select_time_labels(bars, 5, 20, 90.0f, core::TimeUnit::Minute, nullptr, scratch, labels);
    EXPECT_EQ(labels.front().bar, 5u);  // compared with the bar before it
    // Empty data and a reversed range both have to leave the list empty, although it still holds
    // the labels of the call before.
    select_time_labels({}, 0, 5, 9.0f, core::TimeUnit::Minute, nullptr, scratch, labels);
    EXPECT_TRUE(labels.empty());
    select_time_labels(bars, 6, 5, 9.0f, core::TimeUnit::Minute, nullptr, scratch, labels);
    EXPECT_TRUE(labels.empty());
}

TEST(TimeAxis, IntradayBarsUseTheDisplayZoneAndDailyBarsUtc) {
    std::vector<Bar> hours;
    for (int i = 0; i < 6; ++i) hours.push_back(bar_at(i * 3'600'000LL, 1, 1, 1, 1));
    TimeLabelScratch scratch;
    std::vector<TimeLabel> labels;
    // The bars start at 00:00 UTC, which is 05:30 in India. Bar 0 has no predecessor and gets no
    // label, so the first text belongs to bar 1, at 06:30.
    select_time_labels(hours, 0, 5, 100.0f, core::TimeUnit::Hour, core::zone_or_utc("Asia/Kolkata"), scratch, labels);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front().text, "06:30");
    std::vector<Bar> days;
    for (int i = 0; i < 3; ++i) days.push_back(bar_at(i * 86'400'000LL, 1, 1, 1, 1));
    // Midnight UTC is still the evening before in New York, so using that zone would label bar 1
    // with "1". The expected "2" shows that daily bars ignore the display zone.
    select_time_labels(days, 0, 2, 100.0f, core::TimeUnit::Day, core::zone_or_utc("America/New_York"), scratch, labels);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels.front().text, "2");
}

// Past 2037, the last change a zone file lists, the axis keeps the zone's
// summer time: London's noon UTC of 1 July 2038 is 13:00 there.
TEST(TimeAxis, SummerTimeGoesOnPast2037) {
    const std::int64_t noon = 25'018LL * 86'400'000 + 12 * 3'600'000;  // 2038-07-01 12:00 UTC
    std::vector<Bar> hours;
    for (int i = -3; i <= 3; ++i) hours.push_back(bar_at(noon + i * 3'600'000LL, 1, 1, 1, 1));
    TimeLabelScratch scratch;
    std::vector<TimeLabel> labels;
    select_time_labels(hours, 0, hours.size() - 1, 100.0f, core::TimeUnit::Hour, core::zone_or_utc("Europe/London"),
                       scratch, labels);
    ASSERT_FALSE(labels.empty());
    // Bar 0 is 09:00 UTC, so bar n is 9 + n in UTC and one hour more in London's summer time. Noon
    // is bar 3, labelled 13:00.
    for (const TimeLabel& l : labels) EXPECT_EQ(l.text, fmt::format("{:02}:00", 9 + int(l.bar) + 1)) << l.bar;
    const auto at_noon = civil_time_in_zone(noon, core::zone_or_utc("Europe/London"));
    ASSERT_TRUE(at_noon);
    EXPECT_EQ(at_noon->hour, 13);
}

TEST(TimeAxis, TenThousandBarsAreSampledAgainstTheirOwnPredecessors) {
    std::vector<Bar> bars;
    // One-minute bars; the first examined bars are 0, 5, 10, ...; a day change at bar 7 is not examined.
    const std::int64_t start = 20'440LL * 86'400'000 - 7 * 60'000;
    for (int i = 0; i < 10'000; ++i) bars.push_back(bar_at(start + i * 60'000LL, 1, 1, 1, 1));
    TimeLabelScratch scratch;
    std::vector<TimeLabel> labels;
    // At 0.09 px a bar the whole series is about 900 px wide, so far more bars than labels are in
    // view and looking at a sample is enough.
    select_time_labels(bars, 0, bars.size() - 1, 0.09f, core::TimeUnit::Minute, nullptr, scratch, labels);
    for (const TimeLabel& l : labels) EXPECT_EQ(l.bar % 5, 0u);
}

}  // namespace
}  // namespace orv::app

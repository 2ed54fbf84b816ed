/*
 * Checks how a chart's raw bars become the working bars it draws: the brick and Heikin Ashi
 * transforms, the scaling for dividends, and the updates made when a live bar arrives. The pure
 * functions are compared with elements worked out by hand. The chart tests go through
 * set_chart_bars and apply_live_bar, and use a full transform of raw_bars as the reference that
 * step by step updates must match exactly. The last tests cover the parameters taken from a style
 * and the key that tells one transform from another.
 */
#include "app/chart/mod/working_bars.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/data_events.hpp"
#include "core/markets.hpp"
#include "tests/app/chart_test_util.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace orv::app {
namespace {

using series::Bar;
using test::symbol_of;

// Bar times are in milliseconds, and this is one day of them.
constexpr std::int64_t kBarsDay = 86'400'000;
constexpr std::int64_t kMar5 = 1'709'596'800'000;  // 2024-03-05 00:00 UTC

// Bars with the given closes, one a day, with the given volume each.
std::vector<Bar> closes_of(std::vector<double> closes, double volume = 10) {
    // Open, high, low and close are all the same, so an expected element can be worked out from
    // the list of closes alone.
    std::vector<Bar> out;
    for (std::size_t i = 0; i < closes.size(); ++i)
        out.push_back(Bar{kMar5 + std::int64_t(i) * kBarsDay, closes[i], closes[i], closes[i], closes[i], volume});
    return out;
}

// What a brick, line or column should be. High and low are left out because they must be the
// larger and the smaller of open and close.
struct Element {
    double open;
    double close;
    double volume;
};

void expect_elements(const std::vector<Bar>& got, const std::vector<Element>& want, const char* name) {
    // A failed ASSERT leaves this helper but not the test that called it, so the other cases of a
    // table still run.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].open, want[i].open) << name << " #" << i;
        EXPECT_DOUBLE_EQ(got[i].close, want[i].close) << name << " #" << i;
        EXPECT_DOUBLE_EQ(got[i].high, std::max(want[i].open, want[i].close)) << name << " #" << i;
        EXPECT_DOUBLE_EQ(got[i].low, std::min(want[i].open, want[i].close)) << name << " #" << i;
        EXPECT_DOUBLE_EQ(got[i].volume, want[i].volume) << name << " #" << i;
        // Times must rise strictly even where one bar makes several bricks, so those bricks can't
        // all carry their bar's own time.
        if (i > 0) {
            EXPECT_GT(got[i].time, got[i - 1].time) << name << " #" << i;
        }
    }
}

TEST(WorkingBars, TransformsBuildTheirBricksLinesAndColumns) {
    using K = BarTransform::Kind;
    // Kagi with 2.0: the line starts at 102, 103 extends it, 101.5 is 1.5 back and adds just
    // volume (30 in all), and 100.9 is 2.1 back and turns it. Point and figure with box 1 and
    // reversal 3: 12.7 fills the column from 10 to 12, 10.2 is not the three boxes down to 9 and
    // adds volume, and 8.6 passes 9 and starts a column one box lower, 11 to 9.
    struct Case {
        const char* name;
        BarTransform transform;
        std::vector<double> closes;
        std::vector<Element> want;
    } cases[] = {
        // A reversal needs two boxes from the last brick's close; 10.5 only adds volume.
        {"renko", {K::Renko, 1.0, 0}, {10.0, 11.5, 12.2, 9.9, 10.5}, {{10, 11, 10}, {11, 12, 10}, {11, 10, 20}}},
        {"renko several bricks from one bar",
         {K::Renko, 1.0, 0},
         {10.0, 13.0},
         {{10, 11, 0}, {11, 12, 0}, {12, 13, 10}}},
        {"renko without a box", {K::Renko, 0.0, 0}, {10.0, 13.0}, {}},
        {"kagi", {K::Kagi, 2.0, 0}, {100, 101, 101.9, 102, 103, 101.5, 100.9}, {{100, 103, 30}, {103, 100.9, 10}}},
        {"point and figure", {K::PointFigure, 1.0, 3}, {10.4, 12.7, 10.2, 8.6}, {{10, 12, 20}, {11, 9, 10}}},
    };
    for (auto& k : cases) {
        expect_elements(transform_bars(closes_of(k.closes), k.transform), k.want, k.name);
    }
}

TEST(WorkingBars, LineBreakLinesWithVolume) {
    std::vector<Bar> bars = closes_of({10, 11, 12, 13, 10.5, 9.5});
    // Each open is joined to the close before it. The first bar's open is set to 9 so that it
    // draws a line of its own, 9 to 10; with open equal to close it would have no length.
    for (std::size_t i = 1; i < bars.size(); ++i) bars[i].open = bars[i - 1].close;
    bars[0].open = 9;
    // Lines 9→10, 10→11, 11→12, 12→13; 10.5 is above the lowest low (10) of the last three: volume only;
    // 9.5 is below it: a reversal from the last line's open, 12.
    expect_elements(transform_bars(bars, {BarTransform::Kind::LineBreak, 0, 3}),
                    {{9, 10, 10}, {10, 11, 10}, {11, 12, 10}, {12, 13, 20}, {12, 9.5, 10}}, "line break");
}

TEST(WorkingBars, KagiNeedsTheReversalToStart) {
    // 101.9 is 1.9 from the start, so there is no line yet and the result is empty. At 102 the
    // move is exactly 2.0, which is enough, and the line begins at 100 with the volume of that one
    // bar.
    expect_elements(transform_bars(closes_of({100, 101, 101.9}), {BarTransform::Kind::Kagi, 2.0, 0}), {}, "kagi");
    expect_elements(transform_bars(closes_of({100, 101, 101.9, 102}), {BarTransform::Kind::Kagi, 2.0, 0}),
                    {{100, 102, 10}}, "kagi start");
}

TEST(WorkingBars, HeikinAshiContinuesFromThePreviousBar) {
    // The first bar has none before it, so its open comes from its own raw prices; the second
    // takes its open from the first one's result.
    std::vector<Bar> bars{{kMar5, 10, 14, 8, 12, 5}, {kMar5 + kBarsDay, 12, 13, 11, 11, 6}};
    const auto ha = transform_bars(bars, {BarTransform::Kind::HeikinAshi, 0, 0});
    ASSERT_EQ(ha.size(), 2u);
    EXPECT_DOUBLE_EQ(ha[0].open, 11.0);   // (open + close) / 2 of the raw bar
    EXPECT_DOUBLE_EQ(ha[0].close, 11.0);  // (10 + 14 + 8 + 12) / 4
    EXPECT_DOUBLE_EQ(ha[0].high, 14.0);
    // The middle of the previous Heikin Ashi bar, (11 + 11) / 2. The raw open of 12 plays no part
    // in it.
    EXPECT_DOUBLE_EQ(ha[1].open, 11.0);
    // (12 + 13 + 11 + 11) / 4 = 47 / 4.
    EXPECT_DOUBLE_EQ(ha[1].close, 11.75);
    EXPECT_DOUBLE_EQ(ha[1].low, 11.0);
    EXPECT_EQ(ha[1].volume, 6);
}

// A dividend multiplies the prices of the bars before it by 1 - dividend / close, with the raw
// close of the last bar before the ex-date: 1 on 100 gives 0.99, 2 on 100 gives 0.98. The bar of
// the ex-date itself stays as it is when the ex-time is the start of its day.
TEST(WorkingBars, DividendsScaleEarlierPrices) {
    const auto* utc = core::zone_or_utc("UTC");
    const std::vector<Bar> raw = closes_of({100, 100, 100, 100, 100});
    struct Case {
        const char* name;
        // Ex-time and amount. The case with two dividends lists the later one first, so the result
        // must not depend on ascending order.
        std::vector<std::pair<std::int64_t, double>> dividends;
        // The expected multiplier of each bar, oldest first. A dividend is left out when it isn't
        // positive, when it is not below the close (100 on 100 would scale prices to 0), or when
        // the bars don't lie on both sides of it.
        std::vector<double> factors;
    } cases[] = {
        {"one dividend", {{kMar5 + 3 * kBarsDay, 1.0}}, {0.99, 0.99, 0.99, 1, 1}},
        // Bars are compared by the start of their day: a later ex-time takes that day's bar too.
        {"ex-time after the day's start", {{kMar5 + 3 * kBarsDay + 5'000, 1.0}}, {0.99, 0.99, 0.99, 0.99, 1}},
        {"two dividends multiply",
         {{kMar5 + 3 * kBarsDay, 1.0}, {kMar5 + 1 * kBarsDay, 2.0}},
         {0.99 * 0.98, 0.99, 0.99, 1, 1}},
        {"after the newest bar", {{kMar5 + 10 * kBarsDay, 1.0}}, {1, 1, 1, 1, 1}},
        {"on the newest bar's day", {{kMar5 + 4 * kBarsDay, 1.0}}, {0.99, 0.99, 0.99, 0.99, 1}},
        {"before the oldest bar", {{kMar5 - kBarsDay, 1.0}}, {1, 1, 1, 1, 1}},
        {"zero", {{kMar5 + 3 * kBarsDay, 0.0}}, {1, 1, 1, 1, 1}},
        {"negative", {{kMar5 + 3 * kBarsDay, -1.0}}, {1, 1, 1, 1, 1}},
        {"at least the close", {{kMar5 + 3 * kBarsDay, 100.0}}, {1, 1, 1, 1, 1}},
    };
    for (const auto& k : cases) {
        const auto out = adjust_for_dividends(raw, k.dividends, utc);
        ASSERT_EQ(out.size(), raw.size()) << k.name;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            EXPECT_DOUBLE_EQ(out[i].close, 100 * k.factors[i]) << k.name << " #" << i;
            EXPECT_DOUBLE_EQ(out[i].open, 100 * k.factors[i]) << k.name << " #" << i;
            // Prices alone are scaled; volume and time come through unchanged.
            EXPECT_EQ(out[i].volume, 10) << k.name;
            EXPECT_EQ(out[i].time, raw[i].time) << k.name;
        }
    }
}

TEST(WorkingBars, TheChartAdjustsOnlyWithAdjOn) {
    Chart c = new_chart(0, symbol_of("NYSE:KO"), 1, core::TimeUnit::Day);
    // The dividend is known before the bars are set, but with the switch off it must not touch
    // them.
    c.corporate_events = data::ChartEventsData{};
    c.corporate_events->dividends.push_back({kMar5 + 3 * kBarsDay, 1.0});
    set_chart_bars(c, closes_of({100, 100, 100, 100, 100}), false);
    EXPECT_EQ(c.bars[0].close, 100.0);
    // The toolbar's switch rebuilds the bars at once.
    const auto revision = c.revision;
    set_chart_dividend_adjustment(c, true);
    EXPECT_DOUBLE_EQ(c.bars[0].close, 99.0);
    // The raw bars keep their loaded prices. That is why switching off can bring back exactly 100
    // instead of dividing by the factor.
    EXPECT_EQ(c.raw_bars[0].close, 100.0);
    EXPECT_EQ(c.revision, revision + 1);
    set_chart_dividend_adjustment(c, false);
    EXPECT_EQ(c.bars[0].close, 100.0);
}

TEST(WorkingBars, ChartRecordsItsTransform) {
    Chart c = new_chart(0, symbol_of("X:Y"), 1, core::TimeUnit::Day);
    c.style.kind = ChartType::Renko;
    c.style.box_size = 1.0;
    set_chart_bars(c, closes_of({10.0, 11.5, 12.2, 9.9}), false);
    // Four raw bars make three bricks: 10 to 11, 11 to 12, and 11 to 10.
    EXPECT_EQ(c.bars.size(), 3u);
    EXPECT_EQ(c.transform_param, 1.0);
    EXPECT_EQ(c.transform_key, chart_bar_transform_key(c.style));
    // The day flags go with the working bars, so there are three of them and not four.
    EXPECT_EQ(c.day_flags.size(), 3u);
    // A live bar on a brick chart brings its bricks up to date.
    const auto version = c.data_version;
    apply_live_bar(c, Bar{kMar5 + 4 * kBarsDay, 15, 15, 15, 15, 1});
    // The last brick closed at 10, so a rise has to reach 12 to turn. 15 does, and adds 11 to 12,
    // 12 to 13, 13 to 14 and 14 to 15: 3 + 4 = 7.
    EXPECT_EQ(c.bars.size(), 7u);
    // One live bar is one new data version, however many bricks it adds.
    EXPECT_EQ(c.data_version, version + 1);

    // Heikin Ashi's live bar continues from the working bars.
    Chart h = new_chart(0, symbol_of("X:Y"), 1, core::TimeUnit::Day);
    h.style.kind = ChartType::HeikinAshi;
    set_chart_bars(h, {Bar{kMar5, 10, 14, 8, 12, 5}}, false);
    apply_live_bar(h, Bar{kMar5 + kBarsDay, 12, 13, 11, 11, 6});
    // A bar with the newest bar's time replaces it. The open must again come from the bar before
    // it and not from the result of the first sending, or the two would drift apart.
    apply_live_bar(h, Bar{kMar5 + kBarsDay, 12, 13, 11, 11, 6});  // the same bar again: same result
    const auto full = transform_bars(h.raw_bars, {BarTransform::Kind::HeikinAshi, 0, 0});
    EXPECT_TRUE(test::same_bars(h.bars, full));
}

// A daily chart of the given brick type and box, without bars.
Chart brick_chart(ChartType kind, std::optional<double> box) {
    Chart c = new_chart(0, symbol_of("X:Y"), 1, core::TimeUnit::Day);
    c.style.kind = kind;
    c.style.box_size = box;
    return c;
}

// With a box that small the full build would take too long or never advance: neighbouring doubles
// near 100 are about 1.4e-14 apart, so adding 1e-15 changes nothing. The chart then uses a larger
// box and remembers the one it refused.
TEST(WorkingBars, ARenkoBoxThatWouldMakeTooManyBricksIsRefused) {
    struct Case {
        const char* name;
        double box;
        std::vector<double> closes;
    };
    const Case cases[] = {
        // 0.5 / 1e-8 would be 50 million bricks.
        {"box 1e-8 over a 0.5 move", 1e-8, {100.0, 100.5}},
        // Added to 100 the box no longer changes the price.
        {"box 1e-15", 1e-15, {100.0, 100.0, 100.0 + 1e-13}},
        {"box 0.01 over a long walk", 0.01, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<double> closes = k.closes;
        // No closes listed stands for the long walk. It moves by up to 40 * 0.05 = 2 a bar, which
        // is up to 200 boxes of 0.01, and over 100,000 bars this is far beyond the limit.
        if (closes.empty())
            for (int i = 0; i < 100'000; ++i) closes.push_back(100.0 + 40.0 * std::sin(i * 0.05));
        Chart c = brick_chart(ChartType::Renko, k.box);
        set_chart_bars(c, closes_of(closes), false);
        EXPECT_LE(c.bars.size(), kMaxBricks);
        // Stops the test here if nothing was refused, since the next lines read the value.
        ASSERT_TRUE(c.refused_box);
        EXPECT_EQ(*c.refused_box, k.box);
        // transform_param is the box really used, refused_box the one asked for.
        EXPECT_GT(c.transform_param, k.box);
        EXPECT_NE(refused_box_text(*c.refused_box, c.transform_param).find("would make more than 500,000 bricks"),
                  std::string::npos);
    }
    // A box the bars allow is used as given.
    Chart c = brick_chart(ChartType::Renko, 1.0);
    set_chart_bars(c, closes_of({10.0, 11.5, 12.2, 9.9}), false);
    EXPECT_FALSE(c.refused_box);
    EXPECT_EQ(c.transform_param, 1.0);
}

// Loads 300 bars, feeds the other 100 as live bars, and after each tick compares the chart with a
// transform of all its raw bars. A brick made by a tick that is later taken back must disappear
// again, together with what it did to volumes and later bricks.
TEST(WorkingBars, LiveBarsExtendBrickTypesAsAFullBuildWould) {
    struct Case {
        const char* name;
        ChartType kind;
        std::optional<double> box;
    };
    const Case cases[] = {
        {"renko", ChartType::Renko, 0.7},
        {"renko with the ATR box", ChartType::Renko, std::nullopt},
        {"line break", ChartType::LineBreak, std::nullopt},
        {"kagi", ChartType::Kagi, 1.5},
        {"point and figure", ChartType::PointFigure, 0.5},
    };
    std::vector<double> walk;
    for (int i = 0; i < 400; ++i) walk.push_back(100.0 + 6.0 * std::sin(i * 0.11) + 2.0 * std::sin(i * 0.73));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<Bar> all = closes_of(walk);
        Chart c = brick_chart(k.kind, k.box);
        // This matters to the point and figure case alone; the other types don't use it.
        c.style.pnf_reversal = 2;
        // A study on the chart lets the end of the test check that its outputs were also carried
        // along correctly.
        add_study(c, test::study_of("sma"), {}, std::nullopt, true);
        set_chart_bars(c, std::vector<Bar>(all.begin(), all.begin() + 300), false);
        // Taken once, from the first 300 bars. Without a given box the size comes from the average
        // true range, and working it out again from more bars could give another box than the one
        // the chart keeps.
        const BarTransform transform = bar_transform_params(c.style, c.raw_bars);
        for (std::size_t i = 300; i < all.size(); ++i) {
            // Ticks that go one way and back before the bar is settled.
            for (const double move : {3.0, -4.0, 0.0}) {
                // Each tick starts from the settled bar, so the moves don't add up: close + 3,
                // then close - 4, then the close itself. The last one leaves the bar as it will
                // stay before the next bar begins.
                Bar b = all[i];
                b.close += move;
                apply_live_bar(c, b);
                // The chart must still hold the brick state that live bars continue from.
                ASSERT_TRUE(c.bricks) << "bar " << i;
                ASSERT_TRUE(test::same_bars(c.bars, transform_bars(c.raw_bars, transform))) << "bar " << i;
            }
        }
        // The study took the elements in as a full computation does. The box
        // stays the one the bars were loaded with, so the full build is given it.
        Chart full = brick_chart(k.kind, k.kind == ChartType::LineBreak ? k.box : c.transform_param);
        full.style.pnf_reversal = 2;
        add_study(full, test::study_of("sma"), {}, std::nullopt, true);
        set_chart_bars(full, c.raw_bars, false);
        // Both charts must have the same box, or the comparisons below would say nothing about the
        // live updates.
        ASSERT_EQ(full.transform_param, c.transform_param);
        ASSERT_TRUE(test::same_bars(full.bars, c.bars));
        EXPECT_EQ(full.day_flags, c.day_flags);
        const auto& got = c.studies[0].instance.outputs.values[0];
        const auto& want = full.studies[0].instance.outputs.values[0];
        ASSERT_EQ(got.size(), want.size());
        // A NaN is not equal to itself, so places where both outputs have one are let through
        // separately.
        for (std::size_t j = 0; j < got.size(); ++j)
            EXPECT_TRUE(got[j] == want[j] || (std::isnan(got[j]) && std::isnan(want[j]))) << j;
    }
}

// The newest bar of a line break chart sent again changed: the first element
// that changed is the one it made, by the same-bar rule (a -0 volume for a 0
// is a change, a NaN for a NaN is none).
TEST(WorkingBars, ABrickChartTellsWhichElementAChangedBarChanged) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Also a quiet NaN, but with other bits than the usual one, so a comparison of raw bytes would
    // wrongly call it a change.
    const double other_nan = std::bit_cast<double>(std::uint64_t{0x7FF8'0000'0000'0001});
    struct Case {
        const char* name;
        double volume;  // of the newest bar as first sent
        double sent_volume;
        double sent_close;  // the first sent 14
        bool changed;
    };
    const Case cases[] = {
        {"sent again as it was", 0.0, 0.0, 14.0, false},
        {"a -0 volume for a 0", 0.0, -0.0, 14.0, true},
        {"another NaN volume", nan, other_nan, 14.0, false},
        {"a NaN volume again", nan, nan, 14.0, false},
        {"a higher close", 0.0, 0.0, 14.5, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Chart c = brick_chart(ChartType::LineBreak, std::nullopt);
        // Each bar rises from the last close, so each draws a line of its own.
        std::vector<Bar> bars;
        // Bar i goes from 9 + i to 10 + i, so the five bars draw five lines and the newest bar
        // owns the last one.
        for (int i = 0; i < 5; ++i)
            bars.push_back(Bar{kMar5 + i * kBarsDay, 9.0 + i, 10.0 + i, 9.0 + i, 10.0 + i, i < 4 ? 10.0 : k.volume});
        set_chart_bars(c, bars, false);
        ASSERT_TRUE(c.bricks);
        const std::size_t elements = c.bars.size();
        ASSERT_EQ(elements, 5u);
        ASSERT_EQ(c.bars.back().time, bars.back().time);
        // The raw bar is edited in place and extend_working_bricks is called directly, because its
        // return value is what is tested here.
        c.raw_bars.back().volume = k.sent_volume;
        // The high goes up with the close, so the bar stays a valid one.
        c.raw_bars.back().close = c.raw_bars.back().high = k.sent_close;
        const auto changed = extend_working_bricks(c, false);
        ASSERT_TRUE(changed);
        ASSERT_EQ(c.bars.size(), elements);
        // The result is the index of the first changed element: 4 for the last of five. When
        // nothing changed it is 5, one past the end.
        EXPECT_EQ(*changed, k.changed ? elements - 1 : elements);
    }
}

TEST(BarTransform, KeysChangeExactlyWithTheirParameters) {
    auto key = [](void (*edit)(ChartStyle&)) {
        ChartStyle s;
        edit(s);
        return chart_bar_transform_key(s);
    };
    // An empty key means that the bars are drawn as they are. Hollow candles have it too, since
    // they differ from the default in looks and not in data.
    EXPECT_EQ(key([](ChartStyle&) {}), "");
    EXPECT_EQ(key([](ChartStyle& s) { s.kind = ChartType::HollowCandles; }), "");
    EXPECT_EQ(key([](ChartStyle& s) { s.kind = ChartType::HeikinAshi; }), "ha");
    // The key follows the style as written: 0 and 1 give different keys, although
    // bar_transform_params turns a 0 into a count of 1.
    EXPECT_NE(key([](ChartStyle& s) { s.kind = ChartType::LineBreak, s.line_break = 0; }),
              key([](ChartStyle& s) { s.kind = ChartType::LineBreak, s.line_break = 1; }));
    // A box left to the average true range must not share a key with a fixed one.
    EXPECT_NE(key([](ChartStyle& s) { s.kind = ChartType::Renko; }),
              key([](ChartStyle& s) { s.kind = ChartType::Renko, s.box_size = 2.0; }));
    EXPECT_NE(key([](ChartStyle& s) { s.kind = ChartType::Renko, s.box_size = 2.0; }),
              key([](ChartStyle& s) { s.kind = ChartType::Renko, s.box_size = 2.5; }));
    EXPECT_NE(key([](ChartStyle& s) { s.kind = ChartType::Renko; }),
              key([](ChartStyle& s) { s.kind = ChartType::Kagi; }));
    EXPECT_NE(key([](ChartStyle& s) { s.kind = ChartType::PointFigure; }),
              key([](ChartStyle& s) { s.kind = ChartType::PointFigure, s.pnf_reversal = 2; }));
    // No box size is set here, so the ATR length decides the box and has to be part of the key.
    EXPECT_NE(key([](ChartStyle& s) { s.kind = ChartType::Kagi; }),
              key([](ChartStyle& s) { s.kind = ChartType::Kagi, s.atr_length = 5; }));
}

TEST(BarTransform, BoxFromTheStyleOrTheAverageTrueRange) {
    // Every bar is the same, with high 202, low 199 and close 200. The true range is therefore 3,
    // and an average of it is 3 for any length.
    auto box = [](std::optional<double> size, std::uint16_t atr, std::size_t n) {
        ChartStyle s;
        s.kind = ChartType::Renko;
        s.box_size = size;
        s.atr_length = atr;
        std::vector<Bar> bars;
        for (std::size_t i = 0; i < n; ++i) bars.push_back(Bar{std::int64_t(i), 200, 202, 199, 200, 1});
        return bar_transform_params(s, bars).box;
    };
    EXPECT_EQ(box(2.5, 14, 50), 2.5);
    // Without bars there is neither a range nor a close to work from, so the box is 1.
    EXPECT_EQ(box(std::nullopt, 14, 0), 1.0);
    // Ten bars are too few for a length of 14, so the box is 200 * 0.01 = 2.
    EXPECT_DOUBLE_EQ(box(std::nullopt, 14, 10), 2.0);  // 1 % of the newest close
    // A size of zero, a negative one and a NaN all count as no size given, and the average true
    // range is used.
    EXPECT_DOUBLE_EQ(box(0.0, 14, 50), 3.0);           // the true range of every bar
    EXPECT_DOUBLE_EQ(box(-1.0, 14, 50), 3.0);
    EXPECT_DOUBLE_EQ(box(std::numeric_limits<double>::quiet_NaN(), 14, 50), 3.0);
    EXPECT_DOUBLE_EQ(box(std::nullopt, 0, 2), 3.0);  // ATR length 0 behaves as 1
    ChartStyle lb;
    lb.kind = ChartType::LineBreak;
    lb.line_break = 0;
    // A count of 0 is raised to 1, for line break here and for the point and figure reversal
    // below.
    EXPECT_EQ(bar_transform_params(lb, {}).count, 1u);
    ChartStyle pnf;
    pnf.kind = ChartType::PointFigure;
    pnf.pnf_reversal = 0;
    EXPECT_EQ(bar_transform_params(pnf, {}).count, 1u);
    EXPECT_EQ(bar_transform_params(ChartStyle{}, {}).kind, BarTransform::Kind::None);
}

}  // namespace
}  // namespace orv::app

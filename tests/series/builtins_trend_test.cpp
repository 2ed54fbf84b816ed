// Trend built-ins: Supertrend, Ichimoku, VWAP, directional group.
#include <gtest/gtest.h>

#include <cmath>

#include "series/civil_date.hpp"
#include "series/ta.hpp"
#include "tests/series/series_support.hpp"

namespace {

using namespace orv::series;
using orv::test::close_bars;
using orv::test::inputs;
using orv::test::kDay;
using orv::test::kHour;
using orv::test::run_study;
using orv::test::utc_ms;

TEST(TrendRows, SupertrendStartsInTheDownTrendPlot) {
    const auto bars = orv::test::wandering_bars(40);
    const auto st = run_study("supertrend", {}, bars);
    // Bar 0 leaves all three plots empty, even plot 2, which needs no more than the bar's own open
    // and close.
    for (std::size_t p = 0; p < 3; ++p) EXPECT_TRUE(std::isnan(st.outputs.values[p][0]));
    for (std::size_t i = 1; i < 9; ++i) {
        EXPECT_TRUE(std::isnan(st.outputs.values[0][i]));
        EXPECT_TRUE(std::isnan(st.outputs.values[1][i]));
    }
    // The first trend value lands in plot 1 and not in plot 0, so the trend starts out as down
    // until price reverses it.
    EXPECT_FALSE(std::isnan(st.outputs.values[1][9]));
    EXPECT_TRUE(std::isnan(st.outputs.values[0][9]));
    for (std::size_t i = 1; i < bars.size(); ++i) {
        // From bar 9 on exactly one trend plot carries the value.
        if (i >= 9) {
            // The two NaN tests must disagree: both plots filled or both empty fails.
            EXPECT_NE(std::isnan(st.outputs.values[0][i]), std::isnan(st.outputs.values[1][i])) << i;
        }
        EXPECT_EQ(st.outputs.values[2][i], (bars[i].open + bars[i].close) * 0.5);
    }
}

TEST(TrendRows, IchimokuCloudColour) {
    const auto bars = orv::test::wandering_bars(80);
    const auto ichi = run_study("ichimoku", {}, bars);
    // Plot 3 has values from bar 25 but plot 4 only from bar 51. Until both edges exist, a
    // comparison with NaN is false, so the flag is 1, the same as for a cloud that is not up.
    // Equal edges give 1 as well.
    for (std::size_t i = 0; i < 51; ++i) EXPECT_EQ(ichi.outputs.fill_flags[0][i], 1) << i;
    for (std::size_t i = 51; i < bars.size(); ++i) {
        const bool up = ichi.outputs.values[3][i] > ichi.outputs.values[4][i];
        EXPECT_EQ(ichi.outputs.fill_flags[0][i], up ? 0 : 1);
    }
    // The close is stored on its own bar, so any shift in drawing is not part of the values.
    EXPECT_EQ(ichi.outputs.values[2][5], bars[5].close);
}

TEST(TrendRows, VwapSessionsAndAnchors) {
    const auto daily = orv::test::wandering_bars(10);
    const auto hidden = run_study("vwap", {}, daily, 1, TimeUnit::Day);
    // On daily bars the default inputs hide the study, and the plot then has no value on any bar.
    EXPECT_EQ(orv::test::first_value(hidden.outputs.values[0]), -1);
    const auto shown = run_study("vwap", inputs({{"hide_daily", false}}), daily, 1, TimeUnit::Day);
    for (std::size_t i = 0; i < daily.size(); ++i) {
        // Each daily bar is a session of its own, so the average restarts every time and equals
        // that bar's typical price.
        const double p = (daily[i].high + daily[i].low + daily[i].close) / 3.0;
        EXPECT_NEAR(shown.outputs.values[0][i], p, 1e-9);
        EXPECT_FALSE(std::isnan(shown.outputs.values[1][i]));
        // With one price per session the deviation is 0 apart from rounding. The square root
        // enlarges what is left, a variance of 1e-14 becoming 1e-7, so the tolerance is wider than
        // for the average itself.
        EXPECT_NEAR(shown.outputs.values[1][i], shown.outputs.values[0][i], 1e-6);
    }

    // Week anchor: Monday 00:00 UTC starts a period, whatever the session flags.
    std::vector<Bar> hourly;
    // The four bars open at 22:00 and 23:00 on Sunday and 00:00 and 01:00 on Monday. With equal
    // volumes the average is a plain mean: 10 and 11 give 10.5, then 12 starts anew, and 12 and 13
    // give 12.5.
    const std::int64_t sunday = utc_ms(2024, 1, 7, 22);
    for (int i = 0; i < 4; ++i) {
        const double p = 10.0 + i;
        hourly.push_back(Bar{sunday + i * kHour, p, p, p, p, 100});
    }
    const auto week = run_study("vwap", inputs({{"anchor", std::string("Week")}}), hourly, 1, TimeUnit::Hour);
    EXPECT_DOUBLE_EQ(week.outputs.values[0][1], 10.5);
    EXPECT_DOUBLE_EQ(week.outputs.values[0][2], 12.0);  // Monday 00:00 restarts
    EXPECT_DOUBLE_EQ(week.outputs.values[0][3], 12.5);

    const auto pct = run_study("vwap", inputs({{"mode", std::string("Percentage")}}), hourly, 1, TimeUnit::Hour);
    // In this mode the band is a share of the average, one percent by default, and not a
    // deviation. The check reads the average from the same run, so it holds whatever the anchor.
    EXPECT_DOUBLE_EQ(pct.outputs.values[1][3], pct.outputs.values[0][3] + 0.01 * pct.outputs.values[0][3]);

    // The month number falls from 12 to 1 here, so a new month has to be seen across a year's end
    // as well. Without a restart the second value would be 2, the mean of 1 and 3.
    std::vector<Bar> months = {Bar{utc_ms(2023, 12, 31, 12), 1, 1, 1, 1, 1},
                               Bar{utc_ms(2024, 1, 1, 12), 3, 3, 3, 3, 1}};
    const auto month = run_study("vwap", inputs({{"anchor", std::string("Month")}}), months, 1, TimeUnit::Hour);
    EXPECT_EQ(month.outputs.values[0][1], 3.0);

    std::vector<Bar> quiet = {Bar{0, 1, 1, 1, 1, 0}, Bar{kHour, 2, 2, 2, 2, 0}, Bar{2 * kHour, 4, 4, 4, 4, 10},
                              Bar{3 * kHour, 8, 8, 8, 8, NAN}};
    const auto q = run_study("vwap", {}, quiet, 1, TimeUnit::Hour);
    // No volume has traded yet, so there is nothing to divide by and no value. Bar 2 then reads 4,
    // because the earlier prices carried no weight, and the NaN volume on bar 3 leaves that 4 in
    // place.
    EXPECT_TRUE(std::isnan(q.outputs.values[0][1]));
    EXPECT_EQ(q.outputs.values[0][2], 4.0);
    EXPECT_EQ(q.outputs.values[0][3], 4.0);
}

TEST(TrendRows, DirectionalGroupEdges) {
    const auto bars = orv::test::wandering_bars(80);
    const auto adx = run_study("adx", {}, bars);
    const auto dmi = run_study("dmi", {}, bars);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // adx and the first plot of dmi must agree on every bar, the empty ones at the start
        // included.
        EXPECT_TRUE(orv::test::same_value(adx.outputs.values[0][i], dmi.outputs.values[0][i]));
    }

    // Aroon: a new 15-bar high is 100; a high exactly 14 bars back is 0.
    std::vector<double> up;
    for (int i = 0; i < 20; ++i) up.push_back(i);
    EXPECT_EQ(run_study("aroon", {}, close_bars(up)).outputs.values[0][19], 100.0);
    std::vector<double> down;
    // The highest price is on bar 0 and the last bar is 14, so the high is as old as the window
    // allows.
    for (int i = 0; i < 15; ++i) down.push_back(100 - i);
    EXPECT_EQ(run_study("aroon", {}, close_bars(down)).outputs.values[0][14], 0.0);

    const auto flat = close_bars(std::vector<double>(60, 5.0));
    // A flat series has a true range of 0 on every bar, and the study divides by the sum of those
    // ranges. Chop at length 1 divides by the logarithm of 1, also 0, so neither draws anything.
    EXPECT_EQ(orv::test::first_value(run_study("vortex", {}, flat).outputs.values[0]), -1);
    EXPECT_EQ(orv::test::first_value(run_study("chop", inputs({{"length", std::int64_t{1}}}), bars).outputs.values[0]),
              -1);
    const auto trix = run_study("trix", {}, flat);
    EXPECT_EQ(orv::test::first_value(trix.outputs.values[0]), 52);
    // An unchanging average has a change of 0, which is a value and not a gap, so the flat series
    // starts on the same bar as any other.
    EXPECT_EQ(trix.outputs.values[0][52], 0.0);

    // Centred DPO: the close k bars back minus the current average.
    const auto dpo = run_study("dpo", inputs({{"centered", true}}), bars);
    double sum = -0.0;
    // These are the 21 closes of bars 39 to 59, added from the newest back. The close they are
    // taken from is that of bar 48, 11 bars earlier.
    for (std::size_t i = 59; i >= 39 && i <= 59; --i) sum += bars[i].close;
    EXPECT_NEAR(dpo.outputs.values[0][59], bars[59 - 11].close - sum / 21.0, 1e-9);
}

// The built-in shares ta.sar's state: a bar crossing the moved SAR reverses
// the trend before the SAR is kept out of the previous two bars' range.
TEST(TrendRows, TheSarReversesBeforeItIsClamped) {
    // Each row is high, low, close. On bar 7 the falling SAR moves from 10.5147 to about 10.4821,
    // under the high of 10.49, so the trend reverses and the SAR jumps to the lowest low of the
    // move, 9.7. Had it first been lifted to the 10.5 high of bar 5, the bar would not have
    // reached it and there would be no reversal.
    const double hlc[][3] = {{10.2, 9.8, 10},   {10.6, 10, 10.5}, {10.5, 10, 10.2},   {10.2, 9.8, 9.9},
                             {10.2, 9.7, 10.2}, {10.5, 10, 10.4}, {10.4, 10.4, 10.4}, {10.49, 10.2, 10.3}};
    std::vector<Bar> bars;
    for (const auto& b : hlc)
        bars.push_back(Bar{1'704'067'200'000 + std::int64_t(bars.size()) * 86'400'000, b[2], b[0], b[1], b[2], 1000});
    const auto sar = run_study("psar", {}, bars);
    EXPECT_TRUE(std::isnan(sar.outputs.values[0][0]));
    EXPECT_NEAR(sar.outputs.values[0][6], 10.5146944, 1e-9);
    EXPECT_EQ(sar.outputs.values[0][7], 9.7);
}

TEST(TrendRows, SarAndAlligator) {
    const auto bars = orv::test::wandering_bars(30);
    const auto sar = run_study("psar", {}, bars);
    // The start, step and limit must equal the defaults of psar, and the state must see every bar
    // in order, since each SAR is built from the one before.
    SarState s = sar_new(0.02, 0.02, 0.2);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_TRUE(
            orv::test::same_value(sar.outputs.values[0][i], sar_update(s, bars[i].high, bars[i].low, bars[i].close)));
    }
    const auto gator = run_study("alligator", inputs({{"jaw", std::int64_t{1}}}), bars);
    // Smoothing over length 1 returns its input, so the jaw is the middle of bar 3 itself and not
    // of an earlier bar.
    EXPECT_EQ(gator.outputs.values[0][3], (bars[3].high + bars[3].low) * 0.5);
}

}  // namespace

/*
 * Drives the streaming indicator states of orv::series one value or bar at a time and checks what
 * every update returns. A state is made by its _new function and then changed by its _update
 * function, so results depend on the order of calls, and a test that needs a fresh start makes a
 * new state. Table-driven tests hold inputs beside hand-worked results, with NaN standing for an
 * update that has no value yet. Moving averages go through run and expect_series; indicators that
 * take high, low and close are looped over directly. Most comparisons allow a small rounding
 * error, while the ones about ties, zeros and bit patterns are exact.
 */
#include "series/ta.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "tests/series/series_support.hpp"

namespace {

using namespace orv::series;
using orv::test::same_value;

// The callable is taken by value, so the state captured in a mutable lambda advances in this copy
// and the caller's stays as it was. One output is kept per input, warm-up NaNs included, which
// keeps indexes aligned with the wanted series.
std::vector<double> run(std::function<double(double)> f, const std::vector<double>& xs) {
    std::vector<double> out;
    for (double x : xs) out.push_back(f(x));
    return out;
}

// NaN compares unequal to everything, so a wanted NaN needs its own test; EXPECT_NEAR would fail
// on it.
void expect_series(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
    // A fatal assertion leaves just this helper, which is enough to keep the loop from indexing
    // past the shorter vector; the calling test goes on to its next case.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << what << " at " << i << " got " << got[i];
        } else {
            EXPECT_NEAR(got[i], want[i], 1e-12) << what << " at " << i;
        }
    }
}

TEST(RollingWindow, HoldsNewestValuesAndGrowsPastReservation) {
    // A requested length of 0 acts as 1: the second push replaces the first value, and asking for
    // one bar further back gives NaN.
    RollingWindow one = window_new(0);
    window_push(one, 1.0);
    window_push(one, 2.0);
    EXPECT_EQ(one.len, 1u);
    EXPECT_EQ(window_get(one, 0), 2.0);
    EXPECT_TRUE(std::isnan(window_get(one, 1)));

    // The length of 5000 is above the 4096 slots reserved at the start, so the pushes must first
    // grow the storage and then overwrite the oldest values. Index 0 is the newest: after 6000
    // pushes index 4999 holds 6000 - 4999 = 1001, and index 5000 is outside the window.
    RollingWindow w = window_new(5000);
    EXPECT_EQ(w.storage.size(), 4096u);
    for (int i = 1; i <= 6000; ++i) window_push(w, double(i));
    EXPECT_EQ(w.len, 5000u);
    EXPECT_EQ(window_get(w, 0), 6000.0);
    EXPECT_EQ(window_get(w, 4999), 1001.0);
    EXPECT_TRUE(std::isnan(window_get(w, 5000)));
    const auto newest = window_values(w, 3);
    EXPECT_EQ(newest, (std::vector<double>{6000.0, 5999.0, 5998.0}));
}

TEST(RollingWindow, LongSimpleAverageWarmsUpAtItsLength) {
    SmaState s = sma_new(5000);
    double last = 0;
    for (int i = 1; i <= 5000; ++i) {
        last = sma_update(s, double(i));
        if (i < 5000) {
            ASSERT_TRUE(std::isnan(last)) << i;
        }
    }
    // The mean of 1 to 5000 is 5001 / 2 = 2500.5. The next update drops 1 and adds 5001, which
    // raises the mean by 5000 / 5000 = 1.
    EXPECT_DOUBLE_EQ(last, 2500.5);
    EXPECT_DOUBLE_EQ(sma_update(s, 5001.0), 2501.5);
}

struct AverageCase {
    const char* name;
    // A factory rather than a ready callable: calling it builds a state that has seen no input, so
    // cases cannot affect one another.
    std::function<std::function<double(double)>()> make;
    std::vector<double> input;
    std::vector<double> want;
};

TEST(MovingAverages, WarmUpAndValues) {
    const double n = NAN;
    // Some rows worked out: ema 3 seeds with the mean of 1, 2, 3, which is 2, then 4 * 0.5 + 2 *
    // 0.5 = 3; a NaN discards that and three new values are needed. For sma 3 a NaN spoils the
    // three windows that contain it. The highest skips a NaN, so 5, NaN, 4 gives 5. The stdev rows
    // expect the variance, not its root: the squared deviations of 1, 2, 3 sum to 2, divided by 3
    // when biased and by 2 when not. A flat rsi gives 100 because a zero loss decides before a
    // zero gain.
    const std::vector<AverageCase> cases = {
        {"ema 3",
         [] { return [s = ema_new(3)](double x) mutable { return ema_update(s, x); }; },
         {1, 2, 3, 4},
         {n, n, 2, 3}},
        {"ema 3 after NaN re-seeds",
         [] { return [s = ema_new(3)](double x) mutable { return ema_update(s, x); }; },
         {1, 2, 3, n, 5, 6, 7},
         {n, n, 2, n, n, n, 6}},
        {"rma 1 is the value",
         [] { return [s = rma_new(1)](double x) mutable { return ema_update(s, x); }; },
         {4, 7, 1},
         {4, 7, 1}},
        {"sma one NaN blanks L results",
         [] { return [s = sma_new(3)](double x) mutable { return sma_update(s, x); }; },
         {1, 2, 3, n, 5, 6, 7, 8},
         {n, n, 2, n, n, n, 6, 7}},
        {"wma 3",
         [] { return [s = wma_new(3)](double x) mutable { return wma_update(s, x); }; },
         {1, 2, 3, 4},
         {n, n, (3 * 3 + 2 * 2 + 1) / 6.0, (4 * 3 + 3 * 2 + 2) / 6.0}},
        {"hma of 2 uses half 1 full 2 root 1",
         [] { return [s = hma_new(2)](double x) mutable { return hma_update(s, x); }; },
         {3, 6, 9},
         {n, 2 * 6 - (2 * 6 + 3) / 3.0, 2 * 9 - (2 * 9 + 6) / 3.0}},
        {"hma of 3 uses half 1 full 3 root 1",
         [] { return [s = hma_new(3)](double x) mutable { return hma_update(s, x); }; },
         {1, 2, 4, 8},
         {n, n, 2 * 4 - (3 * 4 + 2 * 2 + 1) / 6.0, 2 * 8 - (3 * 8 + 2 * 4 + 2) / 6.0}},
        {"alma 1 is the value",
         [] { return [s = alma_new(1, 0.85, 6, false)](double x) mutable { return alma_update(s, x); }; },
         {5, 8},
         {5, 8}},
        {"alma sigma 0 is the plain mean",
         [] { return [s = alma_new(3, 0.85, 0, false)](double x) mutable { return alma_update(s, x); }; },
         {1, 2, 6, 10},
         {n, n, 3, 6}},
        {"linreg 3 offset 0",
         [] { return [s = linreg_new(3, 0)](double x) mutable { return linreg_update(s, x); }; },
         {1, 2, 3},
         {n, n, 3}},
        {"linreg 3 offset 1",
         [] { return [s = linreg_new(3, 1)](double x) mutable { return linreg_update(s, x); }; },
         {1, 2, 3},
         {n, n, 2}},
        {"linreg 1 is the value",
         [] { return [s = linreg_new(1, 0)](double x) mutable { return linreg_update(s, x); }; },
         {4, 9},
         {4, 9}},
        {"biased variance",
         [] { return [s = stdev_new(3, true)](double x) mutable { return stdev_update(s, x); }; },
         {1, 2, 3},
         {n, n, 2.0 / 3.0}},
        {"unbiased variance",
         [] { return [s = stdev_new(3, false)](double x) mutable { return stdev_update(s, x); }; },
         {1, 2, 3},
         {n, n, 1.0}},
        {"lag 1", [] { return [s = lag_new(1)](double x) mutable { return lag_update(s, x); }; }, {1, 2, 3}, {n, 1, 2}},
        {"lag 0 is the value",
         [] { return [s = lag_new(0)](double x) mutable { return lag_update(s, x); }; },
         {1, 2},
         {1, 2}},
        {"highest with NaN bar",
         [] { return [s = extreme_new(3, true)](double x) mutable { return extreme_update(s, x).value; }; },
         {5, n, 4, 3},
         {n, n, 5, 4}},
        {"highest over NaN only",
         [] { return [s = extreme_new(2, true)](double x) mutable { return extreme_update(s, x).value; }; },
         {n, n, n},
         {n, n, n}},
        {"rsi rising is 100",
         [] { return [s = rsi_new(2)](double x) mutable { return rsi_update(s, x); }; },
         {1, 2, 3, 4},
         {n, n, 100, 100}},
        {"rsi flat is 100",
         [] { return [s = rsi_new(2)](double x) mutable { return rsi_update(s, x); }; },
         {5, 5, 5, 5},
         {n, n, 100, 100}},
        {"rsi falling is 0",
         [] { return [s = rsi_new(2)](double x) mutable { return rsi_update(s, x); }; },
         {4, 3, 2, 1},
         {n, n, 0, 0}},
        {"cci of one value",
         [] { return [s = cci_new(1)](double x) mutable { return cci_update(s, x); }; },
         {1, 2},
         {n, n}},
    };
    for (const auto& c : cases) expect_series(run(c.make(), c.input), c.want, c.name);
}

TEST(MovingAverages, ExtremeReportsBarsBackOfMostRecentTie) {
    // The 5 occurs both one and two bars back when the 4 arrives. The nearer one is to be
    // reported, so back is 1, counted from the current bar at 0.
    ExtremeState s = extreme_new(3, true);
    extreme_update(s, 5);
    extreme_update(s, 5);
    const Extreme e = extreme_update(s, 4);
    EXPECT_EQ(e.value, 5.0);
    EXPECT_EQ(e.back, 1.0);
}

TEST(MovingAverages, VarianceOfEqualValuesIsExactlyZero) {
    // 0.1 + 0.2 and 0.30000000000000004 are the same double, one rounding step above 0.3. The
    // window therefore holds tiny differences, and the result must still be exactly 0.0, which is
    // why this uses EXPECT_EQ and no tolerance.
    StdevState s = stdev_new(3, true);
    stdev_update(s, 0.1 + 0.2);
    stdev_update(s, 0.3);
    EXPECT_EQ(stdev_update(s, 0.30000000000000004), 0.0);
}

TEST(MovingAverages, VwmaOfZeroVolumeIsNaN) {
    VwmaState s = vwma_new(2);
    vwma_update(s, 10, 0);
    // The second update fills the window of 2, so this NaN comes from the zero volume sum and not
    // from warm-up.
    EXPECT_TRUE(std::isnan(vwma_update(s, 11, 0)));
}

// Matching is case-sensitive and an unknown name is no error: "ema" falls back to Sma, and the
// price source "HL2" falls back to Close. Callers get no signal that a name was misspelt.
TEST(MovingAverages, ChosenByExactName) {
    struct NameCase {
        const char* name;
        MaKind kind;
    };
    const NameCase cases[] = {{"EMA", MaKind::Ema},        {"ema", MaKind::Sma}, {"RMA", MaKind::Rma},
                              {"SMMA (RMA)", MaKind::Rma}, {"WMA", MaKind::Wma}, {"VWMA", MaKind::Vwma},
                              {"SMA", MaKind::Sma},        {"", MaKind::Sma}};
    for (const auto& c : cases) EXPECT_EQ(ma_new_by_name(c.name, 3).kind, c.kind) << c.name;
    EXPECT_EQ(parse_price_source("Close"), Source::Close);
    EXPECT_EQ(parse_price_source("HL2"), Source::Close);
    EXPECT_EQ(parse_price_source("hlcc4"), Source::Hlcc4);
}

TEST(IndicatorStates, AtrMfiSarSupertrend) {
    AtrState atr = atr_new(1);
    EXPECT_EQ(atr_update(atr, 10, 8, 9), 2.0);      // first bar: high - low
    EXPECT_EQ(atr_update(atr, 12, 11, 11.5), 3.0);  // |high - previous close|

    // Rising on every bar: update L is below 100, later updates are 100.
    MfiState mfi = mfi_new(3);
    // No price falls here, so what keeps m[2] below 100 is the first bar, which has no earlier
    // price to be compared with. It is still in the window of 3 at the third update and has left
    // it by the fourth.
    std::vector<double> m;
    for (double x : {1.0, 2.0, 3.0, 4.0, 5.0}) m.push_back(mfi_update(mfi, x, 10));
    EXPECT_TRUE(std::isnan(m[1]));
    EXPECT_LT(m[2], 100.0);
    EXPECT_EQ(m[3], 100.0);

    SarState sar = sar_new(0.02, 0.02, 0.2);
    // One bar gives no direction, so the first update has no SAR; the second compares its close
    // with the first to choose the trend.
    EXPECT_TRUE(std::isnan(sar_update(sar, 10, 9, 9.5)));
    const double first = sar_update(sar, 11, 9.8, 10.5);  // close rises: rising trend from the first low
    EXPECT_DOUBLE_EQ(first, 9.0);
    EXPECT_TRUE(sar.rising);

    SupertrendState st = supertrend_new(10, 3);
    // The first update has no earlier bar to build on and reports the value 0 with direction 1.
    const Supertrend r = supertrend_update(st, 10, 9, 9.5);
    EXPECT_EQ(r.value, 0.0);
    EXPECT_EQ(r.direction, 1.0);
}

// A bar reverses the trend when it crosses the SAR as the acceleration moved
// it; only then is the SAR kept out of the previous two bars' range.
TEST(IndicatorStates, SarTestsForAReversalBeforeItClamps) {
    struct Hlc {
        double h, l, c;
    };
    struct Case {
        const char* name;
        std::vector<Hlc> bars;
        std::vector<double> want;  // NaN for na
    };
    const double na = std::nan("");
    // How the first case moves: at the fourth bar the SAR goes to 9.8 + 0.02 * (10.6 - 9.8) =
    // 9.816, the low of 9.8 is under it, and the trend flips with the SAR at the highest high,
    // 10.6. The fifth bar gives 10.6 + 0.02 * (9.8 - 10.6) = 10.584, and its new low of 9.7 raises
    // the factor to 0.04, so the sixth gives 10.584 + 0.04 * (9.7 - 10.584) = 10.54864.
    const Case cases[] = {
        // Falling from the fourth bar; the last bar's high (10.49) is above the
        // moved SAR (10.48) but below the previous bar's high that a clamp
        // first would raise it to (10.5): it reverses, to the lowest low (9.7).
        {"a high over the moved SAR reverses although a clamp would have hidden it",
         {{10.2, 9.8, 10},
          {10.6, 10, 10.5},
          {10.5, 10, 10.2},
          {10.2, 9.8, 9.9},
          {10.2, 9.7, 10.2},
          {10.5, 10, 10.4},
          {10.4, 10.4, 10.4},
          {10.49, 10.2, 10.3}},
         {na, 9.8, 9.8, 10.6, 10.584, 10.54864, 10.5146944, 9.7}},
        // Rising with the factor at 0.12 by the eighth bar; the next bar's low
        // (11.2) is below the moved SAR (11.4747) though above the dip bar's
        // low (11.0): it reverses, to the highest high, then falls from there.
        {"a low under the moved SAR reverses although a clamp would have hidden it",
         {{10.2, 9.6, 9.8},
          {10.4, 9.7, 10.3},
          {11, 10.2, 10.9},
          {12, 10.8, 11.9},
          {13, 11.8, 12.9},
          {14, 12.8, 13.9},
          {15, 13.8, 14.9},
          {14.9, 11.0, 11.5},
          {12, 11.2, 11.8},
          {12.5, 11.5, 12.4}},
         {na, 9.6, 9.6, 9.656, 9.79664, 10.0529088, 10.44761792, 10.9939037696, 15.0, 14.924}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SarState s = sar_new(0.02, 0.02, 0.2);
        for (std::size_t i = 0; i < c.bars.size(); ++i) {
            const double got = sar_update(s, c.bars[i].h, c.bars[i].l, c.bars[i].c);
            if (std::isnan(c.want[i])) EXPECT_TRUE(std::isnan(got)) << i;
            else EXPECT_NEAR(got, c.want[i], 1e-9) << i;
        }
    }
}

// Where a bar meets a level exactly (the moved SAR, the extreme), the SAR
// keeps its trend and pace.
TEST(IndicatorStates, SarAtItsEdges) {
    struct Hlc {
        double h, l, c;
    };
    // A start of 0.5 with no increment makes the SAR land exactly on a price: 8 + 0.5 * (12 - 8) =
    // 10, equal to the low of 10. That is no crossing, so the trend stays, and the SAR is then
    // held at the earlier low, 8. These rows also show that a start above the maximum of 0.2 is
    // not cut down to it. In the last two rows a repeated extreme must leave the factor at 0.02,
    // as only a new extreme speeds it up.
    const struct {
        const char* name;
        double start, increment;
        std::vector<Hlc> bars;
        double sar, accel;
        bool rising;
    } cases[] = {
        {"equal first closes start a falling SAR", 0.02, 0.02, {{10, 9, 9.5}, {9.9, 9.2, 9.5}}, 10, 0.02, false},
        {"a rising start whose low is the SAR goes on", 0.5, 0, {{10, 8, 9}, {12, 10, 11}}, 8, 0.5, true},
        {"a falling start whose high is the SAR goes on", 0.5, 0, {{12, 10, 11}, {10, 8, 9}}, 12, 0.5, false},
        {"a rising SAR met by a low goes on", 0.5, 0, {{10, 8, 9}, {12, 10, 11}, {11, 10, 10.5}}, 8, 0.5, true},
        {"a falling SAR met by a high goes on", 0.5, 0, {{12, 10, 11}, {10, 8, 9}, {10, 9, 9.5}}, 12, 0.5, false},
        {"a high that only equals the extreme keeps the pace",
         0.02,
         0.02,
         {{10, 8, 9}, {12, 10, 11}, {12, 11, 11.5}},
         8.0,
         0.02,
         true},
        {"a low that only equals the extreme keeps the pace",
         0.02,
         0.02,
         {{12, 10, 11}, {10, 8, 9}, {9, 8, 8.5}},
         12.0,
         0.02,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SarState s = sar_new(c.start, c.increment, 0.2);
        double got = 0;
        // Earlier results are overwritten; the SAR, factor and trend are checked after the last
        // bar alone.
        for (const Hlc& b : c.bars) got = sar_update(s, b.h, b.l, b.c);
        EXPECT_NEAR(got, c.sar, 1e-12);
        EXPECT_EQ(s.accel, c.accel);
        EXPECT_EQ(s.rising, c.rising);
    }
}

// With a factor of 0 both bands are the bar's middle, so a close can meet them.
TEST(IndicatorStates, SupertrendAtItsBands) {
    struct Hlc {
        double h, l, c;
    };
    // Direction 1 goes with the upper band as value, and 1 - 2, which is -1, with the lower. In
    // the last row the upper band stays at 9 although the third bar's middle is 11, because the
    // previous close of 9 met the band without passing it. The close of 11 is then above 9 and
    // turns the trend; had the band moved to 11, the close would merely have met it.
    const struct {
        const char* name;
        std::vector<Hlc> bars;
        std::vector<Supertrend> want;
    } cases[] = {
        {"a close at the upper band keeps the trend", {{10, 8, 9}, {10, 8, 9}}, {{0, 1}, {9, 1}}},
        {"a close at the lower band keeps the trend",
         {{12, 10, 11}, {10, 8, 10}, {10, 8, 9}},
         {{0, 1}, {11, 1 - 2}, {9, 1 - 2}}},
        {"the lower band holds when the close was at it", {{12, 10, 11}, {10, 8, 10}}, {{0, 1}, {11, 1 - 2}}},
        {"the upper band holds when the close was at it",
         {{10, 8, 9}, {10, 8, 9}, {12, 10, 11}},
         {{0, 1}, {9, 1}, {11, 1 - 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupertrendState s = supertrend_new(1, 0.0);
        for (std::size_t i = 0; i < c.bars.size(); ++i) {
            const Supertrend got = supertrend_update(s, c.bars[i].h, c.bars[i].l, c.bars[i].c);
            EXPECT_EQ(got.value, c.want[i].value) << i;
            EXPECT_EQ(got.direction, c.want[i].direction) << i;
        }
    }
}

TEST(IndicatorStates, StochasticOfItsRange) {
    // The arguments are close, high, low here, unlike the high, low, close order of the SAR,
    // Supertrend and DMI updates. The third update looks at the last two bars: highs 12 and 11,
    // lows 9 and 10, so (10 - 9) / (12 - 9) is a third. A range of zero gives NaN.
    StochState s = stoch_new(2);
    EXPECT_TRUE(std::isnan(stoch_update(s, 9, 10, 8)));  // one bar of two
    EXPECT_DOUBLE_EQ(stoch_update(s, 11, 12, 9), 75);    // (11 - 8) / (12 - 8)
    EXPECT_DOUBLE_EQ(stoch_update(s, 10, 11, 10), 1.0 / 3 * 100);
    StochState flat = stoch_new(1);
    EXPECT_TRUE(std::isnan(stoch_update(flat, 5, 5, 5)));  // no range
}

TEST(IndicatorStates, MoneyFlowsOfAnUnchangedPriceAreNone) {
    MfiState s = mfi_new(3);
    // This first call just supplies the price that the next one is compared with. A flow is price
    // times volume and goes to one side, so the rise to 11 gives 11 * 5 = 55 up and nothing down.
    mfi_flows(s, 10, 5);
    const MoneyFlows same = mfi_flows(s, 10, 5);
    EXPECT_EQ(same.up, 0);
    EXPECT_EQ(same.down, 0);
    const MoneyFlows up = mfi_flows(s, 11, 5);
    EXPECT_EQ(up.up, 55);
    EXPECT_EQ(up.down, 0);
}

TEST(IndicatorStates, DmiCountsNeitherOfTwoEqualMoves) {
    // Lengths of 1 leave no trace of the earlier up move, so the zeros come from the last bar
    // alone: its high rose by 1 and its low fell by 1, and a tie counts for neither side.
    DmiState s = dmi_new(1, 1);
    dmi_update(s, 10, 8, 9);
    dmi_update(s, 11, 9, 10);                // a plain up move
    const Dmi d = dmi_update(s, 12, 8, 10);  // up 1 and down 1
    EXPECT_EQ(d.plus_di, 0);
    EXPECT_EQ(d.minus_di, 0);
}

TEST(IndicatorStates, DmiFirstValues) {
    DmiState s = dmi_new(3, 2);
    // -1 means not seen yet, and the checks below on < 0 keep the first index found. If a value
    // never appeared, -1 would fail the final expectations. Indexes start at 0, so 3 is the fourth
    // update and 4 the fifth.
    long first_di = -1, first_adx = -1;
    const auto bars = orv::test::wandering_bars(20);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const Dmi d = dmi_update(s, bars[i].high, bars[i].low, bars[i].close);
        if (first_di < 0 && !std::isnan(d.plus_di)) first_di = long(i);
        if (first_adx < 0 && !std::isnan(d.adx)) first_adx = long(i);
    }
    EXPECT_EQ(first_di, 3);   // update D + 1
    EXPECT_EQ(first_adx, 4);  // update D + A
}

// The RSI whose loss is picked by a mask gives rsi_update's bits, through
// gaps, signed zeros, ties, flat stretches and infinities.
// The RSI's mask-picked loss against the rule spelled with std::max: the
// same bits, -0.0 and NaN moves included.
TEST(IndicatorStates, RsiGivesTheBitsOfItsPlainRule) {
    const double n = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> walk;
    for (const auto& b : orv::test::wandering_bars(200)) walk.push_back(b.close);
    // Puts a single gap and a double gap into the walk, then 20 closes equal to the one before
    // them, so that their changes are exactly zero.
    walk[17] = walk[90] = walk[91] = n;
    for (std::size_t i = 120; i < 140; ++i) walk[i] = walk[119];
    const std::vector<std::vector<double>> cases = {
        walk,
        {0.0, -0.0, 0.0, -0.0, -0.0, 0.0, 1.0, -0.0, -1.0, 0.0},
        {1, 2, 2, 1, 1, 3, 3, 3, 0, 0, 5},
        {n, n, 1, n, 2, 3, n, 4, 4, 2},
        {1, inf, 2, -inf, -inf, 3, inf, inf, 4},
        {-3, -2, -4, -1, -5, 0, -6},
    };
    for (std::size_t length : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(14)}) {
        for (std::size_t c = 0; c < cases.size(); ++c) {
            // The two states are fed separately: plain has its lag and averages driven by hand and
            // never goes through rsi_update, while picked goes only through it. Both start from
            // the same length and see the same values.
            RsiState plain = rsi_new(length), picked = rsi_new(length);
            for (std::size_t i = 0; i < cases[c].size(); ++i) {
                const double change = cases[c][i] - lag_update(plain.lag, cases[c][i]);
                // std::max returns its first argument on a tie, so a change of -0.0 stays -0.0
                // here; swapping the arguments would change the bits. A NaN change is replaced by
                // n because the negation below could otherwise flip the sign bit of the NaN.
                const double up = ema_update(plain.up, std::isnan(change) ? n : std::max(change, 0.0));
                const double down = ema_update(plain.down, std::isnan(change) ? n : std::max(-change, 0.0));
                // The loss is tested first, so 100 wins when both averages are zero. With equal
                // averages the ratio is 1 and the result 100 - 100 / 2 = 50.
                const double want = down == 0.0 ? 100.0 : up == 0.0 ? 0.0 : 100.0 - 100.0 / (up / down + 1.0);
                const double got = rsi_update(picked, cases[c][i]);
                // Compared as integers because NaN never equals NaN as a double, while 0.0 and
                // -0.0 would pass as equal.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
                    << "case " << c << " length " << length << " at " << i << ": " << got << " vs " << want;
            }
        }
    }
}

TEST(IndicatorStates, CopiesAreIndependent) {
    EmaState a = ema_new(2);
    ema_update(a, 1);
    ema_update(a, 3);
    // The copy is made after the seed of (1 + 3) / 2 = 2, and the 100 goes to b alone. The next
    // value of a is then 2 * 1/3 + 5 * 2/3 = 4; a state shared between the two would carry the 100
    // into it.
    EmaState b = a;
    ema_update(b, 100);
    const double alpha = 2.0 / 3.0;
    EXPECT_TRUE(same_value(ema_update(a, 5), 2.0 * (1.0 - alpha) + 5.0 * alpha));
}

}  // namespace

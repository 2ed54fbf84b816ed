// Moving-average, channel, cross and band built-ins.
#include <gtest/gtest.h>

#include <cmath>

#include "series/ta.hpp"
#include "tests/series/series_support.hpp"

namespace {

using namespace orv::series;
using orv::test::close_bars;
using orv::test::inputs;
using orv::test::run_study;

// Each value is computed from its index rather than by repeated adding, so rounding does not build
// up. With the defaults, element i is i + 1: ramp(14) runs from 1 to 14.
std::vector<double> ramp(std::size_t n, double start = 1.0, double step = 1.0) {
    std::vector<double> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(start + step * double(i));
    return v;
}

TEST(MovingAverageRows, MatchTheirRollingStates) {
    const auto bars = orv::test::wandering_bars(60);
    // smma is the Wilder average; dema and tema of length 1 are the value itself.
    const auto smma = run_study("smma", {}, bars);
    // The length must match the default of smma. The Wilder average runs through the same
    // ema_update as an EMA; the state made by rma_new is what sets it apart.
    EmaState w = rma_new(7);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // The warm-up bars are compared too, and there both sides are NaN, which EXPECT_EQ would
        // report as a difference.
        EXPECT_TRUE(orv::test::same_value(smma.outputs.values[0][i], ema_update(w, bars[i].close))) << i;
    }
    for (const char* id : {"dema", "tema"}) {
        const auto one = run_study(id, inputs({{"length", std::int64_t{1}}}), bars);
        // At length 1 every inner EMA equals the price x, so dema is 2x - x and tema is 3x - 3x +
        // x. The tolerance covers the rounding of those sums.
        for (std::size_t i = 0; i < bars.size(); ++i) EXPECT_NEAR(one.outputs.values[0][i], bars[i].close, 1e-9) << id;
    }
    // An unknown source name averages the close.
    const auto odd = run_study("sma", inputs({{"source", std::string("Close")}}), bars);
    const auto plain = run_study("sma", {}, bars);
    // Source names are case-sensitive, so "Close" is an unknown name and not a spelling of
    // "close".
    EXPECT_EQ(odd.outputs.values[0].back(), plain.outputs.values[0].back());
}

TEST(MovingAverageRows, ConstantAndStraightSeries) {
    const auto flat = close_bars(std::vector<double>(40, 50.0));
    const auto mc = run_study("mcginley", {}, flat);
    // Bar 13 is the first value and bar 39 the last. On a flat series each correction is a
    // multiple of price minus average, which is 0, so equality can be exact.
    EXPECT_EQ(mc.outputs.values[0][13], 50.0);
    EXPECT_EQ(mc.outputs.values[0][39], 50.0);
    const auto ham = run_study("hamming", {}, flat);
    EXPECT_NEAR(ham.outputs.values[0][20], 50.0, 1e-12);

    // A straight line has efficiency 1: the smoothing constant is 2/3.
    const auto line = close_bars(ramp(14));
    const auto kama = run_study("kama", {}, line);
    EXPECT_EQ(kama.outputs.values[0][10], 11.0);  // first value is the price itself
    const double sc = 2.0 / 3.0;
    // The constant is squared before use, so the average covers 4/9 of the gap from 11 to 12 and
    // lands near 11.444.
    EXPECT_DOUBLE_EQ(kama.outputs.values[0][11], (12.0 - 11.0) * (sc * sc) + 11.0);

    // The least-squares line evaluated 5 bars back along a straight line.
    const auto lsma = run_study("lsma", inputs({{"offset", std::int64_t{5}}, {"length", std::int64_t{10}}}), line);
    // The window holds the closes 5 to 14. The fitted line ends at 14, and five bars back it reads
    // 9.
    EXPECT_NEAR(lsma.outputs.values[0].back(), 14.0 - 5.0, 1e-9);
}

TEST(MovingAverageRows, KamaSkipsMissingPrices) {
    std::vector<double> prices = ramp(14);
    // Bar 12 comes after the first value at bar 10, so there is already an average to hold across
    // the gap.
    prices[12] = NAN;
    auto with_gap = close_bars(prices);
    const auto kama = run_study("kama", {}, with_gap);
    // NaN never equals NaN, so this also proves that the held value is a number.
    EXPECT_EQ(kama.outputs.values[0][12], kama.outputs.values[0][11]);
    std::vector<double> without = ramp(14);
    without.erase(without.begin() + 12);
    const auto ref = run_study("kama", {}, close_bars(without));
    // A missing price neither changes the average nor takes a place in the window. Bar 13 of the
    // gapped series therefore matches bar 12 of the series with that bar removed, where the price
    // 14 follows 12 directly.
    EXPECT_EQ(kama.outputs.values[0][13], ref.outputs.values[0][12]);
}

TEST(CrossRows, MarkOnlyStrictCrossings) {
    const auto bars = orv::test::wandering_bars(120);
    const auto same = run_study("ma_cross", inputs({{"short", std::int64_t{5}}, {"long", std::int64_t{5}}}), bars);
    // Two averages of equal length agree on every bar, so neither ever gets strictly past the
    // other, and the mark plot stays empty.
    EXPECT_EQ(orv::test::first_value(same.outputs.values[2]), -1);

    const auto cross = run_study("ma_cross", {}, bars);
    int marks = 0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (std::isnan(cross.outputs.values[2][i])) continue;
        ++marks;
        EXPECT_EQ(cross.outputs.values[2][i], cross.outputs.values[0][i]);
    }
    // Without this count the loop would also pass on a plot with no marks at all.
    EXPECT_GT(marks, 0);

    // A touch then a return to the former side is marked once, on the bar after the touch.
    const auto touch = close_bars({10, 10, 9, 10, 12, 12, 11});
    // A length of 1 is the close itself, and the mean of two closes runs 10, 9.5, 9.5, 11, 12,
    // 11.5 from bar 1. Close minus mean is then 0, -0.5, 0.5, 1, 0, -0.5. Bars 2 and 6 leave a
    // touch downwards and bar 3 changes sign, so those are marked; bar 5 only touches and is not.
    const auto t = run_study("ma_cross", inputs({{"short", std::int64_t{1}}, {"long", std::int64_t{2}}}), touch);
    std::vector<long> marked;
    for (std::size_t i = 0; i < touch.size(); ++i) {
        if (!std::isnan(t.outputs.values[2][i])) marked.push_back(long(i));
    }
    EXPECT_EQ(marked, (std::vector<long>{2, 3, 6}));
}

TEST(BandRows, DeviationAndDegenerateWindows) {
    const auto three = close_bars({1, 2, 3});
    const auto sd = run_study("stdev", inputs({{"length", std::int64_t{3}}}), three);
    // The squared distances from the mean 2 add up to 2 and are divided by the 3 values, not by 2
    // as a sample deviation would be.
    EXPECT_DOUBLE_EQ(sd.outputs.values[0][2], std::sqrt(2.0 / 3.0));

    const auto flat = close_bars(std::vector<double>(20, 7.0));
    const auto bb = run_study("bb", {}, flat);
    EXPECT_EQ(bb.outputs.values[0][19], 7.0);
    EXPECT_EQ(bb.outputs.values[1][19], 7.0);
    EXPECT_EQ(bb.outputs.values[2][19], 7.0);
    // The bands coincide, so the position between them is 0/0 and has no value. The width below
    // divides by the basis instead, and 0/7 is an ordinary 0.
    EXPECT_TRUE(std::isnan(run_study("bbpb", {}, flat).outputs.values[0][19]));
    EXPECT_EQ(run_study("bbw", {}, flat).outputs.values[0][19], 0.0);

    // With an EMA basis the bands keep the deviation about the simple average.
    const auto bars = orv::test::wandering_bars(40);
    const auto ebb = run_study("bb", inputs({{"ma", std::string("EMA")}}), bars);
    // An EMA depends on every earlier price, so both states are fed the whole series even though
    // only the last bar is compared. stdev_update returns the variance, hence the square root
    // before the multiplier.
    EmaState e = ema_new(20);
    StdevState s = stdev_new(20, true);
    double basis = 0, dev = 0;
    for (const auto& b : bars) {
        basis = ema_update(e, b.close);
        dev = std::sqrt(stdev_update(s, b.close)) * 2.0;
    }
    EXPECT_EQ(ebb.outputs.values[0].back(), basis);
    EXPECT_EQ(ebb.outputs.values[1].back(), basis + dev);

    const auto one = run_study("bb", inputs({{"length", std::int64_t{1}}}), bars);
    // One close has no deviation, so the upper band falls exactly on it.
    EXPECT_EQ(one.outputs.values[1][5], bars[5].close);
}

TEST(BandRows, ChannelsAndEnvelope) {
    const auto bars = orv::test::wandering_bars(30);
    const auto dc = run_study("dc", inputs({{"length", std::int64_t{1}}}), bars);
    // A one-bar window is full at once, so the channel on bar 0 is that bar's own range, with plot
    // 0 halfway.
    EXPECT_EQ(dc.outputs.values[1][0], bars[0].high);
    EXPECT_EQ(dc.outputs.values[2][0], bars[0].low);
    EXPECT_EQ(dc.outputs.values[0][0], (bars[0].low + bars[0].high) * 0.5);

    const auto env = run_study("env", inputs({{"percent", 100.0}}), bars);
    // At 100 percent the lower line is the basis times 0 and the upper the basis times 2. Bar 25
    // is past the first value at bar 19.
    EXPECT_EQ(env.outputs.values[2][25], 0.0);
    EXPECT_EQ(env.outputs.values[1][25], 2.0 * env.outputs.values[0][25]);

    const auto kc = run_study(
        "kc", inputs({{"length", std::int64_t{1}}, {"style", std::string("True Range")}, {"mult", 1.0}}), bars);
    // Bar 0 has no previous close, so its true range is plain high minus low. With length 1 and
    // multiplier 1 that is the whole distance between the two plots.
    EXPECT_DOUBLE_EQ(kc.outputs.values[0][0] - kc.outputs.values[1][0], bars[0].high - bars[0].low);
}

}  // namespace

// Volume built-ins and the oscillator groups.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/series/series_support.hpp"

namespace {

using namespace orv::series;
using orv::test::close_bars;
using orv::test::inputs;
using orv::test::run_study;

// Runs volume studies and oscillators by id and compares single outputs with values worked out by
// hand. Each test builds a short list of bars, with `bar` here or with the shared helpers, hands
// it to run_study with the settings to change, then reads values[plot][bar] for numbers or
// plot_flags[plot][bar] for the colour choice. The inputs lean on edge cases: missing or zero
// volume, bars with no range, flat prices. The last test also builds three states through a
// factory and steps them side by side.
Bar bar(double o, double h, double l, double c, double v, std::int64_t t = 0) { return Bar{t, o, h, l, c, v}; }

TEST(VolumeRows, AccumulationDistributionSteps) {
    struct Case {
        Bar b;
        double add;
    };
    const Case cases[] = {
        {bar(5, 10, 0, 10, 100), 100},  // close at the high adds the volume
        {bar(5, 10, 0, 0, 100), -100},  // close at the low subtracts it
        {bar(5, 10, 0, 5, 100), 0},     // midpoint adds nothing
        {bar(5, 5, 5, 5, 100), 0},      // high equals low
        {bar(5, 10, 0, 10, NAN), 0},    // missing volume leaves the total
    };
    for (const auto& c : cases) {
        // The first bar closes at its midpoint and adds nothing itself, so the difference of the
        // two totals is what the second bar added. For the first case that is ((10 - 0) - (10 -
        // 10)) / 10 * 100 = 100.
        std::vector<Bar> bars = {bar(1, 2, 0, 1, 10), c.b};
        const auto ad = run_study("ad", {}, bars);
        EXPECT_DOUBLE_EQ(ad.outputs.values[0][1] - ad.outputs.values[0][0], c.add);
    }
}

TEST(VolumeRows, RunningTotals) {
    const std::vector<Bar> bars = {bar(1, 1, 1, 10, 500), bar(1, 1, 1, 10, 300), bar(1, 1, 1, 12, 200),
                                   bar(1, 1, 1, 11, NAN), bar(1, 1, 1, 0, 50),   bar(1, 1, 1, 5, 70)};
    const auto obv = run_study("obv", {}, bars);
    // An unchanged close adds nothing, 10 to 12 adds 200, the missing volume holds the total, the
    // fall to 0 takes 50 off, and the rise to 5 adds 70: 200 - 50 + 70 = 220.
    EXPECT_EQ(obv.outputs.values[0], (std::vector<double>{0, 0, 200, 200, 150, 220}));
    const auto pvt = run_study("pvt", {}, bars);
    EXPECT_EQ(pvt.outputs.values[0][0], 0.0);
    EXPECT_EQ(pvt.outputs.values[0][1], 0.0);
    EXPECT_DOUBLE_EQ(pvt.outputs.values[0][2], 0.2 * 200);
    EXPECT_DOUBLE_EQ(pvt.outputs.values[0][3], pvt.outputs.values[0][2]);  // NaN volume adds nothing
    EXPECT_DOUBLE_EQ(pvt.outputs.values[0][5], pvt.outputs.values[0][4]);  // previous close 0 adds nothing

    const auto hl2 = run_study("obv", inputs({{"source", std::string("hl2")}}), bars);
    EXPECT_EQ(hl2.outputs.values[0].back(), 0.0);  // hl2 never moves
}

TEST(VolumeRows, VolumeColoursAndOscillators) {
    const std::vector<Bar> bars = {bar(10, 12, 9, 11, 100), bar(12, 12, 9, 11.5, 100), bar(11, 12, 9, 11, 100)};
    const auto open_based = run_study("volume", {}, bars);
    // Flag 1 marks a close below the open. The last bar closes at its open and gets 0, so a tie
    // counts as up.
    EXPECT_EQ(open_based.outputs.plot_flags[0], (std::vector<std::uint8_t>{0, 1, 0}));
    const auto close_based = run_study("volume", inputs({{"prev_close", true}}), bars);
    EXPECT_EQ(close_based.outputs.plot_flags[0], (std::vector<std::uint8_t>{0, 0, 1}));

    const auto wb = orv::test::wandering_bars(40);
    const auto vosc = run_study("vosc", inputs({{"short", std::int64_t{4}}, {"long", std::int64_t{4}}}), wb);
    EXPECT_EQ(vosc.outputs.values[0][20], 0.0);

    std::vector<Bar> zero = wb;
    zero[20].volume = 0;
    const auto eom = run_study("eom", {}, zero);
    // The zero volume at bar 20 gives no value, and the average stays missing while that bar is in
    // its 14-bar window, up to bar 33.
    for (std::size_t i = 20; i < 34; ++i) EXPECT_TRUE(std::isnan(eom.outputs.values[0][i])) << i;
    EXPECT_FALSE(std::isnan(eom.outputs.values[0][34]));

    std::vector<Bar> flat_volume(20, bar(1, 1, 1, 1, 0));
    EXPECT_TRUE(std::isnan(run_study("cmf", {}, flat_volume).outputs.values[0][19]));

    std::vector<double> rising;
    for (int i = 0; i < 20; ++i) rising.push_back(10 + i);
    const auto mfi = run_study("mfi", inputs({{"length", std::int64_t{5}}}), close_bars(rising));
    // At index 4 the window of five still holds bar 0, which has no earlier price to rise from.
    // One bar later it holds rising bars alone, and the index reaches 100.
    EXPECT_LT(mfi.outputs.values[0][4], 100.0);
    EXPECT_EQ(mfi.outputs.values[0][5], 100.0);
}

TEST(OscillatorRows, FirstGroupEdges) {
    const auto bars = orv::test::wandering_bars(80);
    const auto macd = run_study("macd", {}, bars);
    const double hist = macd.outputs.values[0][33];
    // The first histogram value has nothing before it, so it takes the shade for not growing, on
    // whichever side of zero it lies.
    EXPECT_EQ(macd.outputs.plot_flags[0][33], hist >= 0 ? 1 : 3);
    for (std::size_t i = 34; i < bars.size(); ++i) {
        const double h = macd.outputs.values[0][i];
        const double p = macd.outputs.values[0][i - 1];
        const int want = h >= 0 ? (h > p ? 0 : 1) : (h > p ? 2 : 3);
        EXPECT_EQ(macd.outputs.plot_flags[0][i], want) << i;
    }

    const auto ao = run_study("ao", {}, bars);
    EXPECT_EQ(ao.outputs.plot_flags[0][33], 0);  // first value is "Growing"

    const auto rsi = run_study("rsi", inputs({{"ma", std::string("None")}}), bars);
    EXPECT_EQ(orv::test::first_value(rsi.outputs.values[1]), -1);
    EXPECT_EQ(orv::test::first_value(rsi.outputs.values[0]), 14);

    std::vector<double> prices(20, 5.0);
    prices[0] = 0.0;
    const auto roc = run_study("roc", inputs({{"length", std::int64_t{3}}}), close_bars(prices));
    // The base price three bars back is 0, so the rate has no value, while the plain difference
    // below is 5 - 0 = 5.
    EXPECT_TRUE(std::isnan(roc.outputs.values[0][3]));
    const auto mom = run_study("mom", inputs({{"length", std::int64_t{3}}}), close_bars(prices));
    EXPECT_EQ(mom.outputs.values[0][3], 5.0);

    const auto flat = close_bars(std::vector<double>(30, 3.0));
    for (const char* id : {"stoch", "willr", "cci", "cmo", "tsi"}) {
        const auto s = run_study(id, {}, flat);
        EXPECT_EQ(orv::test::first_value(s.outputs.values[0]), -1) << id;
    }
}

TEST(OscillatorRows, VolatilityAndPower) {
    auto daily = orv::test::wandering_bars(40);
    const auto d = run_study("hv", {}, daily, 1, TimeUnit::Day);
    const auto h = run_study("hv", {}, daily, 1, TimeUnit::Hour);
    const auto w = run_study("hv", {}, daily, 1, TimeUnit::Week);
    EXPECT_EQ(d.outputs.values[0][20], h.outputs.values[0][20]);
    // The same bars go in under each unit, so only the yearly scaling can differ: hours scale as
    // days do, and weeks by a factor sqrt(7) smaller.
    EXPECT_NEAR(w.outputs.values[0][20], d.outputs.values[0][20] / std::sqrt(7.0), 1e-9);

    std::vector<double> growth;
    for (int i = 0; i < 20; ++i) growth.push_back(std::pow(2.0, i));
    EXPECT_EQ(run_study("hv", {}, close_bars(growth)).outputs.values[0][15], 0.0);

    const std::vector<Bar> bop_bars = {bar(1, 2, 1, 2, 1), bar(3, 3, 3, 3, 1)};
    const auto bop = run_study("bop", {}, bop_bars);
    EXPECT_EQ(bop.outputs.values[0][0], 1.0);
    EXPECT_TRUE(std::isnan(bop.outputs.values[0][1]));

    const auto sma_atr = run_study("atr", inputs({{"smoothing", std::string("SMA")}, {"length", std::int64_t{2}}}),
                                   std::vector<Bar>{bar(5, 6, 4, 5, 1), bar(5, 9, 5, 8, 1)});
    // The first bar's true range is its own 6 - 4 = 2, with no earlier close; the second's is 9 -
    // 5 = 4.
    EXPECT_DOUBLE_EQ(sma_atr.outputs.values[0][1], (2.0 + 4.0) / 2.0);

    // The factory reads `exp` only from a bool value.
    const BuiltinEntry* ppo = find_builtin("ppo");
    auto raw = inputs({{"exp", std::string("true")}, {"short", std::int64_t{3}}, {"long", std::int64_t{6}}});
    auto text_state = ppo->factory(raw);
    // One map is edited between factory calls, so each state must have taken its settings when it
    // was built. The outputs keep the last step's values, so the checks below compare the final
    // bar.
    raw.values["exp"] = false;
    auto simple_state = ppo->factory(raw);
    raw.values["exp"] = true;
    auto exp_state = ppo->factory(raw);
    StepOutputs a, b, c;
    a.resize(1, 0);
    b.resize(1, 0);
    c.resize(1, 0);
    for (std::size_t i = 0; i < daily.size(); ++i) {
        const BarCtx ctx{i, daily.size(), daily[i]};
        text_state->step(ctx, a);
        simple_state->step(ctx, b);
        exp_state->step(ctx, c);
    }
    EXPECT_EQ(a.values[0], b.values[0]);
    EXPECT_NE(a.values[0], c.values[0]);
}

}  // namespace

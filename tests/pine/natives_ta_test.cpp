// ta.* built-ins: the numbers of the built-in studies on the same bars, and the
// per-call-site rules (length changes, na inputs, offsets).
#include "pine/natives/ta.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/series/series_support.hpp"

namespace orv::pine {
namespace {

Value F(double x) { return Value::floating(x); }
Value I(std::int64_t x) { return Value::integer(x); }
const Value NA = Value::na();
const double kNaN = std::nan("");

TaBar bar_of(const series::Bar& b) { return TaBar{b.high, b.low, b.close, b.volume}; }

// Runs one call site over the bars with arguments made per bar.
std::vector<Value> run(TaFn fn, const std::vector<series::Bar>& bars,
                       const std::function<std::vector<Value>(const series::Bar&, std::size_t)>& args) {
    std::optional<TaSlot> slot;
    std::vector<Value> out;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        auto r = ta_call(fn, slot, args(bars[i], i), bar_of(bars[i]));
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        out.push_back(r ? *r : NA);
    }
    return out;
}

std::vector<double> floats(const std::vector<Value>& v) {
    std::vector<double> out;
    for (const auto& x : v) out.push_back(x.tag == ValueTag::Float ? x.f : kNaN);
    return out;
}

TEST(PineTa, MatchesTheBuiltInStudies) {
    const auto bars = orv::test::wandering_bars(300);
    struct Case {
        const char* study;
        series::Inputs inputs;
        TaFn fn;
        std::function<std::vector<Value>(const series::Bar&, std::size_t)> args;
    };
    auto close_len = [](std::int64_t n) {
        return [n](const series::Bar& b, std::size_t) { return std::vector<Value>{F(b.close), I(n)}; };
    };
    const Case cases[] = {
        {"sma", orv::test::inputs({{"length", std::int64_t{14}}}), TaFn::Sma, close_len(14)},
        {"ema", orv::test::inputs({{"length", std::int64_t{10}}}), TaFn::Ema, close_len(10)},
        {"wma", orv::test::inputs({{"length", std::int64_t{9}}}), TaFn::Wma, close_len(9)},
        {"vwma", orv::test::inputs({{"length", std::int64_t{20}}}), TaFn::Vwma, close_len(20)},
        {"hma", orv::test::inputs({{"length", std::int64_t{9}}}), TaFn::Hma, close_len(9)},
        {"alma", orv::test::inputs({{"length", std::int64_t{9}}}), TaFn::Alma, close_len(9)},
        {"rsi", orv::test::inputs({{"length", std::int64_t{14}}}), TaFn::Rsi, close_len(14)},
        {"cci", orv::test::inputs({{"length", std::int64_t{20}}, {"source", std::string("close")}}), TaFn::Cci, close_len(20)},
        {"atr", orv::test::inputs({{"length", std::int64_t{14}}, {"smoothing", std::string("RMA")}}), TaFn::Atr,
         [](const series::Bar&, std::size_t) { return std::vector<Value>{I(14)}; }},
        {"mfi", orv::test::inputs({{"length", std::int64_t{14}}}), TaFn::Mfi,
         [](const series::Bar& b, std::size_t) { return std::vector<Value>{F((b.high + b.low + b.close) / 3.0), I(14)}; }},
    };
    for (const auto& c : cases) {
        const auto study = orv::test::run_study(c.study, c.inputs, bars);
        const auto mine = floats(run(c.fn, bars, c.args));
        ASSERT_EQ(study.outputs.values[0].size(), mine.size()) << c.study;
        for (std::size_t i = 0; i < mine.size(); ++i)
            ASSERT_TRUE(orv::test::same_value(study.outputs.values[0][i], mine[i]))
                << c.study << " bar " << i << ": " << study.outputs.values[0][i] << " vs " << mine[i];
    }
}

TEST(PineTa, MatchesTheSeriesStates) {
    const auto bars = orv::test::wandering_bars(200);
    auto st = series::stdev_new(10, true);
    auto var = series::stdev_new(10, false);
    auto lin = series::linreg_new(12, -2);
    auto dev = series::dev_new(8);
    auto hi = series::extreme_new(5, true);
    auto stoch = series::stoch_new(14);
    std::optional<TaSlot> s1, s2, s3, s4, s5, s6;
    for (const auto& b : bars) {
        using orv::test::same_value;
        EXPECT_TRUE(same_value(ta_call(TaFn::Stdev, s1, std::vector<Value>{F(b.close), I(10)}, bar_of(b))->f,
                               std::sqrt(series::stdev_update(st, b.close))));
        EXPECT_TRUE(same_value(ta_call(TaFn::Variance, s2, std::vector<Value>{F(b.close), I(10), Value::boolean(false)}, bar_of(b))->f,
                               series::stdev_update(var, b.close)));
        EXPECT_TRUE(same_value(ta_call(TaFn::Linreg, s3, std::vector<Value>{F(b.close), I(12), I(-2)}, bar_of(b))->f,
                               series::linreg_update(lin, b.close)));
        EXPECT_TRUE(same_value(ta_call(TaFn::Dev, s4, std::vector<Value>{F(b.close), I(8)}, bar_of(b))->f,
                               series::dev_update(dev, b.close)));
        EXPECT_TRUE(same_value(ta_call(TaFn::Highest, s5, std::vector<Value>{F(b.high), I(5)}, bar_of(b))->f,
                               series::extreme_update(hi, b.high).value));
        EXPECT_TRUE(same_value(ta_call(TaFn::Stoch, s6, std::vector<Value>{F(b.close), F(b.high), F(b.low), I(14)}, bar_of(b))->f,
                               series::stoch_update(stoch, b.close, b.high, b.low)));
    }
}

// Runs one call site over a list of inputs (the second argument fixed) and returns floats.
std::vector<double> over(TaFn fn, const std::vector<double>& xs, Value second, Value third = NA) {
    std::optional<TaSlot> slot;
    std::vector<double> out;
    for (double x : xs) {
        auto r = ta_call(fn, slot, std::vector<Value>{F(x), second, third}, TaBar{});
        out.push_back(r && r->tag == ValueTag::Float ? r->f : r && r->tag == ValueTag::Int ? double(r->i) : kNaN);
    }
    return out;
}

void expect_series(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(orv::test::same_value(got[i], want[i])) << what << " call " << i << ": " << got[i] << " vs " << want[i];
}

TEST(PineTa, WarmUpsAndNa) {
    struct Case {
        const char* what;
        TaFn fn;
        std::vector<double> xs;
        Value second, third;
        std::vector<double> want;
    };
    const Case cases[] = {
        {"sma 1", TaFn::Sma, {4, 5, 6}, I(1), NA, {4, 5, 6}},
        {"sma 3", TaFn::Sma, {1, 2, 3, 4}, I(3), NA, {kNaN, kNaN, 2, 3}},
        {"sma 2.9", TaFn::Sma, {1, 2, 3}, F(2.9), NA, {kNaN, 1.5, 2.5}},
        {"sma true", TaFn::Sma, {1, 2}, Value::boolean(true), NA, {1, 2}},
        {"ema na", TaFn::Ema, {1, 2, 3, kNaN, 5, 6, 7, 8}, I(3), NA,
         {kNaN, kNaN, 2, kNaN, kNaN, kNaN, 6, 6 * 0.5 + 8 * 0.5}},
        {"stdev const", TaFn::Stdev, {5, 5, 5}, I(3), NA, {kNaN, kNaN, 0}},
        {"stdev 1 unbiased", TaFn::Stdev, {5, 7}, I(1), Value::boolean(false), {0, 0}},
        {"linreg 1", TaFn::Linreg, {3, 8}, I(1), I(0), {3, 8}},
        {"hma 1", TaFn::Hma, {1, 2, 3}, I(1), NA, {kNaN, 2.0 * 2 - 5.0 / 3, 3.0 * 2 - 8.0 / 3}},
        {"highestbars ties", TaFn::HighestBars, {1, 9, 2, 9, 3}, I(5), NA, {kNaN, kNaN, kNaN, kNaN, -1}},
        {"highest na", TaFn::Highest, {kNaN, kNaN, kNaN, 4}, I(3), NA, {kNaN, kNaN, kNaN, 4}},
        {"lowestbars", TaFn::LowestBars, {3, 1, 2}, I(2), NA, {kNaN, 0, -1}},
        {"mom 2", TaFn::Mom, {1, 4, 9, 16}, I(2), NA, {kNaN, kNaN, 8, 12}},
        {"roc zero", TaFn::Roc, {0, 5, 10}, I(1), NA, {kNaN, kNaN, 100}},
        {"change 0", TaFn::Change, {1, 2}, I(0), NA, {0, 0}},
        {"change -3", TaFn::Change, {1, 2}, I(-3), NA, {0, 0}},
        {"change na length", TaFn::Change, {1, 3, 6}, NA, NA, {kNaN, 2, 3}},
        {"swma", TaFn::Swma, {6, 12, 18, 24}, NA, NA, {kNaN, kNaN, kNaN, 6.0 * 1 / 6 + 12.0 * 2 / 6 + 18.0 * 2 / 6 + 24.0 / 6}},
        {"cum", TaFn::Cum, {1, kNaN, 2}, NA, NA, {1, 1, 3}},
    };
    for (const auto& c : cases) expect_series(over(c.fn, c.xs, c.second, c.third), c.want, c.what);
    // ta.alma with omitted offset and sigma uses 0.85 and 6.
    const std::vector<double> xs = {1, 4, 2, 8, 5, 7, 3, 9, 6, 2, 4};
    expect_series(over(TaFn::Alma, xs, I(9)), over(TaFn::Alma, xs, I(9), F(0.85)), "alma defaults");
}

TEST(PineTa, LengthsAndShapes) {
    std::optional<TaSlot> slot;
    const TaBar bar;
    auto sma = [&](double x, Value len) { return ta_call(TaFn::Sma, slot, std::vector<Value>{F(x), len}, bar); };
    auto r0 = sma(1, I(0));
    ASSERT_FALSE(r0);
    EXPECT_EQ(r0.error().message, "The length must be greater than 0 (got 0).");
    auto rn = sma(1, NA);
    ASSERT_FALSE(rn);
    EXPECT_EQ(rn.error().message, "The length is na.");
    EXPECT_TRUE(std::isnan(sma(1, I(2))->f));
    EXPECT_FALSE(sma(1, F(0.5)));  // the state survives a failing call
    EXPECT_EQ(sma(3, I(2))->f, 2.0);
    // A length that alternates never fills a window of 2.
    std::optional<TaSlot> alt;
    for (int i = 0; i < 10; ++i) {
        auto r = ta_call(TaFn::Sma, alt, std::vector<Value>{F(i), I(i % 2 + 1)}, bar);
        if (i % 2 == 1) {
            EXPECT_TRUE(std::isnan(r->f)) << i;
        }
    }
    // Bool changes, int wrap-around.
    std::optional<TaSlot> b;
    std::vector<bool> flips;
    for (bool v : {true, true, false, false, true})
        flips.push_back(ta_call(TaFn::Change, b, std::vector<Value>{Value::boolean(v)}, bar)->flag);
    EXPECT_EQ(flips, (std::vector<bool>{false, false, true, false, true}));
    std::optional<TaSlot> w;
    ta_call(TaFn::Change, w, std::vector<Value>{I(INT64_MIN)}, bar);
    EXPECT_EQ(ta_call(TaFn::Change, w, std::vector<Value>{I(INT64_MAX)}, bar)->i, -1);
    // Crosses: na operands and the call after them are false.
    std::optional<TaSlot> c;
    std::vector<bool> over_flags;
    const double as[] = {1, 3, kNaN, 5, 1, 6};
    const double bs[] = {2, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i)
        over_flags.push_back(ta_call(TaFn::Crossover, c, std::vector<Value>{F(as[i]), F(bs[i])}, bar)->flag);
    EXPECT_EQ(over_flags, (std::vector<bool>{false, true, false, false, false, true}));
    // vwma over zero volume is na.
    std::optional<TaSlot> v;
    TaBar quiet{1, 1, 1, 0};
    EXPECT_TRUE(std::isnan(ta_call(TaFn::Vwma, v, std::vector<Value>{F(1), I(1)}, quiet)->f));
    EXPECT_EQ(ta_fn("ta.sma"), TaFn::Sma);
    EXPECT_EQ(ta_fn("ta.nothing"), std::nullopt);
}

}  // namespace
}  // namespace orv::pine

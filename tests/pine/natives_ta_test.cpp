// ta.* built-ins: the numbers of the built-in studies on the same bars, and the
// per-call-site rules (length changes, na inputs, offsets).
#include "pine/natives/ta.hpp"

#include <gtest/gtest.h>

#include "tests/pine/value_makers.hpp"

#include <cmath>
#include <functional>

#include "tests/series/series_support.hpp"

namespace orv::pine {
namespace {

TaBar bar_of(const series::Bar& b) { return TaBar{b.open, b.high, b.low, b.close, b.volume}; }

// Runs one call site over the bars with arguments made per bar.
std::vector<Value> run(TaFn fn, const std::vector<series::Bar>& bars,
                       const std::function<std::vector<Value>(const series::Bar&, std::size_t)>& args) {
    // The slot is the call site's memory: ta_call fills it on the first call and finds it again on
    // later bars. A fresh one per run keeps runs apart.
    std::optional<TaSlot> slot;
    std::vector<Value> out;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        auto r = ta_call(fn, slot, args(bars[i], i), bar_of(bars[i]));
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        out.push_back(r ? *r : NA);
    }
    return out;
}

// Only Float values come through; na becomes NaN, and so would an Int or a Bool. same_value can
// then set na beside the study's NaN.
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
    // Where a study has choices, its inputs are set to what the built-in is asked for: cci on the
    // close, since that is the source handed to ta.cci, and atr with RMA smoothing.
    const Case cases[] =
        {
            {"sma", orv::test::inputs({{"length", std::int64_t{14}}}), TaFn::Sma, close_len(14)},
            {"ema", orv::test::inputs({{"length", std::int64_t{10}}}), TaFn::Ema, close_len(10)},
            {"wma", orv::test::inputs({{"length", std::int64_t{9}}}), TaFn::Wma, close_len(9)},
            {"vwma", orv::test::inputs({{"length", std::int64_t{20}}}), TaFn::Vwma, close_len(20)},
            {"hma", orv::test::inputs({{"length", std::int64_t{9}}}), TaFn::Hma, close_len(9)},
            {"alma", orv::test::inputs({{"length", std::int64_t{9}}}), TaFn::Alma, close_len(9)},
            {"rsi", orv::test::inputs({{"length", std::int64_t{14}}}), TaFn::Rsi, close_len(14)},
            {"cci", orv::test::inputs({{"length", std::int64_t{20}}, {"source", std::string("close")}}), TaFn::Cci,
             close_len(20)},
            {"atr", orv::test::inputs({{"length", std::int64_t{14}}, {"smoothing", std::string("RMA")}}), TaFn::Atr,
             [](const series::Bar&, std::size_t) { return std::vector<Value>{I(14)}; }},
            {"mfi", orv::test::inputs({{"length", std::int64_t{14}}}), TaFn::Mfi,
             [](const series::Bar& b, std::size_t) {
                 // ta.mfi gets its price as an argument, the mean of high, low and close; the
                 // volume it needs comes with the bar.
                 return std::vector<Value>{F((b.high + b.low + b.close) / 3.0), I(14)};
             }},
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
    // The flag picks the divisor: true is the biased form, n, which ta.stdev uses when its third
    // argument is left out; false is n - 1, asked for in ta.variance below.
    auto st = series::stdev_new(10, true);
    auto var = series::stdev_new(10, false);
    auto lin = series::linreg_new(12, -2);
    auto dev = series::dev_new(8);
    auto hi = series::extreme_new(5, true);
    auto stoch = series::stoch_new(14);
    std::optional<TaSlot> s1, s2, s3, s4, s5, s6;
    for (const auto& b : bars) {
        using orv::test::same_value;
        // stdev_update returns the variance, hence the root here and none for ta.variance.
        EXPECT_TRUE(same_value(ta_call(TaFn::Stdev, s1, std::vector<Value>{F(b.close), I(10)}, bar_of(b))->f,
                               std::sqrt(series::stdev_update(st, b.close))));
        EXPECT_TRUE(same_value(
            ta_call(TaFn::Variance, s2, std::vector<Value>{F(b.close), I(10), Value::boolean(false)}, bar_of(b))->f,
            series::stdev_update(var, b.close)));
        EXPECT_TRUE(same_value(ta_call(TaFn::Linreg, s3, std::vector<Value>{F(b.close), I(12), I(-2)}, bar_of(b))->f,
                               series::linreg_update(lin, b.close)));
        EXPECT_TRUE(same_value(ta_call(TaFn::Dev, s4, std::vector<Value>{F(b.close), I(8)}, bar_of(b))->f,
                               series::dev_update(dev, b.close)));
        EXPECT_TRUE(same_value(ta_call(TaFn::Highest, s5, std::vector<Value>{F(b.high), I(5)}, bar_of(b))->f,
                               series::extreme_update(hi, b.high).value));
        EXPECT_TRUE(same_value(
            ta_call(TaFn::Stoch, s6, std::vector<Value>{F(b.close), F(b.high), F(b.low), I(14)}, bar_of(b))->f,
            series::stoch_update(stoch, b.close, b.high, b.low)));
    }
}

// Runs one call site over a list of inputs (the second argument fixed) and returns floats.
std::vector<double> over(TaFn fn, const std::vector<double>& xs, Value second, Value third = NA) {
    std::optional<TaSlot> slot;
    std::vector<double> out;
    for (double x : xs) {
        // The bar is empty, so this suits only functions that read their values from the
        // arguments. A third argument of na counts as left out.
        auto r = ta_call(fn, slot, std::vector<Value>{F(x), second, third}, TaBar{});
        // Int results, such as the bar offsets of highestbars, are widened to double; a failed
        // call gives NaN rather than a test failure of its own.
        out.push_back(r && r->tag == ValueTag::Float ? r->f : r && r->tag == ValueTag::Int ? double(r->i) : kNaN);
    }
    return out;
}

void expect_series(const std::vector<double>& got, const std::vector<double>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(orv::test::same_value(got[i], want[i]))
            << what << " call " << i << ": " << got[i] << " vs " << want[i];
}

TEST(PineTa, WarmUpsAndNa) {
    struct Case {
        const char* what;
        TaFn fn;
        std::vector<double> xs;
        // second is mostly a length and is cut to a whole number: 2.9 is 2 and true is 1. For
        // change, 0 and -3 both give a difference of 0, and na means 1.
        Value second, third;
        // One result per call. Windows skip na inputs: sma 2 over 1, na, 3 gives (1 + 3) / 2 = 2.
        // ema and rma repeat their last value on na; ema 3 starts from the mean 2 and then halves
        // the gap: (2 + 5) / 2 = 3.5, then 4.75.
        std::vector<double> want;
    };
    // highestbars picks the newest of equal highs, so -1 and not -3. highest gives 4 even with two
    // na in its window. roc from 0 would divide by 0 and is na. hma 1 takes twice the value minus
    // a wma of two values, 2 * 2 - (1 + 2 * 2) / 3. cum counts na as 0.
    const Case cases[] = {
        {"sma 1", TaFn::Sma, {4, 5, 6}, I(1), NA, {4, 5, 6}},
        {"sma 3", TaFn::Sma, {1, 2, 3, 4}, I(3), NA, {kNaN, kNaN, 2, 3}},
        {"sma 2.9", TaFn::Sma, {1, 2, 3}, F(2.9), NA, {kNaN, 1.5, 2.5}},
        {"sma true", TaFn::Sma, {1, 2}, Value::boolean(true), NA, {1, 2}},
        {"ema na", TaFn::Ema, {1, 2, 3, kNaN, 5, 6, 7, 8}, I(3), NA, {kNaN, kNaN, 2, 2, 3.5, 4.75, 5.875, 6.9375}},
        {"sma na", TaFn::Sma, {1, kNaN, 3, 5}, I(2), NA, {kNaN, kNaN, 2, 4}},
        {"rma na", TaFn::Rma, {kNaN, 2, 4, kNaN, 6}, I(2), NA, {kNaN, kNaN, 3, 3, 4.5}},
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
        {"swma",
         TaFn::Swma,
         {6, 12, 18, 24},
         NA,
         NA,
         {kNaN, kNaN, kNaN, 6.0 * 1 / 6 + 12.0 * 2 / 6 + 18.0 * 2 / 6 + 24.0 / 6}},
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
    // NaN shows that the two refused calls stored nothing: had either kept its 1, the window of
    // two would be full and give 1.
    EXPECT_TRUE(std::isnan(sma(1, I(2))->f));
    EXPECT_FALSE(sma(1, F(0.5)));  // the state survives a failing call
    EXPECT_EQ(sma(3, I(2))->f, 2.0);
    // A length that alternates reads the last one or two values.
    std::optional<TaSlot> alt;
    for (int i = 0; i < 10; ++i) {
        // Lengths run 1, 2, 1, 2. On call 1 the length of 2 needs the value from call 0, made with
        // length 1, so the history must reach further back than the current length: (0 + 1) / 2 =
        // 0.5.
        auto r = ta_call(TaFn::Sma, alt, std::vector<Value>{F(i), I(i % 2 + 1)}, bar);
        EXPECT_EQ(r->f, i % 2 == 1 ? double(i) - 0.5 : double(i)) << i;
    }
    // Bool changes, int wrap-around.
    std::optional<TaSlot> b;
    std::vector<bool> flips;
    // For bools the result is a flag that says whether the value differs from the last one; the
    // first call has nothing to compare with and is false.
    for (bool v : {true, true, false, false, true})
        flips.push_back(ta_call(TaFn::Change, b, std::vector<Value>{Value::boolean(v)}, bar)->flag);
    EXPECT_EQ(flips, (std::vector<bool>{false, false, true, false, true}));
    std::optional<TaSlot> w;
    ta_call(TaFn::Change, w, std::vector<Value>{I(INT64_MIN)}, bar);
    // INT64_MAX - INT64_MIN is 2^64 - 1, which wraps to -1 in 64 bits. The result stays an Int.
    EXPECT_EQ(ta_call(TaFn::Change, w, std::vector<Value>{I(INT64_MAX)}, bar)->i, -1);
    // Crosses: na operands and the call after them are false.
    std::optional<TaSlot> c;
    std::vector<bool> over_flags;
    // Call 3 has 5 above 2, yet is no cross, because the call before it was na. Call 5 goes from 1
    // to 6 with both sides known and is one.
    const double as[] = {1, 3, kNaN, 5, 1, 6};
    const double bs[] = {2, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i)
        over_flags.push_back(ta_call(TaFn::Crossover, c, std::vector<Value>{F(as[i]), F(bs[i])}, bar)->flag);
    EXPECT_EQ(over_flags, (std::vector<bool>{false, true, false, false, false, true}));
    // vwma over zero volume is na.
    std::optional<TaSlot> v;
    TaBar quiet{.high = 1, .low = 1, .close = 1, .volume = 0};
    EXPECT_TRUE(std::isnan(ta_call(TaFn::Vwma, v, std::vector<Value>{F(1), I(1)}, quiet)->f));
    EXPECT_EQ(ta_fn("ta.sma"), TaFn::Sma);
    EXPECT_EQ(ta_fn("ta.nothing"), std::nullopt);
}

}  // namespace
}  // namespace orv::pine

namespace orv::pine {
namespace {

// The span owns nothing, so the Value it came from must outlive it: keep a result in a local, or
// finish within the one expression.
std::span<const Value> items(const Value& v) { return v.items(); }

// One call site fed with bars (high, low, close, volume) and per-call arguments.
struct Feed {
    std::optional<TaSlot> slot;
    TaFn fn;
    std::uint64_t index = 0;
    Value call(std::vector<Value> args, TaBar bar = {}) {
        // Stamps the local copy of the bar with 0, 1, 2 and so on, over anything the caller set,
        // so each call counts as a new bar.
        bar.bar_index = index++;
        auto r = ta_call(fn, slot, args, bar);
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        return r ? *r : Value::na();
    }
};

TEST(PineTa, TrendMembersMatchTheSeriesStates) {
    const auto bars = orv::test::wandering_bars(200);
    auto dmi = series::dmi_new(14, 14);
    auto sar = series::sar_new(0.02, 0.02, 0.2);
    auto st = series::supertrend_new(10, 3.0);
    Feed fd{{}, TaFn::Dmi}, fs{{}, TaFn::Sar}, ft{{}, TaFn::Supertrend};
    for (const auto& b : bars) {
        using orv::test::same_value;
        const series::Dmi d = series::dmi_update(dmi, b.high, b.low, b.close);
        const Value vd = fd.call({I(14), I(14)}, bar_of(b));
        ASSERT_EQ(items(vd).size(), 3u);
        EXPECT_TRUE(same_value(items(vd)[0].f, d.plus_di));
        EXPECT_TRUE(same_value(items(vd)[2].f, d.adx));
        EXPECT_TRUE(same_value(fs.call({F(0.02), F(0.02), F(0.2)}, bar_of(b)).f,
                               series::sar_update(sar, b.high, b.low, b.close)));
        const series::Supertrend s = series::supertrend_update(st, b.high, b.low, b.close);
        // The factor comes before the length here, while supertrend_new above takes the length
        // first.
        const Value vt = ft.call({F(3), I(10)}, bar_of(b));
        EXPECT_TRUE(same_value(items(vt)[0].f, s.value));
        EXPECT_EQ(items(vt)[1].i, std::int64_t(s.direction));
    }
}

TEST(PineTa, ConditionsAndPivots) {
    struct Case {
        const char* what;
        TaFn fn;
        std::vector<double> xs;
        // For the pivots these are the bars needed on the left and on the right. 2 and 2 over 1,
        // 2, 5, 3, 4 report the 5 on the fifth call, when its two right-hand bars are known. Ties
        // count against the left side only, so in 1, 5, 5, 1 the first 5 is a pivot and the second
        // is not.
        Value second, third;
        std::vector<double> want;  // NaN for na or false, 1 for true
    };
    // Folds the result kinds into one double so that a case can list its answers: false is 0, true
    // is 1, and na or text is NaN.
    auto b = [](const Value& v) {
        return v.tag == ValueTag::Bool    ? (v.flag ? 1.0 : 0.0)
               : v.tag == ValueTag::Float ? v.f
               : v.tag == ValueTag::Int   ? double(v.i)
                                          : kNaN;
    };
    // rising and falling want strict moves and answer false, not na, until the window is full.
    // percentrank ranks against the four values before the current one and counts equals, hence
    // 100. The mode of 3, 1, 2, 3, 2 is a tie that the smaller value wins. cog of ten equal values
    // is -(1 + ... + 10) / 10 = -5.5, and a sum of 0 gives na. Nearest rank 50 of four takes the
    // second value, 2, where the linear form gives 2.5.
    const Case cases[] = {
        {"rising 3", TaFn::Rising, {1, 3, 2, 4}, I(3), NA, {0, 0, 0, 1}},
        {"rising na", TaFn::Rising, {1, kNaN, 2, 4}, I(3), NA, {0, 0, 0, 0}},
        {"falling 1", TaFn::Falling, {3, 2, 2}, I(1), NA, {0, 1, 0}},
        {"pivothigh 2 2", TaFn::Pivothigh, {1, 2, 5, 3, 4}, I(2), I(2), {kNaN, kNaN, kNaN, kNaN, 5}},
        {"pivothigh ties", TaFn::Pivothigh, {1, 5, 5, 1}, I(1), I(1), {kNaN, kNaN, 5, kNaN}},
        {"pivotlow 3 2", TaFn::Pivotlow, {1, 1, 1, 1, 1}, I(3), I(2), {kNaN, kNaN, kNaN, kNaN, kNaN}},
        {"pivot 0 0", TaFn::Pivothigh, {4, kNaN, 2}, I(0), I(0), {4, kNaN, 2}},
        {"percentrank equal", TaFn::Percentrank, {7, 7, 7, 7, 7}, I(4), NA, {kNaN, kNaN, kNaN, kNaN, 100}},
        {"percentrank below", TaFn::Percentrank, {7, 7, 7, 7, 1}, I(4), NA, {kNaN, kNaN, kNaN, kNaN, 0}},
        {"median", TaFn::Median, {1, 4, 2, 3}, I(4), NA, {kNaN, kNaN, kNaN, 2.5}},
        {"median na", TaFn::Median, {kNaN, kNaN}, I(2), NA, {kNaN, kNaN}},
        {"mode", TaFn::Mode, {3, 1, 2, 3, 2}, I(5), NA, {kNaN, kNaN, kNaN, kNaN, 2}},
        {"range", TaFn::Range, {3, kNaN, 9}, I(3), NA, {kNaN, kNaN, 6}},
        {"cog",
         TaFn::Cog,
         {2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
         I(10),
         NA,
         {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, -5.5}},
        {"cog zero", TaFn::Cog, {1, -1}, I(2), NA, {kNaN, kNaN}},
        {"percentile linear", TaFn::PercentileLinear, {1, 2, 3, 4}, I(4), F(50), {kNaN, kNaN, kNaN, 2.5}},
        {"percentile linear clamp", TaFn::PercentileLinear, {1, 2, 3, 4}, I(4), F(150), {kNaN, kNaN, kNaN, 4}},
        {"nearest rank 50", TaFn::PercentileNearestRank, {1, 2, 3, 4}, I(4), F(50), {kNaN, kNaN, kNaN, 2}},
        {"nearest rank 0", TaFn::PercentileNearestRank, {1, 2, 3, 4}, I(4), F(0), {kNaN, kNaN, kNaN, 1}},
        {"nearest rank 100", TaFn::PercentileNearestRank, {1, 2, 3, 4}, I(4), F(100), {kNaN, kNaN, kNaN, 4}},
        {"max", TaFn::Max, {kNaN, 2, 1, 5}, NA, NA, {kNaN, 2, 2, 5}},
        {"min", TaFn::Min, {3, kNaN, 4, 1}, NA, NA, {3, 3, 3, 1}},
        {"tsi constant", TaFn::Tsi, {5, 5, 5, 5, 5}, I(2), I(2), {kNaN, kNaN, kNaN, kNaN, kNaN}},
    };
    for (const auto& c : cases) {
        Feed f{{}, c.fn};
        std::vector<double> got;
        for (double x : c.xs) got.push_back(b(f.call({F(x), c.second, c.third})));
        expect_series(got, c.want, c.what);
    }
    Feed bs{{}, TaFn::Barssince};
    std::vector<double> since;
    // Conditions are read as truth values: the number 0 and na are false and the count goes on,
    // the text x is true and sets it back to 0. Before the first true the answer is na.
    for (Value cond :
         {Value::boolean(false), Value::boolean(true), Value::boolean(false), F(0), Value::string("x"), NA})
        since.push_back(b(bs.call({cond})));
    expect_series(since, {kNaN, 0, 1, 2, 0, 1}, "barssince");
    Feed vw{{}, TaFn::Valuewhen};
    std::vector<double> when0, when1;
    Feed vw1{{}, TaFn::Valuewhen};
    const bool conds[] = {false, true, false, true, true};
    const double closes[] = {10, 11, 12, 13, 14};
    for (int i = 0; i < 5; ++i) {
        // -3 is treated as 0, the latest hit. Occurrence 1 is the one before: on call 3 the hits
        // are 11 and 13, so vw gives 13 and vw1 gives 11.
        when0.push_back(b(vw.call({Value::boolean(conds[i]), F(closes[i]), I(-3)})));
        when1.push_back(b(vw1.call({Value::boolean(conds[i]), F(closes[i]), I(1)})));
    }
    expect_series(when0, {kNaN, 11, 11, 13, 14}, "valuewhen 0");
    expect_series(when1, {kNaN, kNaN, kNaN, 11, 13}, "valuewhen 1");
    Feed vs{{}, TaFn::Valuewhen};
    EXPECT_EQ(vs.call({Value::boolean(true), Value::string("s"), I(0)}).text(), "s");
    Feed cr{{}, TaFn::Correlation};
    Value last;
    // A series against itself correlates at 1 up to rounding, hence the tolerance. Against the
    // constant 4 below, the spread is 0 and the result na.
    for (double x : {1.0, 3.0, 2.0, 5.0}) last = cr.call({F(x), F(x), I(3)});
    EXPECT_NEAR(last.f, 1.0, 1e-12);
    Feed cc{{}, TaFn::Correlation};
    for (double x : {1.0, 3.0, 2.0}) last = cc.call({F(4), F(x), I(3)});
    EXPECT_TRUE(std::isnan(last.f));
    // na entries are dropped first: the middle of 1 and 3 is 2.
    EXPECT_EQ(percentile_linear({1, kNaN, 3}, 50), 2.0);
    EXPECT_TRUE(std::isnan(mode_of({kNaN})));
}

TEST(PineTa, BandsVolumeAndAverages) {
    // macd: first value on the 26th call, signal on the 34th.
    Feed macd{{}, TaFn::Macd};
    const auto bars = orv::test::wandering_bars(40);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const Value r = macd.call({F(bars[i].close), I(12), I(26), I(9)});
        // The slow average of 26 is full at index 25. The signal then needs nine macd values,
        // indices 25 to 33.
        EXPECT_EQ(std::isnan(items(r)[0].f), i < 25) << i;
        EXPECT_EQ(std::isnan(items(r)[1].f), i < 33) << i;
    }
    std::optional<TaSlot> slot;
    // Two lengths are bad here, na and 0; the na comes first among the arguments and is the one
    // reported.
    auto bad = ta_call(TaFn::Macd, slot, std::vector<Value>{F(1), NA, I(0), I(9)}, TaBar{});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "The length is na.");
    auto zero = ta_call(TaFn::Macd, slot, std::vector<Value>{F(1), I(0), I(26), I(9)}, TaBar{});
    EXPECT_EQ(zero.error().message, "The length must be greater than 0 (got 0).");
    // bb over one value: three equal values; bbw with basis 0 is na.
    Feed bb{{}, TaFn::Bb};
    const Value one = bb.call({F(7), I(1), F(2)});
    EXPECT_EQ(items(one)[0].f, 7.0);
    EXPECT_EQ(items(one)[1].f, 7.0);
    EXPECT_EQ(items(one)[2].f, 7.0);
    Feed bbw{{}, TaFn::Bbw};
    EXPECT_TRUE(std::isnan(bbw.call({F(0), I(1), F(2)}).f));
    // kc with the true range: bands one call after the basis.
    Feed kc{{}, TaFn::Kc}, kc_plain{{}, TaFn::Kc};
    for (int i = 0; i < 3; ++i) {
        TaBar bar{.open = 1, .high = 2.0 + i, .low = 1.0 + i, .close = 1.5 + i, .volume = 10};
        // The true range needs the previous close and is na on call 0, so its average of two is
        // full only on call 2. The plain form uses high minus low, known from call 0, and is full
        // on call 1.
        const Value r = kc.call({F(bar.close), I(2), F(2)}, bar);
        const Value p = kc_plain.call({F(bar.close), I(2), F(2), Value::boolean(false)}, bar);
        EXPECT_EQ(std::isnan(items(r)[0].f), i < 1) << i;
        EXPECT_EQ(std::isnan(items(r)[1].f), i < 2) << i;
        EXPECT_EQ(std::isnan(items(p)[1].f), i < 1) << i;
    }
    // wpr over flat bars is na.
    Feed wpr{{}, TaFn::Wpr};
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isnan(wpr.call({I(2)}, TaBar{.high = 5, .low = 5, .close = 5}).f));
    // Volume indicators on their first bar; accdist ignores a flat bar; iii and wvad keep no state.
    const TaBar first{.open = 9, .high = 12, .low = 8, .close = 10, .volume = 100};
    const TaBar flat{.open = 9, .high = 9, .low = 9, .close = 9, .volume = 100};
    Feed obv{{}, TaFn::Obv}, pvt{{}, TaFn::Pvt}, nvi{{}, TaFn::Nvi}, pvi{{}, TaFn::Pvi}, acc{{}, TaFn::Accdist};
    EXPECT_EQ(obv.call({}, first).f, 0.0);
    EXPECT_EQ(obv.call({}, flat).f, -100.0);
    EXPECT_EQ(pvt.call({}, first).f, 0.0);
    EXPECT_EQ(nvi.call({}, first).f, 1.0);
    EXPECT_EQ(pvi.call({}, first).f, 1.0);
    // pvi moves only when volume rises, here from 100 to 200: 1 * 11 / 10 = 1.1.
    EXPECT_EQ(pvi.call({}, TaBar{.open = 10, .high = 12, .low = 10, .close = 11, .volume = 200}).f, 1.1);
    const double a0 = acc.call({}, first).f;
    EXPECT_EQ(acc.call({}, flat).f, a0);
    std::optional<TaSlot> none;
    // (close - open) / (high - low) is 1 / 4. Nothing is carried between bars, so the slot is left
    // empty.
    EXPECT_EQ(ta_call(TaFn::Wvad, none, {}, first)->f, 100.0 * (1.0 / 4.0));
    EXPECT_FALSE(none.has_value());
    // vwap: an anchor of true restarts on every bar; a stdev multiplier gives three values.
    Feed vwap{{}, TaFn::Vwap}, bands{{}, TaFn::Vwap}, session{{}, TaFn::Vwap};
    for (int i = 0; i < 3; ++i) {
        const double close = 10.0 + i;
        const TaBar bar{.close = close, .volume = 100.0 + i};
        // A restart on each bar leaves one price in the average, which is then the price itself,
        // whatever the volume.
        EXPECT_EQ(vwap.call({F(close), Value::boolean(true)}, bar).f, close);
        EXPECT_EQ(items(bands.call({F(close), NA, F(1)}, bar)).size(), 3u);
    }
    TaBar s0{.close = 10, .volume = 1};
    EXPECT_EQ(session.call({F(10)}, s0).f, 10.0);
    TaBar s1{.close = 20, .volume = 1};
    // Equal volumes make the average (10 + 20) / 2 = 15. The next bar opens a session, which drops
    // both prices and gives 30, not 20.
    EXPECT_EQ(session.call({F(20)}, s1).f, 15.0);
    TaBar s2{.close = 30, .volume = 1, .new_session = true};
    EXPECT_EQ(session.call({F(30)}, s2).f, 30.0);
}

}  // namespace
}  // namespace orv::pine

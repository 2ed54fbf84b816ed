// Window statistics worked out ahead give each bar exactly what its own
// update gives, bit for bit, whatever the values (NaN, infinities, zeros of
// either sign, values a hair apart) and however the bars ahead are cut into
// blocks; a bar that brings another value than the one shown ahead is
// updated as without.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "series/ta.hpp"
#include "series/ta_ahead.hpp"
#include "tests/series/series_support.hpp"
#include "tests/support/same_bits.hpp"

namespace {

using namespace orv::series;

constexpr double kInf = std::numeric_limits<double>::infinity();

// A walk with the awkward values mixed in at fixed places.
std::vector<double> hostile_values(std::size_t n) {
    std::vector<double> v;
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    double price = 100.0;
    for (std::size_t i = 0; i < n; ++i) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        price += double(s % 2001) / 1000.0 - 1.0;
        double x = price;
        switch (i % 97) {
            case 11: x = kNaN; break;
            case 23: x = -0.0; break;
            case 24: x = 0.0; break;
            case 37: x = kInf; break;
            case 41: x = -kInf; break;
            case 53: x = 1e308; break;
            case 59: x = 4.9e-324; break;
            case 61: x = price + 1e-11; break;  // inside the deviation's snap of the one before
            default: break;
        }
        // Long runs of plain values too, so that windows fill without any.
        if (i >= 300 && i < 700) x = price;
        v.push_back(x);
    }
    return v;
}

using orv::test::same_bits;

// One statistic: a fresh state's plain update, and the same state's update
// with its results worked out ahead for the next values.
struct Kernel {
    std::string name;
    // Makes a pair of updates over one state each: plain, and ahead (which
    // is shown the values it will be given before it is given them).
    std::function<std::function<double(double)>()> plain;
    std::function<std::function<double(double, const double* ahead, std::size_t count)>()> with_ahead;
};

template <class State, class Plain, class Ahead, class Look>
Kernel kernel(std::string name, std::function<State()> make, Plain plain, Ahead ahead, Look look) {
    Kernel k;
    k.name = std::move(name);
    k.plain = [=] { return [s = make(), plain](double x) mutable { return plain(s, x); }; };
    k.with_ahead = [=] {
        return [s = make(), a = std::make_shared<WindowAhead>(), ahead, look](double x, const double* next,
                                                                              std::size_t count) mutable {
            if (next) look(s, *a, count, [next](std::size_t j) { return next[j]; });
            return ahead(s, *a, x);
        };
    };
    return k;
}

std::vector<Kernel> kernels() {
    std::vector<Kernel> out;
    // The kernels themselves at every length, short ones too (the look-ahead
    // helpers leave those to the plain updates).
    for (std::size_t L : {1, 2, 3, 8, 9, 20}) {
        const std::string l = std::to_string(L);
        out.push_back(kernel<SmaState>(
            "sma " + l, [L] { return sma_new(L); }, [](SmaState& s, double x) { return sma_update(s, x); },
            [](SmaState& s, WindowAhead& a, double x) { return sma_update(s, a, x); },
            [](const SmaState& s, WindowAhead& a, std::size_t n, auto next) {
                const std::size_t L = s.length;
                if (a.start(s.window, n, 1, next)) sums_ahead(a, &L, 1);
            }));
        out.push_back(kernel<SumState>(
            "sum " + l, [L] { return sum_new(L); }, [](SumState& s, double x) { return sum_update(s, x); },
            [](SumState& s, WindowAhead& a, double x) { return sum_update(s, a, x); },
            [](const SumState& s, WindowAhead& a, std::size_t n, auto next) {
                const std::size_t L = s.length;
                if (a.start(s.window, n, 1, next)) sums_ahead(a, &L, 1);
            }));
        // The variance plus 0 times the mean: a wrong mean shows too, as a NaN or a zero's sign.
        for (bool biased : {true, false})
            out.push_back(kernel<StdevState>(
                std::string(biased ? "variance " : "sample variance ") + l,
                [L, biased] { return stdev_new(L, biased); },
                [](StdevState& s, double x) {
                    const Stdev d = stdev_step(s, x);
                    return d.variance + 0.0 * d.mean;
                },
                [](StdevState& s, WindowAhead& a, double x) {
                    const Stdev d = stdev_step(s, a, x);
                    return d.variance + 0.0 * d.mean;
                },
                [](const StdevState& s, WindowAhead& a, std::size_t n, auto next) {
                    if (a.start(s.sma.window, n, 2, next)) stdev_ahead(a, s.biased);
                }));
        out.push_back(kernel<CciState>(
            "cci " + l, [L] { return cci_new(L); }, [](CciState& s, double x) { return cci_update(s, x); },
            [](CciState& s, WindowAhead& a, double x) { return cci_update(s, a, x); },
            [](const CciState& s, WindowAhead& a, std::size_t n, auto next) {
                if (a.start(s.dev.sma.window, n, 2, next)) dev_ahead(a);
            }));
        out.push_back(kernel<WmaState>(
            "wma " + l, [L] { return wma_new(L); }, [](WmaState& s, double x) { return wma_update(s, x); },
            [](WmaState& s, WindowAhead& a, double x) { return wma_update(s, a, x); },
            [](const WmaState& s, WindowAhead& a, std::size_t n, auto next) {
                if (a.start(s.window, n, 1, next)) wma_ahead(a);
            }));
        for (std::int64_t offset : {0, 3})
            out.push_back(kernel<LinregState>(
                "linreg " + l + " offset " + std::to_string(offset), [L, offset] { return linreg_new(L, offset); },
                [](LinregState& s, double x) { return linreg_update(s, x); },
                [](LinregState& s, WindowAhead& a, double x) { return linreg_update(s, a, x); },
                [](const LinregState& s, WindowAhead& a, std::size_t n, auto next) {
                    if (a.start(s.window, n, 4, next)) linreg_ahead(a);
                }));
    }
    return out;
}

TEST(WindowAhead, EveryBarGetsWhatItsOwnUpdateGives) {
    const std::vector<double> values = hostile_values(1200);
    for (const Kernel& k : kernels()) {
        for (std::size_t block : {1, 7, 8, 9, 64, 512}) {
            auto plain = k.plain();
            auto ahead = k.with_ahead();
            for (std::size_t i = 0; i < values.size(); ++i) {
                // Shown the next `block` values at the start of each block, as a study is.
                const bool starts = i % block == 0;
                const std::size_t count = std::min(block, values.size() - i);
                const double want = plain(values[i]);
                const double got = ahead(values[i], starts ? values.data() + i : nullptr, count);
                ASSERT_TRUE(same_bits(want, got)) << k.name << ", blocks of " << block << ", bar " << i << ": " << got
                                                  << " where the update gives " << want;
            }
        }
    }
}

// A sum that is NaN is kNaN, on each path: which of two NaNs an addition
// keeps is up to the order the compiler gave its operands, which differs
// between builds (the sanitizers') and between the two paths' loops, so a
// window holding a NaN and both infinities (whose sum is the processor's own
// NaN, of the other sign) would otherwise agree with itself only by luck.
TEST(WindowAhead, ASumThatIsNaNIsTheOneNaN) {
    const std::vector<double> values = hostile_values(400);
    for (const Kernel& k : kernels()) {
        if (!k.name.starts_with("sma ") && !k.name.starts_with("sum ") && !k.name.starts_with("wma ")) continue;
        auto plain = k.plain();
        auto ahead = k.with_ahead();
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double want = plain(values[i]);
            const double got =
                ahead(values[i], i % 8 == 0 ? values.data() + i : nullptr, std::min<std::size_t>(8, values.size() - i));
            if (std::isnan(want)) {
                ASSERT_TRUE(same_bits(want, kNaN)) << k.name << ", bar " << i << ", plain";
            }
            if (std::isnan(got)) {
                ASSERT_TRUE(same_bits(got, kNaN)) << k.name << ", bar " << i << ", ahead";
            }
        }
    }
}

TEST(WindowAhead, ABarWithAnotherValueIsUpdatedAsWithout) {
    const std::vector<double> values = hostile_values(400);
    for (const Kernel& k : kernels()) {
        auto plain = k.plain();
        auto ahead = k.with_ahead();
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Every 50 bars the bars ahead are shown, but bar i + 5 brings another value
            // (as the forming bar does when a trade moves it).
            const double x = i % 50 == 5 ? values[i] + 0.5 : values[i];
            const bool starts = i % 50 == 0;
            const double want = plain(x);
            const double got =
                ahead(x, starts ? values.data() + i : nullptr, std::min<std::size_t>(50, values.size() - i));
            ASSERT_TRUE(same_bits(want, got)) << k.name << ", bar " << i;
        }
    }
}

TEST(WindowAhead, ACopyHoldsNothingAhead) {
    SmaState s = sma_new(16);
    for (int i = 0; i < 16; ++i) sma_update(s, double(i));
    WindowAhead a;
    const double next[] = {4.0, 5.0};
    sma_look_ahead(s, a, 2, [&](std::size_t j) { return next[j]; });
    ASSERT_EQ(a.count(), 2u);
    WindowAhead copy = a;
    EXPECT_EQ(copy.take(4.0), nullptr);
    ASSERT_NE(a.take(4.0), nullptr);
    // Another value than the one shown: nothing more is taken from here on.
    EXPECT_EQ(a.take(6.0), nullptr);
    EXPECT_EQ(a.take(5.0), nullptr);
}

TEST(WindowAhead, AWindowNotYetFullWorksOutNothing) {
    SmaState s = sma_new(16);
    sma_update(s, 1.0);
    WindowAhead a;
    const double next[] = {2.0, 3.0};
    sma_look_ahead(s, a, 2, [&](std::size_t j) { return next[j]; });
    EXPECT_EQ(a.count(), 0u);
    EXPECT_EQ(a.take(2.0), nullptr);
}

// A run's averages (simple and exponential), RSI values, lags and rates of
// change, sums, window extremes and the extremes' bars back taken in one
// call give each value what its own update gives, bit for bit, whether the
// window is full when a run starts or fills inside it, however the values
// are cut into runs. It holds in every build: both add in the same order,
// neither contracts, and a sum that is NaN is kNaN on both (above).
TEST(RunOfValues, EveryValueGetsWhatItsOwnUpdateGives) {
    const std::vector<double> values = hostile_values(1200);
    for (std::size_t length : {1, 3, 8, 14, 40}) {
        for (std::size_t run : {1, 5, 13, 512}) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", runs of " << run);
            SmaState sma_plain = sma_new(length), sma_runs = sma_new(length);
            SumState sum_plain = sum_new(length), sum_runs = sum_new(length);
            RollingHighLow extremes_plain({length, 2 * length + 1}), extremes_runs({length, 2 * length + 1});
            // The bars back of the extremes, against the queue's.
            ExtremeState queue_high = extreme_new(length, true), queue_low = extreme_new(length, false);
            RollingExtremeBack back_high_plain(length, true), back_low_plain(length, false);
            RollingExtremeBack back_high_runs(length, true), back_low_runs(length, false);
            EmaState ema_plain = ema_new(length), ema_runs = ema_new(length);
            RsiState rsi_plain = rsi_new(length), rsi_runs = rsi_new(length);
            LagState lag_plain = lag_new(length), lag_runs = lag_new(length);
            WindowAhead scratch;
            std::vector<double> rsi_scratch, ema(run), rsi(run), lag(run), roc(run);
            std::vector<double> avg(run), sum(run), highs(2 * run), lows(2 * run), negated(run);
            std::vector<double> back_highs(run), back_lows(run);
            for (std::size_t i = 0; i < values.size(); i += run) {
                const std::size_t n = std::min(run, values.size() - i);
                const double* x = values.data() + i;
                // Negated, each NaN has its sign set, as the processor's own NaN has.
                for (std::size_t j = 0; j < n; ++j) negated[j] = -x[j];
                sma_run(sma_runs, scratch, x, n, avg.data());
                sum_run(sum_runs, scratch, x, n, sum.data());
                extremes_runs.push_run(x, negated.data(), n, highs.data(), lows.data());
                ema_run(ema_runs, x, n, ema.data());
                rsi_run(rsi_runs, rsi_scratch, x, n, rsi.data());
                lag_run(lag_runs, x, n, lag.data());
                rate_of_change_run(x, lag.data(), n, roc.data());
                back_high_runs.push_run(x, n, back_highs.data());
                back_low_runs.push_run(x, n, back_lows.data());
                for (std::size_t j = 0; j < n; ++j) {
                    const double want_high = extreme_update(queue_high, x[j]).back;
                    const double want_low = extreme_update(queue_low, x[j]).back;
                    ASSERT_TRUE(same_bits(back_high_plain.push(x[j]), want_high)) << "high back, value " << i + j;
                    ASSERT_TRUE(same_bits(back_low_plain.push(x[j]), want_low)) << "low back, value " << i + j;
                    ASSERT_TRUE(same_bits(back_highs[j], want_high)) << "high back in runs, value " << i + j;
                    ASSERT_TRUE(same_bits(back_lows[j], want_low)) << "low back in runs, value " << i + j;
                    ASSERT_TRUE(same_bits(avg[j], sma_update(sma_plain, x[j]))) << "average, value " << i + j;
                    ASSERT_TRUE(same_bits(sum[j], sum_update(sum_plain, x[j]))) << "sum, value " << i + j;
                    ASSERT_TRUE(same_bits(ema[j], ema_update(ema_plain, x[j]))) << "ema, value " << i + j;
                    ASSERT_TRUE(same_bits(rsi[j], rsi_update(rsi_plain, x[j]))) << "rsi, value " << i + j;
                    const double lagged = lag_update(lag_plain, x[j]);
                    ASSERT_TRUE(same_bits(lag[j], lagged)) << "lag, value " << i + j;
                    const double rate = lagged == 0.0 ? kNaN : (x[j] - lagged) / lagged * 100.0;
                    ASSERT_TRUE(same_bits(roc[j], rate)) << "rate of change, value " << i + j;
                    extremes_plain.push(x[j], negated[j]);
                    for (std::size_t w = 0; w < 2; ++w) {
                        ASSERT_TRUE(same_bits(highs[2 * j + w], extremes_plain.high(w))) << "high, value " << i + j;
                        ASSERT_TRUE(same_bits(lows[2 * j + w], extremes_plain.low(w))) << "low, value " << i + j;
                    }
                }
                // After a run, the state reads as after its values one by one.
                EXPECT_TRUE(same_bits(extremes_runs.high(1), extremes_plain.high(1)));
                EXPECT_EQ(sma_runs.window.push_count, sma_plain.window.push_count);
            }
        }
    }
}

// The bars back of a window's extreme, in runs, against the queue's one value
// at a time, over values drawn from a few (so that ties and windows wholly of
// NaN are common) for lengths up to 16 and runs cut anywhere.
RC_GTEST_PROP(RunOfValues, ExtremesBackInRunsAreTheQueuesOverNaNAndTies, ()) {
    const std::size_t length = *rc::gen::inRange<std::size_t>(1, 17);
    const auto values = *rc::gen::container<std::vector<double>>(
        *rc::gen::inRange<std::size_t>(1, 120),
        rc::gen::weightedElement<double>({{3, kNaN}, {1, -1.0}, {1, -0.0}, {1, 0.0}, {1, 2.0}, {1, 2.5}, {1, kInf}}));
    const auto cuts = *rc::gen::container<std::vector<std::size_t>>(8, rc::gen::inRange<std::size_t>(1, 50));
    RollingExtremeBack high(length, true), low(length, false);
    ExtremeState queue_high = extreme_new(length, true), queue_low = extreme_new(length, false);
    std::vector<double> highs(values.size()), lows(values.size());
    for (std::size_t i = 0, c = 0; i < values.size(); ++c) {
        const std::size_t n = std::min(cuts[c % cuts.size()], values.size() - i);
        high.push_run(values.data() + i, n, highs.data() + i);
        low.push_run(values.data() + i, n, lows.data() + i);
        i += n;
    }
    for (std::size_t j = 0; j < values.size(); ++j) {
        RC_ASSERT(same_bits(highs[j], extreme_update(queue_high, values[j]).back));
        RC_ASSERT(same_bits(lows[j], extreme_update(queue_low, values[j]).back));
    }
}

// The highest (or lowest) of the newest `length` of values[0..i] and how many
// bars back it stands: NaN until `length` came and for a window of NaN only;
// of equal values the newest stands. A plain scan, newest first.
Extreme model_extreme(const std::vector<double>& values, std::size_t i, std::size_t length, bool is_max) {
    Extreme e{kNaN, kNaN};
    if (i + 1 < length) return e;
    for (std::size_t back = 0; back < length; ++back) {
        const double v = values[i - back];
        if (std::isnan(v)) continue;
        if (std::isnan(e.value) || (is_max ? v > e.value : v < e.value)) e = Extreme{v, double(back)};
    }
    return e;
}

RollingHighLow high_low_of(const std::vector<std::size_t>& lengths) {
    if (lengths.size() == 1) return RollingHighLow({lengths[0]});
    if (lengths.size() == 2) return RollingHighLow({lengths[0], lengths[1]});
    return RollingHighLow({lengths[0], lengths[1], lengths[2]});
}

// One to three windows of any length (powers of two among them, the longest
// one too), taken in runs cut anywhere, shown ahead in blocks with a bar now
// and then bringing another value than the one shown, and pushed one by one:
// each bar's extremes are the scan's. Their bars back in runs too.
RC_GTEST_PROP(RunOfValues, WindowExtremesInRunsAndAheadAreTheScans, ()) {
    const auto lengths = *rc::gen::container<std::vector<std::size_t>>(*rc::gen::inRange<std::size_t>(1, 4),
                                                                       rc::gen::inRange<std::size_t>(1, 41));
    const auto pick = rc::gen::weightedElement<double>(
        {{2, kNaN}, {1, -1.0}, {1, -0.0}, {1, 0.0}, {2, 2.0}, {1, 2.5}, {1, 7.0}, {1, kInf}, {1, -kInf}});
    const std::size_t n = *rc::gen::inRange<std::size_t>(1, 200);
    const auto highs = *rc::gen::container<std::vector<double>>(n, pick);
    const auto lows = *rc::gen::container<std::vector<double>>(n, pick);
    const auto cuts = *rc::gen::container<std::vector<std::size_t>>(8, rc::gen::inRange<std::size_t>(1, 90));
    const std::size_t changed = *rc::gen::inRange<std::size_t>(0, n);  // a bar pushed with another value when shown

    RollingHighLow runs = high_low_of(lengths), ahead = high_low_of(lengths);
    std::vector<RollingExtremeBack> back_highs, back_lows;
    for (std::size_t L : lengths) {
        back_highs.emplace_back(L, true);
        back_lows.emplace_back(L, false);
    }
    const std::size_t w = lengths.size();
    std::vector<double> run_highs(n * w), run_lows(n * w), backs_high(w * n), backs_low(w * n);
    std::vector<double> pushed_highs = highs;
    pushed_highs[changed] = std::isnan(highs[changed]) ? 3.0 : highs[changed] + 0.5;
    for (std::size_t i = 0, c = 0; i < n; ++c) {
        const std::size_t m = std::min(cuts[c % cuts.size()], n - i);
        runs.push_run(highs.data() + i, lows.data() + i, m, run_highs.data() + i * w, run_lows.data() + i * w);
        for (std::size_t k = 0; k < w; ++k) {
            back_highs[k].push_run(highs.data() + i, m, backs_high.data() + k * n + i);
            back_lows[k].push_run(lows.data() + i, m, backs_low.data() + k * n + i);
        }
        ahead.look_ahead(
            m, [&](std::size_t j) { return highs[i + j]; }, [&](std::size_t j) { return lows[i + j]; });
        for (std::size_t j = i; j < i + m; ++j) {
            ahead.push(pushed_highs[j], lows[j]);
            for (std::size_t k = 0; k < w; ++k) {
                const Extreme want_high = model_extreme(highs, j, lengths[k], true);
                const Extreme want_low = model_extreme(lows, j, lengths[k], false);
                const Extreme want_shown = model_extreme(pushed_highs, j, lengths[k], true);
                RC_ASSERT(same_bits(run_highs[j * w + k], want_high.value));
                RC_ASSERT(same_bits(run_lows[j * w + k], want_low.value));
                RC_ASSERT(same_bits(ahead.high(k), want_shown.value));
                RC_ASSERT(same_bits(ahead.low(k), want_low.value));
                RC_ASSERT(same_bits(backs_high[k * n + j], want_high.back));
                RC_ASSERT(same_bits(backs_low[k * n + j], want_low.back));
            }
        }
        i += m;
    }
}

// Bars drawn from a few prices, so that a rise of the high equal to the fall
// of the low, a flat bar, a gap past the last close, NaN and infinities all
// come often: the directional movement, the average true range and every
// average picked by name in runs cut anywhere, against their updates bar by
// bar, with the first bar's range counted and not. Equal bits or both NaN:
// an average that is not a sum keeps whichever of two NaNs its last addition
// kept, which is up to the order the compiler gave the operands in each path
// (see ASumThatIsNaNIsTheOneNaN).
RC_GTEST_PROP(RunOfValues, BarRunsGiveWhatTheirUpdatesGive, ()) {
    using orv::test::same_value;
    const auto price = rc::gen::weightedElement<double>(
        {{1, kNaN}, {2, 0.0}, {2, 1.0}, {2, 2.0}, {2, 3.0}, {2, 4.0}, {1, kInf}, {1, -kInf}, {1, -0.0}});
    const std::size_t n = *rc::gen::inRange<std::size_t>(1, 160);
    std::vector<Bar> bars(n);
    std::vector<double> closes(n), volumes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bars[i].time = std::int64_t(i) * 60'000;
        bars[i].high = *price;
        bars[i].low = *price;
        bars[i].close = closes[i] = *price;
        bars[i].volume = volumes[i] = *price;
    }
    const auto cuts = *rc::gen::container<std::vector<std::size_t>>(8, rc::gen::inRange<std::size_t>(1, 70));
    const std::size_t di = *rc::gen::inRange<std::size_t>(1, 7), adx = *rc::gen::inRange<std::size_t>(1, 7);
    const bool first_range = *rc::gen::arbitrary<bool>();

    DmiState dmi_plain = dmi_new(di, adx), dmi_runs = dmi_new(di, adx);
    dmi_plain.first_bar_range = dmi_runs.first_bar_range = first_range;
    AtrState atr_plain = atr_new(di), atr_runs = atr_new(di);
    atr_plain.first_bar_range = atr_runs.first_bar_range = first_range;
    std::vector<MovingAverage> ma_plain, ma_runs;
    for (const char* name : {"SMA", "EMA", "RMA", "WMA", "VWMA"}) {
        ma_plain.push_back(ma_new_by_name(name, adx));
        ma_runs.push_back(ma_new_by_name(name, adx));
    }
    WindowAhead scratch;
    std::vector<double> dmi_scratch;
    for (std::size_t i = 0, c = 0; i < n; ++c) {
        const std::size_t m = std::min(cuts[c % cuts.size()], n - i);
        // Each run's results in room of exactly its size.
        std::vector<double> plus(m), minus(m), index(m), tr(m), atr(m);
        dmi_run(dmi_runs, dmi_scratch, bars.data() + i, m, plus.data(), minus.data(), index.data());
        atr_run(atr_runs, bars.data() + i, m, tr.data(), atr.data());
        std::vector<std::vector<double>> averages(ma_runs.size(), std::vector<double>(m));
        for (std::size_t k = 0; k < ma_runs.size(); ++k)
            ma_run(ma_runs[k], scratch, closes.data() + i, volumes.data() + i, m, averages[k].data());
        for (std::size_t j = 0; j < m; ++j) {
            const Bar& b = bars[i + j];
            const Dmi want = dmi_update(dmi_plain, b.high, b.low, b.close);
            RC_ASSERT(same_value(plus[j], want.plus_di));
            RC_ASSERT(same_value(minus[j], want.minus_di));
            RC_ASSERT(same_value(index[j], want.adx));
            RC_ASSERT(same_value(atr[j], atr_update(atr_plain, b.high, b.low, b.close)));
            for (std::size_t k = 0; k < ma_runs.size(); ++k)
                RC_ASSERT(same_value(averages[k][j], ma_update(ma_plain[k], b.close, b.volume)));
        }
        i += m;
    }
}

// Each statistic worked out ahead puts its results from result `first` on,
// whatever room a bar has: as at 0 in room of its own size.
TEST(WindowAhead, ResultsGoFromTheFirstTheyAreGiven) {
    const std::vector<double> values = hostile_values(120);
    struct Statistic {
        const char* name;
        std::size_t width;
        std::function<void(WindowAhead&, std::size_t)> work;
    };
    const std::size_t lengths[] = {3, 6, 9};
    const Statistic statistics[] = {
        {"sums", 3, [&](WindowAhead& a, std::size_t first) { sums_ahead(a, lengths, 3, first); }},
        {"variance", 2, [](WindowAhead& a, std::size_t first) { stdev_ahead(a, false, first); }},
        {"deviation", 2, [](WindowAhead& a, std::size_t first) { dev_ahead(a, first); }},
        {"weighted sum", 1, [](WindowAhead& a, std::size_t first) { wma_ahead(a, first); }},
        {"regression sums", 4, [](WindowAhead& a, std::size_t first) { linreg_ahead(a, first); }},
    };
    RollingWindow w = window_new(9);
    for (std::size_t i = 0; i < 9; ++i) window_push(w, values[i]);
    const auto next = [&](std::size_t j) { return values[9 + j]; };
    constexpr std::size_t kBars = 100, kFirst = 3;
    for (const Statistic& s : statistics) {
        WindowAhead own, wider;
        ASSERT_TRUE(own.start(w, kBars, s.width, next));
        ASSERT_TRUE(wider.start(w, kBars, s.width + kFirst + 2, next));
        s.work(own, 0);
        s.work(wider, kFirst);
        for (std::size_t j = 0; j < kBars; ++j)
            for (std::size_t r = 0; r < s.width; ++r)
                ASSERT_TRUE(
                    same_bits(wider.results()[wider.per_bar() * j + kFirst + r], own.results()[s.width * j + r]))
                    << s.name << ", bar " << j << ", result " << r;
    }
}

TEST(WindowCountBelow, CountsAcrossTheRingsWrapWithoutNaN) {
    RollingWindow w = window_new(7);
    const double pushes[] = {5, 1, kNaN, 3, 9, 2, 8, 4, kNaN, 6, 0.5};
    for (double x : pushes) window_push(w, x);
    // The newest 7: 9, 2, 8, 4, NaN, 6, 0.5 (oldest first), wrapped round the ring.
    struct Case {
        std::size_t n;
        double x;
        std::size_t below;
    };
    const Case cases[] = {{7, 5.0, 3}, {7, 100.0, 6}, {7, 0.0, 0}, {3, 6.5, 2}, {1, 1.0, 1}, {0, 9.0, 0}};
    for (const Case& c : cases) EXPECT_EQ(window_count_below(w, c.n, c.x), c.below) << c.n << " values below " << c.x;
}

}  // namespace

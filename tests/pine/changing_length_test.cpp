// ta.* calls whose length changes from bar to bar, held to a plain model: a
// call reads the last `length` values its call site was given, of as many
// as the largest length it has seen keeps.
#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "pine/compile.hpp"
#include "pine/natives/ta.hpp"
#include "pine/run.hpp"
#include "tests/pine/script_support.hpp"
#include "tests/pine/value_makers.hpp"

// A namespace of its own: the test programs are built in batches.
namespace orv::pine::length_model {
namespace {

// A gap matches only a gap. Numbers may differ by 1e-9 times the size of the wanted one, and by
// 1e-9 where that is below 1: a want of 200 allows 2e-7.
bool close_to(double got, double want) {
    if (std::isnan(got) || std::isnan(want)) return std::isnan(got) && std::isnan(want);
    return std::fabs(got - want) <= 1e-9 * std::max(1.0, std::fabs(want));
}

// One NaN among the values makes the mean NaN, and variance, dev and cci take their gaps from
// that. The values of sma reach it with the NaNs already left out by model().
double mean_of(const std::vector<double>& w) {
    double s = 0.0;
    for (double v : w) s += v;
    return s / double(w.size());
}

// What a call makes of the values it reads (oldest first), and how many more
// than its length it reads: one for those that compare with `length` back.
struct Rule {
    const char* name;
    TaFn fn;
    std::size_t extra;
    bool skips_na;  // ta.sma averages the numbers alone
    std::function<double(const std::vector<double>&)> of;
};

// Starting from NaN lets the first number in whatever its size or sign, and leaves NaN as the
// answer for a window that holds no number.
double extreme_of(const std::vector<double>& w, bool is_max) {
    double best = kNaN;
    for (double v : w)
        if (!std::isnan(v) && (std::isnan(best) || (is_max ? v > best : v < best))) best = v;
    return best;
}
// Counts back from the newest value, so the newest of equal extremes wins: the highest of {5, 3,
// 5} is 0 bars back, and that of {5, 3, 4} gives -2.
double bars_back_of(const std::vector<double>& w, bool is_max) {
    const double best = extreme_of(w, is_max);
    if (std::isnan(best)) return kNaN;
    for (std::size_t k = 0; k < w.size(); ++k)
        if (w[w.size() - 1 - k] == best) return -double(k);
    return kNaN;
}
double variance_of(const std::vector<double>& w) {
    const double m = mean_of(w);
    double s = 0.0;
    for (double v : w) {
        // A value within 1e-10 of the mean counts as on it, so rounding in the mean of a flat
        // window still gives a variance of exactly 0. The sum is divided by the count itself: {1,
        // 3} gives 1.
        const double d = std::fabs(v - m) <= 1e-10 ? 0.0 : v - m;
        s += d * d;
    }
    return s / double(w.size());
}
double deviation_of(const std::vector<double>& w) {
    const double m = mean_of(w);
    double s = 0.0;
    for (double v : w) s += std::fabs(v - m);
    return s / double(w.size());
}

const Rule kRules[] = {
    {"sma", TaFn::Sma, 0, true, mean_of},
    {"wma", TaFn::Wma, 0, false,
     [](const std::vector<double>& w) {
         double s = 0.0, d = 0.0;
         for (std::size_t i = 0; i < w.size(); ++i) {
             // The oldest value weighs 1 and the newest as much as the length: {10, 20, 30} gives
             // (10 + 40 + 90) / 6, about 23.33.
             s += double(i + 1) * w[i];
             d += double(i + 1);
         }
         return s / d;
     }},
    {"highest", TaFn::Highest, 0, false, [](const std::vector<double>& w) { return extreme_of(w, true); }},
    {"lowest", TaFn::Lowest, 0, false, [](const std::vector<double>& w) { return extreme_of(w, false); }},
    {"highestbars", TaFn::HighestBars, 0, false, [](const std::vector<double>& w) { return bars_back_of(w, true); }},
    {"lowestbars", TaFn::LowestBars, 0, false, [](const std::vector<double>& w) { return bars_back_of(w, false); }},
    {"variance", TaFn::Variance, 0, false, variance_of},
    {"stdev", TaFn::Stdev, 0, false, [](const std::vector<double>& w) { return std::sqrt(variance_of(w)); }},
    {"dev", TaFn::Dev, 0, false, deviation_of},
    {"cci", TaFn::Cci, 0, false,
     [](const std::vector<double>& w) {
         // A flat window, or a length of 1, has no deviation at all, and the answer is then a gap
         // in place of a division by zero.
         const double k = deviation_of(w) * 0.015;
         return k == 0.0 ? kNaN : (w.back() - mean_of(w)) / k;
     }},
    {"change", TaFn::Change, 1, false, [](const std::vector<double>& w) { return w.back() - w.front(); }},
    {"mom", TaFn::Mom, 1, false, [](const std::vector<double>& w) { return w.back() - w.front(); }},
    {"roc", TaFn::Roc, 1, false,
     [](const std::vector<double>& w) { return w.front() == 0.0 ? kNaN : (w.back() - w.front()) / w.front() * 100.0; }},
    {"rising", TaFn::Rising, 1, false,
     [](const std::vector<double>& w) {
         // The newest value must be above each of the others. Written as a negated comparison, a
         // tie or a NaN on either side answers 0 as well.
         for (std::size_t k = 0; k + 1 < w.size(); ++k)
             if (!(w.back() > w[k])) return 0.0;
         return 1.0;
     }},
    {"percentrank", TaFn::Percentrank, 1, false,
     [](const std::vector<double>& w) {
         if (std::isnan(w.back())) return kNaN;
         // The newest value is ranked against the others and not counted itself: for {1, 5, 3, 4}
         // two of three are at most 4, so 66.67. An earlier NaN is not counted as at most, but
         // stays in the divisor.
         double at_most = 0.0;
         for (std::size_t k = 0; k + 1 < w.size(); ++k) at_most += w[k] <= w.back() ? 1.0 : 0.0;
         return 100.0 * at_most / double(w.size() - 1);
     }},
    {"range", TaFn::Range, 0, false,
     [](const std::vector<double>& w) {
         const double hi = extreme_of(w, true), lo = extreme_of(w, false);
         return hi - lo;
     }},
};

// Every call's result by the model: the values kept are the newest of as
// many as the largest length (and what the rule reads beyond it) seen so far.
std::vector<double> model(const Rule& r, const std::vector<double>& xs, const std::vector<std::int64_t>& lengths) {
    std::deque<double> kept;
    std::size_t most = 0;
    std::vector<double> out;
    for (std::size_t t = 0; t < xs.size(); ++t) {
        const std::size_t need = std::size_t(lengths[t]) + r.extra;
        // The most kept only grows, and grows before this call's value goes in. Values dropped
        // under a short length don't come back: with lengths 2, 2, 2, 4 the fourth call finds
        // three values kept where it needs four, and gives a gap.
        most = std::max(most, need);
        // For sma a NaN takes no place in the window, so a call on such a bar averages the numbers
        // before it.
        if (!(r.skips_na && std::isnan(xs[t]))) kept.push_back(xs[t]);
        while (kept.size() > most) kept.pop_front();
        if (kept.size() < need) {
            // Too few values is a gap for the other rules, but rising answers false.
            out.push_back(r.fn == TaFn::Rising ? 0.0 : kNaN);
            continue;
        }
        // A length that shrinks reads fewer of the newest values and leaves the older ones kept
        // for a later, longer call.
        out.push_back(r.of(std::vector<double>(kept.end() - std::ptrdiff_t(need), kept.end())));
    }
    return out;
}

// Brings the kinds a call may return to one number, so that rising's bool compares with the
// model's 1 or 0 and an na with its NaN.
double number_of(const Value& v) {
    if (v.tag == ValueTag::Bool) return v.flag ? 1.0 : 0.0;
    if (v.tag == ValueTag::Int) return double(v.i);
    return v.tag == ValueTag::Float ? v.f : kNaN;
}

// Lengths that grow one a bar, wrap round, shrink, or jump about.
rc::Gen<std::vector<std::int64_t>> lengths_gen(std::size_t n) {
    return rc::gen::mapcat(rc::gen::inRange(0, 4), [n](int how) -> rc::Gen<std::vector<std::int64_t>> {
        if (how == 3) return rc::gen::container<std::vector<std::int64_t>>(n, rc::gen::inRange<std::int64_t>(1, 9));
        // With a top of 4 the patterns run 1, 2, 3, 4, 4 and on, or 1, 2, 3, 4, 1 and on, or 4, 4,
        // 4, 3, 3, 3, 2 and on down to 1. No length is below 1, which the rules need to have a
        // value to read.
        return rc::gen::map(rc::gen::inRange<std::int64_t>(2, 9), [n, how](std::int64_t top) {
            std::vector<std::int64_t> out;
            for (std::size_t t = 0; t < n; ++t) {
                const auto i = std::int64_t(t);
                out.push_back(how == 0   ? std::min(i + 1, top)
                              : how == 1 ? i % top + 1
                                         : std::max<std::int64_t>(1, top - i / 3));
            }
            return out;
        });
    });
}

RC_GTEST_PROP(PineChangingLength, ACallReadsTheLastLengthValues, ()) {
    const std::size_t n = *rc::gen::inRange<std::size_t>(1, 60);
    const auto steps = *rc::gen::container<std::vector<int>>(n, rc::gen::inRange(-6, 7));
    std::vector<double> xs;
    double x = 10.0;
    for (int s : steps) {
        // Steps of 0.25 are exact in a double, so the walk comes back to equal values and ties are
        // real ones. It can also reach 0, where roc has no answer. A step of 6 still moves the
        // walk, but shows as NaN.
        x += s * 0.25;
        xs.push_back(s == 6 ? kNaN : x);
    }
    const auto lengths = *lengths_gen(n);
    const Rule& r = kRules[*rc::gen::inRange<std::size_t>(0, std::size(kRules))];
    const std::vector<double> want = model(r, xs, lengths);
    // One slot is carried through the whole run, since it holds what the call site has been given
    // so far. A fresh slot for each call would forget the earlier values.
    std::optional<TaSlot> slot;
    for (std::size_t t = 0; t < n; ++t) {
        auto got = ta_call(r.fn, slot, std::vector<Value>{F(xs[t]), I(lengths[t])}, TaBar{});
        RC_ASSERT(got.has_value());
        RC_LOG() << r.name << " call " << t << " length " << lengths[t] << ": " << number_of(*got) << ", the model "
                 << want[t] << "\n";
        RC_ASSERT(close_to(number_of(*got), want[t]));
    }
}

std::vector<std::vector<double>> plots_of(const std::string& body, const std::vector<series::Bar>& bars) {
    return test_script::plot_columns(test_script::compiled("//@version=5\nindicator(\"len\")\n" + body, "TEST:LEN", ""),
                                     bars);
}

// From a script, where the interpreter makes some of these calls itself:
// "the highest so far, at most N", and lengths that wrap round and jump.
TEST(PineChangingLength, AScriptsCallsReadTheLastLengthValues) {
    std::vector<series::Bar> bars;
    for (int i = 0; i < 80; ++i) {
        const double c = 100.0 + double((i * 37) % 23) - 11.0 + 0.25 * (i % 3);
        bars.push_back(
            series::Bar{1'704'067'200'000 + std::int64_t(i) * 86'400'000, c, c + 1.0 + (i % 4), c - 1.5, c, 1000.0});
    }
    struct Len {
        const char* text;
        // The same length as the script's text, worked out here for the model, so the two must be
        // changed together.
        std::function<std::int64_t(std::int64_t)> at;
    };
    const Len lens[] = {
        {"math.min(bar_index + 1, 30)", [](std::int64_t i) { return std::min<std::int64_t>(i + 1, 30); }},
        {"bar_index % 7 + 1", [](std::int64_t i) { return i % 7 + 1; }},
        {"bar_index < 20 ? 9 : bar_index < 40 ? 2 : 5", [](std::int64_t i) { return i < 20   ? 9
                                                                                    : i < 40 ? 2
                                                                                             : 5; }},
        {"(bar_index * 5) % 11 + 1", [](std::int64_t i) { return (i * 5) % 11 + 1; }},
    };
    const char* const calls[] = {"ta.sma", "ta.wma", "ta.highest", "ta.lowest", "ta.stdev", "ta.variance", "ta.change"};
    // In step with the names above: plot p of the script is calls[p], and fns[p] finds its rule.
    // Each must have an entry in kRules, as the search result is read without a check.
    const TaFn fns[] = {TaFn::Sma, TaFn::Wma, TaFn::Highest, TaFn::Lowest, TaFn::Stdev, TaFn::Variance, TaFn::Change};
    for (const Len& len : lens) {
        SCOPED_TRACE(len.text);
        std::string body = "len = " + std::string(len.text) + "\n";
        for (const char* call : calls) body += "plot(" + std::string(call) + "(high, len))\n";
        const auto plots = plots_of(body, bars);
        // Stops here if a plot is absent, as the loop below indexes the plots by call.
        ASSERT_EQ(plots.size(), std::size(calls));
        std::vector<double> highs;
        std::vector<std::int64_t> lengths;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            highs.push_back(bars[i].high);
            lengths.push_back(len.at(std::int64_t(i)));
        }
        for (std::size_t p = 0; p < std::size(calls); ++p) {
            const Rule& r =
                *std::find_if(std::begin(kRules), std::end(kRules), [&](const Rule& x) { return x.fn == fns[p]; });
            const auto want = model(r, highs, lengths);
            for (std::size_t i = 0; i < bars.size(); ++i)
                EXPECT_TRUE(close_to(plots[p][i], want[i]))
                    << calls[p] << " at bar " << i << ": " << plots[p][i] << ", the model gives " << want[i];
        }
    }
}

}  // namespace
}  // namespace orv::pine::length_model

// ta.* members called from a script against their rules written out plainly
// over the same bars: prices of few distinct values, so that ties, repeats
// and flat bars come often, and volumes that repeat too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "pine/compile.hpp"
#include "pine/run.hpp"
#include "tests/pine/script_support.hpp"

namespace orv::pine {
namespace {

// The rules return this where the built-in gives na; it equals nothing, itself included, so
// comparisons go through std::isnan or near_rule.
constexpr double kRuleNaN = std::numeric_limits<double>::quiet_NaN();

// Builds 60 bars whose closes are whole numbers from 95 to 105. They begin 95, 102, 98, 105, 105,
// 97, 104, 100, 96, 96, with volumes 1000, 1000, 1100, 1100, 1200, 1200, 1300, 1300, 1000, 1000;
// the worked numbers in the rules below use these.
std::vector<series::Bar> rule_bars() {
    std::vector<series::Bar> bars;
    double prev = 100;
    for (int i = 0; i < 60; ++i) {
        // Every fifth close repeats the one before it; volumes come in equal pairs.
        const double close = i % 5 == 4 ? prev : 100 + double((i * 7) % 11) - 5;
        // A bar normally opens at the close before it; every sixth opens at its own close, which
        // leaves a gap from the previous close for the true range and gives close and open ties
        // for the cross rules.
        const double open = i % 6 == 3 ? close : prev;
        // The margins above and below the body follow different cycles (0, 2, 1, 2 above; none
        // below on every fifth bar), so high and low don't move in step. Bar 1 has open 95 and
        // close 102, so high 104 and low 94.
        const double high = std::max(open, close) + (i % 4 == 0 ? 0 : 1 + i % 2);
        const double low = std::min(open, close) - (i % 5 == 0 ? 0 : 1);
        bars.push_back(series::Bar{1'704'067'200'000 + std::int64_t(i) * 86'400'000, open, high, low, close,
                                   1000.0 + double((i / 2) % 4) * 100.0});
        prev = close;
    }
    return bars;
}

// Every plot of the script over the bars.
std::vector<std::vector<double>> run_rules(const std::string& body, const std::vector<series::Bar>& bars) {
    return test_script::plot_columns(
        test_script::compiled("//@version=5\nindicator(\"rules\")\n" + body, "TEST:RULES", "crypto"), bars);
}

// The bars' fields as series, for the plain rules.
struct Columns {
    std::vector<double> o, h, l, c, v;
    explicit Columns(const std::vector<series::Bar>& bars) {
        for (const auto& b : bars) {
            o.push_back(b.open);
            h.push_back(b.high);
            l.push_back(b.low);
            c.push_back(b.close);
            v.push_back(b.volume);
        }
    }
};

using Rule = std::function<std::vector<double>(const Columns&)>;

// Pairs an expression with its plain computation. The expression is pasted inside plot(...), so a
// boolean member has to be turned into 1 or 0 by a conditional; the rule returns one value per
// bar.
struct RuleCase {
    const char* plot;  // the script's expression
    Rule rule;
};

// The last `n` values up to bar i, newest first; empty when fewer are there.
std::vector<double> newest(const std::vector<double>& x, std::size_t i, std::size_t n) {
    // Guards the unsigned subtraction below: without it i - k would wrap and read outside the
    // vector. An empty result means the window isn't full, which callers turn into NaN.
    if (i + 1 < n) return {};
    std::vector<double> out;
    for (std::size_t k = 0; k < n; ++k) out.push_back(x[i - k]);
    return out;
}

// Calls f once per bar in ascending order. Rules that capture a running sum, a count or a list by
// reference depend on that, as each result builds on the bars before it.
std::vector<double> each_bar(const Columns& b, std::function<double(std::size_t)> f) {
    std::vector<double> out;
    for (std::size_t i = 0; i < b.c.size(); ++i) out.push_back(f(i));
    return out;
}

// An exponential average as the built-ins seed it: the mean of the first
// `n` values, then the usual step.
std::vector<double> ema_of(const std::vector<double>& x, std::size_t n) {
    std::vector<double> out;
    double prev = kRuleNaN;
    const double alpha = 2.0 / (double(n) + 1.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // A NaN average means not seeded yet, so each bar tries the seed again until a window
        // without NaN is found. That lets a series with leading NaNs, such as a MACD line, be
        // averaged in its turn. With n = 3 the closes 95, 102, 98 seed 98.333 at bar 2.
        if (std::isnan(prev)) {
            const auto w = newest(x, i, n);
            // Negative zero is the exact identity of floating-point addition: a start at +0.0
            // would turn a sum of negative zeros into +0.0.
            double sum = -0.0;
            for (auto it = w.begin(); it != w.end(); ++it) sum += *it;
            prev = w.empty() ? kRuleNaN : sum / double(n);
            out.push_back(prev);
            continue;
        }
        // For n = 3 alpha is 0.5, so a seed of 98.333 and a close of 105 give 101.667.
        prev = prev * (1.0 - alpha) + x[i] * alpha;
        out.push_back(prev);
    }
    return out;
}

std::vector<double> sorted_of(std::vector<double> w) {
    // NaN has no place in the ordering std::sort requires, so it must go before the sort. The
    // result can then be shorter than the window; rules that index it at fixed places rely on
    // closes being numbers.
    std::erase_if(w, [](double x) { return std::isnan(x); });
    std::sort(w.begin(), w.end());
    return w;
}

// The position in this table is also the plot number in the script, as the test writes one plot
// per entry in this order. Entries can be added anywhere as long as both sides go on reading the
// same table.
const RuleCase kRuleCases[] = {
    {"ta.change(close)",
     [](const Columns& b) {
         // The bar check comes before the subtraction since i - 1 would wrap at bar 0. Bar 1 gives
         // 102 - 95 = 7.
         return each_bar(b, [&](std::size_t i) { return i < 1 ? kRuleNaN : b.c[i] - b.c[i - 1]; });
     }},
    {"ta.change(close, 3)",
     [](const Columns& b) {
         return each_bar(b, [&](std::size_t i) { return i < 3 ? kRuleNaN : b.c[i] - b.c[i - 3]; });
     }},
    {"ta.change(volume > 1100) ? 1 : 0",
     [](const Columns& b) {
         // On a boolean the change is whether it flipped. Volume 1100 isn't above 1100, so the
         // first flips are at bar 4 (1200) and bar 8 (back to 1000). Bar 0 has nothing to compare
         // with and plots 0.
         return each_bar(b,
                         [&](std::size_t i) { return i < 1 ? 0.0 : double((b.v[i] > 1100) != (b.v[i - 1] > 1100)); });
     }},
    {"ta.crossover(close, open) ? 1 : 0",
     [](const Columns& b) {
         // The earlier bar may be equal, the current one may not. Bar 9 has close and open both 96
         // and bar 10 closes at 99 over an open of 96, so leaving a tie upwards counts as a cross
         // at bar 10.
         return each_bar(
             b, [&](std::size_t i) { return i < 1 ? 0.0 : double(b.c[i] > b.o[i] && b.c[i - 1] <= b.o[i - 1]); });
     }},
    {"ta.crossunder(close, open) ? 1 : 0",
     [](const Columns& b) {
         // The mirror of the crossover: bar 4 ties at 105, then bar 5 opens at 105 and closes at
         // 97, which counts.
         return each_bar(
             b, [&](std::size_t i) { return i < 1 ? 0.0 : double(b.c[i] < b.o[i] && b.c[i - 1] >= b.o[i - 1]); });
     }},
    {"ta.cross(close, open) ? 1 : 0",
     [](const Columns& b) {
         // Either direction counts, but a bar that merely reaches equality doesn't: bar 3, with
         // close and open both 105, gives 0.
         return each_bar(b, [&](std::size_t i) {
             if (i < 1) return 0.0;
             return double((b.c[i] > b.o[i] && b.c[i - 1] <= b.o[i - 1]) ||
                           (b.c[i] < b.o[i] && b.c[i - 1] >= b.o[i - 1]));
         });
     }},
    {"ta.cum(close)",
     [](const Columns& b) {
         double s = 0;
         // The assignment's value is the new total, so the current bar is already included.
         return each_bar(b, [&](std::size_t i) { return s += b.c[i]; });
     }},
    {"ta.max(close)",
     [](const Columns& b) {
         // Starts below any close so that the first bar sets it. The extreme runs over all bars so
         // far, with no window.
         double m = -1e300;
         return each_bar(b, [&](std::size_t i) { return m = std::max(m, b.c[i]); });
     }},
    {"ta.min(close)",
     [](const Columns& b) {
         double m = 1e300;
         return each_bar(b, [&](std::size_t i) { return m = std::min(m, b.c[i]); });
     }},
    {"ta.obv",
     [](const Columns& b) {
         double s = 0;
         // The whole volume is added or taken by the direction of the close, and an unchanged
         // close adds nothing. Bars 0 to 4 give 0, 1000, -100, 1000, 1000.
         return each_bar(b, [&](std::size_t i) {
             if (i > 0) s += (b.c[i] > b.c[i - 1] ? 1.0 : b.c[i] < b.c[i - 1] ? -1.0 : 0.0) * b.v[i];
             return s;
         });
     }},
    {"ta.accdist",
     [](const Columns& b) {
         double s = 0;
         // The volume is weighted by where the close lies in the bar, from -1 at the low to 1 at
         // the high. Bar 0 closes on its low and gives -1000. A bar without height is skipped, as
         // it would divide by zero, and the total carries over.
         return each_bar(b, [&](std::size_t i) {
             if (b.h[i] != b.l[i]) s += b.v[i] * ((2 * b.c[i] - b.l[i] - b.h[i]) / (b.h[i] - b.l[i]));
             return s;
         });
     }},
    {"ta.pvt",
     [](const Columns& b) {
         double s = 0;
         // Volume is scaled by the relative change of the close: bar 1 adds 1000 * 7 / 95 =
         // 73.684.
         return each_bar(b, [&](std::size_t i) {
             if (i > 0) s += b.v[i] * ((b.c[i] - b.c[i - 1]) / b.c[i - 1]);
             return s;
         });
     }},
    {"ta.wad",
     [](const Columns& b) {
         double s = 0;
         // A rise is measured from the lower of this low and the previous close, a fall from the
         // higher of this high and the previous close. Bar 1 adds 102 - 94 = 8, bar 2 adds 98 -
         // 103 = -5, so the total is 3. An equal close leaves it alone.
         return each_bar(b, [&](std::size_t i) {
             if (i == 0) return s;
             const double p = b.c[i - 1];
             if (b.c[i] > p) s += b.c[i] - std::min(b.l[i], p);
             else if (b.c[i] < p) s += b.c[i] - std::max(b.h[i], p);
             return s;
         });
     }},
    {"ta.nvi",
     [](const Columns& b) {
         double s = 1;
         // The index starts at 1 and compounds the close's relative change on bars where volume
         // fell. The first such bar is 8 (1300 to 1000), where the close goes from 100 to 96 and
         // the index to 0.96.
         return each_bar(b, [&](std::size_t i) {
             if (i > 0 && b.v[i - 1] > b.v[i]) s += (b.c[i] - b.c[i - 1]) / b.c[i - 1] * s;
             return s;
         });
     }},
    {"ta.pvi",
     [](const Columns& b) {
         double s = 1;
         // The counterpart for rising volume. Bar 2 is the first, giving 1 - 4 / 102 = 0.9608.
         // Equal volumes, as within each pair, move neither index.
         return each_bar(b, [&](std::size_t i) {
             if (i > 0 && b.v[i - 1] < b.v[i]) s += (b.c[i] - b.c[i - 1]) / b.c[i - 1] * s;
             return s;
         });
     }},
    {"ta.iii",
     [](const Columns& b) {
         return each_bar(b, [&](std::size_t i) {
             // One zero test covers both a bar without height and a bar without volume. Bar 0
             // gives (190 - 195) / (5 * 1000) = -0.001.
             const double den = (b.h[i] - b.l[i]) * b.v[i];
             return den == 0 ? kRuleNaN : (2 * b.c[i] - b.h[i] - b.l[i]) / den;
         });
     }},
    {"ta.wvad",
     [](const Columns& b) {
         // Unlike the accumulated totals above, each bar stands alone, so a bar without height is
         // NaN instead of carrying a value on. Bar 0 gives 1000 * (-5 / 5) = -1000.
         return each_bar(b, [&](std::size_t i) {
             return b.h[i] == b.l[i] ? kRuleNaN : b.v[i] * ((b.c[i] - b.o[i]) / (b.h[i] - b.l[i]));
         });
     }},
    {"ta.rising(close, 2) ? 1 : 0",
     [](const Columns& b) {
         // The current close must beat each of the two before it; those two needn't be in order.
         // Bar 3 counts as rising with 105 over 98 and 102, although bar 2 had fallen.
         return each_bar(
             b, [&](std::size_t i) { return i < 2 ? 0.0 : double(b.c[i] > b.c[i - 1] && b.c[i] > b.c[i - 2]); });
     }},
    {"ta.falling(close, 2) ? 1 : 0",
     [](const Columns& b) {
         // Bar 8 counts with 96 under 100 and 104. Bar 2 doesn't: 98 is under 102 but not under
         // 95.
         return each_bar(
             b, [&](std::size_t i) { return i < 2 ? 0.0 : double(b.c[i] < b.c[i - 1] && b.c[i] < b.c[i - 2]); });
     }},
    {"ta.barssince(close > open)",
     [](const Columns& b) {
         double since = kRuleNaN;
         // NaN until the condition first holds, then 0 on the bar where it holds. Bar 1 is the
         // first, so bars 1 to 6 give 0, 1, 2, 3, 4 and 0 again.
         return each_bar(b, [&](std::size_t i) {
             if (b.c[i] > b.o[i]) since = 0;
             else if (!std::isnan(since)) since += 1;
             return since;
         });
     }},
    {"ta.valuewhen(close > open, close, 1)",
     [](const Columns& b) {
         // Occurrence 1 is the one before the latest, and the current bar counts as the latest
         // when it qualifies, hence the push before the read. Closes 102 (bar 1) and 104 (bar 6)
         // qualify first, so the result is NaN up to bar 5 and 102 at bar 6.
         std::vector<double> seen;
         return each_bar(b, [&](std::size_t i) {
             if (b.c[i] > b.o[i]) seen.push_back(b.c[i]);
             return seen.size() < 2 ? kRuleNaN : seen[seen.size() - 2];
         });
     }},
    {"ta.pivothigh(close, 2, 1)",
     [](const Columns& b) {
         // The candidate is one bar back and is reported on the bar that completes its right side.
         // It must be strictly above older closes but may tie with the newer one, so a flat top is
         // reported once: 105 at bar 4 for the top at bar 3, nothing at bar 5.
         return each_bar(b, [&](std::size_t i) {
             if (i < 3) return kRuleNaN;
             const double t = b.c[i - 1];
             const bool pivot = t > b.c[i - 2] && t > b.c[i - 3] && t >= b.c[i];
             return pivot ? t : kRuleNaN;
         });
     }},
    {"ta.pivotlow(close, 1, 2)",
     [](const Columns& b) {
         // Two newer bars are needed here, so the candidate is two back. Ties again go to the
         // oldest: of the lows 96 at bars 8 and 9, the first is reported at bar 10 and the second
         // fails the strict test at bar 11.
         return each_bar(b, [&](std::size_t i) {
             if (i < 3) return kRuleNaN;
             const double t = b.c[i - 2];
             const bool pivot = t < b.c[i - 3] && t <= b.c[i - 1] && t <= b.c[i];
             return pivot ? t : kRuleNaN;
         });
     }},
    {"ta.percentrank(close, 4)",
     [](const Columns& b) {
         return each_bar(b, [&](std::size_t i) {
             if (i < 4) return kRuleNaN;
             int at_most = 0;
             // The current close is ranked against the four before it and isn't counted itself, so
             // five bars are needed. Ties count: at bar 4 the close 105 equals bar 3's, and the
             // rank is 100.
             for (std::size_t k = 1; k <= 4; ++k) at_most += b.c[i - k] <= b.c[i];
             return 100.0 * at_most / 4;
         });
     }},
    {"ta.median(close, 4)",
     [](const Columns& b) {
         // An even window takes the mean of the two middle values: bars 0 to 3 sort to 95, 98,
         // 102, 105 and give 100.
         return each_bar(b, [&](std::size_t i) {
             const auto w = sorted_of(newest(b.c, i, 4));
             return w.empty() ? kRuleNaN : (w[1] + w[2]) * 0.5;
         });
     }},
    {"ta.median(close, 5)",
     [](const Columns& b) {
         return each_bar(b, [&](std::size_t i) {
             const auto w = sorted_of(newest(b.c, i, 5));
             return w.empty() ? kRuleNaN : w[2];
         });
     }},
    {"ta.mode(close, 5)",
     [](const Columns& b) {
         return each_bar(b, [&](std::size_t i) {
             const auto w = sorted_of(newest(b.c, i, 5));
             if (w.empty()) return kRuleNaN;
             // The ascending order and the strict comparison below make the smallest value win a
             // tie. The closes of bars 4 to 8 are all different, so bar 8 gives their smallest,
             // 96; at bar 4 the repeated 105 wins.
             double best = w[0];
             long most = 0;
             for (double x : w) {
                 const long n = std::count(w.begin(), w.end(), x);
                 if (n > most) most = n, best = x;
             }
             return best;
         });
     }},
    {"ta.range(close, 4)",
     [](const Columns& b) {
         return each_bar(b, [&](std::size_t i) {
             const auto w = sorted_of(newest(b.c, i, 4));
             return w.empty() ? kRuleNaN : w.back() - w.front();
         });
     }},
    {"ta.cog(close, 4)",
     [](const Columns& b) {
         // The newest close has weight 1 and the oldest weight 4, which is why the window is read
         // newest first. At bar 3: -(105 + 2 * 98 + 3 * 102 + 4 * 95) / 400 = -2.4675.
         return each_bar(b, [&](std::size_t i) {
             const auto w = newest(b.c, i, 4);
             if (w.empty()) return kRuleNaN;
             double num = 0, sum = 0;
             for (std::size_t k = 0; k < 4; ++k) num += double(k + 1) * w[k], sum += w[k];
             return -num / sum;
         });
     }},
    {"ta.percentile_linear_interpolation(close, 5, 30)",
     [](const Columns& b) {
         return each_bar(b, [&](std::size_t i) {
             const auto w = sorted_of(newest(b.c, i, 5));
             if (w.empty()) return kRuleNaN;
             const double pos = 4 * 0.3;  // between the second and the third
             // The position runs over n - 1 gaps, so 1.2 is a fifth of the way from w[1] to w[2].
             // At bar 4 that is 98 + 0.2 * (102 - 98) = 98.8, a value that isn't in the window.
             return w[1] + (pos - 1) * (w[2] - w[1]);
         });
     }},
    {"ta.percentile_nearest_rank(close, 5, 30)",
     [](const Columns& b) {
         return each_bar(b, [&](std::size_t i) {
             const auto w = sorted_of(newest(b.c, i, 5));
             return w.empty() ? kRuleNaN : w[1];  // rank ceil(5 * 0.3) = 2
         });
     }},
    {"ta.percentile_nearest_rank(close, 5, 0)",
     [](const Columns& b) {
         // Zero percent would give rank 0, which no value has, so the rule takes the smallest.
         return each_bar(b, [&](std::size_t i) {
             const auto w = sorted_of(newest(b.c, i, 5));
             return w.empty() ? kRuleNaN : w[0];
         });
     }},
    {"ta.correlation(close, open, 5)",
     [](const Columns& b) {
         return each_bar(b, [&](std::size_t i) {
             const auto x = newest(b.c, i, 5), y = newest(b.o, i, 5);
             if (x.empty()) return kRuleNaN;
             double mx = 0, my = 0;
             for (std::size_t k = 0; k < 5; ++k) mx += x[k], my += y[k];
             mx /= 5, my /= 5;
             double cov = 0, vx = 0, vy = 0;
             for (std::size_t k = 0; k < 5; ++k)
                 cov += (x[k] - mx) * (y[k] - my), vx += (x[k] - mx) * (x[k] - mx), vy += (y[k] - my) * (y[k] - my);
             // The sums aren't divided by 5, since that factor cancels in the quotient. If either
             // series is constant over the window the quotient has no meaning and the result is
             // NaN.
             return vx * vy == 0 ? kRuleNaN : cov / std::sqrt(vx * vy);
         });
     }},
    {"ta.change(bar_index, 2)",
     [](const Columns& b) { return each_bar(b, [&](std::size_t i) { return i < 2 ? kRuleNaN : 2.0; }); }},
    {"ta.mode(close % 3, 7)",
     [](const Columns& b) {
         return each_bar(b, [&](std::size_t i) {
             auto w = newest(b.c, i, 7);
             // Reducing the closes to 0, 1 and 2 forces repeats in a window of 7. Bars 0 to 6
             // become 2, 0, 2, 0, 0, 1, 2: three zeros tie with three twos, and 0 wins as the
             // smaller.
             for (double& x : w) x = std::fmod(x, 3.0);
             w = sorted_of(w);
             if (w.empty()) return kRuleNaN;
             double best = w[0];
             long most = 0;
             for (double x : w) {
                 const long n = std::count(w.begin(), w.end(), x);
                 if (n > most) most = n, best = x;
             }
             return best;
         });
     }},
    {"ta.cmo(bar_index % 2 == 0 ? 1.0 : 2.0, 2)",
     [](const Columns& b) { return each_bar(b, [&](std::size_t i) { return i < 2 ? kRuleNaN : 0.0; }); }},
    {"ta.correlation(bar_index == 7 ? na : close, open, 5)",
     [](const Columns& b) {
         std::vector<double> xs, ys;
         return each_bar(b, [&](std::size_t i) {
             // A bar with na on one side drops the pair, open included. The window is the last
             // five kept pairs, so bar 7 repeats bar 6's result and bar 8 uses bars 3, 4, 5, 6 and
             // 8.
             if (i != 7) xs.push_back(b.c[i]), ys.push_back(b.o[i]);
             if (xs.size() < 5) return kRuleNaN;
             const std::size_t from = xs.size() - 5;
             double mx = 0, my = 0;
             for (std::size_t k = from; k < xs.size(); ++k) mx += xs[k], my += ys[k];
             mx /= 5, my /= 5;
             double cov = 0, vx = 0, vy = 0;
             for (std::size_t k = from; k < xs.size(); ++k)
                 cov += (xs[k] - mx) * (ys[k] - my), vx += (xs[k] - mx) * (xs[k] - mx),
                     vy += (ys[k] - my) * (ys[k] - my);
             return vx * vy == 0 ? kRuleNaN : cov / std::sqrt(vx * vy);
         });
     }},
    {"ta.stoch(bar_index == 5 ? na : close, high, low, 3)",
     [](const Columns& b) {
         std::vector<std::size_t> kept;  // the bars of numbers
         return each_bar(b, [&](std::size_t i) {
             // The na bar itself gives NaN, and its high and low stay out of later windows too:
             // bar 6 looks at bars 3, 4 and 6.
             if (i == 5) return kRuleNaN;
             kept.push_back(i);
             if (kept.size() < 3) return kRuleNaN;
             double hh = -1e300, ll = 1e300;
             for (std::size_t k = kept.size() - 3; k < kept.size(); ++k)
                 hh = std::max(hh, b.h[kept[k]]), ll = std::min(ll, b.l[kept[k]]);
             return hh == ll ? kRuleNaN : (b.c[i] - ll) / (hh - ll) * 100.0;
         });
     }},
    {"ta.tsi(close, 2, 3)",
     [](const Columns& b) {
         std::vector<double> m = {kRuleNaN}, am = {kRuleNaN};
         for (std::size_t i = 1; i < b.c.size(); ++i)
             m.push_back(b.c[i] - b.c[i - 1]), am.push_back(std::fabs(m.back()));
         // The changes are smoothed over the long length 3 first, then over the short length 2,
         // the signed ones above and the absolute ones below. The first change is at bar 1, so the
         // first result is at bar 4. The quotient stays between -1 and 1, not scaled to 100.
         const auto num = ema_of(ema_of(m, 3), 2), den = ema_of(ema_of(am, 3), 2);
         std::vector<double> out;
         for (std::size_t i = 0; i < num.size(); ++i) out.push_back(den[i] == 0 ? kRuleNaN : num[i] / den[i]);
         return out;
     }},
    {"ta.cmo(close, 3)",
     [](const Columns& b) {
         return each_bar(b, [&](std::size_t i) {
             if (i < 3) return kRuleNaN;
             double up = 0, down = 0;
             // Three changes need four closes, hence the check for i < 3. At bar 3 the changes are
             // 7, -4 and 7, so up is 14, down is 4 and the result is 10 / 18 * 100 = 55.56.
             for (std::size_t k = 0; k < 3; ++k) {
                 const double d = b.c[i - k] - b.c[i - k - 1];
                 (d >= 0 ? up : down) += std::fabs(d);
             }
             return up + down == 0 ? kRuleNaN : (up - down) / (up + down) * 100.0;
         });
     }},
    {"ta.mom(close, 2)",
     [](const Columns& b) {
         return each_bar(b, [&](std::size_t i) { return i < 2 ? kRuleNaN : b.c[i] - b.c[i - 2]; });
     }},
    {"ta.roc(close, 2)",
     [](const Columns& b) {
         return each_bar(b,
                         [&](std::size_t i) { return i < 2 ? kRuleNaN : (b.c[i] - b.c[i - 2]) / b.c[i - 2] * 100.0; });
     }},
    {"ta.stoch(close, high, low, 3)",
     [](const Columns& b) {
         return each_bar(b, [&](std::size_t i) {
             if (i < 2) return kRuleNaN;
             // At bar 2 the highest high is 104 and the lowest low 94, so a close of 98 gives 40.
             const double hh = std::max({b.h[i], b.h[i - 1], b.h[i - 2]}),
                          ll = std::min({b.l[i], b.l[i - 1], b.l[i - 2]});
             return hh == ll ? kRuleNaN : (b.c[i] - ll) / (hh - ll) * 100.0;
         });
     }},
    {"ta.wpr(3)",
     [](const Columns& b) {
         return each_bar(b, [&](std::size_t i) {
             if (i < 2) return kRuleNaN;
             const double hh = std::max({b.h[i], b.h[i - 1], b.h[i - 2]}),
                          ll = std::min({b.l[i], b.l[i - 1], b.l[i - 2]});
             // The distance is taken from the highest high, so the scale runs from -100 to 0: bar
             // 2 gives 100 * (98 - 104) / 10 = -60, the stochastic less 100.
             return hh == ll ? kRuleNaN : 100.0 * (b.c[i] - hh) / (hh - ll);
         });
     }},
    {"ta.tr(true)",
     [](const Columns& b) {
         return each_bar(b, [&](std::size_t i) {
             // The true argument asks for high less low on the first bar, which has no previous
             // close. Later a gap can exceed the bar's own height: bar 3 spans 104 to 107 after a
             // close of 98, so its true range is 9, not 3.
             if (i == 0) return b.h[0] - b.l[0];
             return std::max({b.h[i] - b.l[i], std::fabs(b.h[i] - b.c[i - 1]), std::fabs(b.l[i] - b.c[i - 1])});
         });
     }},
};

// The three lines of the tuple members, each against its rule.
struct TupleCase {
    const char* call;  // assigned to [a, b, c]
    // The outer index of the result is the line in the order a, b, c; the inner one is the bar.
    std::function<std::vector<std::vector<double>>(const Columns&)> rule;
};

const TupleCase kTupleCases[] = {
    {"ta.macd(close, 3, 5, 2)",
     [](const Columns& b) {
         // The slow average starts at bar 4, so the difference is NaN before that. The signal
         // needs two differences and starts at bar 5, and the histogram with it.
         const auto fast = ema_of(b.c, 3), slow = ema_of(b.c, 5);
         std::vector<double> macd;
         for (std::size_t i = 0; i < fast.size(); ++i) macd.push_back(fast[i] - slow[i]);
         const auto signal = ema_of(macd, 2);
         std::vector<double> hist;
         for (std::size_t i = 0; i < macd.size(); ++i) hist.push_back(macd[i] - signal[i]);
         return std::vector<std::vector<double>>{macd, signal, hist};
     }},
    {"ta.bb(close, 4, 2)",
     [](const Columns& b) {
         std::vector<std::vector<double>> out(3);
         for (std::size_t i = 0; i < b.c.size(); ++i) {
             const auto w = newest(b.c, i, 4);
             if (w.empty()) {
                 for (auto& line : out) line.push_back(kRuleNaN);
                 continue;
             }
             double sum = -0.0;
             for (double x : w) sum += x;
             const double basis = sum / 4;
             double var = -0.0;
             for (double x : w) var += (x - basis) * (x - basis);
             // The variance is divided by the full length, not by one less. At bar 3 the basis is
             // 100 and the squares sum to 58, so the deviation is sqrt(14.5) = 3.808 and the bands
             // lie 7.616 away on either side.
             const double dev = 2 * std::sqrt(var / 4);
             out[0].push_back(basis), out[1].push_back(basis + dev), out[2].push_back(basis - dev);
         }
         return out;
     }},
    {"ta.kc(close, 3, 1.5)",
     [](const Columns& b) {
         // Here the first bar has no true range, unlike ta.tr(true). The range average therefore
         // starts at bar 3, one bar after the basis, and at bar 2 the middle line is a number
         // while both bands are NaN.
         std::vector<double> tr = {kRuleNaN};
         for (std::size_t i = 1; i < b.c.size(); ++i)
             tr.push_back(std::max({b.h[i] - b.l[i], std::fabs(b.h[i] - b.c[i - 1]), std::fabs(b.l[i] - b.c[i - 1])}));
         const auto basis = ema_of(b.c, 3), range = ema_of(tr, 3);
         std::vector<std::vector<double>> out(3);
         for (std::size_t i = 0; i < basis.size(); ++i) {
             out[0].push_back(basis[i]);
             out[1].push_back(basis[i] + 1.5 * range[i]);
             out[2].push_back(basis[i] - 1.5 * range[i]);
         }
         return out;
     }},
    {"ta.kc(close, 3, 1.5, false)",
     [](const Columns& b) {
         // With false the range is plain high less low, known from bar 0, so the bands start
         // together with the basis at bar 2.
         std::vector<double> hl;
         for (std::size_t i = 0; i < b.c.size(); ++i) hl.push_back(b.h[i] - b.l[i]);
         const auto basis = ema_of(b.c, 3), range = ema_of(hl, 3);
         std::vector<std::vector<double>> out(3);
         for (std::size_t i = 0; i < basis.size(); ++i) {
             out[0].push_back(basis[i]);
             out[1].push_back(basis[i] + 1.5 * range[i]);
             out[2].push_back(basis[i] - 1.5 * range[i]);
         }
         return out;
     }},
    {"ta.vwap(bar_index == 3 ? na : close, bar_index % 10 == 0, 1)",
     [](const Columns& b) {
         std::vector<std::vector<double>> out(3);
         double sv = 0, sxv = 0, sx2v = 0;
         for (std::size_t i = 0; i < b.c.size(); ++i) {
             if (i % 10 == 0) sv = sxv = sx2v = 0;
             // The na bar adds neither price nor volume, so bar 3 repeats bar 2's three lines.
             // Adding its volume alone would pull the average down.
             if (i != 3) sv += b.v[i], sxv += b.c[i] * b.v[i], sx2v += b.c[i] * b.c[i] * b.v[i];
             const double vwap = sxv / sv;
             const double dev = std::sqrt(std::max(sx2v / sv - vwap * vwap, 0.0));
             out[0].push_back(vwap), out[1].push_back(vwap + dev), out[2].push_back(vwap - dev);
         }
         return out;
     }},
    {"ta.vwap(close, bar_index % 10 == 0, 1)",
     [](const Columns& b) {
         std::vector<std::vector<double>> out(3);
         double sv = 0, sxv = 0, sx2v = 0;
         for (std::size_t i = 0; i < b.c.size(); ++i) {
             // The sums are cleared before the bar is added, so the anchor bar belongs to the new
             // stretch. Clearing after the addition would lose it.
             if (i % 10 == 0) sv = sxv = sx2v = 0;
             sv += b.v[i], sxv += b.c[i] * b.v[i], sx2v += b.c[i] * b.c[i] * b.v[i];
             const double vwap = sxv / sv;
             // Rounding can leave the variance just below zero, where sqrt would give NaN, so it
             // is held at 0. At bar 1 the average is 98.5 and the variance 9714.5 - 9702.25 =
             // 12.25, so the bands are 102 and 95.
             const double dev = std::sqrt(std::max(sx2v / sv - vwap * vwap, 0.0));
             out[0].push_back(vwap), out[1].push_back(vwap + dev), out[2].push_back(vwap - dev);
         }
         return out;
     }},
};

bool near_rule(double got, double want) {
    // NaN has to meet NaN: a built-in that starts a bar early or late fails here, where a plain
    // comparison couldn't tell agreement from a miss.
    if (std::isnan(want) || std::isnan(got)) return std::isnan(want) && std::isnan(got);
    // The two sides may add in a different order, so rounding is allowed for: relative to the rule
    // above 1, absolute below it. A wanted 1000 tolerates 1e-6.
    return std::fabs(got - want) <= 1e-9 * std::max(1.0, std::fabs(want));
}

TEST(PineRules, EveryMemberGivesItsPlainRule) {
    const auto bars = rule_bars();
    const Columns columns(bars);
    std::string body;
    for (const auto& c : kRuleCases) body += std::string("plot(") + c.plot + ")\n";
    const auto plots = run_rules(body, bars);
    // Stops the test before the loops pair a plot with the wrong rule or read past the table.
    ASSERT_EQ(plots.size(), std::size(kRuleCases));
    for (std::size_t p = 0; p < plots.size(); ++p) {
        const auto want = kRuleCases[p].rule(columns);
        for (std::size_t i = 0; i < bars.size(); ++i)
            EXPECT_TRUE(near_rule(plots[p][i], want[i]))
                << kRuleCases[p].plot << " at bar " << i << ": " << plots[p][i] << ", the rule gives " << want[i];
    }
}

TEST(PineRules, EveryTupleMemberGivesItsPlainRule) {
    const auto bars = rule_bars();
    const Columns columns(bars);
    for (const auto& c : kTupleCases) {
        SCOPED_TRACE(c.call);
        // Each call gets a script of its own, since a, b and c are declared anew each time.
        const auto plots = run_rules(std::string("[a, b, c] = ") + c.call + "\nplot(a)\nplot(b)\nplot(c)\n", bars);
        ASSERT_EQ(plots.size(), 3u);
        const auto want = c.rule(columns);
        for (std::size_t p = 0; p < 3; ++p)
            for (std::size_t i = 0; i < bars.size(); ++i)
                EXPECT_TRUE(near_rule(plots[p][i], want[p][i]))
                    << "line " << p << " at bar " << i << ": " << plots[p][i] << ", the rule gives " << want[p][i];
    }
}

// The widths are the bands' spread over their basis.
TEST(PineRules, BandWidthsAreTheSpreadOverTheBasis) {
    const auto bars = rule_bars();
    // Both sides come from the script, so this checks the width against its own bands, whose
    // values the tuple test covers. Plots 0 and 1 belong to one pair, 2 and 3 to the other.
    const auto plots = run_rules(
        "[b1, u1, l1] = ta.bb(close, 4, 2)\nplot(ta.bbw(close, 4, 2))\nplot((u1 - l1) / b1)\n"
        "[b2, u2, l2] = ta.kc(close, 3, 1.5)\nplot(ta.kcw(close, 3, 1.5))\nplot((u2 - l2) / b2)\n",
        bars);
    ASSERT_EQ(plots.size(), 4u);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        EXPECT_TRUE(near_rule(plots[0][i], plots[1][i])) << "bbw at " << i;
        EXPECT_TRUE(near_rule(plots[2][i], plots[3][i])) << "kcw at " << i;
    }
}

// An occurrence far back keeps as many values as it needs past the 500 kept for any.
TEST(PineRules, AValueFarBackIsKept) {
    std::vector<series::Bar> bars = rule_bars();
    while (bars.size() < 700) {
        // Copies the bar 60 back, so the prices repeat in cycles while the time goes on rising.
        series::Bar b = bars[bars.size() - 60];
        b.time = bars.back().time + 86'400'000;
        bars.push_back(b);
    }
    const auto plots =
        run_rules("plot(ta.valuewhen(true, bar_index, 499))\nplot(ta.valuewhen(true, bar_index, 500))\n", bars);
    ASSERT_EQ(plots.size(), 2u);
    // The condition holds on every bar, so occurrence n is the bar index n back. Occurrence 499
    // needs 500 values and first exists at bar 499; at bar 699 it is 200. Occurrence 500 needs one
    // value more, which the second plot checks at the same edges.
    EXPECT_TRUE(std::isnan(plots[0][498]));
    EXPECT_EQ(plots[0][499], 0);
    EXPECT_EQ(plots[0][699], 200);
    EXPECT_TRUE(std::isnan(plots[1][499]));
    EXPECT_EQ(plots[1][500], 0);
    EXPECT_EQ(plots[1][699], 199);
}

// The longest ALMA is taken (one more is refused: PineScripts.FailuresStopTheScriptWithTheirTexts).
TEST(PineRules, TheLongestAlmaIsTaken) {
    const auto bars = rule_bars();
    // Two bars can't fill the window, so na is the right answer; the point is that the length is
    // accepted.
    const auto plots = run_rules("plot(ta.alma(close, 10000000, 0.85, 6))\n", {bars[0], bars[1]});
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_TRUE(std::isnan(plots[0][1]));
}

// A bar whose high crosses the SAR as the acceleration moved it reverses the
// trend, though the previous bar's high would have lifted a clamped SAR
// above it: the reversal is tested first, the clamp comes after.
TEST(PineRules, TheSarReversesBeforeItIsClamped) {
    // Rows are high, low, close, and the open is set to the close. The trend starts up at bar 1
    // and turns down at bar 3. The new low of 9.7 at bar 4 raises the acceleration to 0.04.
    const double hlc[][3] = {{10.2, 9.8, 10},   {10.6, 10, 10.5}, {10.5, 10, 10.2},   {10.2, 9.8, 9.9},
                             {10.2, 9.7, 10.2}, {10.5, 10, 10.4}, {10.4, 10.4, 10.4}, {10.49, 10.2, 10.3}};
    std::vector<series::Bar> bars;
    for (const auto& b : hlc)
        bars.push_back(
            series::Bar{1'704'067'200'000 + std::int64_t(bars.size()) * 86'400'000, b[2], b[0], b[1], b[2], 1000});
    const auto plots = run_rules("plot(ta.sar(0.02, 0.02, 0.2))\n", bars);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_TRUE(std::isnan(plots[0][0]));
    EXPECT_NEAR(plots[0][6], 10.5146944, 1e-9);
    // The step moves the SAR to 10.5146944 + 0.04 * (9.7 - 10.5146944) = 10.4821, under the high
    // of 10.49, so the trend turns and the SAR becomes the down move's lowest low. Clamping first
    // would have lifted it to bar 5's high of 10.5 and hidden the cross.
    EXPECT_EQ(plots[0][7], 9.7);
}

// Were the generator seeded anew on every bar, all bars would show the same number.
TEST(PineRules, ASeededRandomMovesOnFromBarToBar) {
    const auto bars = rule_bars();
    const auto plots = run_rules("plot(math.random(0, 1, 42))\n", bars);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_NE(plots[0][0], plots[0][1]);
    EXPECT_NE(plots[0][1], plots[0][2]);
}

}  // namespace
}  // namespace orv::pine

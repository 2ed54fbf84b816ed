// The other ta.* members: changes, crosses, running totals and extremes,
// volume indicators, conditions, pivots and window statistics.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "pine/natives/args.hpp"
#include "pine/natives/collection_args.hpp"
#include "pine/natives/ta_detail.hpp"

namespace orv::pine {

namespace {

using detail::arg_flag;
using detail::call_site_window;
using detail::fl;
using detail::float_tuple3;
using detail::state_for;
using detail::state_of_length;
using detail::ta_row;
using series::kNaN;

// Sorted ascending without the NaN values, -0 before +0.
std::vector<double> sorted_numbers(std::vector<double> v) {
    // With the NaN values gone, front() and back() are the true minimum and maximum, and an empty
    // result tells the callers that no number was given.
    std::erase_if(v, [](double x) { return std::isnan(x); });
    sort_float_list(v, false);  // the total order of floats puts -0 before +0
    return v;
}

// Works on the numbers that are left after NaN values are dropped. An even count takes the mean of
// the middle two: 1, 2, 3, 4 gives (2 + 3) * 0.5 = 2.5.
double median_of_list(std::vector<double> values) {
    auto v = sorted_numbers(std::move(values));
    if (v.empty()) return kNaN;
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) * 0.5;
}

double nearest_rank_of_list(std::vector<double> values, double p) {
    // This test has to come first: clamp lets NaN through, and turning a NaN rank into an index is
    // undefined.
    if (std::isnan(p)) return kNaN;
    auto v = sorted_numbers(std::move(values));
    if (v.empty()) return kNaN;
    p = std::clamp(p, 0.0, 100.0);
    // Picks a value that is in the list and never blends two. For 10, 20, 30, 40 and p = 50 the
    // rank is ceil(2) = 2, index 1, so 20. A p of 0 gives rank 0, which is caught below because 0
    // - 1 would wrap around.
    const double rank = std::ceil(double(v.size()) * p / 100.0);
    std::size_t index = rank <= 0 ? 0 : std::size_t(rank) - 1;
    index = std::min(index, v.size() - 1);
    return v[index];
}

// na and negative counts both become 0, so the callers can turn the result into an unsigned
// number.
std::int64_t count_arg(const Value& v) {
    const std::int64_t n = arg_int_or(v, 0);
    return n < 0 ? 0 : n;
}

}  // namespace

double percentile_linear(std::vector<double> values, double p) {
    if (std::isnan(p)) return kNaN;
    auto v = sorted_numbers(std::move(values));
    if (v.empty()) return kNaN;
    p = std::clamp(p, 0.0, 100.0);
    // The position runs from 0 to size - 1 and the result lies between its two neighbours. For 10,
    // 20, 30, 40 and p = 50 it is 1.5, so 20 + 0.5 * 10 = 25. At a whole position lo equals hi and
    // the value itself comes back.
    const double pos = double(v.size() - 1) * p / 100.0;
    const auto lo = std::size_t(std::floor(pos)), hi = std::size_t(std::ceil(pos));
    return v[lo] + (pos - double(lo)) * (v[hi] - v[lo]);
}

double mode_of(std::vector<double> values) {
    auto v = sorted_numbers(std::move(values));
    if (v.empty()) return kNaN;
    double best = v[0];
    std::size_t best_run = 0;
    // Steps through the sorted list one run of equal values at a time. Only a strictly longer run
    // replaces the best, so a tie goes to the smallest value: 1, 1, 2, 3, 3 gives 1, and a list
    // without repeats gives its minimum.
    for (std::size_t i = 0; i < v.size();) {
        std::size_t j = i;
        while (j < v.size() && v[j] == v[i]) ++j;
        if (j - i > best_run) {
            best_run = j - i;
            best = v[i];
        }
        i = j;
    }
    return best;
}

namespace detail {

// Most cases advance the state in `slot`, so a call site needs one call per bar, in order. Many
// use the constant key 0: their settings may change from bar to bar without losing what was
// gathered.
PineResult<Value> ta_other_call(TaFn fn, std::optional<TaSlot>& slot, std::span<const Value> args, const TaBar& bar) {
    const double x = arg_float(arg_at(args, 0));
    const double h = bar.high, l = bar.low, c = bar.close, v = bar.volume, o = bar.open;
    switch (fn) {
        case TaFn::Change: {
            const std::int64_t n = change_length(arg_at(args, 1));
            auto& s = state_for<TaChange>(slot, 0, [] { return TaChange{}; });
            s.length = n;
            // The longest length only grows, so a call site that goes from 10 to 2 and back still
            // passes 10 as the reach of its history.
            s.longest = std::max(s.longest, n);
            return change_of(s.past, arg_at(args, 0), n, s.longest);
        }
        case TaFn::Crossover:
        case TaFn::Crossunder:
        case TaFn::Cross: {
            auto& s = state_for<TaCross>(slot, 0, [] { return TaCross{}; });
            // The two flags say which directions count: crossover passes true and false,
            // crossunder false and true, cross true for both.
            return Value::boolean(
                cross_bar(s, x, arg_float(arg_at(args, 1)), fn != TaFn::Crossunder, fn != TaFn::Crossover));
        }
        case TaFn::Cum: {
            auto& s = state_for<TaTotal>(slot, 0, [] { return TaTotal{}; });
            if (!std::isnan(x)) s.total += x;
            return fl(s.total);
        }
        case TaFn::Max:
        case TaFn::Min: {
            auto& s = state_for<TaAccumulator>(slot, 0, [] { return TaAccumulator{}; });
            // A NaN total takes the first number for either member; after that only a strictly
            // better value replaces it. An na bar reports the extreme as it stands.
            if (!std::isnan(x) && (std::isnan(s.total) || (fn == TaFn::Max ? x > s.total : x < s.total))) s.total = x;
            return fl(s.total);
        }
        case TaFn::Obv:
        case TaFn::Accdist:
        case TaFn::Pvt:
        case TaFn::Wad:
        case TaFn::Nvi:
        case TaFn::Pvi: {
            const bool index = fn == TaFn::Nvi || fn == TaFn::Pvi;
            // One state serves six members: a running total with the previous close and volume.
            // The four sums start at 0; nvi and pvi start at NaN, which their branch below turns
            // into 1.
            auto& s = state_for<TaAccumulator>(slot, 0, [&] { return TaAccumulator{index ? kNaN : 0.0, kNaN, kNaN}; });
            const double p = s.prev_close;
            // Stays NaN unless a branch finds something to add, and a NaN term leaves the total as
            // it is. The first bar has no previous close, so obv, pvt and wad add nothing on it.
            double term = kNaN;
            switch (fn) {
                case TaFn::Obv: {
                    const double d = c - p;
                    // Adds the whole volume on a rise, takes it away on a fall and adds 0 when the
                    // close is unchanged.
                    term = std::isnan(d) ? kNaN : (d > 0 ? 1.0 : d < 0 ? -1.0 : 0.0) * v;
                    break;
                }
                case TaFn::Accdist:
                    // A bar with no range is skipped, as the division has no meaning there. High
                    // 12, low 10, close 11.5 and volume 100 add 100 * (1 / 2) = 50.
                    if (h != l) term = v * ((2 * c - l - h) / (h - l));
                    break;
                case TaFn::Pvt: term = v * ((c - p) / p); break;
                case TaFn::Wad:
                    // Measures a rise from the lower of this low and the previous close, and a
                    // fall from the higher of this high and that close. Close 12 after 10 with a
                    // low of 9 adds 3; an unchanged close adds nothing.
                    if (c > p) term = c - (std::isnan(l) || std::isnan(p) ? kNaN : std::min(l, p));
                    else if (c < p) term = c - (std::isnan(h) || std::isnan(p) ? kNaN : std::max(h, p));
                    break;
                default: {
                    // The changes below multiply the total, so it could never leave 0 or NaN by
                    // itself; both are set to 1 first.
                    if (s.total == 0.0 || std::isnan(s.total)) s.total = 1.0;
                    const double pv = std::isnan(s.prev_volume) ? 0.0 : s.prev_volume;
                    // nvi moves only when volume fell and pvi only when it rose. An na volume
                    // makes both comparisons false, so the index holds.
                    const bool moved = fn == TaFn::Nvi ? pv > v : pv < v;
                    const bool usable = p != 0.0 && !std::isnan(p) && c != 0.0 && !std::isnan(c);
                    // Compounds the relative change of the close: a total of 1 with a close going
                    // from 100 to 110 becomes 1.1.
                    if (moved && usable) s.total += (c - p) / p * s.total;
                    break;
                }
            }
            if (!index && !std::isnan(term)) s.total += term;
            // Stored after the term is worked out, and on every bar, even one that added nothing.
            // An na close is stored as well, so the next bar has no previous close to compare
            // with.
            s.prev_close = c;
            s.prev_volume = v;
            return fl(s.total);
        }
        case TaFn::Iii: {
            // Zero range and zero volume both make the divisor 0, so one test covers them and
            // gives na.
            const double den = (h - l) * v;
            return fl(den == 0.0 ? kNaN : (2 * c - h - l) / den);
        }
        case TaFn::Wvad: return fl(h == l ? kNaN : v * ((c - o) / (h - l)));
        case TaFn::Rising:
        case TaFn::Falling: {
            auto n = arg_length(arg_at(args, 1));
            if (!n) return pine_fail(n.error());
            const std::size_t back = std::size_t(*n);
            // Holds the current value and `back` earlier ones. The largest size is left as it is
            // because adding 1 would wrap to 0.
            auto& w = call_site_window(slot, back == SIZE_MAX ? back : back + 1, x);
            if (w.len <= back) return Value::boolean(false);
            const double now = series::window_get(w, 0);
            for (std::size_t k = 1; k <= back; ++k) {
                const double past = series::window_get(w, k);
                // Compares the current value with each earlier one, not neighbour with neighbour:
                // 3, 4, 2, 5 is rising for length 3. The test is written as a negation so that a
                // NaN on either side gives false.
                if (!(fn == TaFn::Rising ? now > past : now < past)) return Value::boolean(false);
            }
            return Value::boolean(true);
        }
        case TaFn::Barssince: {
            auto& s = state_for<TaBarsSince>(slot, 0, [] { return TaBarsSince{}; });
            if (truth(arg_at(args, 0))) {
                s.count = 0;
                return Value::integer(0);
            }
            // A negative count means the condition has not held yet, so the answer is na. Once it
            // has, each later bar adds one: true on bar 10 gives 3 on bar 13.
            if (s.count < 0) return Value::na();
            ++s.count;
            return Value::integer(s.count);
        }
        case TaFn::Valuewhen: {
            auto& s = state_for<TaValueWhen>(slot, 0, [] { return TaValueWhen{}; });
            const auto k = std::uint64_t(count_arg(arg_at(args, 2)));
            // Remembers the deepest occurrence asked for, as a number of values: occurrence 0
            // needs one. The test keeps k + 1 from wrapping.
            s.largest = std::max(s.largest, k == UINT64_MAX ? k : k + 1);
            // Stored before the lookup below, so on a bar where the condition holds, occurrence 0
            // is that bar's own source.
            if (truth(arg_at(args, 0))) s.values.push_back(arg_at(args, 1));
            // At least 500 values are kept, so an occurrence that varies below 500 finds its value
            // if enough were stored. A deeper request raises the limit from then on but can't
            // bring back values already dropped.
            const std::uint64_t keep = std::max<std::uint64_t>(500, s.largest);
            while (s.values.size() > keep) s.values.pop_front();
            if (s.values.size() <= k) return Value::na();
            // The newest value is at the back: with five stored and k = 1 the index is 5 - 1 - 1 =
            // 3.
            return s.values[s.values.size() - 1 - std::size_t(k)];
        }
        case TaFn::Pivothigh:
        case TaFn::Pivotlow: {
            // Each count is at most 2^63 - 1, so left + right + 1 still fits in 64 unsigned bits.
            const auto left = std::uint64_t(count_arg(arg_at(args, 1)));
            const auto right = std::uint64_t(count_arg(arg_at(args, 2)));
            // A window longer than any run can hold simply never fills.
            const std::uint64_t span = std::min<std::uint64_t>(left + right + 1, std::uint64_t(1) << 62);
            auto& w = call_site_window(slot, std::size_t(span), x);
            if (w.push_count < span) return Value::na();
            // The candidate lies `right` bars back, so a pivot is reported that many bars after it
            // happened. With left 2 and right 1, index 1 is the candidate, 2 and 3 are the older
            // bars and 0 the newer one.
            const double t = series::window_get(w, std::size_t(right));
            if (std::isnan(t)) return Value::na();
            const bool high = fn == TaFn::Pivothigh;
            for (std::uint64_t k = right + 1; k <= right + left; ++k) {
                const double u = series::window_get(w, std::size_t(k));
                // Older bars must be strictly beaten while newer ones, in the loop below, may be
                // equal, so of two equal neighbouring highs only the first is a pivot. In 3, 5, 5,
                // 2 with one bar each side, that is the first 5. An na neighbour is passed over.
                if (!std::isnan(u) && !(high ? t > u : t < u)) return Value::na();
            }
            for (std::uint64_t k = 0; k < right; ++k) {
                const double u = series::window_get(w, std::size_t(k));
                if (!std::isnan(u) && !(high ? t >= u : t <= u)) return Value::na();
            }
            return fl(t);
        }
        case TaFn::Percentrank: {
            auto n = arg_length(arg_at(args, 1));
            if (!n) return pine_fail(n.error());
            const std::size_t back = std::size_t(*n);
            auto& w = call_site_window(slot, back == SIZE_MAX ? back : back + 1, x);
            const double now = series::window_get(w, 0);
            if (w.len <= back || std::isnan(now)) return fl(kNaN);
            // Counts the earlier values that are no greater than the current one, which is not
            // counted itself. An na among them is never counted but stays in the divisor: 3, 5, 7,
            // na against 5 gives 2 / 4, so 50.
            std::size_t at_most = 0;
            for (std::size_t k = 1; k <= back; ++k)
                if (series::window_get(w, k) <= now) ++at_most;
            return fl(100.0 * double(at_most) / double(back));
        }
        case TaFn::Median:
        case TaFn::Mode:
        case TaFn::Range:
        case TaFn::Cog:
        case TaFn::PercentileLinear:
        case TaFn::PercentileNearestRank: {
            auto n = arg_length(arg_at(args, 1));
            if (!n) return pine_fail(n.error());
            const auto len = std::size_t(*n);
            auto& w = call_site_window(slot, len, x);
            // The window must hold `len` entries first. Apart from cog, the statistics then drop
            // the NaN values, so they may rest on fewer numbers than that.
            if (w.len < len) return fl(kNaN);
            std::vector<double> values = series::window_values(w, len);
            switch (fn) {
                case TaFn::Median: return fl(median_of_list(std::move(values)));
                case TaFn::Mode: return fl(mode_of(std::move(values)));
                case TaFn::Range: {
                    auto sorted = sorted_numbers(std::move(values));
                    return fl(sorted.empty() ? kNaN : sorted.back() - sorted.front());
                }
                case TaFn::Cog: {
                    double num = 0.0, sum = 0.0;
                    for (std::size_t i = 0; i < values.size(); ++i) {
                        // The weights follow the order window_values returns, so the list must not
                        // be sorted here. One na makes the sum NaN and the result na. A list of 1,
                        // 2, 3 gives -(1 + 4 + 9) / 6, about -2.33.
                        num += double(i + 1) * values[i];
                        sum += values[i];
                    }
                    if (std::isnan(sum) || sum == 0.0) return fl(kNaN);
                    return fl(-num / sum);
                }
                case TaFn::PercentileLinear:
                    return fl(percentile_linear(std::move(values), arg_float(arg_at(args, 2))));
                default: return fl(nearest_rank_of_list(std::move(values), arg_float(arg_at(args, 2))));
            }
        }
        case TaFn::Correlation: {
            auto n = arg_length(arg_at(args, 2));
            if (!n) return pine_fail(n.error());
            const auto len = std::size_t(*n);
            auto& s = state_of_length<TaTwoWindows>(slot, std::uint64_t(*n), len, [&] {
                return TaTwoWindows{series::window_new(len), series::window_new(len)};
            });
            // Pairs with an na are skipped: the windows hold the newest `length` pairs of numbers.
            const double y = arg_float(arg_at(args, 1));
            // Both windows are pushed together or not at all, which keeps index i in each of them
            // on the same bar.
            if (!std::isnan(x) && !std::isnan(y)) {
                series::window_push(s.a, x);
                series::window_push(s.b, y);
            }
            if (s.a.len < len || s.b.len < len) return fl(kNaN);
            const auto a = series::window_values(s.a, len), b = series::window_values(s.b, len);
            double sa = 0.0, sb = 0.0;
            for (std::size_t i = 0; i < len; ++i) {
                if (std::isnan(a[i]) || std::isnan(b[i])) return fl(kNaN);
                sa += a[i];
                sb += b[i];
            }
            const double ma = sa / double(len), mb = sb / double(len);
            double cov = 0.0, va = 0.0, vb = 0.0;
            for (std::size_t i = 0; i < len; ++i) {
                cov += (a[i] - ma) * (b[i] - mb);
                va += (a[i] - ma) * (a[i] - ma);
                vb += (b[i] - mb) * (b[i] - mb);
            }
            // The sums are not divided by the length, because that factor cancels in the quotient.
            // For 1, 2, 3 against 2, 4, 6: cov 4, va 2, vb 8, so 4 / sqrt(16) = 1. A flat series
            // has a spread of 0 and gives na.
            const double spread = va * vb;
            return fl(spread == 0.0 ? kNaN : cov / std::sqrt(spread));
        }
        default: break;
    }
    return fl(kNaN);
}

}  // namespace detail

BuiltinRows ta_other_builtins() {
    // These rows tell family_dispatch which members ta_other_call serves. Iii and Wvad carry no
    // state flag, in step with ta_handler, which gives them an empty slot that ends with the call;
    // anything they stored there would be lost by the next bar.
    static const BuiltinRow rows[] = {
        ta_row<TaFn::Change, &detail::ta_other_call>("source,length", kState),
        ta_row<TaFn::Crossover, &detail::ta_other_call>("source1,source2", kState),
        ta_row<TaFn::Crossunder, &detail::ta_other_call>("source1,source2", kState),
        ta_row<TaFn::Cross, &detail::ta_other_call>("source1,source2", kState),
        ta_row<TaFn::Cum, &detail::ta_other_call>("source", kState),
        ta_row<TaFn::Obv, &detail::ta_other_call>("", kStateVariable),
        ta_row<TaFn::Accdist, &detail::ta_other_call>("", kStateVariable),
        ta_row<TaFn::Pvt, &detail::ta_other_call>("", kStateVariable),
        ta_row<TaFn::Wad, &detail::ta_other_call>("", kStateVariable),
        ta_row<TaFn::Iii, &detail::ta_other_call>("", kVariable),
        ta_row<TaFn::Wvad, &detail::ta_other_call>("", kVariable),
        ta_row<TaFn::Nvi, &detail::ta_other_call>("", kStateVariable),
        ta_row<TaFn::Pvi, &detail::ta_other_call>("", kStateVariable),
        ta_row<TaFn::Rising, &detail::ta_other_call>("source,length", kState),
        ta_row<TaFn::Falling, &detail::ta_other_call>("source,length", kState),
        ta_row<TaFn::Barssince, &detail::ta_other_call>("condition", kState),
        ta_row<TaFn::Valuewhen, &detail::ta_other_call>("condition,source,occurrence", kState),
        ta_row<TaFn::Pivothigh, &detail::ta_other_call>("source,leftbars,rightbars", kState),
        ta_row<TaFn::Pivotlow, &detail::ta_other_call>("source,leftbars,rightbars", kState),
        ta_row<TaFn::Percentrank, &detail::ta_other_call>("source,length", kState),
        ta_row<TaFn::Median, &detail::ta_other_call>("source,length", kState),
        ta_row<TaFn::Mode, &detail::ta_other_call>("source,length", kState),
        ta_row<TaFn::Range, &detail::ta_other_call>("source,length", kState),
        ta_row<TaFn::Correlation, &detail::ta_other_call>("source1,source2,length", kState),
        ta_row<TaFn::Cog, &detail::ta_other_call>("source,length", kState),
        ta_row<TaFn::PercentileLinear, &detail::ta_other_call>("source,length,percentage", kState),
        ta_row<TaFn::PercentileNearestRank, &detail::ta_other_call>("source,length,percentage", kState),
        ta_row<TaFn::Max, &detail::ta_other_call>("source", kState),
        ta_row<TaFn::Min, &detail::ta_other_call>("source", kState),
    };
    return rows;
}

}  // namespace orv::pine

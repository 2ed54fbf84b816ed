// ta.* members over several bar fields or tuples (trend, bands, volume
// indicators) and over the call site's window (conditions, pivots, statistics).
#include <algorithm>
#include <cmath>
#include <limits>

#include "pine/natives/args.hpp"
#include "pine/natives/ta_detail.hpp"

namespace orv::pine {

namespace {

using detail::arg_flag;
using detail::call_site_window;
using detail::float_tuple3;
using detail::state_for;
using series::kNaN;

Value fl(double x) { return Value::floating(x); }

double ulen(std::int64_t n) { return double(std::uint64_t(n)); }

// Sorted ascending without the NaN values, -0 before +0.
std::vector<double> sorted_numbers(std::vector<double> v) {
    std::erase_if(v, [](double x) { return std::isnan(x); });
    std::sort(v.begin(), v.end(), [](double a, double b) {
        return a < b || (a == b && std::signbit(a) && !std::signbit(b));
    });
    return v;
}

double median_of_list(std::vector<double> values) {
    auto v = sorted_numbers(std::move(values));
    if (v.empty()) return kNaN;
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) * 0.5;
}

double nearest_rank_of_list(std::vector<double> values, double p) {
    if (std::isnan(p)) return kNaN;
    auto v = sorted_numbers(std::move(values));
    if (v.empty()) return kNaN;
    p = std::clamp(p, 0.0, 100.0);
    const double rank = std::ceil(double(v.size()) * p / 100.0);
    std::size_t index = rank <= 0 ? 0 : std::size_t(rank) - 1;
    index = std::min(index, v.size() - 1);
    return v[index];
}

// The greatest (or least) held value of a window, NaN values skipped.
double window_extreme(const series::RollingWindow& w, bool is_max) {
    double best = kNaN;
    w.for_each_newest(w.len, [&](double v) {
        if (std::isnan(v)) return;
        if (std::isnan(best) || (is_max ? v > best : v < best)) best = v;
    });
    return best;
}

// Max of the operands that are numbers.
double max_skipping_nan(std::initializer_list<double> xs) {
    double best = kNaN;
    for (double x : xs)
        if (!std::isnan(x) && (std::isnan(best) || x > best)) best = x;
    return best;
}

PineResult<std::int64_t> first_bad_length(std::span<const Value> args, std::initializer_list<std::size_t> at,
                                          std::int64_t* out) {
    std::size_t k = 0;
    for (std::size_t i : at) {
        auto n = arg_length(arg_at(args, i));
        if (!n) return pine_fail(n.error());
        out[k++] = *n;
    }
    return 0;
}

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
    const double pos = double(v.size() - 1) * p / 100.0;
    const auto lo = std::size_t(std::floor(pos)), hi = std::size_t(std::ceil(pos));
    return v[lo] + (pos - double(lo)) * (v[hi] - v[lo]);
}

double mode_of(std::vector<double> values) {
    auto v = sorted_numbers(std::move(values));
    if (v.empty()) return kNaN;
    double best = v[0];
    std::size_t best_run = 0;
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

PineResult<Value> ta_call_more(TaFn fn, std::optional<TaSlot>& slot, std::span<const Value> args, const TaBar& bar) {
    const double x = arg_float(arg_at(args, 0));
    const double h = bar.high, l = bar.low, c = bar.close, v = bar.volume, o = bar.open;
    switch (fn) {
        case TaFn::Dmi: {
            std::int64_t n[2];
            if (auto e = first_bad_length(args, {0, 1}, n); !e) return pine_fail(e.error());
            auto& s = state_for<series::DmiState>(slot, state_key({ulen(n[0]), ulen(n[1])}),
                                                  [&] { return series::dmi_new(std::size_t(n[0]), std::size_t(n[1])); });
            const series::Dmi d = series::dmi_update(s, h, l, c);
            return float_tuple3(d.plus_di, d.minus_di, d.adx);
        }
        case TaFn::Sar: {
            const double start = x, inc = arg_float(arg_at(args, 1)), max = arg_float(arg_at(args, 2));
            auto& s = state_for<series::SarState>(slot, state_key({start, inc, max}),
                                                  [&] { return series::sar_new(start, inc, max); });
            return fl(series::sar_update(s, h, l, c));
        }
        case TaFn::Supertrend: {
            const double factor = x;
            auto n = arg_length(arg_at(args, 1));
            if (!n) return pine_fail(n.error());
            auto& s = state_for<series::SupertrendState>(slot, state_key({factor, ulen(*n)}),
                                                         [&] { return series::supertrend_new(std::size_t(*n), factor); });
            const series::Supertrend st = series::supertrend_update(s, h, l, c);
            return Value::make_tuple({fl(st.value), Value::integer(std::int64_t(st.direction))});
        }
        case TaFn::Vwap: {
            auto& s = state_for<TaVwap>(slot, 0, [] { return TaVwap{}; });
            const Value& anchor = arg_at(args, 1);
            const bool reset = bar.bar_index == 0 || (anchor.tag == ValueTag::Na ? bar.new_session : arg_flag(anchor, false));
            if (reset) s = TaVwap{};
            if (!std::isnan(x) && !std::isnan(v)) {
                s.volume += v;
                s.volume_price += x * v;
                s.volume_price2 += (x * x) * v;
            }
            const double vwap = s.volume == 0.0 ? kNaN : s.volume_price / s.volume;
            const double m = arg_float(arg_at(args, 2));
            if (std::isnan(m)) return fl(vwap);
            double var = s.volume_price2 / s.volume - vwap * vwap;
            if (std::isnan(var) || var < 0.0) var = 0.0;
            const double dev = std::sqrt(var) * m;
            return float_tuple3(vwap, vwap + dev, vwap - dev);
        }
        case TaFn::Max:
        case TaFn::Min: {
            auto& s = state_for<TaAccumulator>(slot, 0, [] { return TaAccumulator{}; });
            if (!std::isnan(x) && (std::isnan(s.total) || (fn == TaFn::Max ? x > s.total : x < s.total))) s.total = x;
            return fl(s.total);
        }
        case TaFn::Macd: {
            std::int64_t n[3];
            if (auto e = first_bad_length(args, {1, 2, 3}, n); !e) return pine_fail(e.error());
            auto& s = state_for<TaMacd>(slot, state_key({ulen(n[0]), ulen(n[1]), ulen(n[2])}), [&] {
                return TaMacd{series::ema_new(std::size_t(n[0])), series::ema_new(std::size_t(n[1])),
                              series::ema_new(std::size_t(n[2]))};
            });
            const double macd = series::ema_update(s.fast, x) - series::ema_update(s.slow, x);
            const double signal = series::ema_update(s.signal, macd);
            return float_tuple3(macd, signal, macd - signal);
        }
        case TaFn::Tsi: {
            std::int64_t n[2];
            if (auto e = first_bad_length(args, {1, 2}, n); !e) return pine_fail(e.error());
            const auto short_len = std::size_t(n[0]), long_len = std::size_t(n[1]);
            auto& s = state_for<TaTsi>(slot, state_key({ulen(n[0]), ulen(n[1])}), [&] {
                return TaTsi{kNaN, series::ema_new(long_len), series::ema_new(short_len), series::ema_new(long_len),
                             series::ema_new(short_len)};
            });
            const double m = x - s.prev;
            s.prev = x;
            const double num = series::ema_update(s.b, series::ema_update(s.a, m));
            const double den = series::ema_update(s.d, series::ema_update(s.c, std::fabs(m)));
            return fl(den == 0.0 ? kNaN : num / den);
        }
        case TaFn::Bb:
        case TaFn::Bbw: {
            auto n = arg_length(arg_at(args, 1));
            if (!n) return pine_fail(n.error());
            const auto len = std::size_t(*n);
            auto& s = state_for<TaBands>(slot, std::uint64_t(*n), [&] {
                return TaBands{series::window_new(len), series::window_new(len)};
            });
            series::window_push(s.mean, x);
            series::window_push(s.dev, x);
            const double basis = series::window_mean(s.mean, len);
            double var = kNaN;
            if (s.dev.len >= len) {
                double sum = -0.0;
                s.dev.for_each_newest(len, [&](double y) {
                    double d = y - basis;
                    if (std::fabs(d) <= 1e-10) d = 0.0;
                    sum += d * d;
                });
                var = sum / double(len);
            }
            const double dev = arg_float(arg_at(args, 2)) * std::sqrt(var);
            const double upper = basis + dev, lower = basis - dev;
            if (fn == TaFn::Bb) return float_tuple3(basis, upper, lower);
            return fl(basis == 0.0 ? kNaN : (upper - lower) / basis);
        }
        case TaFn::Kc:
        case TaFn::Kcw: {
            auto n = arg_length(arg_at(args, 1));
            if (!n) return pine_fail(n.error());
            const auto len = std::size_t(*n);
            auto& s = state_for<TaKeltner>(slot, std::uint64_t(*n), [&] {
                return TaKeltner{series::ema_new(len), series::ema_new(len), kNaN};
            });
            const bool use_tr = arg_flag(arg_at(args, 3), true);
            const double p = s.prev_close;
            const double tr = std::isnan(p) ? kNaN : max_skipping_nan({h - l, std::fabs(h - p), std::fabs(l - p)});
            s.prev_close = c;
            const double range = use_tr ? tr : h - l;
            const double basis = series::ema_update(s.basis, x);
            const double avg = series::ema_update(s.range, range);
            const double mult = arg_float(arg_at(args, 2));
            const double upper = basis + mult * avg, lower = basis - mult * avg;
            if (fn == TaFn::Kc) return float_tuple3(basis, upper, lower);
            return fl(basis == 0.0 ? kNaN : (upper - lower) / basis);
        }
        case TaFn::Wpr: {
            auto n = arg_length(arg_at(args, 0));
            if (!n) return pine_fail(n.error());
            const auto len = std::size_t(*n);
            auto& s = state_for<TaTwoWindows>(slot, std::uint64_t(*n), [&] {
                return TaTwoWindows{series::window_new(len), series::window_new(len)};
            });
            series::window_push(s.a, h);
            series::window_push(s.b, l);
            if (s.a.len < len) return fl(kNaN);
            const double hh = window_extreme(s.a, true), ll = window_extreme(s.b, false);
            const double span = hh - ll;
            if (span == 0.0 || std::isnan(span)) return fl(kNaN);
            return fl(100.0 * (c - hh) / span);
        }
        case TaFn::Obv: case TaFn::Accdist: case TaFn::Pvt: case TaFn::Wad: case TaFn::Nvi: case TaFn::Pvi: {
            const bool index = fn == TaFn::Nvi || fn == TaFn::Pvi;
            auto& s = state_for<TaAccumulator>(slot, 0, [&] { return TaAccumulator{index ? kNaN : 0.0, kNaN, kNaN}; });
            const double p = s.prev_close;
            double term = kNaN;
            switch (fn) {
                case TaFn::Obv: {
                    const double d = c - p;
                    term = std::isnan(d) ? kNaN : (d > 0 ? 1.0 : d < 0 ? -1.0 : 0.0) * v;
                    break;
                }
                case TaFn::Accdist:
                    if (h != l) term = v * ((2 * c - l - h) / (h - l));
                    break;
                case TaFn::Pvt: term = v * ((c - p) / p); break;
                case TaFn::Wad:
                    if (c > p) term = c - (std::isnan(l) || std::isnan(p) ? kNaN : std::min(l, p));
                    else if (c < p) term = c - (std::isnan(h) || std::isnan(p) ? kNaN : std::max(h, p));
                    break;
                default: {
                    if (s.total == 0.0 || std::isnan(s.total)) s.total = 1.0;
                    const double pv = std::isnan(s.prev_volume) ? 0.0 : s.prev_volume;
                    const bool moved = fn == TaFn::Nvi ? pv > v : pv < v;
                    const bool usable = p != 0.0 && !std::isnan(p) && c != 0.0 && !std::isnan(c);
                    if (moved && usable) s.total += (c - p) / p * s.total;
                    break;
                }
            }
            if (!index && !std::isnan(term)) s.total += term;
            s.prev_close = c;
            s.prev_volume = v;
            return fl(s.total);
        }
        case TaFn::Iii: {
            const double den = (h - l) * v;
            return fl(den == 0.0 ? kNaN : (2 * c - h - l) / den);
        }
        case TaFn::Wvad: return fl(h == l ? kNaN : v * ((c - o) / (h - l)));
        case TaFn::Rising:
        case TaFn::Falling: {
            auto n = arg_length(arg_at(args, 1));
            if (!n) return pine_fail(n.error());
            const std::size_t back = std::size_t(*n);
            auto& w = call_site_window(slot, back == SIZE_MAX ? back : back + 1, x);
            if (w.push_count <= back) return Value::boolean(false);
            const double now = series::window_get(w, 0);
            for (std::size_t k = 1; k <= back; ++k) {
                const double past = series::window_get(w, k);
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
            if (s.count < 0) return Value::na();
            ++s.count;
            return Value::integer(s.count);
        }
        case TaFn::Valuewhen: {
            auto& s = state_for<TaValueWhen>(slot, 0, [] { return TaValueWhen{}; });
            const auto k = std::uint64_t(count_arg(arg_at(args, 2)));
            s.largest = std::max(s.largest, k == UINT64_MAX ? k : k + 1);
            if (truth(arg_at(args, 0))) s.values.push_back(arg_at(args, 1));
            const std::uint64_t keep = std::max<std::uint64_t>(500, s.largest);
            while (s.values.size() > keep) s.values.pop_front();
            if (s.values.size() <= k) return Value::na();
            return s.values[s.values.size() - 1 - std::size_t(k)];
        }
        case TaFn::Pivothigh:
        case TaFn::Pivotlow: {
            const auto left = std::uint64_t(count_arg(arg_at(args, 1)));
            const auto right = std::uint64_t(count_arg(arg_at(args, 2)));
            // A window longer than any run can hold simply never fills.
            const std::uint64_t span = std::min<std::uint64_t>(left + right + 1, std::uint64_t(1) << 62);
            auto& w = call_site_window(slot, std::size_t(span), x);
            if (w.push_count < span) return Value::na();
            const double t = series::window_get(w, std::size_t(right));
            if (std::isnan(t)) return Value::na();
            const bool high = fn == TaFn::Pivothigh;
            for (std::uint64_t k = right + 1; k <= right + left; ++k) {
                const double u = series::window_get(w, std::size_t(k));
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
            if (w.push_count <= back || std::isnan(now)) return fl(kNaN);
            std::size_t at_most = 0;
            for (std::size_t k = 1; k <= back; ++k)
                if (series::window_get(w, k) <= now) ++at_most;
            return fl(100.0 * double(at_most) / double(back));
        }
        case TaFn::Median: case TaFn::Mode: case TaFn::Range: case TaFn::Cog:
        case TaFn::PercentileLinear: case TaFn::PercentileNearestRank: {
            auto n = arg_length(arg_at(args, 1));
            if (!n) return pine_fail(n.error());
            const auto len = std::size_t(*n);
            auto& w = call_site_window(slot, len, x);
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
                        num += double(i + 1) * values[i];
                        sum += values[i];
                    }
                    if (std::isnan(sum) || sum == 0.0) return fl(kNaN);
                    return fl(-num / sum);
                }
                case TaFn::PercentileLinear: return fl(percentile_linear(std::move(values), arg_float(arg_at(args, 2))));
                default: return fl(nearest_rank_of_list(std::move(values), arg_float(arg_at(args, 2))));
            }
        }
        case TaFn::Correlation: {
            auto n = arg_length(arg_at(args, 2));
            if (!n) return pine_fail(n.error());
            const auto len = std::size_t(*n);
            auto& s = state_for<TaTwoWindows>(slot, std::uint64_t(*n), [&] {
                return TaTwoWindows{series::window_new(len), series::window_new(len)};
            });
            series::window_push(s.a, x);
            series::window_push(s.b, arg_float(arg_at(args, 1)));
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
            const double spread = va * vb;
            return fl(spread == 0.0 ? kNaN : cov / std::sqrt(spread));
        }
        default: break;
    }
    return fl(kNaN);
}

}  // namespace detail

}  // namespace orv::pine

// The ta.* moving averages and bands: sma, ema, rma, wma, vwma, hma, alma,
// swma, linreg, vwap, bb, bbw, kc and kcw.
#include <cmath>

#include "pine/natives/args.hpp"
#include "pine/natives/ta_detail.hpp"

namespace orv::pine {

namespace {

using detail::arg_flag;
using detail::call_site_window;
using detail::fl;
using detail::float_tuple3;
using detail::state_for;
using detail::state_of_length;
using detail::sz;
using detail::ta_row;
using series::kNaN;

// The Gaussian weights of ta.alma are allocated whole; longer lengths are refused.
constexpr std::int64_t kMaxAlmaLength = 10'000'000;

// Max of the operands that are numbers.
double max_skipping_nan(std::initializer_list<double> xs) {
    // Starts as NaN, so the first number replaces it whatever its size; an empty or all-NaN list
    // gives NaN back. For {3, NaN, 5} best goes 3, stays 3, then 5.
    double best = kNaN;
    for (double x : xs)
        if (!std::isnan(x) && (std::isnan(best) || x > best)) best = x;
    return best;
}

}  // namespace

namespace detail {

// Every call feeds one bar into the state held in `slot`, so a call site must call it once per
// bar, in bar order. Lengths are checked before any state is fetched: a bad one fails and leaves
// the slot as it was.
PineResult<Value> ta_average_call(TaFn fn, std::optional<TaSlot>& slot, std::span<const Value> args, const TaBar& bar) {
    const double x = arg_float(arg_at(args, 0));
    auto length_at = [&](std::size_t i) { return arg_length(arg_at(args, i)); };
    const double h = bar.high, l = bar.low, c = bar.close, v = bar.volume;
    switch (fn) {
        case TaFn::Sma:
        case TaFn::Ema:
        case TaFn::Rma:
        case TaFn::Wma:
        case TaFn::Vwma:
        case TaFn::Hma: {
            auto n = length_at(1);
            if (!n) return pine_fail(n.error());
            // The length is the whole key here. When it changes, state_of_length hands the new
            // length to a state that can take it and keeps its values, while state_for starts
            // again from nothing.
            const std::uint64_t key = std::uint64_t(*n);
            const std::size_t len = sz(*n);
            // sma, ema and rma skip na values: they average the newest `length`
            // values that are numbers, and an na bar gives the average as it stands.
            switch (fn) {
                case TaFn::Sma: {
                    return fl(sma_bar(state_of_length<TaSma>(slot, key, len,
                                                             [&] {
                                                                 return TaSma{series::sma_new(len), {}};
                                                             }),
                                      x));
                }
                case TaFn::Ema:
                case TaFn::Rma: {
                    // ema and rma share a state type and a key, and only the maker tells them
                    // apart, so one slot must serve just one of the two. A new length restarts the
                    // average.
                    return fl(ema_bar(
                        state_for<series::EmaState>(
                            slot, key, [&] { return fn == TaFn::Ema ? series::ema_new(len) : series::rma_new(len); }),
                        x));
                }
                case TaFn::Wma:
                    return fl(series::wma_update(
                        state_of_length<series::WmaState>(slot, key, len, [&] { return series::wma_new(len); }), x));
                case TaFn::Vwma:
                    return fl(series::vwma_update(
                        state_of_length<series::VwmaState>(slot, key, len, [&] { return series::vwma_new(len); }), x,
                        bar.volume));
                case TaFn::Hma:
                    return fl(series::hma_update(
                        state_for<series::HmaState>(slot, key, [&] { return series::hma_new(len); }), x));
                default: break;
            }
            break;
        }
        case TaFn::Alma: {
            auto n = length_at(1);
            if (!n) return pine_fail(n.error());
            // Refused before the key and the state are made, so nothing is allocated: 10,000,000
            // passes and 10,000,001 fails.
            if (*n > kMaxAlmaLength)
                return pine_fail("ta.alma's length is too large (got " + std::to_string(*n) + ").", 0);
            double offset = arg_float(arg_at(args, 2)), sigma = arg_float(arg_at(args, 3));
            // The defaults go in before the key is formed, so an na offset and an explicit 0.85
            // share one state instead of rebuilding it.
            if (std::isnan(offset)) offset = 0.85;
            if (std::isnan(sigma)) sigma = 6.0;
            const bool floor = arg_flag(arg_at(args, 4), false);
            // The weights depend on all four settings, so each is part of the key. Changing one of
            // them rebuilds the state and drops the values gathered so far.
            const std::uint64_t key = state_key({double(std::uint64_t(*n)), offset, sigma, floor ? 1.0 : 0.0});
            auto& s =
                state_for<series::AlmaState>(slot, key, [&] { return series::alma_new(sz(*n), offset, sigma, floor); });
            return fl(series::alma_update(s, x));
        }
        case TaFn::Swma: {
            auto& w = call_site_window(slot, 4, x);
            if (w.len < 4) return fl(kNaN);
            // The weights add up to 6 and read the same from both ends, so the window's direction
            // doesn't matter. The values 1, 2, 3, 4 give (1 + 4 + 6 + 4) / 6 = 2.5.
            static constexpr double kWeights[] = {1, 2, 2, 1};
            double sum = 0.0;
            for (std::size_t i = 0; i < 4; ++i) sum += kWeights[i] * series::window_get(w, i) / 6.0;
            return fl(sum);
        }
        case TaFn::Linreg: {
            auto n = length_at(1);
            if (!n) return pine_fail(n.error());
            const std::int64_t offset = arg_int_or(arg_at(args, 2), 0);
            const std::uint64_t key = state_key({double(std::uint64_t(*n)), double(offset)});
            // A changed length may keep the gathered values, but only while the offset is the
            // same. A changed offset fails the shape test and, as it is in the key too, leads to a
            // new state.
            auto& s = state_of_length<series::LinregState>(
                slot, key, sz(*n), [&] { return series::linreg_new(sz(*n), offset); },
                [&](const series::LinregState& was) { return was.offset == offset; });
            return fl(series::linreg_update(s, x));
        }
        case TaFn::Vwap: {
            auto& s = state_for<TaVwap>(slot, 0, [] { return TaVwap{}; });
            const Value& anchor = arg_at(args, 1);
            // An na or absent anchor restarts at each new session; a given anchor restarts on the
            // bars where it is true. The reset comes before the sums are added to, so the
            // restarting bar is the first one counted.
            const bool reset =
                bar.bar_index == 0 || (anchor.tag == ValueTag::Na ? bar.new_session : arg_flag(anchor, false));
            if (reset) s = TaVwap{};
            // A bar with an na source or volume leaves the sums alone and still reports the vwap
            // as it stands.
            if (!std::isnan(x) && !std::isnan(v)) {
                s.volume += v;
                s.volume_price += x * v;
                s.volume_price2 += (x * x) * v;
            }
            const double vwap = s.volume == 0.0 ? kNaN : s.volume_price / s.volume;
            const double m = arg_float(arg_at(args, 2));
            // The multiplier decides the shape of the result: one number without it, a tuple of
            // three with it.
            if (std::isnan(m)) return fl(vwap);
            // Volume-weighted mean of squares minus the squared mean. Prices 10 and 12 with volume
            // 1 each give 244 / 2 - 121 = 1. Rounding can push a flat run slightly below zero, and
            // the square root would then be NaN, hence the clamp.
            double var = s.volume_price2 / s.volume - vwap * vwap;
            if (std::isnan(var) || var < 0.0) var = 0.0;
            const double dev = std::sqrt(var) * m;
            return float_tuple3(vwap, vwap + dev, vwap - dev);
        }
        case TaFn::Bb:
        case TaFn::Bbw: {
            auto n = arg_length(arg_at(args, 1));
            if (!n) return pine_fail(n.error());
            const auto len = std::size_t(*n);
            auto& s = state_of_length<TaBands>(slot, std::uint64_t(*n), len, [&] {
                return TaBands{series::window_new(len), series::window_new(len), len};
            });
            double b[3];
            // b comes back as middle, upper, lower. Both members run this same step, so bbw is the
            // width of the very bands bb returns: 100, 110, 90 gives 20 / 100 = 0.2.
            bands_bar(s, len, x, arg_float(arg_at(args, 2)), b);
            if (fn == TaFn::Bb) return float_tuple3(b[0], b[1], b[2]);
            return fl(b[0] == 0.0 ? kNaN : (b[1] - b[2]) / b[0]);
        }
        case TaFn::Kc:
        case TaFn::Kcw: {
            auto n = arg_length(arg_at(args, 1));
            if (!n) return pine_fail(n.error());
            const auto len = std::size_t(*n);
            // A new length restarts both averages and also forgets the previous close, so the true
            // range of that bar is NaN.
            auto& s = state_for<TaKeltner>(slot, std::uint64_t(*n), [&] {
                return TaKeltner{series::ema_new(len), series::ema_new(len), kNaN};
            });
            const bool use_tr = arg_flag(arg_at(args, 3), true);
            // Must be read before s.prev_close is overwritten below, or the true range would
            // compare the bar with itself. With high 12, low 10 and previous close 8 it is max(2,
            // 4, 2) = 4.
            const double p = s.prev_close;
            const double tr = std::isnan(p) ? kNaN : max_skipping_nan({h - l, std::fabs(h - p), std::fabs(l - p)});
            s.prev_close = c;
            const double range = use_tr ? tr : h - l;
            // The basis averages the source and the second average the range; both advance on
            // every bar, whichever member asks.
            const double basis = series::ema_update(s.basis, x);
            const double avg = series::ema_update(s.range, range);
            const double mult = arg_float(arg_at(args, 2));
            const double upper = basis + mult * avg, lower = basis - mult * avg;
            if (fn == TaFn::Kc) return float_tuple3(basis, upper, lower);
            return fl(basis == 0.0 ? kNaN : (upper - lower) / basis);
        }
        default: break;
    }
    // Reached by a member that has no case above; the slot stays untouched.
    return fl(kNaN);
}

}  // namespace detail

BuiltinRows ta_average_builtins() {
    // The table also steers ta_call: family_dispatch reads its rows to learn which members belong
    // here. A member needs both a case above and a row here, as a case alone is never reached
    // through ta_call. Static storage keeps the rows alive after the return.
    static const BuiltinRow rows[] = {
        ta_row<TaFn::Sma, &detail::ta_average_call>("source,length", kState),
        ta_row<TaFn::Ema, &detail::ta_average_call>("source,length", kState),
        ta_row<TaFn::Rma, &detail::ta_average_call>("source,length", kState),
        ta_row<TaFn::Wma, &detail::ta_average_call>("source,length", kState),
        ta_row<TaFn::Vwma, &detail::ta_average_call>("source,length", kState),
        ta_row<TaFn::Hma, &detail::ta_average_call>("source,length", kState),
        ta_row<TaFn::Alma, &detail::ta_average_call>("series,length,offset,sigma,floor", kState),
        ta_row<TaFn::Swma, &detail::ta_average_call>("source", kState),
        ta_row<TaFn::Linreg, &detail::ta_average_call>("source,length,offset", kState),
        ta_row<TaFn::Vwap, &detail::ta_average_call>("source,anchor,stdev_mult", kStateVariable),
        ta_row<TaFn::Bb, &detail::ta_average_call>("series,length,mult", kState),
        ta_row<TaFn::Bbw, &detail::ta_average_call>("series,length,mult", kState),
        ta_row<TaFn::Kc, &detail::ta_average_call>("series,length,mult,useTrueRange", kState),
        ta_row<TaFn::Kcw, &detail::ta_average_call>("series,length,mult,useTrueRange", kState),
    };
    return rows;
}

}  // namespace orv::pine

// The ta.* trend and volatility members: tr, atr, dmi, sar, supertrend,
// stdev, variance, dev and the extremes of a window.
#include <cmath>

#include "pine/natives/args.hpp"
#include "pine/natives/ta_detail.hpp"

namespace orv::pine {

namespace {

using detail::arg_flag;
using detail::call_site_window;
using detail::first_bad_length;
using detail::fl;
using detail::float_tuple3;
using detail::state_for;
using detail::state_of_length;
using detail::sz;
using detail::ta_row;
using detail::ulen;
using series::kNaN;

}  // namespace

namespace detail {

// One bar of one trend or volatility member. Where a case has lengths, they are checked before the
// slot is touched, so a refused one leaves the state alone.
PineResult<Value> ta_trend_call(TaFn fn, std::optional<TaSlot>& slot, std::span<const Value> args, const TaBar& bar) {
    // The first argument as a number means something else in each case: a source for the window
    // members, the start for sar, the factor for supertrend. The atr, dmi and tr cases read their
    // arguments again for themselves.
    const double x = arg_float(arg_at(args, 0));
    auto length_at = [&](std::size_t i) { return arg_length(arg_at(args, i)); };
    const double h = bar.high, l = bar.low, c = bar.close;
    switch (fn) {
        case TaFn::Dev:
        case TaFn::Highest:
        case TaFn::Lowest:
        case TaFn::HighestBars:
        case TaFn::LowestBars: {
            auto n = length_at(1);
            if (!n) return pine_fail(n.error());
            const std::uint64_t key = std::uint64_t(*n);
            const std::size_t len = sz(*n);
            switch (fn) {
                case TaFn::Dev:
                    return fl(series::dev_update(
                        state_of_length<series::DevState>(slot, key, len, [&] { return series::dev_new(len); }), x));
                case TaFn::Highest:
                case TaFn::Lowest:
                case TaFn::HighestBars:
                case TaFn::LowestBars: {
                    const bool is_max = fn == TaFn::Highest || fn == TaFn::HighestBars;
                    // The key holds only the length, so the last function compares the direction
                    // too: a state that tracks the greatest value must not serve a call for the
                    // least.
                    auto& s = state_of_length<series::ExtremeState>(
                        slot, key, len, [&] { return series::extreme_new(len, is_max); },
                        [&](const series::ExtremeState& was) { return was.is_max == is_max; });
                    const series::Extreme e = series::extreme_update(s, x);
                    if (fn == TaFn::Highest || fn == TaFn::Lowest) return fl(e.value);
                    // The distance is a double that may be NaN, which has no defined conversion to
                    // an integer, so na is returned first. The offset is negative: an extreme 3
                    // bars back gives -3, one on this bar 0.
                    if (std::isnan(e.back)) return Value::na();
                    return Value::integer(-std::int64_t(e.back));
                }
                default: break;
            }
            break;
        }
        case TaFn::Stdev:
        case TaFn::Variance: {
            auto n = length_at(1);
            if (!n) return pine_fail(n.error());
            const bool biased = arg_flag(arg_at(args, 2), true);
            // The flag is part of the key because the state is built for it: length 20 is keyed
            // from 20 and 1 when biased, from 20 and 0 when not.
            const std::uint64_t key = state_key({double(std::uint64_t(*n)), biased ? 1.0 : 0.0});
            auto& s = state_of_length<series::StdevState>(
                slot, key, sz(*n), [&] { return series::stdev_new(sz(*n), biased); },
                [&](const series::StdevState& was) { return was.biased == biased; });
            const double var = series::stdev_update(s, x);
            // The state gives the variance for both members and the root is taken only on the way
            // out: a variance of 4 returns 4 or 2.
            return fl(fn == TaFn::Variance ? var : std::sqrt(var));
        }
        case TaFn::Tr: {
            const bool handle_na = arg_flag(arg_at(args, 0), false);
            auto& s = state_for<TaTrueRange>(slot, handle_na ? 1 : 0, [&] { return TaTrueRange{kNaN, handle_na}; });
            // The old close is read before this bar's replaces it, and the replacement comes
            // before either return, so the next bar finds it in both cases. An na close makes the
            // next bar act like a first one.
            const double pc = s.prev_close;
            s.prev_close = bar.close;
            // With a high of 12, a low of 10 and a previous close of 9, the range is 12 - 9 = 3.
            // Without a previous close it is 12 - 10 = 2 if handle_na is set, else na.
            if (!std::isnan(pc)) return fl(series::true_range(bar.high, bar.low, pc));
            return fl(handle_na ? bar.high - bar.low : kNaN);
        }
        case TaFn::Atr: {
            auto n = length_at(0);
            if (!n) return pine_fail(n.error());
            auto& s = state_for<series::AtrState>(slot, std::uint64_t(*n), [&] { return series::atr_new(sz(*n)); });
            return fl(series::atr_update(s, bar.high, bar.low, bar.close));
        }
        case TaFn::Dmi: {
            std::int64_t n[2];
            if (auto e = first_bad_length(args, {0, 1}, n); !e) return pine_fail(e.error());
            // Both lengths make the key, since the state is built from the two: the first for the
            // directional lines, the second for the smoothing of adx.
            auto& s = state_for<series::DmiState>(slot, state_key({ulen(n[0]), ulen(n[1])}), [&] {
                return series::dmi_new(std::size_t(n[0]), std::size_t(n[1]));
            });
            const series::Dmi d = series::dmi_update(s, h, l, c);
            return float_tuple3(d.plus_di, d.minus_di, d.adx);
        }
        case TaFn::Sar: {
            const double start = x, inc = arg_float(arg_at(args, 1)), max = arg_float(arg_at(args, 2));
            // The three settings reach the state only when it is made; sar_update gets just the
            // bar. They therefore form the key, so that changed settings are not answered from a
            // state built with others.
            auto& s = state_for<series::SarState>(slot, state_key({start, inc, max}),
                                                  [&] { return series::sar_new(start, inc, max); });
            return fl(series::sar_update(s, h, l, c));
        }
        case TaFn::Supertrend: {
            const double factor = x;
            auto n = arg_length(arg_at(args, 1));
            if (!n) return pine_fail(n.error());
            // The factor is keyed beside the length for the same reason: supertrend_update is not
            // given it again.
            auto& s = state_for<series::SupertrendState>(
                slot, state_key({factor, ulen(*n)}), [&] { return series::supertrend_new(std::size_t(*n), factor); });
            const series::Supertrend st = series::supertrend_update(s, h, l, c);
            // A tuple of two kinds: the line as a float, the direction as an integer.
            return Value::make_tuple({fl(st.value), Value::integer(std::int64_t(st.direction))});
        }
        default: break;
    }
    return fl(kNaN);
}

}  // namespace detail

BuiltinRows ta_trend_builtins() {
    // The names stand in the order ta_trend_call indexes them, so the length of atr is at 0 and
    // that of stdev at 1. Only tr is registered with kStateVariable; the other rows use kState.
    static const BuiltinRow rows[] = {
        ta_row<TaFn::Tr, &detail::ta_trend_call>("handle_na", kStateVariable),
        ta_row<TaFn::Atr, &detail::ta_trend_call>("length", kState),
        ta_row<TaFn::Dmi, &detail::ta_trend_call>("diLength,adxSmoothing", kState),
        ta_row<TaFn::Sar, &detail::ta_trend_call>("start,inc,max", kState),
        ta_row<TaFn::Supertrend, &detail::ta_trend_call>("factor,atrPeriod", kState),
        ta_row<TaFn::Stdev, &detail::ta_trend_call>("source,length,biased", kState),
        ta_row<TaFn::Variance, &detail::ta_trend_call>("source,length,biased", kState),
        ta_row<TaFn::Dev, &detail::ta_trend_call>("source,length", kState),
        ta_row<TaFn::Highest, &detail::ta_trend_call>("source,length", kState),
        ta_row<TaFn::Lowest, &detail::ta_trend_call>("source,length", kState),
        ta_row<TaFn::HighestBars, &detail::ta_trend_call>("source,length", kState),
        ta_row<TaFn::LowestBars, &detail::ta_trend_call>("source,length", kState),
    };
    return rows;
}

}  // namespace orv::pine

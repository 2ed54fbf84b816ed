// The ta.* oscillators: rsi, stoch, cci, cmo, mfi, mom, roc, macd, tsi
// and wpr.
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

// The newest value and the one `back` pushes before it, when the window holds both.
std::optional<std::pair<double, double>> newest_and_past(const series::RollingWindow& w, std::size_t back) {
    // The window needs back + 1 values, as index 0 is the newest: with back 3, a window of 3 holds
    // indexes 0 to 2 and gives none, a window of 4 gives indexes 0 and 3.
    if (w.len <= back) return std::nullopt;
    return std::pair{series::window_get(w, 0), series::window_get(w, back)};
}

// The greatest (or least) of a window's newest n values, NaN values skipped.
double window_extreme(const series::RollingWindow& w, std::size_t n, bool is_max) {
    // NaN stands for "nothing found yet", so the first number met is taken whatever its size, and
    // a window with no numbers gives NaN back.
    double best = kNaN;
    w.for_each_newest(n, [&](double v) {
        if (std::isnan(v)) return;
        if (std::isnan(best) || (is_max ? v > best : v < best)) best = v;
    });
    return best;
}

}  // namespace

namespace detail {

// One bar of one oscillator. Each case checks its lengths before it touches the slot, so a refused
// length returns the error and leaves the call site's state as it was. Then the state is found or
// made for those lengths and moved on by this bar.
PineResult<Value> ta_oscillator_call(TaFn fn, std::optional<TaSlot>& slot, std::span<const Value> args,
                                     const TaBar& bar) {
    const double x = arg_float(arg_at(args, 0));
    auto length_at = [&](std::size_t i) { return arg_length(arg_at(args, i)); };
    const double h = bar.high, l = bar.low, c = bar.close;
    switch (fn) {
        case TaFn::Rsi:
        case TaFn::Cci:
        case TaFn::Cmo:
        case TaFn::Mfi: {
            auto n = length_at(1);
            if (!n) return pine_fail(n.error());
            const std::uint64_t key = std::uint64_t(*n);
            const std::size_t len = sz(*n);
            switch (fn) {
                case TaFn::Rsi:
                    return fl(series::rsi_update(
                        state_for<series::RsiState>(slot, key, [&] { return series::rsi_new(len); }), x));
                case TaFn::Cci:
                    return fl(series::cci_update(
                        state_of_length<series::CciState>(slot, key, len, [&] { return series::cci_new(len); }), x));
                case TaFn::Mfi:
                    // Only the price and the length are arguments here; the volume is taken from
                    // the bar itself.
                    return fl(series::mfi_update(
                        state_of_length<series::MfiState>(slot, key, len, [&] { return series::mfi_new(len); }), x,
                        bar.volume));
                case TaFn::Cmo: {
                    auto& s = state_of_length<TaCmo>(slot, key, len, [&] {
                        return TaCmo{series::lag_new(1), series::sum_new(len), series::sum_new(len)};
                    });
                    // The lag both hands back the value before and stores x for the next bar, so
                    // it must be updated once per bar.
                    const double change = x - series::lag_update(s.lag, x);
                    const double up = change >= 0.0 ? change : 0.0;
                    // A change of 2 gives up 2 and down 0, a change of -3 gives up 0 and down 3.
                    // An na change fails both comparisons: it counts as 0 in up and goes into down
                    // as NaN.
                    const double down = std::isnan(change) ? kNaN : change < 0.0 ? -change : 0.0;
                    const double su = series::sum_update(s.up, up);
                    const double sd = series::sum_update(s.down, down);
                    // A window without movement would divide 0 by 0. Otherwise rises of 6 against
                    // falls of 2 give (6 - 2) / 8 * 100 = 50.
                    if (su + sd == 0.0) return fl(kNaN);
                    return fl((su - sd) / (su + sd) * 100.0);
                }
                default: break;
            }
            break;
        }
        case TaFn::Mom:
        case TaFn::Roc: {
            auto n = length_at(1);
            if (!n) return pine_fail(n.error());
            const std::size_t back = sz(*n);
            // One value more than the length is kept, since the value `back` bars ago must still
            // be there beside the newest. The test for SIZE_MAX keeps the addition from wrapping
            // to 0.
            auto& w = call_site_window(slot, back == SIZE_MAX ? back : back + 1, x);
            auto pair = newest_and_past(w, back);
            if (!pair) return fl(kNaN);
            const auto [now, past] = *pair;
            if (fn == TaFn::Mom) return fl(now - past);
            // A past value of 0 has no rate of change. From 80 to 100 the result is 25; the
            // divisor keeps its sign, so from -50 to -40 it is -20.
            if (past == 0.0) return fl(kNaN);
            return fl((now - past) / past * 100.0);
        }
        case TaFn::Stoch: {
            auto n = length_at(3);
            if (!n) return pine_fail(n.error());
            auto& s = state_of_length<series::StochState>(slot, std::uint64_t(*n), sz(*n),
                                                          [&] { return series::stoch_new(sz(*n)); });
            // A bar with an na among its three values is skipped, so a value
            // comes only once the window holds `length` bars of numbers.
            const double hi = arg_float(arg_at(args, 1)), lo = arg_float(arg_at(args, 2));
            if (std::isnan(x) || std::isnan(hi) || std::isnan(lo)) return fl(kNaN);
            return fl(series::stoch_update(s, x, hi, lo));
        }
        case TaFn::Macd: {
            std::int64_t n[3];
            if (auto e = first_bad_length(args, {1, 2, 3}, n); !e) return pine_fail(e.error());
            // All three lengths go into the key, as each one sizes one of the averages: fast, slow
            // and signal, in argument order.
            auto& s = state_for<TaMacd>(slot, state_key({ulen(n[0]), ulen(n[1]), ulen(n[2])}), [&] {
                return TaMacd{series::ema_new(std::size_t(n[0])), series::ema_new(std::size_t(n[1])),
                              series::ema_new(std::size_t(n[2]))};
            });
            double m[3];
            // step_macd runs the same function, so both ways of making the call agree. With
            // averages of 12 and 10 and a signal of 1.5, m holds 2, 1.5 and 0.5.
            macd_bar(s, x, m);
            return float_tuple3(m[0], m[1], m[2]);
        }
        case TaFn::Tsi: {
            std::int64_t n[2];
            if (auto e = first_bad_length(args, {1, 2}, n); !e) return pine_fail(e.error());
            const auto short_len = std::size_t(n[0]), long_len = std::size_t(n[1]);
            auto& s = state_for<TaTsi>(slot, state_key({ulen(n[0]), ulen(n[1])}), [&] {
                // The arguments come short length first, but the smoothing runs long first: a and
                // c take the long length, b and d the short. The previous value starts as NaN, so
                // the first bar has no change to give.
                return TaTsi{kNaN, series::ema_new(long_len), series::ema_new(short_len), series::ema_new(long_len),
                             series::ema_new(short_len)};
            });
            // The change must be taken before prev is overwritten. An na source makes this change
            // na and, being stored, the next one too.
            const double m = x - s.prev;
            s.prev = x;
            // The change and its absolute size pass through the same two smoothings, so the
            // quotient is a share between -1 and 1; it is not scaled to 100. When all changes are
            // rises, both sides are equal and it is 1.
            const double num = series::ema_update(s.b, series::ema_update(s.a, m));
            const double den = series::ema_update(s.d, series::ema_update(s.c, std::fabs(m)));
            return fl(den == 0.0 ? kNaN : num / den);
        }
        case TaFn::Wpr: {
            // The length is the first argument here; the prices come from the bar, and x is not
            // used.
            auto n = arg_length(arg_at(args, 0));
            if (!n) return pine_fail(n.error());
            const auto len = std::size_t(*n);
            auto& s = state_of_length<TaTwoWindows>(slot, std::uint64_t(*n), len, [&] {
                return TaTwoWindows{series::window_new(len), series::window_new(len)};
            });
            series::window_push(s.a, h);
            series::window_push(s.b, l);
            if (s.a.len < len) return fl(kNaN);
            const double hh = window_extreme(s.a, len, true), ll = window_extreme(s.b, len, false);
            const double span = hh - ll;
            // A flat range would divide by 0, and the span is NaN when the highs or the lows hold
            // no number. With a highest high of 110, a lowest low of 100 and a close of 107, the
            // result is 100 * -3 / 10 = -30.
            if (span == 0.0 || std::isnan(span)) return fl(kNaN);
            return fl(100.0 * (c - hh) / span);
        }
        default: break;
    }
    // A member this function has no case for gives na, not an error.
    return fl(kNaN);
}

}  // namespace detail

BuiltinRows ta_oscillator_builtins() {
    // The order of the names is the order in which ta_oscillator_call reads its arguments:
    // "source,high,low,length" puts the length of stoch at index 3. Change the two together.
    static const BuiltinRow rows[] = {
        ta_row<TaFn::Rsi, &detail::ta_oscillator_call>("source,length", kState),
        ta_row<TaFn::Stoch, &detail::ta_oscillator_call>("source,high,low,length", kState),
        ta_row<TaFn::Cci, &detail::ta_oscillator_call>("source,length", kState),
        ta_row<TaFn::Cmo, &detail::ta_oscillator_call>("series,length", kState),
        ta_row<TaFn::Mfi, &detail::ta_oscillator_call>("series,length", kState),
        ta_row<TaFn::Mom, &detail::ta_oscillator_call>("source,length", kState),
        ta_row<TaFn::Roc, &detail::ta_oscillator_call>("source,length", kState),
        ta_row<TaFn::Macd, &detail::ta_oscillator_call>("source,fastlen,slowlen,siglen", kState),
        ta_row<TaFn::Tsi, &detail::ta_oscillator_call>("source,short_length,long_length", kState),
        ta_row<TaFn::Wpr, &detail::ta_oscillator_call>("length", kState),
    };
    return rows;
}

}  // namespace orv::pine

/*
 * Evaluates one ta.* call for the current bar. ta_fn turns the script name into a TaFn, and
 * ta_call reads the arguments, finds or builds the state in the call site's slot, feeds it one
 * value and returns the result. The state moves forward with each evaluation, so calling twice on
 * one bar counts that bar twice. Lengths are checked before the slot is touched, which is why a
 * refused length leaves it as it was. Members not handled in ta_call go on to
 * detail::ta_call_more.
 */
#include "pine/natives/ta.hpp"

#include <cmath>
#include <unordered_map>

#include "pine/natives/args.hpp"
#include "pine/natives/ta_detail.hpp"

namespace orv::pine {

namespace {

using detail::arg_flag;
using detail::call_site_window;
using detail::state_for;
using series::kNaN;

// The Gaussian weights of ta.alma are allocated whole; longer lengths are refused.
constexpr std::int64_t kMaxAlmaLength = 10'000'000;

Value fl(double x) { return Value::floating(x); }

std::size_t sz(std::int64_t n) { return std::size_t(n); }

// Adds x and compares it with the value `length` evaluations earlier, which is the front of the
// queue once length + 1 values are held. With length 1 the first call has nothing to compare with
// and the second sees the first value. With length 0 the front is x itself, so a number's change
// is 0. The result type follows the operands: two ints give an int, two bools tell whether they
// differ, and mixed kinds give a float.
Value change_of(std::deque<Value>& past, const Value& x, std::int64_t length) {
    past.push_back(x);
    // One more than the length, because the queue holds the new value as well as the old one. At
    // INT64_MAX nothing is dropped.
    const std::size_t keep = length == INT64_MAX ? past.size() : std::size_t(length) + 1;
    while (past.size() > keep) past.pop_front();
    // Still short of history: a bool series answers false, the others na.
    if (std::uint64_t(past.size()) <= std::uint64_t(length)) return x.tag == ValueTag::Bool ? Value::boolean(false) : Value::na();
    const Value& old = past.front();
    auto num = [](const Value& v) { return arg_float(v); };
    switch (x.tag) {
        case ValueTag::Bool:
            if (old.tag == ValueTag::Bool) return Value::boolean(x.flag != old.flag);
            return fl((x.flag ? 1.0 : 0.0) - num(old));
        case ValueTag::Int:
            // Subtracts as unsigned so that an overflow wraps around; the same subtraction on
            // signed values would be undefined.
            if (old.tag == ValueTag::Int) return Value::integer(std::int64_t(std::uint64_t(x.i) - std::uint64_t(old.i)));
            return fl(double(x.i) - num(old));
        case ValueTag::Float: return fl(x.f - num(old));
        default: return Value::na();
    }
}

// Reads the length of ta.change leniently and never fails, unlike the other lengths here. A float
// is truncated, so 2.9 gives 2; a missing or non-numeric value gives 1; true is 1 and false is 0;
// negatives become 0. The result is never negative, which change_of relies on when it casts to
// unsigned.
std::int64_t change_length(const Value& v) {
    std::int64_t n = 1;
    switch (v.tag) {
        case ValueTag::Float: n = truncate_saturating(v.f).value_or(1); break;
        case ValueTag::Int: n = v.i; break;
        case ValueTag::Bool: n = v.flag ? 1 : 0; break;
        default: break;
    }
    return n < 0 ? 0 : n;
}

// The newest value and the one `back` pushes before it, when the window holds both.
std::optional<std::pair<double, double>> newest_and_past(const series::RollingWindow& w, std::size_t back) {
    // Reaching `back` values behind the newest takes back + 1 pushes, so a back of 1 has no pair
    // until the second push.
    if (w.push_count <= back) return std::nullopt;
    return std::pair{series::window_get(w, 0), series::window_get(w, back)};
}

}  // namespace

// The map is built on the first call and then only read. An entry's index becomes its TaFn, so
// kTaBuiltins and the enum must keep the same order: a name inserted in just one of them would
// shift every later member to the wrong function.
std::optional<TaFn> ta_fn(std::string_view name) {
    static const std::unordered_map<std::string_view, TaFn> fns = [] {
        std::unordered_map<std::string_view, TaFn> m;
        for (std::size_t i = 0; i < kTaBuiltins.size(); ++i) m[kTaBuiltins[i]] = TaFn(i);
        return m;
    }();
    auto it = fns.find(name);
    if (it == fns.end()) return std::nullopt;
    return it->second;
}

PineResult<Value> ta_call(TaFn fn, std::optional<TaSlot>& slot, std::span<const Value> args, const TaBar& bar) {
    // Read up front for the members whose first argument is a series. ta.tr and ta.atr take a flag
    // and a length there and ignore x.
    const double x = arg_float(arg_at(args, 0));
    // Members whose only shape is their length in the second argument.
    auto length_at = [&](std::size_t i) { return arg_length(arg_at(args, i)); };

    switch (fn) {
        case TaFn::Sma: case TaFn::Ema: case TaFn::Rma: case TaFn::Wma: case TaFn::Vwma: case TaFn::Hma:
        case TaFn::Dev: case TaFn::Highest: case TaFn::Lowest: case TaFn::HighestBars: case TaFn::LowestBars:
        case TaFn::Rsi: case TaFn::Cci: case TaFn::Cmo: case TaFn::Mfi: {
            auto n = length_at(1);
            if (!n) return pine_fail(n.error());
            // The length alone is the key. It doesn't tell ta.ema from ta.rma, which share
            // EmaState, or ta.highest from ta.lowest, so a slot must stay with one function.
            const std::uint64_t key = std::uint64_t(*n);
            const std::size_t len = sz(*n);
            switch (fn) {
                case TaFn::Sma:
                    return fl(series::sma_update(state_for<series::SmaState>(slot, key, [&] { return series::sma_new(len); }), x));
                case TaFn::Ema:
                    return fl(series::ema_update(state_for<series::EmaState>(slot, key, [&] { return series::ema_new(len); }), x));
                case TaFn::Rma:
                    // The same update as ta.ema; only the constructor, rma_new, sets the two
                    // apart.
                    return fl(series::ema_update(state_for<series::EmaState>(slot, key, [&] { return series::rma_new(len); }), x));
                case TaFn::Wma:
                    return fl(series::wma_update(state_for<series::WmaState>(slot, key, [&] { return series::wma_new(len); }), x));
                case TaFn::Vwma:
                    return fl(series::vwma_update(
                        state_for<series::VwmaState>(slot, key, [&] { return series::vwma_new(len); }), x, bar.volume));
                case TaFn::Hma:
                    return fl(series::hma_update(state_for<series::HmaState>(slot, key, [&] { return series::hma_new(len); }), x));
                case TaFn::Dev:
                    return fl(series::dev_update(state_for<series::DevState>(slot, key, [&] { return series::dev_new(len); }), x));
                case TaFn::Highest: case TaFn::Lowest: case TaFn::HighestBars: case TaFn::LowestBars: {
                    // The bar-offset members share the extreme search with the value members and
                    // differ only in which part of the result they return.
                    const bool is_max = fn == TaFn::Highest || fn == TaFn::HighestBars;
                    auto& s = state_for<series::ExtremeState>(slot, key, [&] { return series::extreme_new(len, is_max); });
                    const series::Extreme e = series::extreme_update(s, x);
                    if (fn == TaFn::Highest || fn == TaFn::Lowest) return fl(e.value);
                    if (std::isnan(e.back)) return Value::na();
                    // `back` counts bars into the past while scripts expect an offset of zero or
                    // less: an extreme three bars ago gives -3. NaN must be sorted out before this
                    // cast, since converting it to an integer is undefined.
                    return Value::integer(-std::int64_t(e.back));
                }
                case TaFn::Rsi:
                    return fl(series::rsi_update(state_for<series::RsiState>(slot, key, [&] { return series::rsi_new(len); }), x));
                case TaFn::Cci:
                    return fl(series::cci_update(state_for<series::CciState>(slot, key, [&] { return series::cci_new(len); }), x));
                case TaFn::Mfi:
                    return fl(series::mfi_update(
                        state_for<series::MfiState>(slot, key, [&] { return series::mfi_new(len); }), x, bar.volume));
                case TaFn::Cmo: {
                    // A lag of one supplies the previous value, and two sums over the length
                    // collect the rises and the falls.
                    auto& s = state_for<TaCmo>(slot, key, [&] {
                        return TaCmo{series::lag_new(1), series::sum_new(len), series::sum_new(len)};
                    });
                    const double change = x - series::lag_update(s.lag, x);
                    // Splits the change into two non-negative parts. A NaN change, as when there
                    // is no previous value, goes into `down` as NaN, so it isn't mistaken for a
                    // flat bar.
                    const double up = change >= 0.0 ? change : 0.0;
                    const double down = std::isnan(change) ? kNaN : change < 0.0 ? -change : 0.0;
                    const double su = series::sum_update(s.up, up);
                    const double sd = series::sum_update(s.down, down);
                    // A window without movement has no ratio and gives na. Otherwise the result
                    // runs from -100 to 100: rises of 3 and falls of 1 give 2 / 4 * 100 = 50.
                    if (su + sd == 0.0) return fl(kNaN);
                    return fl((su - sd) / (su + sd) * 100.0);
                }
                default: break;
            }
            break;
        }
        case TaFn::Alma: {
            auto n = length_at(1);
            if (!n) return pine_fail(n.error());
            // Checked before alma_new runs, so an oversized length costs no memory and leaves the
            // slot alone.
            if (*n > kMaxAlmaLength)
                return pine_fail("ta.alma's length is too large (got " + std::to_string(*n) + ").", 0);
            double offset = arg_float(arg_at(args, 2)), sigma = arg_float(arg_at(args, 3));
            // The defaults go in before the key is made, so leaving out the offset and writing
            // 0.85 lead to the same state.
            if (std::isnan(offset)) offset = 0.85;
            if (std::isnan(sigma)) sigma = 6.0;
            const bool floor = arg_flag(arg_at(args, 4), false);
            // Everything that alma_new takes is in the key. A setting left out of it could change
            // without the state being rebuilt.
            const std::uint64_t key = state_key({double(std::uint64_t(*n)), offset, sigma, floor ? 1.0 : 0.0});
            auto& s = state_for<series::AlmaState>(slot, key, [&] { return series::alma_new(sz(*n), offset, sigma, floor); });
            return fl(series::alma_update(s, x));
        }
        case TaFn::Swma: {
            // A fixed window of four with weights 1, 2, 2, 1 over 6. The weights are symmetric, so
            // reading from the newest backwards gives the same weighting as reading forwards.
            // Values 1, 2, 3, 4 give (1 + 4 + 6 + 4) / 6 = 2.5, and fewer than four values give
            // na.
            auto& w = call_site_window(slot, 4, x);
            if (w.len < 4) return fl(kNaN);
            static constexpr double kWeights[] = {1, 2, 2, 1};
            double sum = 0.0;
            for (std::size_t i = 0; i < 4; ++i) sum += kWeights[i] * series::window_get(w, i) / 6.0;
            return fl(sum);
        }
        case TaFn::Linreg: {
            auto n = length_at(1);
            if (!n) return pine_fail(n.error());
            const std::int64_t offset = arg_int_or(arg_at(args, 2), 0);
            // The offset is fixed when the state is built, so it belongs in the key next to the
            // length.
            const std::uint64_t key = state_key({double(std::uint64_t(*n)), double(offset)});
            auto& s = state_for<series::LinregState>(slot, key, [&] { return series::linreg_new(sz(*n), offset); });
            return fl(series::linreg_update(s, x));
        }
        case TaFn::Stdev:
        case TaFn::Variance: {
            auto n = length_at(1);
            if (!n) return pine_fail(n.error());
            const bool biased = arg_flag(arg_at(args, 2), true);
            const std::uint64_t key = state_key({double(std::uint64_t(*n)), biased ? 1.0 : 0.0});
            auto& s = state_for<series::StdevState>(slot, key, [&] { return series::stdev_new(sz(*n), biased); });
            // The state yields the variance for both members, and ta.stdev takes the root: a
            // variance of 4 gives 4 or 2. A missing `biased` argument counts as true.
            const double var = series::stdev_update(s, x);
            return fl(fn == TaFn::Variance ? var : std::sqrt(var));
        }
        case TaFn::Change: {
            const std::int64_t n = change_length(arg_at(args, 1));
            auto& s = state_for<TaChange>(slot, std::uint64_t(n), [] { return TaChange{}; });
            // Passes the argument itself and not x, because change_of picks its result type from
            // the tag and x is already a double.
            return change_of(s.past, arg_at(args, 0), n);
        }
        case TaFn::Mom:
        case TaFn::Roc: {
            auto n = length_at(1);
            if (!n) return pine_fail(n.error());
            const std::size_t back = sz(*n);
            // The window needs one value more than the distance looked back. At SIZE_MAX adding
            // one would wrap to 0, so the length stays as it is.
            auto& w = call_site_window(slot, back == SIZE_MAX ? back : back + 1, x);
            auto pair = newest_and_past(w, back);
            if (!pair) return fl(kNaN);
            const auto [now, past] = *pair;
            if (fn == TaFn::Mom) return fl(now - past);
            // A past value of zero gives na in place of an infinite rate. Otherwise 110 against
            // 100 gives 10.
            if (past == 0.0) return fl(kNaN);
            return fl((now - past) / past * 100.0);
        }
        case TaFn::Tr: {
            const bool handle_na = arg_flag(arg_at(args, 0), false);
            auto& s = state_for<TaTrueRange>(slot, handle_na ? 1 : 0, [&] { return TaTrueRange{kNaN, handle_na}; });
            const double pc = s.prev_close;
            // The old close is taken out before the new one goes in; the other way round, the
            // range would be measured against the current bar's own close. Storing it ahead of the
            // returns keeps it up to date on each path.
            s.prev_close = bar.close;
            if (!std::isnan(pc)) return fl(series::true_range(bar.high, bar.low, pc));
            // Without a previous close, the flag decides between the bar's plain high minus low
            // and na.
            return fl(handle_na ? bar.high - bar.low : kNaN);
        }
        case TaFn::Atr: {
            // The length is the first argument here, since the prices come from the bar.
            auto n = length_at(0);
            if (!n) return pine_fail(n.error());
            auto& s = state_for<series::AtrState>(slot, std::uint64_t(*n), [&] { return series::atr_new(sz(*n)); });
            return fl(series::atr_update(s, bar.high, bar.low, bar.close));
        }
        case TaFn::Stoch: {
            // The source, high and low series come first, so the length is the fourth argument.
            auto n = length_at(3);
            if (!n) return pine_fail(n.error());
            auto& s = state_for<series::StochState>(slot, std::uint64_t(*n), [&] { return series::stoch_new(sz(*n)); });
            return fl(series::stoch_update(s, x, arg_float(arg_at(args, 1)), arg_float(arg_at(args, 2))));
        }
        case TaFn::Crossover:
        case TaFn::Crossunder:
        case TaFn::Cross: {
            auto& s = state_for<TaCross>(slot, 0, [] { return TaCross{}; });
            const double a = x, b = arg_float(arg_at(args, 1));
            // A cross needs a strict difference now and the opposite side or equality before. With
            // b at 2, a going from 1 to 3 crosses over, and so does 2 to 3, but 1 to 2 doesn't
            // yet. Comparisons with NaN are false, so the first evaluation and the one after an na
            // report no cross.
            const bool over = a > b && s.prev_a <= s.prev_b;
            const bool under = a < b && s.prev_a >= s.prev_b;
            // Stored after both tests, which need the earlier pair.
            s.prev_a = a;
            s.prev_b = b;
            if (fn == TaFn::Crossover) return Value::boolean(over);
            if (fn == TaFn::Crossunder) return Value::boolean(under);
            return Value::boolean(over || under);
        }
        case TaFn::Cum: {
            auto& s = state_for<TaTotal>(slot, 0, [] { return TaTotal{}; });
            // An na input adds nothing and the total stands: 1, na, 2 gives 1, 1, 3. Adding a NaN
            // would turn every later total into NaN.
            if (!std::isnan(x)) s.total += x;
            return fl(s.total);
        }
        default: return detail::ta_call_more(fn, slot, args, bar);
    }
    // Reached only through the inner switch's default, which none of the members grouped in the
    // first case takes.
    return fl(kNaN);
}

}  // namespace orv::pine

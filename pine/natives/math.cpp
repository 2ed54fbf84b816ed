/*
 * Computes the math.* functions on Pine values and lists them as rows for the built-in table. A
 * call enters through an h_ handler, which picks its arguments by position and passes them to a
 * function that knows nothing of the call site. Most one-argument functions wrap a plain double
 * function, and their row also carries that function as a PureNumeric. math.sum and math.random
 * keep data between calls in the state Value that the handler receives; the others hold none.
 */
#include "pine/natives/math.hpp"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "pine/natives/args.hpp"
#include "pine/natives/builtin_families.hpp"
#include "pine/natives/handler_support.hpp"

namespace orv::pine {

namespace {

// bool 1/0, int, float; none for na, NaN and every other kind.
std::optional<double> unary_input(const Value& v) {
    // Reads the tag first because the payload field depends on it: flag, i or f.
    switch (v.tag) {
        case ValueTag::Bool: return v.flag ? 1.0 : 0.0;
        case ValueTag::Int: return double(v.i);
        case ValueTag::Float:
            if (std::isnan(v.f)) return std::nullopt;
            return v.f;
        default: return std::nullopt;
    }
}

template <double (*F)(double)>
double pure_of(const double* x) {
    // Takes a pointer to its inputs, as pure_pow does with two, so that functions of different
    // arity share one signature.
    return F(x[0]);
}
template <double (*F)(double)>
constexpr PureNumeric kPureOf{1, pure_of<F>};

template <double (*F)(double)>
Value float_fn(const Value& v) {
    // Treats the single Value as a list of one, the form that math_pow uses for its two arguments.
    return pure_numeric_value(kPureOf<F>, {&v, 1});
}

double deg(double x) { return x * 57.29577951308232; }
double rad(double x) { return x * 0.017453292519943295; }
// Zero of either sign gives 0.0, since neither comparison holds for it.
double sign(double x) { return x < 0 ? -1.0 : x > 0 ? 1.0 : 0.0; }
double d_acos(double x) { return std::acos(x); }
double d_asin(double x) { return std::asin(x); }
double d_atan(double x) { return std::atan(x); }
double d_cos(double x) { return std::cos(x); }
double d_sin(double x) { return std::sin(x); }
double d_tan(double x) { return std::tan(x); }
double d_exp(double x) { return std::exp(x); }
double d_log(double x) { return std::log(x); }
double d_log10(double x) { return std::log10(x); }
double d_sqrt(double x) { return std::sqrt(x); }

Value m_abs(const Value& v) {
    // An int stays an int instead of passing through double, which would lose digits beyond 2^53.
    // The negation goes through detail::int_neg because a bare minus on the smallest int64
    // overflows, which is undefined.
    if (v.tag == ValueTag::Int) return Value::integer(v.i < 0 ? detail::int_neg(v.i) : v.i);
    return float_fn<std::fabs>(v);
}

// Ceiling or floor as an int; na when the result is infinite.
template <bool Ceil>
Value m_round_dir(const Value& v) {
    // For example 2.3 gives 3 with Ceil and 2 without, and -2.3 gives -2 and -3. A bool takes part
    // as 1 or 0.
    auto x = unary_input(v);
    if (!x) return Value::na();
    const double r = Ceil ? std::ceil(*x) : std::floor(*x);
    auto i = truncate_saturating(r);
    return i ? Value::integer(*i) : Value::na();
}

template <bool Max>
Value extreme(std::span<const Value> args) {
    // One na argument makes the whole result na. The result is an int only if every argument is
    // one: the maximum of 3 and 2 is the int 3, but of 3 and 2.5 it is the float 3.0.
    if (args.empty()) return Value::na();
    bool all_int = true;
    for (const auto& v : args) {
        if (is_na(v)) return Value::na();
        if (v.tag != ValueTag::Int) all_int = false;
    }
    double best = arg_float(args[0]);
    for (std::size_t i = 1; i < args.size(); ++i) {
        const double x = arg_float(args[i]);
        if (Max ? x > best : x < best) best = x;
    }
    if (all_int) {
        // Exact for ints beyond 2^53: compare the ints themselves.
        std::int64_t b = args[0].i;
        for (const auto& v : args)
            if (Max ? v.i > b : v.i < b) b = v.i;
        return Value::integer(b);
    }
    return Value::floating(best);
}

}  // namespace

// Matches the full name, prefix included. The map is built on the first call and kept, and its
// keys view string literals, which live as long as the program.
MathUnaryFn math_unary(std::string_view name) {
    static const std::unordered_map<std::string_view, MathUnaryFn> fns = {
        {"math.abs", m_abs},
        {"math.acos", float_fn<d_acos>},
        {"math.asin", float_fn<d_asin>},
        {"math.atan", float_fn<d_atan>},
        {"math.cos", float_fn<d_cos>},
        {"math.sin", float_fn<d_sin>},
        {"math.tan", float_fn<d_tan>},
        {"math.exp", float_fn<d_exp>},
        {"math.log", float_fn<d_log>},
        {"math.log10", float_fn<d_log10>},
        {"math.sqrt", float_fn<d_sqrt>},
        {"math.todegrees", float_fn<deg>},
        {"math.toradians", float_fn<rad>},
        {"math.sign", float_fn<sign>},
        {"math.ceil", m_round_dir<true>},
        {"math.floor", m_round_dir<false>},
    };
    auto it = fns.find(name);
    return it == fns.end() ? nullptr : it->second;
}

Value math_round(const Value& number, const Value& precision) {
    auto x = unary_input(number);
    if (!x) return Value::na();
    const std::optional<std::int64_t> p = arg_int(precision);
    // Without a precision the result is an int. Halves go up, towards positive infinity: 2.5
    // becomes floor(3.0) = 3, and -2.5 becomes floor(-2.0) = -2.
    if (!p) return Value::integer(saturating_int(std::floor(*x + 0.5)));
    // With a precision the result stays a float, even for 0. For 1.236 and 2, m is 100,
    // floor(123.6 + 0.5) is 124 and the result is 1.24. A negative precision rounds to tens,
    // hundreds and so on.
    const double m = std::pow(10.0, double(*p));
    return Value::floating(std::floor(*x * m + 0.5) / m);
}

double pure_pow(const double* x) { return pow_of(x[0], x[1]); }
constexpr PureNumeric kPurePow{2, pure_pow, true};

Value math_pow(const Value& base, const Value& exponent) {
    const Value args[] = {base, exponent};
    return pure_numeric_value(kPurePow, args);
}

Value math_max(std::span<const Value> args) { return extreme<true>(args); }
Value math_min(std::span<const Value> args) { return extreme<false>(args); }

Value math_avg(std::span<const Value> args) {
    // Keeps the division below from being 0 / 0. As in extreme, a single na argument decides the
    // result.
    if (args.empty()) return Value::na();
    double sum = 0.0;
    for (const auto& v : args) {
        if (is_na(v)) return Value::na();
        sum += arg_float(v);
    }
    return Value::floating(sum / double(args.size()));
}

Value math_round_to_mintick(const Value& number, double mintick) {
    auto x = unary_input(number);
    if (!x) return Value::na();
    // Counts ticks, rounds the count with halves up, and scales back: 10.13 with a tick of 0.25 is
    // 40.52 ticks, so 41, which gives 10.25. The tick must not be zero, since the number is
    // divided by it.
    return Value::floating(std::floor(*x / mintick + 0.5) * mintick);
}

PineResult<Value> math_sum(std::optional<MathSumState>& state, const Value& source, const Value& length) {
    // A bad length fails before the state is touched, so the window stays as the previous call
    // left it.
    auto n = arg_length(length);
    if (!n) return pine_fail(n.error());
    // A length that changes sums the newest values of those kept (as many as
    // the longest length given).
    if (!state) state = MathSumState{*n, series::sum_new(std::size_t(*n))};
    if (state->length != *n) {
        series::relength(state->sum, std::size_t(*n));
        state->length = *n;
    }
    return Value::floating(series::sum_update(state->sum, arg_float(source)));
}

Value math_random(std::uint64_t& state, const Value& min, const Value& max, const Value& seed,
                  std::uint64_t step_serial) {
    // Zero marks a generator that has not started, so the seed is read on the first call and
    // ignored afterwards.
    if (state == 0) {
        const std::optional<std::int64_t> s = arg_int(seed);
        const std::uint64_t base = s ? std::uint64_t(*s) : 0x9E3779B97F4A7C15ull ^ step_serial;
        // Setting the lowest bit keeps the start from being zero. The shifts and xors below would
        // map zero to itself, and they never turn a non-zero state into zero, so the first-call
        // test stays reliable.
        state = base | 1u;
    }
    std::uint64_t x = state;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    state = x;
    // The shift leaves the top 53 bits, as many as a double holds exactly, and the scale by 2^-53
    // puts u in the range from 0 up to but not including 1.
    const double u = double((x * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
    double lo = arg_float(min), hi = arg_float(max);
    // A bound that reads as NaN falls back to its default, so a call without bounds draws from 0
    // to 1.
    if (std::isnan(lo)) lo = 0.0;
    if (std::isnan(hi)) hi = 1.0;
    return Value::floating(lo + (hi - lo) * u);
}

namespace {

using namespace handler_support;

struct SumCell final : BuiltinState {
    // Empty until the first call with a valid length, when math_sum creates the window.
    std::optional<MathSumState> sum;
    std::unique_ptr<BuiltinState> clone() const override { return std::make_unique<SumCell>(*this); }
};

template <BuiltinName N>
Out h_math_unary(SymbolContext&, const Args& a, Value&) {
    // Looked up once per instantiation, then reused. The result isn't tested, so each name given
    // to this template must also be a key in math_unary.
    static const MathUnaryFn fn = math_unary(N.view());
    return fn(arg(a, 0));
}
Out h_math_round(SymbolContext&, const Args& a, Value&) { return math_round(arg(a, 0), arg(a, 1)); }
Out h_math_pow(SymbolContext&, const Args& a, Value&) { return math_pow(arg(a, 0), arg(a, 1)); }
Out h_math_max(SymbolContext&, const Args& a, Value&) { return math_max(a); }
Out h_math_min(SymbolContext&, const Args& a, Value&) { return math_min(a); }
Out h_math_avg(SymbolContext&, const Args& a, Value&) { return math_avg(a); }
Out h_math_sum(SymbolContext&, const Args& a, Value& state) {
    return math_sum(cell_of<SumCell>(state).sum, arg(a, 0), arg(a, 1));
}
Out h_math_round_to_mintick(SymbolContext& c, const Args& a, Value&) {
    // The tick comes from the script's context rather than from an argument, which is why this row
    // is not marked kPure.
    return math_round_to_mintick(arg(a, 0), script_mintick(c));
}
Out h_math_random(SymbolContext& c, const Args& a, Value& state) {
    // Any other tag means that this call site has not drawn yet, and 0 makes math_random seed
    // itself. The generator's 64 bits travel in the signed field i and are cast back here.
    std::uint64_t s = state.tag == ValueTag::RandomState ? std::uint64_t(state.i) : 0;
    Value r = math_random(s, arg(a, 0), arg(a, 1), arg(a, 2), c.serial);
    // Written back after the draw; without it the next call would seed again instead of continuing
    // the sequence.
    state = Value::random_state(s);
    return r;
}

}  // namespace

BuiltinRows math_builtins() {
    // Static, so the rows stay in place after the return. Rows for math.abs, math.ceil and
    // math.floor carry no PureNumeric: those functions can return ints, which a function from
    // doubles to a double can't express. The kState rows are the two whose handlers use their
    // state argument.
    static const BuiltinRow rows[] = {
        {"math.abs", "number", kPure, h_math_unary<"math.abs">},
        {"math.acos", "angle", kPure, h_math_unary<"math.acos">, nullptr, &kPureOf<d_acos>},
        {"math.asin", "angle", kPure, h_math_unary<"math.asin">, nullptr, &kPureOf<d_asin>},
        {"math.atan", "angle", kPure, h_math_unary<"math.atan">, nullptr, &kPureOf<d_atan>},
        {"math.cos", "angle", kPure, h_math_unary<"math.cos">, nullptr, &kPureOf<d_cos>},
        {"math.sin", "angle", kPure, h_math_unary<"math.sin">, nullptr, &kPureOf<d_sin>},
        {"math.tan", "angle", kPure, h_math_unary<"math.tan">, nullptr, &kPureOf<d_tan>},
        {"math.exp", "number", kPure, h_math_unary<"math.exp">, nullptr, &kPureOf<d_exp>},
        {"math.log", "number", kPure, h_math_unary<"math.log">, nullptr, &kPureOf<d_log>},
        {"math.log10", "number", kPure, h_math_unary<"math.log10">, nullptr, &kPureOf<d_log10>},
        {"math.sqrt", "number", kPure, h_math_unary<"math.sqrt">, nullptr, &kPureOf<d_sqrt>},
        {"math.todegrees", "radians", kPure, h_math_unary<"math.todegrees">, nullptr, &kPureOf<deg>},
        {"math.toradians", "degrees", kPure, h_math_unary<"math.toradians">, nullptr, &kPureOf<rad>},
        {"math.sign", "number", kPure, h_math_unary<"math.sign">, nullptr, &kPureOf<sign>},
        {"math.ceil", "number", kPure, h_math_unary<"math.ceil">},
        {"math.floor", "number", kPure, h_math_unary<"math.floor">},
        {"math.round", "number,precision", kPure, h_math_round},
        {"math.round_to_mintick", "number", kNoFlags, h_math_round_to_mintick},
        {"math.pow", "base,exponent", kPure, h_math_pow, nullptr, &kPurePow},
        {"math.max", "*", kPure, h_math_max},
        {"math.min", "*", kPure, h_math_min},
        {"math.avg", "*", kPure, h_math_avg},
        {"math.sum", "source,length", kState, h_math_sum},
        {"math.random", "min,max,seed", kState, h_math_random},
    };
    return rows;
}

}  // namespace orv::pine

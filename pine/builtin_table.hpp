// The table of every Pine built-in function and variable: name, parameters,
// handler and flags. Built once per process on first lookup, then read-only,
// from the families' rows.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pine/error.hpp"
#include "pine/ir.hpp"
#include "pine/value.hpp"

namespace orv::pine {

struct SymbolContext;
struct NumericAhead;  // pine/frame.hpp
struct NumericTaken;  // pine/frame.hpp

// A built-in's result: a value, or a run-time error whose message is the
// text (its line is filled in by the interpreter).
using NativeResult = PineResult<Value>;

// A built-in's implementation: context, arguments (one per parameter, or as
// written for "*" entries) and the call site's state cell.
using NativeFn = NativeResult (*)(SymbolContext&, const std::vector<Value>&, Value& state);
// The same built-in called with one argument, made straight from it with no
// list of arguments: true with its value in `out`; false, with nothing
// changed or counted, where it leaves the call to its handler (which then
// gives that value or error).
using OneArgFn = bool (*)(SymbolContext&, const Value& arg, Value& out);

// A built-in of numbers that keeps a state per call site (the ta.* averages,
// oscillators and extremes), which the interpreter may make itself with no
// argument list or handler call. `bind` finds the call site's state in its
// cell for the arguments that aren't series, as the handler finds it, and
// `step` gives one bar's values from the series arguments' numbers (each
// one's numeric_view), the same values the handler gives.
struct NumericCall {
    std::uint8_t series = 1;   // the parameters read as numbers on every bar, a bit each
    std::uint8_t outputs = 1;  // the values it gives; more than one are the items of a tuple
    // Whether a series argument that isn't a number (na, or NaN) goes to the
    // handler, which tells the kinds apart.
    bool numbers_only = false;
    // The state; null where the handler must take the call (an argument it
    // refuses). `args` holds one value per parameter (na past the call's
    // last argument); the series ones are not read.
    void* (*bind)(Value& cell, const Value* const* args) = nullptr;
    void (*step)(void* state, const double* x, const SymbolContext& ctx, RegValue* out) = nullptr;
    // Where set, `step` of a call whose one series argument is a bar's
    // price `field` (a series::bar_field code below Hl2), on bar `at` of
    // `run`, which may work out the bars ahead at once: the same values,
    // bar for bar.
    void (*step_ahead)(void* state, const double* x, const NumericAhead& run, std::uint64_t at, std::uint8_t field,
                       RegValue* out) = nullptr;
    // With step_ahead: the state's values worked out ahead, which a bar may
    // take in their place.
    NumericTaken (*taken)(void* state) = nullptr;
};

// A pure built-in of numbers to a float (math.log, math.pow, ...), which
// the interpreter makes in its float and register trees: na where an
// argument isn't a number (its numeric_view is NaN), else `fn` of the
// numbers, a float.
struct PureNumeric {
    std::uint8_t arity = 1;
    double (*fn)(const double*) = nullptr;
    // math.pow, whose square a float form may make in place (square_as_pow).
    bool power = false;
};

// libm's pow itself: a compiler makes pow(x, 2.0) a product where it sees the
// 2, and this is the value that product stands in for. The call goes through
// a pointer read as volatile, which neither GCC nor clang may see through
// (clang ignores GCC's noipa), so no build folds it, however it inlines.
inline double (*volatile const libm_pow_fn)(double, double) = &::pow;
inline double libm_pow(double x, double y) { return libm_pow_fn(x, y); }

// Scripts square with math.pow(x, 2) in their inner loops, where libm's pow
// costs ten times a product. The product x*x is the exact square rounded to
// nearest. libm's pow works the power out to within 0.009 of a unit in the
// last place before its one rounding, plus 1.3 * 2^-68 of |y log x| in
// units (its stated bound, 0.54 units, is the sum at the largest |y log x|);
// for |x| from 2^-64 to 2^64 that is within 0.0126 of a unit. So where the
// exact square lies within 0.485 of a unit of the product, pow cannot round
// to any other double and gives the product too (about 29 squares in 30).
// The exact square is the product of the 53-bit mantissas, 105 or 106 bits,
// made in integers (no call, where libm's fma is one): the bits the product
// drops, as a fraction of its unit, say how far it lies. Nearer a half
// unit and outside that range, pow itself answers. The product is a power of
// two (whose lower neighbour is nearer, which the fraction would mismeasure)
// only where the square is one exactly: no square of a 53-bit mantissa lies
// within half a unit below 2^105 or 2^106 (the nearest lie 1.6 and 2 units below).
inline double square_as_pow(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    constexpr std::uint64_t kMantissa = 0x000fffffffffffffu;
    // The dropped fractions from 0.485 (97/200) to 0.515 of a unit, in 64
    // bits: the least 64-bit fraction not below 0.485.
    constexpr std::uint64_t kBandLow = 0x7C28F5C28F5C28F6u;
    static_assert((unsigned __int128)kBandLow * 200 >= (unsigned __int128)97 << 64 &&
                  (unsigned __int128)(kBandLow - 1) * 200 < (unsigned __int128)97 << 64);
    // The mantissa whose square lies nearest below 2^105, and that square
    // more than half a unit (2^51) below it; below 2^106, 2^53 - 1's is.
    constexpr unsigned __int128 kBelowRoot2 = 6369051672525772u;
    static_assert(kBelowRoot2 * kBelowRoot2 < (unsigned __int128)1 << 105 &&
                  (kBelowRoot2 + 1) * (kBelowRoot2 + 1) > (unsigned __int128)1 << 105 &&
                  ((unsigned __int128)1 << 105) - kBelowRoot2 * kBelowRoot2 > (unsigned __int128)1 << 51);
    // A biased exponent from 1023 - 64 to 1023 + 63.
    if (((bits >> 52) & 0x7ff) - (1023 - 64) > 127u) [[unlikely]]
        return libm_pow(x, 2.0);
    const double p = x * x;
    const std::uint64_t m = (bits & kMantissa) | (std::uint64_t(1) << 52);
    const unsigned __int128 square = (unsigned __int128)m * m;
    // The square's top bit, 2^105 (a product in [2, 4) scaled to [1, 2)),
    // drops one bit more.
    const unsigned top = unsigned(std::uint64_t(square >> 64) >> 41);
    const std::uint64_t dropped = std::uint64_t(square) << (12 - top);
    if (dropped - kBandLow > 0 - 2 * kBandLow) [[likely]]
        return p;
    return libm_pow(x, 2.0);
}

// The power math.pow gives: libm's pow's value, bit for bit, with a square
// made as a product wherever the product is the one value pow can give.
inline double pow_of(double base, double exponent) {
    return exponent == 2.0 ? square_as_pow(base) : std::pow(base, exponent);
}
// The rule above for values, as the built-ins' handlers give it (an
// argument left out is na).
inline Value pure_numeric_value(const PureNumeric& p, std::span<const Value> args) {
    double x[4];
    for (std::size_t k = 0; k < p.arity; ++k) {
        x[k] = k < args.size() ? numeric_view(args[k]) : std::numeric_limits<double>::quiet_NaN();
        if (x[k] != x[k]) return Value::na();
    }
    return Value::floating(p.fn(x));
}

struct NativeEntry {
    std::string_view name;
    std::vector<std::string_view> params;  // {"*"}: any number of positional arguments
    NativeFn handler = nullptr;            // null until the built-in's implementation is linked in
    bool has_state = false;
    bool is_pure = false;
    bool is_variable = false;
    const NumericCall* numeric = nullptr;  // where the interpreter may make the call itself
    const PureNumeric* pure_numeric = nullptr;
    OneArgFn one_arg = nullptr;

    bool variadic() const { return params.size() == 1 && params[0] == "*"; }
};

// One row of a built-in family's table: the Pine name, its parameters, its
// flags and its handler, declared side by side in the family's file.
enum class BuiltinFlag : std::uint8_t {
    State = 1,     // every call site keeps its own state cell
    Pure = 2,      // depends on its arguments alone; folded when they are constants
    Variable = 4,  // may be written without brackets
};

class BuiltinFlags {
public:
    constexpr BuiltinFlags() = default;
    constexpr BuiltinFlags(BuiltinFlag f) : bits_(std::uint8_t(f)) {}
    constexpr BuiltinFlags operator|(BuiltinFlags o) const { return from_bits(std::uint8_t(bits_ | o.bits_)); }
    constexpr bool has(BuiltinFlag f) const { return (bits_ & std::uint8_t(f)) != 0; }

private:
    static constexpr BuiltinFlags from_bits(std::uint8_t b) {
        BuiltinFlags f;
        f.bits_ = b;
        return f;
    }
    std::uint8_t bits_ = 0;
};

constexpr BuiltinFlags operator|(BuiltinFlag a, BuiltinFlag b) { return BuiltinFlags(a) | BuiltinFlags(b); }

inline constexpr BuiltinFlags kNoFlags{};
inline constexpr BuiltinFlags kState{BuiltinFlag::State};
inline constexpr BuiltinFlags kPure{BuiltinFlag::Pure};
inline constexpr BuiltinFlags kVariable{BuiltinFlag::Variable};
inline constexpr BuiltinFlags kStateVariable = BuiltinFlag::State | BuiltinFlag::Variable;

struct BuiltinRow {
    std::string_view name;
    std::string_view params;  // comma-separated; "*" takes any number of positional arguments
    BuiltinFlags flags;
    NativeFn handler = nullptr;  // null while the family is not implemented yet
    const NumericCall* numeric = nullptr;
    const PureNumeric* pure_numeric = nullptr;
    OneArgFn one_arg = nullptr;
};

using BuiltinRows = std::span<const BuiltinRow>;

// Every family's rows, in the order the table is built from. The compiler and
// the interpreter look names up here, below the built-ins they name, so this
// one function is declared here and defined above, where the families are
// (natives/builtin_families.cpp).
std::span<const BuiltinRows> builtin_families();

// The table: the union of the families' rows, indexed by name.
const NativeEntry* native_lookup(std::string_view name);
std::size_t native_table_size();
// Every entry, in group order.
const std::vector<NativeEntry>& native_entries();

}  // namespace orv::pine

// The arithmetic of the script's operators, defined once for every form
// that makes it: the general operator (binary_op), the value, register and
// condition forms and the folding of literals (number_op_of), the float
// forms (floats.cpp) and the straight programs' steps (straight_steps.hpp,
// for loop bodies and the steady body's float stores). A change to an
// operator, or to its rule for na or for a division by zero, is made here.
//
// The rules: an operator of na is na (and a float NaN stays NaN, the float
// forms' na); a / 0 and a % 0 are na, for ints and floats alike; ints wrap;
// an int / an int is a float; an int % -1 is 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace orv::pine {

// The binary operators: the arithmetic ones (+ - * / %), then the
// comparisons (== != < <= > >=), in the order the fast paths test ranges of.
// Assign is := in an assignment, which applies none; it is also what
// operator_code gives for a text that names no operator.
enum class Operator : std::uint8_t { Add, Sub, Mul, Div, Mod, Eq, Ne, Lt, Le, Gt, Ge, Assign = 255 };

}  // namespace orv::pine

namespace orv::pine::detail {

// +, -, *, / or % of two floats.
template <Operator C>
[[gnu::always_inline]] inline double float_op(double a, double b) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if constexpr (C == Operator::Add) return a + b;
    else if constexpr (C == Operator::Sub) return a - b;
    else if constexpr (C == Operator::Mul) return a * b;
    else if constexpr (C == Operator::Div) return b == 0.0 ? nan : a / b;
    else return b == 0.0 ? nan : std::fmod(a, b);
}

// Whether int operator C with right operand b is na: a division by zero.
template <Operator C>
[[gnu::always_inline]] inline bool int_op_na(std::int64_t b) {
    return (C == Operator::Div || C == Operator::Mod) && b == 0;
}

// +, -, * or % of two ints, where int_op_na says it isn't na; / of two ints
// is float_op of the two as floats.
template <Operator C>
[[gnu::always_inline]] inline std::int64_t int_op(std::int64_t a, std::int64_t b) {
    // Unsigned arithmetic wraps without undefined behaviour.
    const auto x = std::uint64_t(a), y = std::uint64_t(b);
    if constexpr (C == Operator::Add) return std::int64_t(x + y);
    else if constexpr (C == Operator::Sub) return std::int64_t(x - y);
    else if constexpr (C == Operator::Mul) return std::int64_t(x * y);
    // -1 divides everything, and is the one divisor that can overflow.
    else return b == -1 ? 0 : a % b;
}

// The same, the operator (+ to %) known only at run time.
inline double float_op(Operator c, double a, double b) {
    switch (c) {
        case Operator::Add: return float_op<Operator::Add>(a, b);
        case Operator::Sub: return float_op<Operator::Sub>(a, b);
        case Operator::Mul: return float_op<Operator::Mul>(a, b);
        case Operator::Div: return float_op<Operator::Div>(a, b);
        default: return float_op<Operator::Mod>(a, b);
    }
}
inline bool int_op_na(Operator c, std::int64_t b) { return (c == Operator::Div || c == Operator::Mod) && b == 0; }
inline std::int64_t int_op(Operator c, std::int64_t a, std::int64_t b) {
    switch (c) {
        case Operator::Add: return int_op<Operator::Add>(a, b);
        case Operator::Sub: return int_op<Operator::Sub>(a, b);
        case Operator::Mul: return int_op<Operator::Mul>(a, b);
        default: return int_op<Operator::Mod>(a, b);
    }
}

}  // namespace orv::pine::detail

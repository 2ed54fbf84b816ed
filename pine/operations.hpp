// The arithmetic and logic of the script's operators, defined once for
// every form that makes them: the general operator (binary_op) and walk,
// the value, register and condition forms and the folding of literals
// (number_op_of, negate), the float forms (floats.cpp), the step
// program's steps (exec/steps.hpp, for loop bodies and the steady body's
// float stores), and the `n ± k` of an
// index or a loop's end that every form reads in place. A change to an
// operator, or to its rule for na or for a division by zero, is made here.
//
// The rules: an operator of na is na (and a float NaN stays NaN, the float
// forms' na); a / 0 and a % 0 are na, for ints and floats alike; ints wrap;
// an int / an int is a float (but for two int literals before version 6,
// folded to the truncated quotient); an int % -1 is 0. Unary minus wraps an
// int and flips a float's sign. `and`, `or` and `not` take na as false.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

// The binary operators, one row each: the name, the text a script writes
// (and, for the arithmetic ones, with "=" after it, the compound
// assignment), and its kind. The arithmetic ones come first, then the
// comparisons: the fast paths test ranges of them. Everything made per
// operator is made from this list: the enum, operator_code, the forms
// chosen per operator (pick_code), the generated scripts' operators and
// every switch on an operator (with_operator below, the one switch, with
// no default).
// The last column is the operator that makes a op b of its operands taken
// the other way round, as b that a (Assign for - / %, which have none).
#define ORV_PINE_OPERATORS(X, ...)               \
    X(Add, "+", Arithmetic, Add, __VA_ARGS__)    \
    X(Sub, "-", Arithmetic, Assign, __VA_ARGS__) \
    X(Mul, "*", Arithmetic, Mul, __VA_ARGS__)    \
    X(Div, "/", Arithmetic, Assign, __VA_ARGS__) \
    X(Mod, "%", Arithmetic, Assign, __VA_ARGS__) \
    X(Eq, "==", Comparison, Eq, __VA_ARGS__)     \
    X(Ne, "!=", Comparison, Ne, __VA_ARGS__)     \
    X(Lt, "<", Comparison, Gt, __VA_ARGS__)      \
    X(Le, "<=", Comparison, Ge, __VA_ARGS__)     \
    X(Gt, ">", Comparison, Lt, __VA_ARGS__)      \
    X(Ge, ">=", Comparison, Le, __VA_ARGS__)
// What follows X's four columns in each row is what the list was given
// after X: a table made per pair of operators (the step codes of a
// comparison of two comparisons) goes down the list again for each row,
// with that row's name passed on. And a row of one kind alone:
// ORV_PINE_ARITHMETIC_##kind(x) is x for an arithmetic row and nothing for
// a comparison, ORV_PINE_COMPARISON_##kind(x) the other way round.
#define ORV_PINE_ARITHMETIC_Arithmetic(...) __VA_ARGS__
#define ORV_PINE_ARITHMETIC_Comparison(...)
#define ORV_PINE_COMPARISON_Arithmetic(...)
#define ORV_PINE_COMPARISON_Comparison(...) __VA_ARGS__

namespace orv::pine {

// Assign is := in an assignment, which applies none; it is also what
// operator_code gives for a text that names no operator.
enum class Operator : std::uint8_t {
#define ORV_OPERATOR_NAME(name, text, kind, swapped, ...) name,
    ORV_PINE_OPERATORS(ORV_OPERATOR_NAME)
#undef ORV_OPERATOR_NAME
        Assign = 255
};

enum class OperatorKind : std::uint8_t { Arithmetic, Comparison };

struct OperatorRow {
    Operator op;
    std::string_view text;
    OperatorKind kind;
    Operator swapped;  // Assign where there is none
};
inline constexpr OperatorRow kOperators[] = {
#define ORV_OPERATOR_ROW(name, text, kind, swapped, ...) {Operator::name, text, OperatorKind::kind, Operator::swapped},
    ORV_PINE_OPERATORS(ORV_OPERATOR_ROW)
#undef ORV_OPERATOR_ROW
};
inline constexpr std::size_t kOperatorCount = std::size(kOperators);
// The list in the enum's order, numbered from 0 with no gap.
static_assert([] {
    for (std::size_t k = 0; k < kOperatorCount; ++k)
        if (std::size_t(kOperators[k].op) != k) return false;
    return true;
}());

// The binary operators' kinds: + - * / % and the comparisons (== to >=).
constexpr bool is_arithmetic(Operator op) {
    return std::size_t(op) < kOperatorCount && kOperators[std::size_t(op)].kind == OperatorKind::Arithmetic;
}
constexpr bool is_comparison(Operator op) {
    return std::size_t(op) < kOperatorCount && kOperators[std::size_t(op)].kind == OperatorKind::Comparison;
}
// The first and last of each kind, for the tables made per operator.
inline constexpr Operator kFirstArithmetic = Operator::Add;
inline constexpr Operator kLastArithmetic = Operator::Mod;
inline constexpr Operator kFirstComparison = Operator::Eq;
inline constexpr Operator kLastComparison = Operator::Ge;
static_assert([] {
    for (std::size_t k = 0; k < kOperatorCount; ++k) {
        const bool a = kOperators[k].kind == OperatorKind::Arithmetic;
        const auto op = kOperators[k].op;
        if (a != (op >= kFirstArithmetic && op <= kLastArithmetic)) return false;
        if (!a != (op >= kFirstComparison && op <= kLastComparison)) return false;
    }
    return true;
}());
// How many there are of each kind, and an operator's place among its kind:
// the tables made per operator (the step codes) are laid out by them.
inline constexpr std::size_t kArithmeticCount = std::size_t(kLastArithmetic) - std::size_t(kFirstArithmetic) + 1;
inline constexpr std::size_t kComparisonCount = std::size_t(kLastComparison) - std::size_t(kFirstComparison) + 1;
constexpr std::size_t arithmetic_index(Operator op) { return std::size_t(op) - std::size_t(kFirstArithmetic); }
constexpr std::size_t comparison_index(Operator op) { return std::size_t(op) - std::size_t(kFirstComparison); }
constexpr Operator arithmetic_at(std::size_t k) { return Operator(std::size_t(kFirstArithmetic) + k); }
constexpr Operator comparison_at(std::size_t k) { return Operator(std::size_t(kFirstComparison) + k); }

// a op b as b (swapped) a: the comparison that takes its operands the other
// way round (< for >); Assign for an operator with none.
constexpr Operator swapped(Operator op) {
    return std::size_t(op) < kOperatorCount ? kOperators[std::size_t(op)].swapped : Operator::Assign;
}

// The text of an operator as a script writes it; none for Assign.
constexpr std::string_view operator_text(Operator op) {
    return std::size_t(op) < kOperatorCount ? kOperators[std::size_t(op)].text : std::string_view();
}

// The operator a script's text names: an operator's own (+, <=), or an
// arithmetic one's with "=" after it (+=); Assign for any other text.
constexpr Operator operator_code(std::string_view t) {
    for (const OperatorRow& row : kOperators) {
        if (t == row.text) return row.op;
        if (row.kind == OperatorKind::Arithmetic && t.size() == row.text.size() + 1 && t.starts_with(row.text) &&
            t.back() == '=')
            return row.op;
    }
    return Operator::Assign;
}

}  // namespace orv::pine

namespace orv::pine::detail {

// An operator where none belongs, or one of another kind (a comparison where
// an arithmetic one must be), or a code no operator has: a fault of the
// code that made it, never a number.
[[noreturn]] void no_such_operator(Operator op);

// Calls `f` with operator `op` as a constant, std::integral_constant<
// Operator, C>, and gives what it gives: the one switch on an operator,
// made from the list, so that a new operator reaches every form that
// dispatches on one. Assign, and a code no operator has, are faults.
template <class F>
[[gnu::always_inline]] inline decltype(auto) with_operator(Operator op, F&& f) {
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch-enum"
    switch (op) {
#define ORV_OPERATOR_CASE(name, text, kind, swapped, ...) \
    case Operator::name: return f(std::integral_constant<Operator, Operator::name>{});
        ORV_PINE_OPERATORS(ORV_OPERATOR_CASE)
#undef ORV_OPERATOR_CASE
        case Operator::Assign: break;
    }
#pragma GCC diagnostic pop
    no_such_operator(op);
}

}  // namespace orv::pine::detail

namespace orv::pine::detail {

// +, -, *, / or % of two floats.
template <Operator C>
[[gnu::always_inline]] inline double float_op(double a, double b) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if constexpr (C == Operator::Add) return a + b;
    else if constexpr (C == Operator::Sub) return a - b;
    else if constexpr (C == Operator::Mul) return a * b;
    else if constexpr (C == Operator::Div) return b == 0.0 ? nan : a / b;
    else {
        static_assert(C == Operator::Mod, "float_op of an operator that isn't arithmetic");
        return b == 0.0 ? nan : std::fmod(a, b);
    }
}

// Whether operator c divides: its int form is na for a right operand of 0.
constexpr bool divides(Operator c) { return c == Operator::Div || c == Operator::Mod; }

// Whether int operator C with right operand b is na: a division by zero.
template <Operator C>
[[gnu::always_inline]] inline bool int_op_na(std::int64_t b) {
    return divides(C) && b == 0;
}

// +, -, * or % of two ints, where int_op_na says it isn't na; / of two ints
// is float_op of the two as floats, and the truncated quotient here only
// where two int literals fold before version 6.
template <Operator C>
[[gnu::always_inline]] inline std::int64_t int_op(std::int64_t a, std::int64_t b) {
    // Unsigned arithmetic wraps without undefined behaviour.
    const auto x = std::uint64_t(a), y = std::uint64_t(b);
    if constexpr (C == Operator::Add) return std::int64_t(x + y);
    else if constexpr (C == Operator::Sub) return std::int64_t(x - y);
    else if constexpr (C == Operator::Mul) return std::int64_t(x * y);
    // -1 divides everything, and is the one divisor that can overflow: the
    // quotient is the negation (wrapping), the remainder 0.
    else if constexpr (C == Operator::Div) return b == -1 ? int_op<Operator::Sub>(0, a) : a / b;
    else {
        static_assert(C == Operator::Mod, "int_op of an operator that isn't arithmetic");
        return b == -1 ? 0 : a % b;
    }
}

// Comparison Code (Eq to Ge) of two ints, two floats that aren't na, or a
// text comparison's sign against 0. An na beside a comparison is false from
// version 6 on and na before it (binary_op); the fast forms leave it to that.
template <Operator Code, class T>
[[gnu::always_inline]] constexpr bool compare(T a, T b) {
    if constexpr (Code == Operator::Eq) return a == b;
    else if constexpr (Code == Operator::Ne) return a != b;
    else if constexpr (Code == Operator::Lt) return a < b;
    else if constexpr (Code == Operator::Le) return a <= b;
    else if constexpr (Code == Operator::Gt) return a > b;
    else {
        static_assert(Code == Operator::Ge, "compare of an operator that isn't a comparison");
        return a >= b;
    }
}
// The same, the comparison known only at run time; an arithmetic one is a fault.
template <class T>
inline bool compare(Operator c, T a, T b) {
    return with_operator(c, [&](auto k) -> bool {
        constexpr Operator C = decltype(k)::value;
        if constexpr (is_comparison(C)) return compare<C>(a, b);
        else no_such_operator(c);
    });
}

// Unary minus of an int (wrapping: the lowest int is its own negation) and
// of a float. Of anything else (na, a bool) it is na: negate in value.hpp.
[[gnu::always_inline]] inline std::int64_t int_neg(std::int64_t a) { return int_op<Operator::Sub>(0, a); }
[[gnu::always_inline]] inline double float_neg(double a) { return -a; }

// n + k or n - k (`op` Add or Sub) of two ints, as the operator makes it:
// an index or a loop's end written `n ± k` and read in place. A form that
// works the sign out ahead keeps int_addend(op, k) and adds it with
// int_op<Add>, which gives the same as ints wrap.
[[gnu::always_inline]] inline std::int64_t int_step(Operator op, std::int64_t n, std::int64_t k) {
    return op == Operator::Sub ? int_op<Operator::Sub>(n, k) : int_op<Operator::Add>(n, k);
}
[[gnu::always_inline]] inline std::int64_t int_addend(Operator op, std::int64_t k) {
    return op == Operator::Sub ? int_neg(k) : k;
}

// `and` (IsAnd) and `or` of two conditions made to flags, na taken as
// false: whether the left one decides it alone (then, from version 6, the
// right one is never made), and its value from both.
template <bool IsAnd>
[[gnu::always_inline]] inline bool logic_decided(bool l) {
    return IsAnd ? !l : l;
}
template <bool IsAnd>
[[gnu::always_inline]] inline bool logic_op(bool l, bool r) {
    return IsAnd ? l && r : l || r;
}
// The same, `and` or `or` known only at run time.
[[gnu::always_inline]] inline bool logic_decided(bool is_and, bool l) {
    return is_and ? logic_decided<true>(l) : logic_decided<false>(l);
}
[[gnu::always_inline]] inline bool logic_op(bool is_and, bool l, bool r) {
    return is_and ? logic_op<true>(l, r) : logic_op<false>(l, r);
}
[[gnu::always_inline]] inline bool logic_not(bool x) { return !x; }

// The same over conditions made to floats, 1 or 0, where NaN is a condition
// the float forms couldn't make (and leave to another form): NaN on either
// side gives NaN. `right` makes the right side, only where the left one
// doesn't decide (lazy: from version 6). Of two such flags l * r is `and`,
// at one instruction.
template <bool IsAnd, class Right>
[[gnu::always_inline]] inline double float_logic(bool lazy, double l, Right&& right) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(l)) return nan;
    if (lazy && logic_decided<IsAnd>(l != 0.0)) return l;
    const double r = right();
    if (std::isnan(r)) return nan;
    return IsAnd ? l * r : double(logic_op<false>(l != 0.0, r != 0.0));
}
// `not` of such a flag: whether it is 0.
[[gnu::always_inline]] inline double float_not(double x) {
    return std::isnan(x) ? std::numeric_limits<double>::quiet_NaN() : double(x == 0.0);
}

// The same, the operator (+ to %) known only at run time; a comparison is a fault.
inline double float_op(Operator c, double a, double b) {
    return with_operator(c, [&](auto k) -> double {
        constexpr Operator C = decltype(k)::value;
        if constexpr (is_arithmetic(C)) return float_op<C>(a, b);
        else no_such_operator(c);
    });
}
inline bool int_op_na(Operator c, std::int64_t b) { return divides(c) && b == 0; }
inline std::int64_t int_op(Operator c, std::int64_t a, std::int64_t b) {
    return with_operator(c, [&](auto k) -> std::int64_t {
        constexpr Operator C = decltype(k)::value;
        if constexpr (is_arithmetic(C)) return int_op<C>(a, b);
        else no_such_operator(c);
    });
}

}  // namespace orv::pine::detail

// The arithmetic rule every fast path follows (values, registers, conditions
// made to a flag, floats, and the folding of literals when a script is
// lowered): the operators of two numbers that aren't na, as binary_op gives
// them without its general checks. Private to the interpreter's files.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "pine/operations.hpp"
#include "pine/ir.hpp"
#include "series/ta.hpp"

namespace orv::pine::detail {

using series::kNaN;

// A value with nothing to share or free (na, a bool, number, colour or id)
// as its first word and payload: the form the fast paths work on.
[[gnu::always_inline]] inline ValueTag tag_of(RegValue r) { return ValueTag(r.head & 0xFF); }
constexpr RegValue kRegNa{0, 0};
[[gnu::always_inline]] inline RegValue reg_float(double x) {
    return {std::uint64_t(ValueTag::Float), std::bit_cast<std::int64_t>(x)};
}
[[gnu::always_inline]] inline RegValue reg_int(std::int64_t x) { return {std::uint64_t(ValueTag::Int), x}; }
[[gnu::always_inline]] inline RegValue reg_bool(bool b) {
    return {std::uint64_t(ValueTag::Bool) | std::uint64_t(b) << 8, 0};
}
// Writes a register value over a value with nothing to free.
[[gnu::always_inline]] inline void put_reg(Value& v, RegValue r) {
    __builtin_memcpy(static_cast<void*>(&v), &r.head, 8);
    v.i = r.bits;
    v.len = 0;
}
inline Value value_of(RegValue r) {
    Value v;
    put_reg(v, r);
    return v;
}

// Two numbers that aren't na, given by kind and payload: both ints, or both
// as doubles; false for anything else.
[[gnu::always_inline]] inline bool plain_numbers(ValueTag lt, std::int64_t lb, ValueTag rt, std::int64_t rb, double& a,
                                                 double& b) {
    if (lt == ValueTag::Float) a = std::bit_cast<double>(lb);
    else if (lt == ValueTag::Int) a = double(lb);
    else return false;
    if (rt == ValueTag::Float) b = std::bit_cast<double>(rb);
    else if (rt == ValueTag::Int) b = double(rb);
    else return false;
    return !std::isnan(a) && !std::isnan(b);
}

// Comparison `Code` (Eq to Ge) of two numbers that aren't na, as binary_op
// makes it; false for anything else.
template <Operator Code>
[[gnu::always_inline]] inline bool compare_of(ValueTag lt, std::int64_t lb, ValueTag rt, std::int64_t rb, bool& yes) {
    if (lt == ValueTag::Int && rt == ValueTag::Int) {
        yes = compare<Code>(lb, rb);
        return true;
    }
    double a, b;
    if (!plain_numbers(lt, lb, rt, rb, a, b)) return false;
    yes = compare<Code>(a, b);
    return true;
}

// Operator `Code` (+, -, *, /, % and the comparisons) of two numbers that
// aren't na, given by kind and payload, as binary_op gives it without its
// general checks; false for anything else. The one rule every fast path
// (values, registers, comparisons made to a flag, folding) follows.
template <Operator Code>
[[gnu::always_inline]] inline bool number_op_of(ValueTag lt, std::int64_t lb, ValueTag rt, std::int64_t rb,
                                                RegValue& out) {
    if constexpr (is_comparison(Code)) {
        bool yes = false;
        if (!compare_of<Code>(lt, lb, rt, rb, yes)) return false;
        out = reg_bool(yes);
        return true;
    } else {
        if (lt == ValueTag::Int && rt == ValueTag::Int) {
            if (int_op_na<Code>(rb)) out = kRegNa;
            else if constexpr (Code == Operator::Div) out = reg_float(float_op<Code>(double(lb), double(rb)));
            else out = reg_int(int_op<Code>(lb, rb));
            return true;
        }
        double a, b;
        if (!plain_numbers(lt, lb, rt, rb, a, b)) return false;
        out = reg_float(float_op<Code>(a, b));
        return true;
    }
}

// number_op_of of two values, the operator known only at run time.
[[gnu::always_inline]] inline bool number_op(Operator op, const Value& l, const Value& r, Value& out) {
    RegValue x;
    const bool made =
        with_operator(op, [&](auto c) { return number_op_of<decltype(c)::value>(l.tag, l.i, r.tag, r.i, x); });
    if (!made) return false;
    out = value_of(x);
    return true;
}

}  // namespace orv::pine::detail

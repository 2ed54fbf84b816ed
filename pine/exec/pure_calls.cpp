// Pure built-ins of numbers in the register and float trees: the math
// functions of numbers to a float (a NativeEntry's `pure_numeric`), nz,
// math.max and math.min of two, and the casts float() and int(), each made
// here as its handler makes it, so a tree that calls them still only reads.
#include "pine/builtin_table.hpp"
#include "pine/exec/forms.hpp"
#include "pine/exec/registers.hpp"

namespace orv::pine::detail {

namespace {

// A register value's number as numeric_view gives it; NaN for na and the
// kinds that aren't numbers.
[[gnu::always_inline]] inline double reg_number(RegValue r) {
    switch (tag_of(r)) {
        case ValueTag::Float: return std::bit_cast<double>(r.bits);
        case ValueTag::Int: return double(r.bits);
        case ValueTag::Bool: return (r.head >> 8) & 1 ? 1.0 : 0.0;
        default: return kNaN;
    }
}
[[gnu::always_inline]] inline bool reg_is_na(RegValue r) {
    return tag_of(r) == ValueTag::Na || (tag_of(r) == ValueTag::Float && std::isnan(std::bit_cast<double>(r.bits)));
}

template <std::size_t N>
RegValue reg_pure(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    double x[N];
    // Every argument made before any is looked at, as for the handler: a
    // read that fails after an na still fails the call.
    bool na = false;
    for (std::size_t k = 0; k < N; ++k) {
        const RegValue r = reg_eval(rt, *e.kid[k], frame, outer);
        if (r.head == kRegBail) [[unlikely]]
            return kBailed;
        x[k] = reg_number(r);
        na = na || std::isnan(x[k]);
    }
    if (na) return kRegNa;
    return reg_float(e.native->pure_numeric->fn(x));
}

// An argument of such a call in a float tree: a literal's number, or its
// float evaluator's.
[[gnu::always_inline]] inline double num_arg(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer) {
    if (x.kind == ExprKind::Literal) return reg_number(raw_reg(x.value));
    return x.num(rt, x, frame, outer);
}

// NaN where an argument's float is (na, or a value the register form makes).
template <std::size_t N>
double num_pure(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    double x[N];
    for (std::size_t k = 0; k < N; ++k) {
        x[k] = num_arg(rt, *e.kid[k], frame, outer);
        if (std::isnan(x[k])) return kNaN;
    }
    return e.native->pure_numeric->fn(x);
}

// nz(x) and nz(x, y): x where it isn't na; else y where given, else 0 of x's
// kind. y is made whatever x is, as for the handler: a read of it that fails
// (a negative offset) fails the call.
RegValue reg_nz(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const RegValue x = reg_eval(rt, *e.kid[0], frame, outer);
    if (x.head == kRegBail) [[unlikely]]
        return x;
    if (e.args.size() > 1) {
        const RegValue y = reg_eval(rt, *e.kid[1], frame, outer);
        return y.head == kRegBail || reg_is_na(x) ? y : x;
    }
    if (!reg_is_na(x)) [[likely]]
        return x;
    return tag_of(x) == ValueTag::Float ? reg_float(0.0) : reg_int(0);
}
double num_nz(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    // A float that is a number is what nz gives, once y is known to be made
    // (a number); the rest are the register form's.
    const double x = num_arg(rt, *e.kid[0], frame, outer);
    if (e.args.size() > 1 && std::isnan(num_arg(rt, *e.kid[1], frame, outer))) return kNaN;
    return x;
}

// math.max and math.min of two, as ev_math_extreme makes them: two ints give
// the int, two numbers that aren't na the float; the rest the general call.
template <bool Max>
RegValue reg_math_extreme(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const RegValue a = reg_eval(rt, *e.kid[0], frame, outer);
    const RegValue b = reg_eval(rt, *e.kid[1], frame, outer);
    if (a.head == kRegBail || b.head == kRegBail) [[unlikely]]
        return kBailed;
    if (tag_of(a) == ValueTag::Int && tag_of(b) == ValueTag::Int)
        return reg_int(Max ? std::max(a.bits, b.bits) : std::min(a.bits, b.bits));
    double x, y;
    if (plain_number(value_of(a), x) && plain_number(value_of(b), y)) return reg_float((Max ? y > x : y < x) ? y : x);
    return reg_general(rt, e, frame, outer);
}

// float(x) (`Float`) and int(x) of a value in registers: the cast its
// handler makes, on the same value; a value that shares is the handler's.
template <bool Float>
RegValue reg_cast(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const RegValue r = reg_eval(rt, *e.kid[0], frame, outer);
    if (r.head == kRegBail) [[unlikely]]
        return r;
    return reg_of(Float ? cast_float(value_of(r)) : cast_int(value_of(r)));
}
// float(x) in a float tree: the cast of x's register value (x's own float
// evaluator gives NaN for an int, which the cast makes a number); NaN for
// na, which the register form makes.
double num_cast_float(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const RegValue r = reg_eval(rt, *e.kid[0], frame, outer);
    if (r.head == kRegBail) [[unlikely]]
        return kNaN;
    // An int, the commonest (float(i - j)), as cast_float makes it: the
    // nearest double.
    if (tag_of(r) == ValueTag::Int) [[likely]]
        return double(r.bits);
    const Value v = cast_float(value_of(r));
    return v.tag == ValueTag::Float ? v.f : kNaN;
}
// The same of a sum or difference of two variables (float(i - j)), read
// in place: of two ints, the nearest double of the operator's int; any
// other operands as above.
template <Operator Op>
double num_cast_sum(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const Expr& sum = *e.kid[0];
    const Value& a = frame.slots[sum.operand_at[0]];
    const Value& b = frame.slots[sum.operand_at[1]];
    if (a.tag == ValueTag::Int && b.tag == ValueTag::Int) [[likely]]
        return double(int_op<Op>(a.i, b.i));
    return num_cast_float(rt, e, frame, outer);
}
// float(x)'s float form: of a sum or difference of two variables, read in place.
NumFn cast_float_num_form(const Expr& e) {
    const Expr* sum = e.args.size() == 1 ? e.kid[0] : nullptr;
    if (sum && sum->kind == ExprKind::BinaryOp && sum->args.size() == 2 && sum->reg) {
        if (sum->op == Operator::Add && sum->reg == binary_reg_form(Operator::Add, Mode::Slot, Mode::Slot))
            return num_cast_sum<Operator::Add>;
        if (sum->op == Operator::Sub && sum->reg == binary_reg_form(Operator::Sub, Mode::Slot, Mode::Slot))
            return num_cast_sum<Operator::Sub>;
    }
    return num_cast_float;
}

// math.abs(x) as its handler makes it: an int's magnitude by the table's
// negation (the least int stays itself), else the float magnitude of x's
// number, na where x isn't one.
RegValue reg_abs(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const RegValue r = reg_eval(rt, *e.kid[0], frame, outer);
    if (r.head == kRegBail) [[unlikely]]
        return r;
    if (tag_of(r) == ValueTag::Int) return reg_int(r.bits < 0 ? int_neg(r.bits) : r.bits);
    const double x = reg_number(r);
    return std::isnan(x) ? kRegNa : reg_float(std::fabs(x));
}
// Of an argument that is a float or na (lowering sees to it): NaN stays NaN.
double num_abs(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    return std::fabs(num_arg(rt, *e.kid[0], frame, outer));
}

bool args_read(const Expr& e, std::size_t n) {
    if (e.args.size() != n) return false;
    return std::all_of(e.args.begin(), e.args.end(), [](const ExprPtr& a) { return a && a->reg; });
}
bool args_numbered(const Expr& e) {
    return std::all_of(e.args.begin(), e.args.end(),
                       [](const ExprPtr& a) { return a->kind == ExprKind::Literal || a->num; });
}

}  // namespace

RegFn pure_call_reg_form(const Expr& e) {
    if (e.kind != ExprKind::NativeCall || !e.native || e.state_slot != kNoStateSlot) return nullptr;
    static const NativeEntry* const nz = native_lookup("nz");
    static const NativeEntry* const max = native_lookup("math.max");
    static const NativeEntry* const min = native_lookup("math.min");
    if (const PureNumeric* p = e.native->pure_numeric; p && args_read(e, p->arity)) {
        if (p->arity == 1) return reg_pure<1>;
        if (p->arity == 2) return reg_pure<2>;
        return nullptr;
    }
    static const NativeEntry* const abs = native_lookup("math.abs");
    if (abs && e.native == abs && args_read(e, 1)) return reg_abs;
    static const NativeEntry* const to_float = native_lookup("float");
    static const NativeEntry* const to_int = native_lookup("int");
    if (to_float && e.native == to_float && args_read(e, 1)) return reg_cast<true>;
    if (to_int && e.native == to_int && args_read(e, 1)) return reg_cast<false>;
    if (nz && e.native == nz && (args_read(e, 1) || args_read(e, 2))) return reg_nz;
    if (max && e.native == max && args_read(e, 2)) return reg_math_extreme<true>;
    if (min && e.native == min && args_read(e, 2)) return reg_math_extreme<false>;
    return nullptr;
}

NumFn pure_call_num_form(const Expr& e) {
    if (e.reg == reg_cast<true>) return cast_float_num_form(e);
    if (!e.reg || !args_numbered(e)) return nullptr;
    if (e.reg == reg_pure<1>) return num_pure<1>;
    if (e.reg == reg_pure<2>) return num_pure<2>;
    if (e.reg == reg_nz) return num_nz;
    if (e.reg == reg_abs) return num_abs;
    return nullptr;
}

bool pure_call_float(const Expr& e) {
    return e.reg == reg_pure<1> || e.reg == reg_pure<2> || e.reg == reg_cast<true> ||
           (e.reg == reg_abs && e.num == num_abs);
}

bool pure_call_abs(const Expr& e) { return e.reg == reg_abs; }

bool pure_call_cast(const Expr& e) { return e.reg == reg_cast<true> || e.reg == reg_cast<false>; }

bool cast_sum_node(const Expr& e) {
    return e.num == num_cast_sum<Operator::Add> || e.num == num_cast_sum<Operator::Sub>;
}

}  // namespace orv::pine::detail

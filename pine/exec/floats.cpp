// The float evaluators: trees of the register kind whose numbers are always
// floats, run on doubles with no kind tested at their nodes.
#include "pine/exec/forms.hpp"
#include "pine/operations.hpp"
#include "pine/exec/registers.hpp"

namespace orv::pine::detail {

// ---- float trees
// A tree of the register kind whose value, when it is a number, is always a
// float (an operator with a float on one side, a division, a choice between
// floats) runs on doubles with no kind tested at its nodes: na, and any value
// the general evaluator must make, is NaN, which every operator carries up
// to the root. A NaN root leaves the tree to its register evaluator, which
// gives it as before; a root that isn't NaN is the float that one would give.

namespace {

// A register value as such a tree reads it: a float as it is; an int only
// where `Ints` (the operator has a float on its other side, so the general
// operator turns the int into a float too); NaN for the rest.
template <bool Ints>
[[gnu::always_inline]] inline double num_of(RegValue r) {
    if (tag_of(r) == ValueTag::Float) return std::bit_cast<double>(r.bits);
    if constexpr (Ints) {
        if (tag_of(r) == ValueTag::Int) return double(r.bits);
    }
    return kNaN;
}

// Operand `k` of node `e` as reg_reach_at reaches it, but read as a float
// tree reads values (raw_reg), and a past value whose offset needs the
// general read is kBailed.
template <Mode M>
[[gnu::always_inline]] inline RegValue num_reach_at(PineRuntime& rt, const Expr& e, int k, PineFrame& frame,
                                                    PineFrame* outer) {
    if constexpr (M == Mode::Slot) return raw_reg(frame.slots[e.operand_at[k]]);
    else if constexpr (M == Mode::Bar) return raw_reg(kept_field(rt, std::uint8_t(e.operand_at[k])));
    else if constexpr (M == Mode::Lit) return raw_reg(k == 1 ? e.value : e.kid[0]->value);
    else if constexpr (M == Mode::Back) return reg_back_read<false>(rt, *e.kid[k], frame, outer);
    else return reg_reach_at<M>(rt, e, k, frame, outer);
}

// Operand `k` of arithmetic node `e`: a leaf read in place as reg_reach_at
// reads it, or (Any) a float node of the tree through its evaluator.
template <Mode M>
[[gnu::always_inline]] inline double num_at(PineRuntime& rt, const Expr& e, int k, PineFrame& frame, PineFrame* outer) {
    if constexpr (M == Mode::Any) {
        const Expr& x = *e.kid[k];
        return x.num(rt, x, frame, outer);
    } else {
        return num_of<true>(num_reach_at<M>(rt, e, k, frame, outer));
    }
}

template <Operator Code, Mode L, Mode R>
double num_binary(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const double a = num_at<L>(rt, e, 0, frame, outer);
    const double b = num_at<R>(rt, e, 1, frame, outer);
    // As number_op_of, whose float forms these are; NaN stays NaN.
    return float_op<Code>(a, b);
}

// +, - or * of two operands read in place neither of which is known to be a
// float: a float on either side makes the other one too, as the general
// operator does; two ints (or na) give NaN, and the register form then makes
// their value.
template <Operator Code, Mode L, Mode R>
double num_binary_checked(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const RegValue l = num_reach_at<L>(rt, e, 0, frame, outer);
    const RegValue r = num_reach_at<R>(rt, e, 1, frame, outer);
    if (tag_of(l) != ValueTag::Float && tag_of(r) != ValueTag::Float) return kNaN;
    const double a = num_of<true>(l), b = num_of<true>(r);
    return float_op<Code>(a, b);
}

// The value of a branch of a choice, which must be a float as it stands.
[[gnu::always_inline]] inline double num_branch(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer) {
    if (x.kind == ExprKind::Literal) return num_of<false>(reg_reach<Mode::Lit>(rt, x, frame, outer));
    return x.num(rt, x, frame, outer);
}

// A comparison of such a tree: 1 or 0, or NaN where the operands aren't two
// numbers that aren't na (the general test then decides).
template <Operator Code, Mode L, Mode R>
[[gnu::always_inline]] inline double num_test(PineRuntime& rt, const Expr& c, PineFrame& frame, PineFrame* outer) {
    const RegValue l = num_reach_at<L>(rt, c, 0, frame, outer);
    const RegValue r = num_reach_at<R>(rt, c, 1, frame, outer);
    bool yes = false;
    if (!compare_of<Code>(tag_of(l), l.bits, tag_of(r), r.bits, yes)) return kNaN;
    return yes ? 1.0 : 0.0;
}

template <Operator Code, Mode L, Mode R>
double num_compare(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    return num_test<Code, L, R>(rt, e, frame, outer);
}

template <Operator Code, Mode L, Mode R>
double num_conditional_cmp(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const double t = num_test<Code, L, R>(rt, *e.kid[0], frame, outer);
    if (std::isnan(t)) [[unlikely]]
        return kNaN;
    return num_branch(rt, t != 0.0 ? *e.kid[1] : *e.kid[2], frame, outer);
}

// and, or and not of conditions of such a tree, as test_logic and test_not
// make them.
template <bool IsAnd>
double num_logic(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const Expr& a = *e.kid[0];
    const double l = a.num(rt, a, frame, outer);
    return float_logic<IsAnd>(e.lazy, l, [&] {
        const Expr& b = *e.kid[1];
        return b.num(rt, b, frame, outer);
    });
}

}  // namespace

double num_not(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const Expr& a = *e.kid[0];
    return float_not(a.num(rt, a, frame, outer));
}

double num_conditional(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    bool yes = false;
    if (cond(rt, *e.kid[0], frame, outer, yes) != Flow::Normal) [[unlikely]]
        return kNaN;
    return num_branch(rt, yes ? *e.kid[1] : *e.kid[2], frame, outer);
}

double num_conditional_var(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    return num_branch(rt, truth_of(frame.slots[e.kid[0]->slot]) ? *e.kid[1] : *e.kid[2], frame, outer);
}

double num_neg(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const Expr& x = *e.kid[0];
    return float_neg(x.num(rt, x, frame, outer));
}

namespace {

// Leaves standing as a branch, read as the register form reads them: a
// float as it is, NaN for the rest.
template <Mode M>
double num_leaf(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    if constexpr (M == Mode::Back) return num_of<false>(reg_back_read<false>(rt, e, frame, outer));
    else if constexpr (M == Mode::Slot) return num_of<false>(raw_reg(frame.slots[e.slot]));
    else return num_of<false>(raw_reg(kept_field(rt, e.code)));
}
}  // namespace

// A bar's past price where it lies; anything else (na, an offset the
// general read must check) is NaN.
double num_past_price(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame*) {
    double p;
    return past_price(rt, e, frame, p) ? p : kNaN;
}
// The same at a literal offset (the chooser has checked the node).
double num_past_price_lit(PineRuntime& rt, const Expr& e, PineFrame&, PineFrame*) {
    double p;
    return past_price_at(rt, e.code, e.offset, p) ? p : kNaN;
}

namespace {

// s + x - (test ? x[n] : 0.0) and the like, a window's running sum kept by
// hand: operator `Code` (+ or -) of operator `Inner` (+ or -) of a variable
// and a bar's price, and of a choice, by comparison `Test` of a bar field
// and a literal, between a past price at a literal offset and a float
// literal. Each node as its own evaluator makes it (num_binary,
// num_conditional_cmp, num_past_price_lit), the same operations in the same
// order, with no call between them.
template <Operator Code, Operator Inner, Operator Test>
double num_running_sum(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const Expr& a = *e.kid[0];
    const Expr& c = *e.kid[1];
    const double x = num_at<Mode::Slot>(rt, a, 0, frame, outer);
    const double y = num_at<Mode::Bar>(rt, a, 1, frame, outer);
    const double s = float_op<Inner>(x, y);
    const double t = num_test<Test, Mode::Bar, Mode::Lit>(rt, *c.kid[0], frame, outer);
    double b = kNaN;
    if (!std::isnan(t)) [[likely]] {
        const Expr& taken = t != 0.0 ? *c.kid[1] : *c.kid[2];
        double p;
        if (taken.kind == ExprKind::Literal) b = num_of<false>(raw_reg(taken.value));
        else if (past_price_at(rt, taken.code, taken.offset, p)) b = p;
    }
    return float_op<Code>(s, b);
}

template <Operator Code, Operator Inner>
NumFn running_sum_test(Operator test) {
    if (test == Operator::Ge) return num_running_sum<Code, Inner, Operator::Ge>;
    if (test == Operator::Gt) return num_running_sum<Code, Inner, Operator::Gt>;
    return nullptr;
}

// test ? s / n : na, a running sum's mean once the window is full: the
// choice by comparison `Test` of a bar field and a literal between a
// division of a variable by a literal and a literal, made as
// num_conditional_cmp and num_binary make it, with no call between them.
template <Operator Test>
double num_running_mean(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const double t = num_test<Test, Mode::Bar, Mode::Lit>(rt, *e.kid[0], frame, outer);
    if (std::isnan(t)) [[unlikely]]
        return kNaN;
    if (t == 0.0) return num_of<false>(raw_reg(e.kid[2]->value));
    const Expr& q = *e.kid[1];
    const double a = num_at<Mode::Slot>(rt, q, 0, frame, outer);
    const double b = num_at<Mode::Lit>(rt, q, 1, frame, outer);
    return float_op<Operator::Div>(a, b);
}

// a > b and a[1] <= b[1] and the like, a crossing: and of comparison `Now`
// of two variables and comparison `Before` of two past values, made as
// num_logic and num_compare make it, with no call between them.
template <Operator Now, Operator Before>
double num_crossing(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const double l = num_test<Now, Mode::Slot, Mode::Slot>(rt, *e.kid[0], frame, outer);
    if (std::isnan(l)) return kNaN;
    if (e.lazy && l == 0.0) return l;
    const double r = num_test<Before, Mode::Back, Mode::Back>(rt, *e.kid[1], frame, outer);
    if (std::isnan(r)) return kNaN;
    return l * r;
}

template <Operator Now>
NumFn crossing_before(Operator before) {
    if (before == Operator::Le) return num_crossing<Now, Operator::Le>;
    if (before == Operator::Ge) return num_crossing<Now, Operator::Ge>;
    return nullptr;
}

template <Operator C, Mode L, Mode R>
struct NumBinary {
    static constexpr NumFn fn = num_binary<C, L, R>;
};
template <Operator C, Mode L, Mode R>
struct NumBinaryChecked {
    static constexpr NumFn fn = num_binary_checked<C, L, R>;
};
template <Operator C, Mode L, Mode R>
struct NumChoice {
    static constexpr NumFn fn = num_conditional_cmp<C, L, R>;
};
template <Operator C, Mode L, Mode R>
struct NumCompare {
    static constexpr NumFn fn = num_compare<C, L, R>;
};

}  // namespace

NumFn leaf_num_form(Mode m) {
    switch (m) {
        case Mode::Slot: return num_leaf<Mode::Slot>;
        case Mode::Bar: return num_leaf<Mode::Bar>;
        case Mode::Back: return num_leaf<Mode::Back>;
        default: return nullptr;
    }
}
NumFn logic_num_form(bool is_and) { return is_and ? num_logic<true> : num_logic<false>; }
NumFn binary_num_form(Operator op, Mode l, Mode r) {
    return pick_code<NumBinary, Operator::Add, Operator::Div, Forms::InPlace>(op, l, r);
}
NumFn binary_num_checked_form(Operator op, Mode l, Mode r) {
    return pick_code<NumBinaryChecked, Operator::Add, Operator::Mul, Forms::InPlace>(op, l, r);
}
NumFn compare_num_form(Operator op, Mode l, Mode r) {
    return pick_code<NumCompare, Operator::Eq, Operator::Ge, Forms::InPlace>(op, l, r);
}
NumFn choice_num_form(Operator op, Mode l, Mode r) {
    return pick_code<NumChoice, Operator::Eq, Operator::Ge, Forms::InPlace>(op, l, r);
}

NumFn running_sum_form(const Expr& e) {
    const auto plus_minus = [](Operator op) { return op == Operator::Add || op == Operator::Sub; };
    if (e.kind != ExprKind::BinaryOp || !plus_minus(e.op) || !e.kid[0] || !e.kid[1]) return nullptr;
    const Expr& a = *e.kid[0];
    const Expr& c = *e.kid[1];
    // The nodes' own evaluators are the ones this form makes in line.
    if (a.kind != ExprKind::BinaryOp || !plus_minus(a.op) || !a.num ||
        a.num != binary_num_form(a.op, Mode::Slot, Mode::Bar))
        return nullptr;
    if (c.kind != ExprKind::Conditional || !c.num || !c.kid[0] || !c.kid[1] || !c.kid[2]) return nullptr;
    const Expr& test = *c.kid[0];
    if (test.kind != ExprKind::BinaryOp || c.num != choice_num_form(test.op, Mode::Bar, Mode::Lit)) return nullptr;
    for (const Expr* x : {c.kid[1], c.kid[2]}) {
        const bool literal = x->kind == ExprKind::Literal && x->value.tag == ValueTag::Float;
        if (!literal && x->num != num_past_price_lit) return nullptr;
    }
    if (e.op == Operator::Add)
        return a.op == Operator::Add ? running_sum_test<Operator::Add, Operator::Add>(test.op)
                                     : running_sum_test<Operator::Add, Operator::Sub>(test.op);
    return a.op == Operator::Add ? running_sum_test<Operator::Sub, Operator::Add>(test.op)
                                 : running_sum_test<Operator::Sub, Operator::Sub>(test.op);
}

NumFn running_mean_form(const Expr& e, NumFn choice) {
    if (e.kind != ExprKind::Conditional || !e.kid[0] || !e.kid[1] || !e.kid[2]) return nullptr;
    const Expr& test = *e.kid[0];
    const Expr& q = *e.kid[1];
    const Expr& other = *e.kid[2];
    // The nodes' own evaluators are the ones this form makes in line.
    if (test.kind != ExprKind::BinaryOp || !choice || choice != choice_num_form(test.op, Mode::Bar, Mode::Lit))
        return nullptr;
    if (q.kind != ExprKind::BinaryOp || !q.num || q.num != binary_num_form(Operator::Div, Mode::Slot, Mode::Lit))
        return nullptr;
    if (other.kind != ExprKind::Literal || (other.value.tag != ValueTag::Na && other.value.tag != ValueTag::Float))
        return nullptr;
    if (test.op == Operator::Ge) return num_running_mean<Operator::Ge>;
    if (test.op == Operator::Gt) return num_running_mean<Operator::Gt>;
    return nullptr;
}

NumFn crossing_form(const Expr& e) {
    if (e.kind != ExprKind::And || !e.kid[0] || !e.kid[1]) return nullptr;
    const Expr& now = *e.kid[0];
    const Expr& before = *e.kid[1];
    // The nodes' own evaluators are the ones this form makes in line.
    if (now.kind != ExprKind::BinaryOp || before.kind != ExprKind::BinaryOp || !now.num || !before.num) return nullptr;
    if (now.num != compare_num_form(now.op, Mode::Slot, Mode::Slot) ||
        before.num != compare_num_form(before.op, Mode::Back, Mode::Back))
        return nullptr;
    if (now.op == Operator::Gt) return crossing_before<Operator::Gt>(before.op);
    if (now.op == Operator::Lt) return crossing_before<Operator::Lt>(before.op);
    return nullptr;
}

bool running_sum_node(const Expr& e) {
    return e.num && (e.num == running_sum_form(e) || e.num == crossing_form(e) ||
                     e.num == num_running_mean<Operator::Ge> || e.num == num_running_mean<Operator::Gt>);
}

}  // namespace orv::pine::detail

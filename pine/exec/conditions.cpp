// The condition tests: comparisons, and, or and not made to a flag, with no
// value made.
#include "pine/exec/forms.hpp"
#include "pine/exec/operands.hpp"
#include "pine/exec/registers.hpp"

namespace orv::pine::detail {

Flow cond_of_value(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes) {
    Value v;
    if (Flow f = ev(rt, e, frame, outer, v); f != Flow::Normal) return f;
    yes = truth_of(v);
    return Flow::Normal;
}

Flow cond_untested(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes) {
    return cond(rt, e, frame, outer, yes);
}

Flow test_not(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes) {
    bool x = false;
    if (Flow f = cond(rt, *e.kid[0], frame, outer, x); f != Flow::Normal) return f;
    yes = logic_not(x);
    return Flow::Normal;
}

namespace {

template <Operator Code, Mode L, Mode R>
Flow test_compare(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes) {
    return compare_in_place<Code, L, R>(rt, e, frame, outer, yes);
}

template <Operator C, Mode L, Mode R>
struct CompareTest {
    static constexpr TestFn fn = test_compare<C, L, R>;
};

// A comparison of trees that only read (a field, an operator on the
// script's variables, a call put in place) made by their register forms,
// which make no value; where those can't, or an operand isn't a number that
// isn't na, the comparison as compare_in_place makes it (the reads change
// nothing, so reading again is safe).
// (A program whose register forms were taken away keeps its tests: an
// operand without one goes the general way.)
template <Mode M>
[[gnu::always_inline]] inline RegValue reg_operand(PineRuntime& rt, const Expr& e, int k, PineFrame& frame,
                                                   PineFrame* outer) {
    if constexpr (M == Mode::Any) {
        const Expr& x = *e.kid[k];
        return x.reg ? x.reg(rt, x, frame, outer) : kBailed;
    } else {
        return reg_reach_at<M>(rt, e, k, frame, outer);
    }
}

template <Operator Code, Mode L, Mode R>
Flow test_compare_reg(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes) {
    const RegValue l = reg_operand<L>(rt, e, 0, frame, outer);
    if (l.head != kRegBail) [[likely]] {
        const RegValue r = reg_operand<R>(rt, e, 1, frame, outer);
        if (r.head != kRegBail && compare_of<Code>(tag_of(l), l.bits, tag_of(r), r.bits, yes)) [[likely]]
            return Flow::Normal;
    }
    return compare_in_place<Code, L, R>(rt, e, frame, outer, yes);
}

template <Operator C, Mode L>
TestFn compare_reg_right(Mode r) {
    switch (r) {
        case Mode::Lit: return test_compare_reg<C, L, Mode::Lit>;
        case Mode::Slot:
        case Mode::SlotCopy: return test_compare_reg<C, L, Mode::Slot>;
        default: return test_compare_reg<C, L, Mode::Any>;
    }
}

template <Operator C>
TestFn compare_reg_left(Mode l, Mode r) {
    switch (l) {
        case Mode::Lit: return compare_reg_right<C, Mode::Lit>(r);
        case Mode::Slot:
        case Mode::SlotCopy: return compare_reg_right<C, Mode::SlotCopy>(r);
        default: return compare_reg_right<C, Mode::Any>(r);
    }
}

template <Operator C, FlatRead L>
FlatFn flat_right(FlatRead r) {
    switch (r) {
        case FlatRead::Lit: return flat_compare_as<C, L, FlatRead::Lit>;
        case FlatRead::Slot: return flat_compare_as<C, L, FlatRead::Slot>;
        case FlatRead::Bar: return flat_compare_as<C, L, FlatRead::Bar>;
        case FlatRead::PastPrice: return flat_compare_as<C, L, FlatRead::PastPrice>;
        default: return flat_compare_as<C, L, FlatRead::PastVar>;
    }
}

template <Operator C>
FlatFn flat_left(FlatRead l, FlatRead r) {
    switch (l) {
        case FlatRead::Lit: return flat_right<C, FlatRead::Lit>(r);
        case FlatRead::Slot: return flat_right<C, FlatRead::Slot>(r);
        case FlatRead::Bar: return flat_right<C, FlatRead::Bar>(r);
        case FlatRead::PastPrice: return flat_right<C, FlatRead::PastPrice>(r);
        default: return flat_right<C, FlatRead::PastVar>(r);
    }
}

}  // namespace

FlatFn flat_test_form(Operator op, FlatRead l, FlatRead r) {
    return with_operator(op, [&](auto k) -> FlatFn {
        constexpr Operator C = decltype(k)::value;
        if constexpr (is_comparison(C)) return flat_left<C>(l, r);
        else return nullptr;
    });
}

TestFn logic_test_form(bool is_and, bool flat, bool left_var) {
    if (flat) return is_and ? test_logic_flat<true> : test_logic_flat<false>;
    if (left_var) return is_and ? test_logic_var<true> : test_logic_var<false>;
    return is_and ? test_logic<true> : test_logic<false>;
}
TestFn compare_test_form(Operator op, Mode l, Mode r) { return pick_code<CompareTest, Operator::Eq>(op, l, r); }

TestFn compare_reg_test_form(Operator op, Mode l, Mode r) {
    return with_operator(op, [&](auto k) -> TestFn {
        constexpr Operator C = decltype(k)::value;
        if constexpr (is_comparison(C)) return compare_reg_left<C>(l, r);
        else return nullptr;
    });
}

}  // namespace orv::pine::detail

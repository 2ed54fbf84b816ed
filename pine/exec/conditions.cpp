// The condition tests: comparisons, and, or and not made to a flag, with no
// value made.
#include "pine/exec/forms.hpp"
#include "pine/exec/operands.hpp"

namespace orv::pine::detail {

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
    switch (op) {
        case Operator::Eq: return flat_left<Operator::Eq>(l, r);
        case Operator::Ne: return flat_left<Operator::Ne>(l, r);
        case Operator::Lt: return flat_left<Operator::Lt>(l, r);
        case Operator::Le: return flat_left<Operator::Le>(l, r);
        case Operator::Gt: return flat_left<Operator::Gt>(l, r);
        case Operator::Ge: return flat_left<Operator::Ge>(l, r);
        default: return nullptr;
    }
}

TestFn logic_test_form(bool is_and, bool flat) {
    if (flat) return is_and ? test_logic_flat<true> : test_logic_flat<false>;
    return is_and ? test_logic<true> : test_logic<false>;
}
TestFn compare_test_form(Operator op, Mode l, Mode r) { return pick_code<CompareTest, Operator::Eq>(op, l, r); }

}  // namespace orv::pine::detail

// The condition tests: comparisons, and, or and not made to a flag, with no
// value made.
#include "pine/exec/forms.hpp"
#include "pine/exec/operands.hpp"

namespace orv::pine::detail {

Flow test_not(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes) {
    bool x = false;
    if (Flow f = cond(rt, *e.kid[0], frame, outer, x); f != Flow::Normal) return f;
    yes = !x;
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

}  // namespace

TestFn logic_test_form(bool is_and, bool flat) {
    if (flat) return is_and ? test_logic_flat<true> : test_logic_flat<false>;
    return is_and ? test_logic<true> : test_logic<false>;
}
TestFn compare_test_form(Operator op, Mode l, Mode r) { return pick_code<CompareTest, Operator::Eq>(op, l, r); }

}  // namespace orv::pine::detail

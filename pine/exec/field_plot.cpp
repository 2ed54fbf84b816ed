// The plot's own float form of a choice between numbers on a variable's
// truth (plot(c ? 1 : 0)), which a plot reads as a number whatever its
// kind. (A plotted tree of bar fields and numbers by arithmetic alone is a
// step program over columns of bars: column_program, step_make.cpp.)
#include "pine/exec/forms.hpp"
#include "pine/exec/steady_run.hpp"
#include "pine/run.hpp"

namespace orv::pine::detail {

namespace {
// The number a plotted choice between number literals on a variable's
// truth plots, as its register form (reg_conditional_var) and the plot
// make it; NaN for na, which the register form then gives.
double num_plotted_choice(PineRuntime&, const Expr& e, PineFrame& frame, PineFrame*) {
    const Expr& pick = truth_of(frame.slots[e.kid[0]->slot]) ? *e.kid[1] : *e.kid[2];
    return plot_number_reg(raw_reg(pick.value));
}

bool number_or_na(const Expr& e) {
    return number_literal(e) || (e.kind == ExprKind::Literal && e.value.tag == ValueTag::Na);
}
}  // namespace

NumFn plotted_choice_num_form(const Expr& e) {
    if (e.kind != ExprKind::Conditional || e.reg != reg_conditional_var || e.args.size() != 3 || !e.kid[1] ||
        !e.kid[2] || !number_or_na(*e.kid[1]) || !number_or_na(*e.kid[2]))
        return nullptr;
    return num_plotted_choice;
}

}  // namespace orv::pine::detail

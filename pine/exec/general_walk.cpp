// The general walk alone: every form lowering gave a program taken away, so
// that it runs as the tree-walking interpreter does. The checks that hold the
// forms to the general walk run both.
#include "pine/exec/forms.hpp"
#include "pine/run.hpp"

namespace orv::pine::detail {

namespace {

void general_walk_only(Expr& e, bool evaluates_both);

void general_walk_only(Block& b, bool evaluates_both) {
    for (StmtEntry& entry : b) {
        Stmt& s = entry.stmt;
        s.exec = nullptr;
        s.form = 0;
        s.whole_form = 0;
        s.whole.reset();
        s.straight.clear();
        s.end_fixed = false;  // a v6 loop reads its end on every pass
        for (ExprPtr* x : {&s.value, &s.a, &s.b, &s.c, &s.color})
            if (*x) general_walk_only(**x, evaluates_both);
        for (ExprPtr& x : s.before) general_walk_only(*x, evaluates_both);
        general_walk_only(s.body, evaluates_both);
    }
}

void general_walk_only(Expr& e, bool evaluates_both) {
    e.eval = nullptr;
    e.test = nullptr;
    e.reg = nullptr;
    e.num = nullptr;
    e.flat = false;
    e.flat_test = nullptr;
    // An operator worked out before its loop is made where it stands.
    e.held = false;
    // A call put in place is made as a call.
    e.inlined.reset();
    // Before version 6 an and or or evaluates both sides: lowering alone
    // leaves out a right side that can't change the outcome.
    if (evaluates_both && (e.kind == ExprKind::And || e.kind == ExprKind::Or)) e.lazy = false;
    for (auto& a : e.args)
        if (a) general_walk_only(*a, evaluates_both);
    if (e.receiver) general_walk_only(*e.receiver, evaluates_both);
    for (Branch& br : e.branches) {
        if (br.condition) general_walk_only(*br.condition, evaluates_both);
        general_walk_only(br.body, evaluates_both);
    }
    if (e.else_block) general_walk_only(*e.else_block, evaluates_both);
    if (e.security) {
        SecurityRequest& r = *e.security;
        for (ExprPtr* x : {&r.symbol, &r.timeframe, &r.gaps, &r.lookahead, &r.expression})
            if (*x) general_walk_only(**x, evaluates_both);
    }
}

}  // namespace

void general_walk_only(CompiledScript& program) {
    const bool both = program.version < 6;
    general_walk_only(program.body, both);
    for (UserFunction& fn : program.functions) {
        general_walk_only(fn.body, both);
        for (ExprPtr& d : fn.defaults)
            if (d) general_walk_only(*d, both);
    }
}

void general_walk_only(PineRuntime& rt) { rt.steady = PineRuntime::Steady::Unused; }

}  // namespace orv::pine::detail

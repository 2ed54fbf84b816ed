// The program as the general walk alone runs it, for tests that hold the
// interpreter's own forms to it.
#pragma once

#include <cmath>
#include <cstddef>

#include "pine/ir.hpp"
#include "pine/run.hpp"
#include "series/study.hpp"

namespace orv::pine::test_walk {

// What else goes through the general walk: built-ins of numbers through
// their handlers rather than the interpreter's own calls of them.
struct GeneralWalk {
    bool numeric_handlers = false;
};

inline void drop_own_forms(Expr& e, GeneralWalk how);

// No statement or node keeps a form chosen for its shape beyond the general
// evaluators.
inline void drop_own_forms(Block& b, GeneralWalk how) {
    for (StmtEntry& entry : b) {
        Stmt& s = entry.stmt;
        s.exec = nullptr;
        s.form = 0;
        s.straight.clear();
        // A loop's end is read again on every pass in version 6.
        s.end_fixed = false;
        for (ExprPtr* x : {&s.value, &s.a, &s.b, &s.c, &s.color})
            if (*x) drop_own_forms(**x, how);
        drop_own_forms(s.body, how);
    }
}

inline void drop_own_forms(Expr& e, GeneralWalk how) {
    e.reg = nullptr;
    // math.max and math.min, and the built-ins whose handler is called
    // straight, through the general call of the built-in.
    if (detail::math_extreme_node(e) || detail::native_call_node(e)) e.eval = nullptr;
    if (how.numeric_handlers && detail::numeric_call_node(e)) e.eval = nullptr;
    // A field by its name, a user function through the general call, a
    // script variable through the general evaluator.
    if (e.kind == ExprKind::FieldGet || e.kind == ExprKind::UserCall || e.kind == ExprKind::GlobalVar) e.eval = nullptr;
    e.num = nullptr;
    e.flat = false;
    // The scripts are of version 5, whose and and or evaluate both sides:
    // the general walk does, where lowering leaves out a right side that
    // can't change the outcome.
    e.lazy = false;
    for (auto& a : e.args)
        if (a) drop_own_forms(*a, how);
    if (e.receiver) drop_own_forms(*e.receiver, how);
    for (Branch& b : e.branches) {
        if (b.condition) drop_own_forms(*b.condition, how);
        drop_own_forms(b.body, how);
    }
    if (e.else_block) drop_own_forms(*e.else_block, how);
}

// The columns of a run of `n` bars of `p`, every plot na, and the step's
// outputs aimed at them from the first bar.
inline void ready_outputs(const CompiledScript& p, std::size_t n, series::StudyOutputs& outputs,
                          series::StepOutputs& out) {
    outputs.values.assign(p.plots.size(), std::vector<double>(n, std::nan("")));
    outputs.plot_flags.resize(p.plots.size());
    outputs.plot_colors.resize(p.plots.size());
    outputs.fill_flags.resize(p.fills.size());
    outputs.fill_colors.resize(p.fills.size());
    out.resize(p.plots.size(), p.fills.size());
    out.values.aim(outputs.values, 0);
    out.reset();
}

}  // namespace orv::pine::test_walk

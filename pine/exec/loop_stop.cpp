// The line a loop stopped at its checkpoint (the pass limit, the clock)
// names: the one the general walk names there, worked out as it stops.
#include <algorithm>

#include "pine/exec/forms.hpp"

namespace orv::pine::detail {

namespace {

// Whether a tree holds statements of its own (an if's or a switch's
// branches), which would name their lines as they run.
bool holds_block(const Expr& e) {
    if (!e.branches.empty() || e.else_block) return true;
    bool held = false;
    for_each_part(
        e, [&](const Expr& x) { held = held || holds_block(x); }, [](const Block&) {});
    return held;
}

// Whether a block's statements may end a pass before its last (a continue
// outside the loops it holds).
bool may_continue(const Block& b) {
    for (const StmtEntry& entry : b) {
        const Stmt& s = entry.stmt;
        if (s.kind == StmtKind::ContinueStmt) return true;
        if (is_loop(s.kind)) continue;
        bool found = false;
        const auto in_expr = [&](const Expr& e, const auto& self) -> void {
            for (const Branch& br : e.branches) found = found || may_continue(br.body);
            if (e.else_block) found = found || may_continue(*e.else_block);
            for_each_part(
                e, [&](const Expr& x) { self(x, self); }, [](const Block&) {});
        };
        for_each_part(
            s, [&](const Expr& e) { in_expr(e, in_expr); }, [](const Block&) {});
        if (found) return true;
    }
    return false;
}

// Whether a statement of the block, or of the blocks it holds, is on `line`.
bool holds_line(const Block& b, std::uint32_t line) {
    for (const StmtEntry& entry : b) {
        if (entry.line == line) return true;
        bool found = false;
        const auto in_expr = [&](const Expr& e, const auto& self) -> void {
            for (const Branch& br : e.branches) found = found || holds_line(br.body, line);
            if (e.else_block) found = found || holds_line(*e.else_block, line);
            for_each_part(
                e, [&](const Expr& x) { self(x, self); }, [](const Block&) {});
        };
        for_each_part(
            entry.stmt, [&](const Expr& e) { in_expr(e, in_expr); },
            [&](const Block& body) { found = found || holds_line(body, line); });
        if (found) return true;
    }
    return false;
}

// The line the general walk names once a block has run to its end: its
// last statement's, or where that is an if or a switch, the one of the
// branch that ran, found by the line named in it (the if's forms name the
// if's as they start, and a branch whose forms may name none names its
// first statement's: name_body_end); none where that can't be told.
std::optional<std::uint32_t> end_line(const Block& b, std::uint32_t named) {
    if (b.empty() || is_loop(b.back().stmt.kind)) return std::nullopt;
    const StmtEntry& last = b.back();
    const Stmt& s = last.stmt;
    const Expr* chosen = s.kind == StmtKind::Eval && s.value &&
                                 (s.value->kind == ExprKind::IfExpr || s.value->kind == ExprKind::SwitchExpr)
                             ? s.value.get()
                             : nullptr;
    if (!chosen) {
        bool held = false;
        for_each_part(
            s, [&](const Expr& e) { held = held || holds_block(e); }, [](const Block&) {});
        return held ? std::nullopt : std::optional<std::uint32_t>(last.line);
    }
    // No branch ran.
    if (named == last.line) return last.line;
    for (const Branch& br : chosen->branches)
        if (holds_line(br.body, named)) return end_line(br.body, named);
    if (chosen->else_block && holds_line(*chosen->else_block, named)) return end_line(*chosen->else_block, named);
    return std::nullopt;
}

// Whether a block may run to its end naming no line of its own: each of its
// statements has a form that may finish without naming its line (a
// store, a kept var, a plot); the rest name theirs as they start.
bool may_name_none(const Block& b) {
    return std::all_of(b.begin(), b.end(), [](const StmtEntry& entry) {
        const std::uint16_t form = entry.stmt.form;
        return form != 0 && !(form & kStmtIf);
    });
}

}  // namespace

void name_body_end(Block& body) {
    if (body.empty()) return;
    Stmt& s = body.back().stmt;
    if (s.kind != StmtKind::Eval || !s.value || s.value->kind != ExprKind::IfExpr) return;
    Expr& e = *s.value;
    // The if's own form (kStmtIf) or its statement's (exec_if) alone runs
    // with no line of its branches named.
    if (s.form != kStmtIf && s.exec != exec_if) return;
    bool nameless = false;
    for (Branch& br : e.branches) {
        name_body_end(br.body);
        nameless = nameless || may_name_none(br.body);
    }
    if (e.else_block) {
        name_body_end(*e.else_block);
        nameless = nameless || may_name_none(*e.else_block);
    }
    if (!nameless) return;
    // The block's if form keeps its place in the block's loop, with the bit
    // that names the branch's line.
    if (s.form == kStmtIf) s.form |= kStmtIfNames;
    else s.exec = exec_if_named;
}

// The general walk names the line of each statement it begins, where a
// form that can't fail names none: after a whole pass, the line is that of
// the last statement the pass began, set here off the passes' path. A body
// that may continue, or a while loop whose condition holds statements,
// leaves it to the line the forms named.
Flow pass_stopped(PineRuntime& rt, const Block& body, Flow f, const Expr* condition) {
    if (may_continue(body) || (condition && holds_block(*condition))) return f;
    if (const auto line = end_line(body, rt.line)) rt.line = *line;
    return f;
}

}  // namespace orv::pine::detail

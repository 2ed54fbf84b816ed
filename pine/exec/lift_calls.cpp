// Lowering's first step: a call of a built-in of numbers inside an
// expression made by a declaration of a hidden variable of its own just
// before its statement, which then reads that variable.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "pine/builtin_table.hpp"
#include "pine/exec/forms.hpp"

namespace orv::pine::detail {

namespace {

// A call of a built-in of numbers inside an expression that runs whenever
// its statement does (an operand, a plot's value, a condition, the left side
// of and, or, and before version 6 their right side too, which then runs
// whatever the left one gives) is made by a declaration of a variable of its
// own just before the statement, which then reads that variable: the call
// then runs in the forms of a call stored (the steady body's, the numeric
// store's), and the tree around it in those of trees that only read. Only
// statements that read and do arithmetic besides such calls are rewritten,
// so nothing the statement makes can tell the call ran first. A call in a
// branch of a choice, or on the right of a version 6 and or or, runs only
// on some bars and stays where it is; so does a var declaration's, which
// runs on its first bar alone. A statement with a user function's call
// keeps its calls too: it stays in the general walk's forms, where a call
// stored costs what the call in place does, and its bars would pay the
// steady body's statement loop besides. A call that runs after a part of
// its statement that can fail (a past value at an offset that isn't a
// whole number of zero or more, a + that may join texts, a call left in
// place) stays where it is as well: a failure of the call run first would
// be reported though the statement, walked in order, fails before it.

bool numeric_builtin(const Expr& e) {
    return e.kind == ExprKind::NativeCall && e.native && e.native->numeric && e.native->numeric->outputs == 1 &&
           e.state_slot != kNoStateSlot && !e.receiver;
}

// Whether `e` only reads and does arithmetic, or calls built-ins of numbers.
bool reads_or_numeric(const Expr& e) {
    if (e.kind == ExprKind::NativeCall ? !numeric_builtin(e) : !reads_or_operates(e.kind)) return false;
    if (e.receiver || !e.branches.empty() || e.else_block || e.security) return false;
    return std::all_of(e.args.begin(), e.args.end(), [](const ExprPtr& a) { return !a || reads_or_numeric(*a); });
}

bool may_join_texts(const Expr& e);

// Whether `e`, a tree reads_or_numeric holds, gives a number or a flag
// whenever it runs.
bool surely_numeric(const Expr& e) {
    switch (e.kind) {
        case ExprKind::Literal:
            return e.value.tag == ValueTag::Na || e.value.tag == ValueTag::Bool || e.value.tag == ValueTag::Int ||
                   e.value.tag == ValueTag::Float;
        case ExprKind::BarField:
        case ExprKind::BarFieldHistory:
        case ExprKind::Neg:
        case ExprKind::Not:
        case ExprKind::And:
        case ExprKind::Or: return true;
        case ExprKind::NativeCall: return numeric_builtin(e);
        case ExprKind::BinaryOp: return !may_join_texts(e);
        default: return false;
    }
}

// Whether `e` is a + that may join two texts (and fail past their limit):
// neither operand surely gives a number.
bool may_join_texts(const Expr& e) {
    return e.kind == ExprKind::BinaryOp && e.op == Operator::Add &&
           !(e.args.size() == 2 && e.args[0] && e.args[1] &&
             (surely_numeric(*e.args[0]) || surely_numeric(*e.args[1])));
}

// Whether running `e`, a tree reads_or_numeric holds, can fail: a past
// value at an offset that isn't a literal whole number of zero or more, a +
// that may join texts past their limit, a built-in's call.
bool may_fail(const Expr& e) {
    switch (e.kind) {
        case ExprKind::FrameVarHistory:
        case ExprKind::GlobalVarHistory:
        case ExprKind::BarFieldHistory:
        case ExprKind::SourceInputHistory: {
            const Expr* at = e.args.empty() ? nullptr : e.args[0].get();
            if (!at || at->kind != ExprKind::Literal || at->value.tag != ValueTag::Int || at->value.i < 0) return true;
            break;
        }
        case ExprKind::NativeCall: return true;
        case ExprKind::BinaryOp:
            if (may_join_texts(e)) return true;
            break;
        default: break;
    }
    return std::any_of(e.args.begin(), e.args.end(), [](const ExprPtr& a) { return a && may_fail(*a); });
}

class CallLifter {
public:
    explicit CallLifter(FrameLayout& layout) : layout_(layout) {}

    void block(Block& b) {
        Block out;
        out.reserve(b.size());
        for (StmtEntry& entry : b) {
            lifted_.clear();
            clean_ = true;
            statement(entry.stmt);
            for (auto& [slot, call] : lifted_) {
                StmtEntry decl;
                decl.line = entry.line;
                decl.stmt.kind = StmtKind::Declare;
                decl.stmt.slot = slot;
                decl.stmt.value = std::move(call);
                out.push_back(std::move(decl));
            }
            out.push_back(std::move(entry));
            inner(out.back().stmt);
        }
        b = std::move(out);
    }

private:
    // The blocks a statement holds, each rewritten in its turn.
    void inner(Stmt& s) {
        block(s.body);
        for (ExprPtr* x : {&s.value, &s.a, &s.b, &s.c, &s.color})
            if (*x) blocks_in(**x);
    }
    void blocks_in(Expr& e) {
        if (e.security) return;
        for (auto& a : e.args)
            if (a) blocks_in(*a);
        for (Branch& br : e.branches) {
            if (br.condition) blocks_in(*br.condition);
            block(br.body);
        }
        if (e.else_block) block(*e.else_block);
    }

    void statement(Stmt& s) {
        const auto pure = [](const ExprPtr& x) { return !x || reads_or_numeric(*x); };
        switch (s.kind) {
            case StmtKind::Plot:
                if (!s.value || !pure(s.a) || !pure(s.b) || !pure(s.c) || !pure(s.color)) return;
                if (reads_or_numeric(*s.value)) lift(s.value, true);
                return;
            case StmtKind::Declare:
            case StmtKind::Reassign:
                if (s.constant || !s.value || !reads_or_numeric(*s.value) || s.a || s.b || s.c) return;
                lift(s.value, false);
                return;
            case StmtKind::Eval: {
                if (!s.value) return;
                // An if standing as a statement: the first condition runs
                // whenever the statement does.
                Expr& e = *s.value;
                if (e.kind == ExprKind::IfExpr && !e.branches.empty() && e.branches[0].condition) {
                    if (reads_or_numeric(*e.branches[0].condition)) lift(e.branches[0].condition, true);
                    return;
                }
                if (reads_or_numeric(e)) lift(s.value, false);
                return;
            }
            default: return;
        }
    }

    // The calls of `x` that run whenever it does, in the order they run;
    // `self`: x itself may be one (a statement's stored value is left to
    // the forms of a call stored).
    // `clean_` says nothing that ran before x in its statement can fail.
    void lift(ExprPtr& x, bool self) {
        Expr& e = *x;
        if (numeric_builtin(e)) {
            // The calls lifted before this one run before it still, in
            // their order; one left in place may fail where it is.
            if (!self || !clean_ || layout_.slot_count >= kMostSlots) {
                clean_ = false;
                return;
            }
            const auto slot = std::uint16_t(layout_.slot_count);
            ++layout_.slot_count;
            layout_.history.push_back(0);
            auto read = Expr::make(ExprKind::FrameVar);
            read->slot = slot;
            lifted_.emplace_back(slot, std::exchange(x, std::move(read)));
            return;
        }
        switch (e.kind) {
            case ExprKind::Neg:
            case ExprKind::Not:
            case ExprKind::BinaryOp: {
                // The operator itself runs after its operands (read before
                // they are lifted: a lifted call's read is a variable's).
                const bool joins = may_join_texts(e);
                for (auto& a : e.args)
                    if (a) lift(a, true);
                if (joins) clean_ = false;
                return;
            }
            // The condition runs first and always, a branch only when chosen.
            case ExprKind::Conditional:
                if (!e.args.empty() && e.args[0]) lift(e.args[0], true);
                for (std::size_t k = 1; k < e.args.size(); ++k) ran(e.args[k]);
                return;
            // Before version 6 both sides run; from it the right one only as
            // the left decides.
            case ExprKind::And:
            case ExprKind::Or:
                if (!e.args.empty() && e.args[0]) lift(e.args[0], true);
                if (!e.lazy && e.args.size() == 2 && e.args[1]) lift(e.args[1], true);
                else if (e.args.size() == 2) ran(e.args[1]);
                return;
            default: ran(x); return;
        }
    }

    // A part of the statement that ran as it stands, none of its calls lifted.
    void ran(const ExprPtr& x) {
        if (x && may_fail(*x)) clean_ = false;
    }

    // The slots a frame may have (they are numbered in 16 bits).
    static constexpr std::uint64_t kMostSlots = 0xFF00;
    FrameLayout& layout_;
    std::vector<std::pair<std::uint16_t, ExprPtr>> lifted_;
    bool clean_ = true;
};

}  // namespace

void lift_calls(CompiledScript& program) {
    CallLifter(program.global_layout).block(program.body);
    for (UserFunction& fn : program.functions) CallLifter(fn.layout).block(fn.body);
}

}  // namespace orv::pine::detail

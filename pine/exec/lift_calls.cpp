// Lowering's first step: a call of a built-in of numbers inside an
// expression made by a declaration of a hidden variable of its own just
// before its statement, which then reads that variable.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pine/builtin_table.hpp"
#include "pine/exec/forms.hpp"

namespace orv::pine::detail {

namespace {

// A call of a built-in of numbers inside an expression that runs whenever
// its statement does (an operand, an argument of another call, a plot's
// value, a condition, the left side of and, or, and before version 6
// their right side too, which then runs whatever the left one gives) is
// made by a declaration of a variable of its own just before the
// statement, which then reads that variable: the call then runs in the
// forms of a call stored (the steady body's, the numeric store's), and the
// tree around it in those of trees that only read. A call's own arguments
// run before it, so the calls among them are lifted first, in their order.
// Only statements that read and do arithmetic besides such calls, pure
// built-ins and user functions' calls are rewritten, so nothing the
// statement makes can tell the call ran first: a user function can change
// no variable of its caller, and what a lifted call reads (variables, the
// bar, past values, other such calls) nothing else the statement runs
// changes. A call in a branch of a choice, or on the right of a version 6
// and or or, runs only on some bars: in a statement of the script body
// itself it is lifted into an if of its own just before the statement (a
// guarded stretch), which tests the choice's condition (the and's or or's
// left side) as the statement will: that condition, where it isn't a
// variable's read already, is lifted first into a hidden variable that
// both read. So the call runs on the bars the statement would run it, and
// its state sees those bars alone. Elsewhere (a function's, an if's or a
// loop's statements) such a call stays where it is, as does a var
// declaration's, which runs on its first bar alone.
//
// What runs before a lifted call in its statement and can fail (a past
// value at an offset that isn't a whole number of zero or more, a + that
// may join texts, a call left in place, a user function's call, a choice
// or a version 6 and or or whose branch can) runs after it now. Once a
// statement fails the script stops, so a call that ran ahead of a failing
// part changes nothing anyone sees; only the failure reported could
// differ. So the declaration keeps copies of those parts (Stmt::before),
// and where the call fails they run then, in their order, and the first
// of them that fails is reported in the call's place (lifted_call_failed).
// Each part runs once either way: the statement itself never runs after
// its call failed.

bool numeric_builtin(const Expr& e) {
    return e.kind == ExprKind::NativeCall && e.native && e.native->numeric && e.native->numeric->outputs == 1 &&
           e.state_slot != kNoStateSlot && !e.receiver;
}

// A call of a built-in that keeps no state and changes nothing (math.*,
// nz, the casts): its arguments run whenever it does.
bool pure_builtin(const Expr& e) {
    return e.kind == ExprKind::NativeCall && e.native && e.native->is_pure && e.state_slot == kNoStateSlot &&
           !e.receiver;
}

// Whether `e` only reads and does arithmetic, or calls built-ins of numbers,
// pure built-ins and user functions.
bool reads_or_numeric(const Expr& e) {
    const bool call_of_kind = numeric_builtin(e) || pure_builtin(e) || e.kind == ExprKind::UserCall;
    if (e.kind == ExprKind::NativeCall || e.kind == ExprKind::UserCall ? !call_of_kind : !reads_or_operates(e.kind))
        return false;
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
        case ExprKind::NativeCall:
        case ExprKind::UserCall: return true;
        case ExprKind::BinaryOp:
            if (may_join_texts(e)) return true;
            break;
        default: break;
    }
    return std::any_of(e.args.begin(), e.args.end(), [](const ExprPtr& a) { return a && may_fail(*a); });
}

// The nodes of a tree, up to `most`.
std::size_t nodes_in(const Expr& e, std::size_t most) {
    std::size_t n = 1;
    for (const ExprPtr& a : e.args)
        if (a && n < most) n += nodes_in(*a, most - n);
    return n;
}

// Whether `e` holds a call of a built-in of numbers.
bool holds_call(const Expr& e) {
    if (numeric_builtin(e)) return true;
    return std::any_of(e.args.begin(), e.args.end(), [](const ExprPtr& a) { return a && holds_call(*a); });
}

class CallLifter {
public:
    // `body`: the script body's, whose own statements may guard calls.
    CallLifter(FrameLayout& layout, bool body) : layout_(layout), guards_(body ? 1 : 0) {}

    void block(Block& b) {
        // Only the body's own statements guard: the steady body runs their
        // stretches in its loop, where a block's statements (a function's,
        // an if's, a loop's) would only pay an if and a variable more.
        --guards_;
        Block out;
        out.reserve(b.size());
        for (StmtEntry& entry : b) {
            lifted_.clear();
            pending_.clear();
            copied_ = 0;
            clean_ = true;
            statement(entry.stmt);
            put_lifted(lifted_, entry.line, out);
            out.push_back(std::move(entry));
            inner(out.back().stmt);
        }
        ++guards_;
        b = std::move(out);
    }

private:
    // A call's declaration, or (`guard`) the if of the calls lifted out of
    // a branch: those of `then` run where the variable `slot` is true,
    // those of `otherwise` where it is not.
    struct Lifted {
        std::uint16_t slot = 0;
        ExprPtr call;
        std::vector<ExprPtr> before;
        bool guard = false;
        std::vector<Lifted> then, otherwise;
    };

    // The statements of `lifted`, in their order, at the end of `out`.
    static void put_lifted(std::vector<Lifted>& lifted, std::uint32_t line, Block& out) {
        for (Lifted& l : lifted) {
            StmtEntry made;
            made.line = line;
            made.stmt.lifted = true;
            if (!l.guard) {
                made.stmt.kind = StmtKind::Declare;
                made.stmt.slot = l.slot;
                made.stmt.value = std::move(l.call);
                made.stmt.before = std::move(l.before);
                out.push_back(std::move(made));
                continue;
            }
            auto test = Expr::make(ExprKind::FrameVar);
            test->slot = l.slot;
            auto choice = Expr::make(ExprKind::IfExpr);
            Branch taken{std::move(test), {}};
            put_lifted(l.then, line, taken.body);
            choice->branches.push_back(std::move(taken));
            if (!l.otherwise.empty()) {
                choice->else_block.emplace();
                put_lifted(l.otherwise, line, *choice->else_block);
            }
            made.stmt.kind = StmtKind::Eval;
            made.stmt.value = std::move(choice);
            out.push_back(std::move(made));
        }
    }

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

    // Makes call `x` a read of a hidden variable declared with it, which
    // keeps copies of the parts that run before it and can fail; false,
    // with nothing changed, where the frame or the copies have no room.
    bool hide(ExprPtr& x) {
        if (layout_.slot_count + 1 >= kMostSlots) return false;
        std::size_t copied = copied_;
        for (const ExprPtr* p : pending_) copied += nodes_in(**p, kMostCopied + 1);
        if (copied > kMostCopied) return false;
        copied_ = copied;
        Lifted l;
        for (const ExprPtr* p : pending_) l.before.push_back(clone_expr(**p));
        l.slot = std::uint16_t(layout_.slot_count);
        ++layout_.slot_count;
        layout_.history.push_back(0);
        auto read = Expr::make(ExprKind::FrameVar);
        read->slot = l.slot;
        l.call = std::exchange(x, std::move(read));
        lifted_.push_back(std::move(l));
        return true;
    }

    // Condition `x`, just lifted as an operand (the parts kept from
    // `from` on), made a variable's read that a guard and the statement
    // both test: a variable is read as it is (nothing the statement runs
    // before it changes one), anything else is lifted into a hidden one,
    // which then runs the parts of x that can fail. False, with nothing
    // changed, where there is no room or a call stays in place.
    bool tested(ExprPtr& x, std::size_t from) {
        if (guards_ != 0 || !clean_ || !x) return false;
        if (x->kind == ExprKind::FrameVar) return true;
        const std::vector<ExprPtr*> kept(pending_.begin() + std::ptrdiff_t(from), pending_.end());
        pending_.resize(from);
        if (hide(x)) return true;
        pending_.insert(pending_.end(), kept.begin(), kept.end());
        return false;
    }

    // The calls of branches `then` and `otherwise` (either may be none)
    // lifted into a guard of variable `slot`. What can fail in a branch is
    // kept only while its own calls are lifted: the other branch's calls
    // run on the bars it doesn't.
    void guarded(std::uint16_t slot, ExprPtr* then, ExprPtr* otherwise) {
        Lifted g;
        g.guard = true;
        g.slot = slot;
        for (ExprPtr* side : {then, otherwise}) {
            if (!side) continue;
            std::vector<Lifted> outside = std::exchange(lifted_, {});
            const std::size_t from = pending_.size();
            operand(*side);
            pending_.resize(from);
            (side == then ? g.then : g.otherwise) = std::exchange(lifted_, std::move(outside));
        }
        if (!g.then.empty() || !g.otherwise.empty()) lifted_.push_back(std::move(g));
    }

    // Operand `x` lifted; what can fail in it is kept among the parts that
    // run before what follows: x whole where any of it can.
    void operand(ExprPtr& x) {
        const std::size_t from = pending_.size();
        const bool fails = lift(x, true);
        if (fails || pending_.size() > from) {
            pending_.resize(from);
            pending_.push_back(&x);
        }
    }

    // The calls of `x` that run whenever it does, in the order they run;
    // `self`: x itself may be one (a statement's stored value is left to
    // the forms of a call stored). Gives whether x can fail itself, besides
    // the parts of it kept.
    bool lift(ExprPtr& x, bool self) {
        Expr& e = *x;
        if (numeric_builtin(e)) {
            // Its arguments first, the calls among them lifted before it.
            for (auto& a : e.args)
                if (a) operand(a);
            if (self && clean_ && hide(x)) return false;
            // One left in place may fail where it is; with no room left,
            // the calls after it stay too.
            if (self) clean_ = false;
            return true;
        }
        switch (e.kind) {
            // A pure built-in or a user function runs after its arguments,
            // and may fail itself.
            case ExprKind::NativeCall:
            case ExprKind::UserCall:
                for (auto& a : e.args)
                    if (a) operand(a);
                return true;
            // The operator itself runs after its operands: a + may join
            // texts past their limit (asked before the operands are lifted:
            // a lifted call's read is a variable's).
            case ExprKind::Neg:
            case ExprKind::Not:
            case ExprKind::BinaryOp: {
                const bool joins = may_join_texts(e);
                for (auto& a : e.args)
                    if (a) operand(a);
                return joins;
            }
            // The condition runs first and always, a branch only when chosen:
            // its calls in a guarded stretch.
            case ExprKind::Conditional: {
                const std::size_t from = pending_.size();
                if (!e.args.empty() && e.args[0]) operand(e.args[0]);
                if (e.args.size() == 3 && e.args[1] && e.args[2] &&
                    (holds_call(*e.args[1]) || holds_call(*e.args[2])) && tested(e.args[0], from))
                    guarded(e.args[0]->slot, &e.args[1], &e.args[2]);
                bool fails = false;
                for (std::size_t k = 1; k < e.args.size(); ++k) fails = fails || (e.args[k] && may_fail(*e.args[k]));
                return fails;
            }
            // Before version 6 both sides run; from it the right one only as
            // the left decides: its calls in a guarded stretch.
            case ExprKind::And:
            case ExprKind::Or: {
                const std::size_t from = pending_.size();
                if (!e.args.empty() && e.args[0]) operand(e.args[0]);
                if (e.args.size() != 2 || !e.args[1]) return false;
                if (!e.lazy) {
                    operand(e.args[1]);
                    return false;
                }
                if (holds_call(*e.args[1]) && tested(e.args[0], from)) {
                    const bool is_and = e.kind == ExprKind::And;
                    guarded(e.args[0]->slot, is_and ? &e.args[1] : nullptr, is_and ? nullptr : &e.args[1]);
                }
                return may_fail(*e.args[1]);
            }
            default: return may_fail(e);
        }
    }

    // The slots a frame may have (they are numbered in 16 bits), and the
    // nodes a statement's lifted calls may keep copies of.
    static constexpr std::uint64_t kMostSlots = 0xFF00;
    static constexpr std::size_t kMostCopied = 4096;
    FrameLayout& layout_;
    // The calls lifted out of the statement, in the order they run.
    std::vector<Lifted> lifted_;
    // The parts of the statement that ran so far and can fail, in their order.
    std::vector<ExprPtr*> pending_;
    std::size_t copied_ = 0;
    bool clean_ = true;
    // 0 while the statements of the script body itself are rewritten.
    int guards_;
};

}  // namespace

void lift_calls(CompiledScript& program) {
    CallLifter(program.global_layout, true).block(program.body);
    for (UserFunction& fn : program.functions) CallLifter(fn.layout, false).block(fn.body);
}

Flow lifted_call_failed(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Flow f) {
    if (f != Flow::Error) return f;
    std::string fault = std::move(rt.fault);
    for (const ExprPtr& part : s.before) {
        Value v;
        if (Flow g = eval_expr(rt, *part, frame, outer, v); g != Flow::Normal) return g;
    }
    rt.fault = std::move(fault);
    return Flow::Error;
}

}  // namespace orv::pine::detail

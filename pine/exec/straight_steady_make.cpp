// The steady body's leading float stores made one program of steps over
// registers of doubles (straight_steady.hpp has the codes, and
// straight_steady_run.cpp the bars' loop that runs it).
#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "pine/exec/forms.hpp"
#include "pine/exec/straight_steady.hpp"

namespace orv::pine::detail {

namespace {

class SteadyMaker {
public:
    SteadyMaker(PineRuntime& rt, std::vector<double>& regs) : rt_(rt), regs_(regs) { regs_.assign(kSteadyTemps, kNaN); }
    // Where the steps go, from 0: a statement's tree at a time.
    void into(std::vector<SteadyOp>& ops) { ops_ = &ops; }
    // Steps that leave node x's float in r[d].
    void tree(const Expr& x, std::uint8_t d);
    // One step for the whole of a running sum, its mean or a crossing; false for other trees.
    bool whole(const Expr& x, std::uint8_t d);
    // Whether the steps made since `pure` was last set call no evaluator.
    bool pure = true;
    int calls = 0;

private:
    void call(const Expr& x, std::uint8_t d) {
        SteadyOp op;
        op.code = sCall;
        op.dst = d;
        op.x = &x;
        put(op);
        pure = false;
        ++calls;
    }
    void put(const SteadyOp& op) { ops_->push_back(op); }
    void move(std::uint8_t d, std::uint8_t from) {
        SteadyOp op;
        op.code = sMove;
        op.dst = d;
        op.a = from;
        put(op);
    }
    const Value* slot(std::uint16_t k) const { return &rt_.main.slots[k]; }
    const Value* field(std::uint16_t code) const { return &rt_.bar_fields[code]; }
    // A register holding v, for good; false where none is left.
    bool constant(double v, std::uint8_t& reg) {
        for (std::size_t k = kSteadyTemps; k < regs_.size(); ++k)
            if (std::bit_cast<std::uint64_t>(regs_[k]) == std::bit_cast<std::uint64_t>(v)) {
                reg = std::uint8_t(k);
                return true;
            }
        if (regs_.size() >= kSteadyRegs) return false;
        reg = std::uint8_t(regs_.size());
        regs_.push_back(v);
        return true;
    }
    // A past value x at a literal offset read into r[d], a variable's as
    // `hist` says; false for any other.
    bool past_into(const Expr& x, std::uint8_t hist, std::uint8_t d) {
        if (x.args.size() != 1 || x.operand_at[0]) return false;
        SteadyOp op;
        op.dst = d;
        op.n = x.offset;
        if (x.kind == ExprKind::BarFieldHistory) {
            if (!series::is_bar_price(x.code)) return false;
            op.code = sPast;
            op.price = x.code;
        } else if (x.kind == ExprKind::FrameVarHistory && x.slot < rt_.main.slots.size()) {
            if (x.offset == 0) {
                // The value itself, read as the ring's would be.
                if (hist != sHistBranch) return false;
                op.code = sValBranch;
                op.pa = slot(x.slot);
            } else {
                op.code = hist;
                op.ring = &rt_.main.rings[x.slot];
            }
        } else {
            return false;
        }
        put(op);
        return true;
    }
    // Operand k of binary node x, whose evaluator reads it as `m`, read as
    // an operator (`compare` false) or a comparison reads it: its kind and
    // its register (steps that read it into d first, for a past value or
    // a tree) or its place; false for a read with no step.
    bool side(const Expr& x, int k, Mode m, bool compare, std::uint8_t d, std::uint8_t& kind, std::uint8_t& reg,
              const Value*& place, std::int64_t* lit) {
        switch (m) {
            case Mode::Slot:
            case Mode::Bar:
                kind = kV;
                if (m == Mode::Bar) {
                    if (x.operand_at[k] >= rt_.bar_fields.size()) return false;
                    place = field(x.operand_at[k]);
                } else {
                    if (x.operand_at[k] >= rt_.main.slots.size()) return false;
                    place = slot(x.operand_at[k]);
                }
                return true;
            case Mode::Lit: {
                const Value& v = k == 1 ? x.value : x.kid[0]->value;
                if (lit && v.tag == ValueTag::Int) {
                    kind = kI;
                    *lit = v.i;
                    return true;
                }
                kind = kR;
                return constant(compare ? compare_number(v) : number_of(v), reg);
            }
            case Mode::Back: {
                if (!x.kid[k]) return false;
                kind = kR;
                reg = d;
                const Expr& p = *x.kid[k];
                if (p.kind == ExprKind::FrameVarHistory && p.args.size() == 1 && !p.operand_at[0] && p.offset == 0) {
                    if (p.slot >= rt_.main.slots.size()) return false;
                    kind = kV;
                    place = slot(p.slot);
                    return true;
                }
                return past_into(p, compare ? sHistCmp : sHistArith, d);
            }
            case Mode::Any:
                if (compare || !x.kid[k] || !x.kid[k]->num) return false;
                kind = kR;
                reg = d;
                tree(*x.kid[k], d);
                return true;
            default: return false;
        }
    }
    // The operands of comparison c into op, read as a comparison reads
    // them, from r[at] on.
    bool compare_sides(const Expr& c, Mode a, Mode b, std::uint8_t at, SteadyOp& op, std::uint8_t& ka,
                       std::uint8_t& kb) {
        return side(c, 0, a, true, at, ka, op.a, op.pa, nullptr) &&
               side(c, 1, b, true, std::uint8_t(at + 1), kb, op.b, op.pb, &op.lit);
    }
    // Steps for choice x, whose test is a comparison, into r[d]; the steps
    // from `start` on are rolled back (to was_pure, was_calls) as a way of
    // making it fails, and the last way is a call.
    void choice(const Expr& x, std::uint8_t d, std::size_t start, bool was_pure, int was_calls);
    // A branch of a choice into r[d] (num_branch): a literal as a float alone.
    void branch(const Expr& x, std::uint8_t d, std::uint8_t& reg) {
        if (x.kind == ExprKind::Literal && constant(branch_number(x.value), reg)) return;
        reg = d;
        tree(x, d);
    }
    // Rolls the steps back to `size`, for a form made another way.
    void back_to(std::size_t size, bool was_pure, int was_calls) {
        ops_->resize(size);
        pure = was_pure;
        calls = was_calls;
    }
    PineRuntime& rt_;
    std::vector<double>& regs_;
    std::vector<SteadyOp>* ops_ = nullptr;
};

constexpr Mode kSteadyModes[] = {Mode::Lit, Mode::Slot, Mode::Bar, Mode::Back, Mode::Any};
void SteadyMaker::tree(const Expr& x, std::uint8_t d) {
    const NumFn f = x.num;
    const std::size_t start = ops_->size();
    const bool was_pure = pure;
    const int was_calls = calls;
    // Room for a node's operands and their own: deeper trees call.
    if (!f || d + 4 > kSteadyTemps) {
        call(x, d);
        return;
    }
    if (whole(x, d)) return;
    SteadyOp op;
    op.dst = d;
    if (f == leaf_num_form(Mode::Slot) && x.slot < rt_.main.slots.size()) {
        op.code = sValBranch;
        op.pa = slot(x.slot);
        put(op);
        return;
    }
    if (f == leaf_num_form(Mode::Bar) && x.code < rt_.bar_fields.size()) {
        op.code = sValBranch;
        op.pa = field(x.code);
        put(op);
        return;
    }
    if (f == leaf_num_form(Mode::Back) || f == num_past_price_lit || f == num_past_price) {
        if (!past_into(x, sHistBranch, d)) call(x, d);
        return;
    }
    if ((f == num_neg || f == num_not) && x.kid[0]) {
        tree(*x.kid[0], d);
        op.code = f == num_neg ? sNeg : sNot;
        op.a = d;
        put(op);
        return;
    }
    const bool is_and = x.kind == ExprKind::And;
    if ((x.kind == ExprKind::And || x.kind == ExprKind::Or) && x.kid[0] && x.kid[1] &&
        (f == logic_num_form(is_and) || f == crossing_form(x))) {
        // Both sides made where neither calls anything.
        pure = true;
        tree(*x.kid[0], d);
        tree(*x.kid[1], std::uint8_t(d + 1));
        if (!pure) {
            back_to(start, was_pure, was_calls);
            call(x, d);
            return;
        }
        pure = was_pure;
        op.code = is_and ? sAnd : sOr;
        op.a = d;
        op.b = std::uint8_t(d + 1);
        op.flag = x.lazy;
        put(op);
        return;
    }
    if (x.kind == ExprKind::BinaryOp && x.kid[0] && x.kid[1] && x.op <= Operator::Div) {
        Mode l = Mode::Any, r = Mode::Any;
        bool found = f == running_sum_form(x);  // + or - of its two parts
        for (Mode a : kSteadyModes)
            for (Mode b : kSteadyModes)
                if (!found && f == binary_num_form(x.op, a, b)) {
                    l = a, r = b;
                    found = true;
                }
        if (found && side(x, 0, l, false, d, op.dst, op.a, op.pa, nullptr) &&
            side(x, 1, r, false, std::uint8_t(d + 1), op.flag, op.b, op.pb, nullptr)) {
            // (dst and flag held the kinds for a moment.)
            op.code = arith_scode(x.op, op.dst, op.flag, false);
            op.dst = d;
            op.flag = 0;
            put(op);
            return;
        }
        back_to(start, was_pure, was_calls);
        call(x, d);
        return;
    }
    if (x.kind == ExprKind::BinaryOp && x.kid[0] && x.kid[1] && is_comparison(x.op)) {
        for (Mode a : kSteadyModes)
            for (Mode b : kSteadyModes) {
                std::uint8_t ka = 0, kb = 0;
                if (f == compare_num_form(x.op, a, b) && compare_sides(x, a, b, d, op, ka, kb) && ka != kI) {
                    op.code = compare_scode(sCmp, x.op, ka, kb, false);
                    put(op);
                    return;
                }
            }
        back_to(start, was_pure, was_calls);
        call(x, d);
        return;
    }
    if (x.kind == ExprKind::Conditional && x.kid[0] && x.kid[1] && x.kid[2] && x.kid[0]->kind == ExprKind::BinaryOp &&
        is_comparison(x.kid[0]->op) && x.kid[0]->kid[0] && x.kid[0]->kid[1]) {
        choice(x, d, start, was_pure, was_calls);
        return;
    }
    call(x, d);
}

void SteadyMaker::choice(const Expr& x, std::uint8_t d, std::size_t start, bool was_pure, int was_calls) {
    const NumFn f = x.num;
    SteadyOp op;
    op.dst = d;
    const Expr& c = *x.kid[0];
    Mode l = Mode::Any, r = Mode::Any;
    bool found = f == running_mean_form(x, choice_num_form(c.op, Mode::Bar, Mode::Lit));
    if (found) l = Mode::Bar, r = Mode::Lit;
    for (Mode a : kSteadyModes)
        for (Mode b : kSteadyModes)
            if (!found && f == choice_num_form(c.op, a, b)) {
                l = a, r = b;
                found = true;
            }
    std::uint8_t ka = 0, kb = 0;
    if (found && l != Mode::Any && r != Mode::Any) {
        // Both branches made, then the pick, where neither calls anything.
        pure = true;
        branch(*x.kid[1], d, op.yes);
        branch(*x.kid[2], std::uint8_t(d + 1), op.no);
        if (pure && compare_sides(c, l, r, std::uint8_t(d + 2), op, ka, kb) && ka != kI) {
            pure = was_pure;
            op.code = compare_scode(sChoose, c.op, ka, kb, false);
            put(op);
            return;
        }
        // The test first, then the branch it takes alone.
        back_to(start, was_pure, was_calls);
        if (compare_sides(c, l, r, d, op, ka, kb) && ka != kI) {
            op.code = std::uint8_t(sTest + (int(c.op) - int(Operator::Eq)) * 6 + ka * 3 + kb);
            const std::size_t test_at = ops_->size();
            put(op);
            std::uint8_t reg = 0;
            branch(*x.kid[1], d, reg);
            if (reg != d) move(d, reg);
            const std::size_t jump_at = ops_->size();
            SteadyOp jump;
            jump.code = sJump;
            put(jump);
            (*ops_)[test_at].at = std::uint32_t(ops_->size());
            branch(*x.kid[2], d, reg);
            if (reg != d) move(d, reg);
            (*ops_)[test_at].to = std::uint32_t(ops_->size());
            (*ops_)[jump_at].at = std::uint32_t(ops_->size());
            return;
        }
    }
    back_to(start, was_pure, was_calls);
    call(x, d);
}

bool SteadyMaker::whole(const Expr& x, std::uint8_t d) {
    const NumFn f = x.num;
    const std::size_t slots = rt_.main.slots.size(), fields = rt_.bar_fields.size();
    SteadyOp op;
    op.dst = d;
    if (x.kind == ExprKind::BinaryOp && f == running_sum_form(x)) {
        const Expr& a = *x.kid[0];
        const Expr& c = *x.kid[1];
        const Expr& test = *c.kid[0];
        const Expr& yes = *c.kid[1];
        const Expr& no = *c.kid[2];
        if (test.value.tag != ValueTag::Int || yes.num != num_past_price_lit || no.kind != ExprKind::Literal ||
            a.operand_at[0] >= slots || a.operand_at[1] >= fields || test.operand_at[0] >= fields ||
            !constant(branch_number(no.value), op.no))
            return false;
        op.pa = slot(a.operand_at[0]);
        op.pb = field(a.operand_at[1]);
        op.pc = field(test.operand_at[0]);
        op.lit = test.value.i;
        op.price = yes.code;
        op.n = yes.offset;
        op.code = std::uint8_t(sRunSum + (x.op == Operator::Sub) * 4 + (a.op == Operator::Sub) * 2 +
                               (test.op == Operator::Gt));
        put(op);
        return true;
    }
    if (x.kind == ExprKind::Conditional && x.kid[0] && x.kid[0]->kind == ExprKind::BinaryOp &&
        f == running_mean_form(x, choice_num_form(x.kid[0]->op, Mode::Bar, Mode::Lit))) {
        const Expr& test = *x.kid[0];
        const Expr& q = *x.kid[1];
        if (test.value.tag != ValueTag::Int || test.operand_at[0] >= fields || q.operand_at[0] >= slots ||
            !constant(number_of(q.value), op.b) || !constant(branch_number(x.kid[2]->value), op.no))
            return false;
        op.pa = slot(q.operand_at[0]);
        op.pc = field(test.operand_at[0]);
        op.lit = test.value.i;
        const double by = regs_[op.b];
        op.code = std::uint8_t(sRunMean + (by != 0.0 && !std::isnan(by)) * 2 + (test.op == Operator::Gt));
        put(op);
        return true;
    }
    if (x.kind == ExprKind::And && f == crossing_form(x)) {
        const Expr& now = *x.kid[0];
        const Expr& before = *x.kid[1];
        const auto ring_read = [&](const Expr* p) {
            return p && p->kind == ExprKind::FrameVarHistory && p->args.size() == 1 && !p->operand_at[0] &&
                   p->offset != 0 && p->slot < slots;
        };
        if (now.operand_at[0] >= slots || now.operand_at[1] >= slots || !ring_read(before.kid[0]) ||
            !ring_read(before.kid[1]))
            return false;
        op.pa = slot(now.operand_at[0]);
        op.pb = slot(now.operand_at[1]);
        op.ring = &rt_.main.rings[before.kid[0]->slot];
        op.ring_b = &rt_.main.rings[before.kid[1]->slot];
        op.n = before.kid[0]->offset;
        op.n_b = before.kid[1]->offset;
        op.flag = x.lazy;
        op.code = std::uint8_t(sCross + (now.op == Operator::Lt) * 2 + (before.op == Operator::Ge));
        put(op);
        return true;
    }
    return false;
}

}  // namespace

void make_steady_program(PineRuntime& rt) {
    rt.steady_program.clear();
    rt.steady_regs.clear();
    rt.steady_program_steps = 0;
    rt.steady_program_linked = 0;
    std::vector<SteadyOp> ops, tree;
    std::vector<double> regs;
    SteadyMaker maker(rt, regs);
    maker.into(tree);
    const auto& body = rt.steady_body;
    std::size_t steps = 0;
    int made = 0, calls = 0;
    for (; steps < body.size() && ops.size() < (std::size_t(1) << 20); ++steps) {
        const SteadyStep& step = body[steps];
        if ((step.kind != SteadyKind::Float && step.kind != SteadyKind::Flag) || !step.value || !step.place) break;
        tree.clear();
        maker.calls = 0;
        maker.tree(*step.value, 0);
        // A variable that shares is stored by the general statement, which
        // the steady loop runs without making the tree first: the tree's
        // calls must not run before it.
        if (maker.calls != 0) {
            SteadyOp guard;
            guard.code = sGuard;
            guard.place = step.place;
            guard.at = std::uint32_t(steps);
            ops.push_back(guard);
        }
        const std::size_t base = ops.size();
        for (SteadyOp op : tree) {
            if (op.code == sJump || (op.code >= sTest && op.code < sRunSum)) {
                op.at += std::uint32_t(base);
                op.to += std::uint32_t(base);
            }
            ops.push_back(op);
        }
        // The store, in the tree's last step where that has a form with it
        // and is the root's, which it is where no step jumps.
        SteadyOp& last = ops.back();
        const bool jumps = std::any_of(tree.begin(), tree.end(), [](const SteadyOp& op) {
            return op.code == sJump || (op.code >= sTest && op.code < sRunSum);
        });
        // Its store as the root's kind is stored: the arithmetic and
        // choices make floats, the comparisons and logic conditions.
        const bool flag = step.kind == SteadyKind::Flag;
        const bool floats = (last.code >= sArith && last.code < sArith + 16) ||
                            (last.code >= sChoose && last.code < sChoose + 36) ||
                            (last.code >= sRunSum && last.code < sCross);
        const bool flags = (last.code >= sCmp && last.code < sCmp + 36) || last.code == sAnd || last.code == sOr ||
                           last.code >= sCross;
        const bool fusable = !jumps && last.dst == 0 && (flag ? flags : floats);
        if (fusable) {
            if (last.code == sAnd || last.code == sOr) last.code = last.code == sAnd ? sAndStore : sOrStore;
            else if (last.code < sRunSum) last.code = std::uint8_t(last.code + (last.code < sCmp ? 16 : 36));
            last.place = step.place;
            last.at = std::uint32_t(steps);
            last.flag = std::uint8_t(last.flag | (step.kind == SteadyKind::Flag ? 2 : 0));
        } else {
            SteadyOp store;
            store.code = sStore;
            store.a = 0;
            store.place = step.place;
            store.flag = step.kind == SteadyKind::Flag ? 2 : 0;
            store.at = std::uint32_t(steps);
            ops.push_back(store);
        }
        calls += maker.calls;
        made += int(tree.size()) - maker.calls;
    }
    // Worth it where the steps it makes itself outnumber the evaluators it calls.
    if (steps == 0 || made <= calls) return;
    SteadyOp end;
    end.code = sEnd;
    ops.push_back(end);
    rt.steady_program = std::move(ops);
    rt.steady_regs = std::move(regs);
    rt.steady_program_steps = steps;
}

}  // namespace orv::pine::detail

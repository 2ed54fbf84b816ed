// Float trees made steps (step_make.hpp): each node a step of its own that
// makes exactly what its float evaluator would, its operands read where
// they lie or from the registers its own operands' steps fill; a node with
// no step of its own is a step that calls its float evaluator. And a
// plotted tree of bar fields and numbers made column steps, which run down
// columns of bars (column_program).
#include <algorithm>
#include <bit>
#include <memory>

#include "pine/builtin_table.hpp"
#include "pine/exec/step_make.hpp"
#include "series/bar_fields.hpp"

namespace orv::pine::detail {

bool past_read(const Expr& p) {
    return p.kind == ExprKind::BarFieldHistory && series::is_bar_price(p.code) && p.args.size() == 1 && p.args[0] &&
           (!p.operand_at[0] || p.args[0]->kind == ExprKind::FrameVar);
}

bool item_index(const Expr& g, std::uint16_t& slot, std::int64_t& add) {
    const Expr* id = g.receiver ? g.receiver.get() : g.kid[0];
    const Expr* index = g.receiver ? g.kid[0] : g.kid[1];
    if (!id || id->kind != ExprKind::FrameVar || !index) return false;
    slot = kNoSlot;
    add = 0;
    switch (index->kind) {
        case ExprKind::Literal:
            if (index->value.tag != ValueTag::Int) return false;
            add = index->value.i;
            return true;
        case ExprKind::FrameVar: slot = index->slot; return true;
        case ExprKind::BinaryOp: {
            const Expr* base = index->kid[0];
            const Expr* d = index->kid[1];
            if (!base || !d || base->kind != ExprKind::FrameVar || d->kind != ExprKind::Literal ||
                d->value.tag != ValueTag::Int)
                return false;
            slot = base->slot;
            add = int_addend(index->op, d->value.i);
            return true;
        }
        default: return false;
    }
}

namespace {

constexpr Mode kLeafModes[] = {Mode::Lit, Mode::Slot, Mode::Bar, Mode::Back};
constexpr Mode kModes[] = {Mode::Lit, Mode::Slot, Mode::Bar, Mode::Back, Mode::Any};

// A variable's past value at a literal offset, read where it lies.
bool literal_var_past(const Expr& p) {
    return p.kind == ExprKind::FrameVarHistory && p.args.size() == 1 && p.args[0] && !p.operand_at[0];
}

}  // namespace

void Maker::call(const Expr& x, std::uint8_t d) {
    pure_ = false;
    ++calls;
    Step op;
    op.code = kCall;
    op.dst = d;
    op.x = &x;
    put(op);
}

void Maker::past(const Expr& p, std::uint8_t d) {
    Step op;
    op.code = kPast;
    op.dst = d;
    op.ka = p.code;
    op.sa = p.operand_at[0] ? p.operand_at[1] : kNoSlot;
    op.n = p.offset;
    put(op);
    ++made;
    pure_ = false;
}

bool Maker::constant(double v, std::uint8_t& reg) {
    if (!constants_) return false;
    std::vector<double>& pool = *constants_;
    for (std::size_t k = 0; k < pool.size(); ++k)
        if (std::bit_cast<std::uint64_t>(pool[k]) == std::bit_cast<std::uint64_t>(v)) {
            reg = std::uint8_t(kRegisters + k);
            return true;
        }
    if (kRegisters + pool.size() >= kMostRegisters) return false;
    reg = std::uint8_t(kRegisters + pool.size());
    pool.push_back(v);
    return true;
}

bool Maker::past_into(const Expr& p, std::uint16_t ring, std::uint8_t d) {
    if (p.args.size() != 1 || !p.args[0] || p.operand_at[0]) return false;
    if (p.kind == ExprKind::BarFieldHistory) {
        if (!series::is_bar_price(p.code)) return false;
        past(p, d);
        return true;
    }
    if (p.kind != ExprKind::FrameVarHistory) return false;
    Step op;
    op.dst = d;
    op.sa = p.slot;
    if (p.offset == 0) {
        // The value itself, read as the ring's would be: only a branch reads
        // it so here (an operator's and a comparison's read its slot).
        if (ring != kRingBranch) return false;
        op.code = kLeafSlot;
    } else {
        op.code = ring;
        op.n = p.offset;
    }
    put(op);
    ++made;
    pure_ = false;
    return true;
}

bool Maker::side(const Expr& x, int k, Mode m, bool checked, std::uint8_t d, std::uint8_t& kind, std::uint8_t& reg,
                 std::uint16_t& where, double& lit, bool& has_lit) {
    switch (m) {
        case Mode::Slot:
            kind = checked ? std::uint8_t(kCheckedSlot) : std::uint8_t(kSlot);
            where = x.operand_at[k];
            // The counter, an int, read as a float beside a float.
            if (!checked && where == counter_) {
                kind = kReg;
                reg = kCounterReg;
            }
            return true;
        case Mode::Bar:
            kind = checked ? std::uint8_t(kCheckedBar) : std::uint8_t(kBar);
            where = x.operand_at[k];
            return true;
        case Mode::Lit: {
            const Value& v = k == 1 ? x.value : x.kid[0]->value;
            if (v.tag != ValueTag::Int && v.tag != ValueTag::Float) return false;
            if (has_lit) {
                // A second literal lies in a register of its own, where the
                // program keeps them (a checked step reads its kinds).
                if (checked || !constant(number_of(v), reg)) return false;
                kind = kReg;
                return true;
            }
            has_lit = true;
            kind = !checked ? std::uint8_t(kLit) : std::uint8_t(v.tag == ValueTag::Int ? kCheckedInt : kCheckedFloat);
            lit = number_of(v);
            return true;
        }
        case Mode::Any:
            if (!x.kid[k] || !x.kid[k]->num) return false;
            kind = kReg;
            reg = d;
            return true;
        case Mode::Back: {
            // A bar's past price, or a variable's past value at a literal
            // offset: a step of its own reads it into a register (the value
            // itself is its slot's).
            if (!x.kid[k]) return false;
            const Expr& p = *x.kid[k];
            if (literal_var_past(p) && p.offset == 0) {
                kind = checked ? std::uint8_t(kCheckedSlot) : std::uint8_t(kSlot);
                where = p.slot;
                return true;
            }
            // A variable's past int beside another int is the register form's.
            if (!past_read(p) && (checked || !literal_var_past(p))) return false;
            kind = kReg;
            reg = d;
            return true;
        }
        default: return false;
    }
}

bool Maker::item(const Expr& x, std::uint8_t d) {
    Step op;
    if (x.num != num_item || !item_index(x, op.sc, op.m)) return false;
    op.code = kItem;
    op.dst = d;
    op.sa = (x.receiver ? x.receiver.get() : x.kid[0])->slot;
    put(op);
    ++made;
    pure_ = false;
    return true;
}

bool Maker::back(const Expr& x, std::uint8_t d) {
    if (x.num != num_back_tree || x.kind != ExprKind::FrameVarHistory || !x.kid[0]) return false;
    const Expr& o = *x.kid[0];
    Step op;
    op.sd = kNoSlot;
    if (o.kind == ExprKind::FrameVar) {
        op.sc = o.slot;
    } else if (o.kind == ExprKind::BinaryOp && (o.op == Operator::Add || o.op == Operator::Sub) && o.kid[0] &&
               o.kid[1] && o.kid[0]->kind == ExprKind::FrameVar) {
        op.sc = o.kid[0]->slot;
        const Expr& b = *o.kid[1];
        if (b.kind == ExprKind::FrameVar) {
            op.sd = b.slot;
            op.ka = o.op == Operator::Sub;
        } else if (b.kind == ExprKind::Literal && b.value.tag == ValueTag::Int) {
            op.m = int_addend(o.op, b.value.i);
        } else {
            return false;
        }
    } else {
        return false;
    }
    op.code = kBack;
    op.dst = d;
    op.sa = x.slot;
    put(op);
    ++made;
    pure_ = false;
    return true;
}

bool Maker::pure(const Expr& x, std::uint8_t d) {
    if (!x.num || !pure_call_float(x) || !x.native || !x.native->pure_numeric) return false;
    const std::size_t n = x.native->pure_numeric->arity;
    if ((n != 1 && n != 2) || x.args.size() != n || !x.kid[0]) return false;
    Step op;
    op.n = n;
    // A second argument only as a literal number: the float form reads the
    // second after the first, and not at all where the first is NaN.
    if (n == 2) {
        const Expr* l = x.kid[1];
        if (!l || l->kind != ExprKind::Literal || (l->value.tag != ValueTag::Int && l->value.tag != ValueTag::Float))
            return false;
        op.k = number_of(l->value);
    }
    const Expr& a = *x.kid[0];
    if (a.kind == ExprKind::Literal) return false;
    op.ka = kReg;
    op.a = d;
    if (a.kind == ExprKind::FrameVar && a.num == leaf_num_form(Mode::Slot)) {
        // A variable's float: its home, or its slot.
        if (const std::uint8_t h = home_of(a.slot); h != kNoHome) op.a = h;
        else {
            op.ka = kSlot;
            op.sa = a.slot;
        }
    } else {
        tree(a, d);
    }
    // A square of math.pow is made in place.
    op.code = n == 2 && x.native->pure_numeric->power && op.k == 2.0 ? kSquare : kPure;
    op.dst = d;
    op.x = &x;
    put(op);
    ++made;
    pure_ = false;
    return true;
}

bool Maker::leaf(const Expr& x, std::uint8_t d) {
    Step op;
    op.dst = d;
    if (x.num == leaf_num_form(Mode::Slot) && x.kind == ExprKind::FrameVar) {
        op.code = kLeafSlot;
        op.sa = x.slot;
    } else if (x.num == leaf_num_form(Mode::Bar) && x.kind == ExprKind::BarField) {
        op.code = kLeafBar;
        op.sa = x.code;
    } else if (x.num == leaf_num_form(Mode::Back)) {
        return past_into(x, kRingBranch, d);
    } else {
        return false;
    }
    put(op);
    ++made;
    pure_ = false;
    return true;
}

bool Maker::unary(const Expr& x, std::uint8_t d) {
    if ((x.num != num_neg && x.num != num_not) || !x.kid[0]) return false;
    tree(*x.kid[0], d);
    Step op;
    op.code = x.num == num_neg ? kNeg : kNot;
    op.dst = d;
    op.a = d;
    put(op);
    ++made;
    pure_ = false;
    return true;
}

bool Maker::logic(const Expr& x, std::uint8_t d) {
    const bool is_and = x.kind == ExprKind::And;
    if ((x.kind != ExprKind::And && x.kind != ExprKind::Or) || !x.kid[0] || !x.kid[1] || d + 2 > kTemps ||
        (x.num != logic_num_form(is_and) && x.num != crossing_form(x)))
        return false;
    // Both sides made, then the operator, where neither calls anything.
    const std::size_t start = ops_.size();
    const int was_made = made, was_calls = calls;
    const bool was_pure = pure_;
    const std::uint32_t was_leaves = leaves_;
    tree(*x.kid[0], d);
    tree(*x.kid[1], std::uint8_t(d + 1));
    if (calls != was_calls) {
        back_to(start, was_made, was_calls, was_pure, was_leaves);
        return false;
    }
    Step op;
    op.code = is_and ? kAnd : kOr;
    op.dst = d;
    op.a = d;
    op.b = std::uint8_t(d + 1);
    op.ka = x.lazy;
    put(op);
    ++made;
    pure_ = false;
    return true;
}

bool Maker::arithmetic(const Expr& x, std::uint8_t d) {
    if (x.kind != ExprKind::BinaryOp || !x.kid[0] || !x.kid[1] || !is_arithmetic(x.op) || d + 2 > kTemps) return false;
    // Which form the node's evaluator is, and so how it reads its operands.
    bool checked = false;
    Mode l = Mode::Any, r = Mode::Any;
    bool found = x.num == running_sum_form(x);  // a running sum made otherwise: + or - of its two parts
    for (Mode a : kModes)
        for (Mode b : kModes)
            if (!found && x.num == binary_num_form(x.op, a, b)) {
                l = a, r = b;
                found = true;
            }
    if (!found && x.op != Operator::Div)
        for (Mode a : kLeafModes)
            for (Mode b : kLeafModes)
                if (!found && x.num == binary_num_checked_form(x.op, a, b)) {
                    l = a, r = b;
                    found = checked = true;
                }
    if (!found) return false;
    Step op;
    double lit = 0;
    bool has_lit = false;
    // A variable with a home is a float or na: an operator it stands in
    // needn't test kinds (its float is NaN either way where the home is
    // NaN), and reads it there.
    const auto homed = [&](int k, Mode m) {
        return m == Mode::Slot && home_of(std::uint16_t(x.operand_at[k])) != kNoHome;
    };
    // So is a bar's past price where there is one: where there is none,
    // the form gives NaN either way.
    const auto price = [&](int k, Mode m) { return m == Mode::Back && past_read(*x.kid[k]); };
    if (checked && (homed(0, l) || homed(1, r) || price(0, l) || price(1, r))) checked = false;
    // The left side's register is d, the right's d + 1 when both are read
    // into registers.
    const auto into_reg = [&](int k, Mode m) {
        return m == Mode::Any || (m == Mode::Back && !(literal_var_past(*x.kid[k]) && x.kid[k]->offset == 0));
    };
    const bool left_reg = into_reg(0, l);
    const std::uint8_t right_reg = left_reg ? std::uint8_t(d + 1) : d;
    if (!side(x, 0, l, checked, d, op.ka, op.a, op.sa, lit, has_lit) ||
        !side(x, 1, r, checked, right_reg, op.kb, op.b, op.sb, lit, has_lit))
        return false;
    if (homed(0, l)) {
        op.ka = kReg;
        op.a = home_of(std::uint16_t(x.operand_at[0]));
    }
    if (homed(1, r)) {
        op.kb = kReg;
        op.b = home_of(std::uint16_t(x.operand_at[1]));
    }
    // The leaves read in place: in registers that hold what their variables
    // do, or literals; the rest may read differently on the general path.
    const auto leaf_read = [&](std::uint8_t kind, std::uint8_t reg, Mode m) {
        if (m == Mode::Any || m == Mode::Back) {
            if (m == Mode::Back) pure_ = false;
            return;
        }
        if (checked) pure_ = pure_ && (kind == kCheckedInt || kind == kCheckedFloat);
        else if (kind == kReg && reg < kRegisters) leaves_ |= std::uint32_t(1) << reg;
        else if (kind != kLit && kind != kReg) pure_ = false;
    };
    leaf_read(op.ka, op.a, l);
    leaf_read(op.kb, op.b, r);
    const auto read = [&](int k, Mode m, std::uint8_t reg) {
        if (m == Mode::Any) tree(*x.kid[k], reg);
        else if (m == Mode::Back && into_reg(k, m) && !past_into(*x.kid[k], kRingArith, reg)) past(*x.kid[k], reg);
    };
    read(0, l, d);
    read(1, r, right_reg);
    op.code = checked ? checked_code(x.op, op.ka, op.kb) : arith_code(x.op, op.ka, op.kb);
    op.dst = d;
    op.k = lit;
    put(op);
    ++made;
    return true;
}

bool Maker::compare_side(const Expr& c, int k, Mode m, std::uint8_t d, std::uint8_t& kind, std::uint8_t& reg,
                         std::uint16_t& where, std::int64_t* lit) {
    switch (m) {
        case Mode::Slot:
            kind = kCmpSlot;
            where = c.operand_at[k];
            return true;
        case Mode::Bar:
            kind = kCmpBar;
            where = c.operand_at[k];
            return true;
        case Mode::Lit: {
            const Value& v = k == 1 ? c.value : c.kid[0]->value;
            if (lit && v.tag == ValueTag::Int) {
                kind = kCmpInt;
                *lit = v.i;
                return true;
            }
            kind = kCmpReg;
            if (constant(compare_number(v), reg)) return true;
            Step op;
            op.code = kConst;
            op.dst = d;
            op.k = compare_number(v);
            put(op);
            reg = d;
            return true;
        }
        case Mode::Back: {
            if (!c.kid[k]) return false;
            const Expr& p = *c.kid[k];
            if (literal_var_past(p) && p.offset == 0) {
                kind = kCmpSlot;
                where = p.slot;
                return true;
            }
            kind = kCmpReg;
            reg = d;
            return past_into(p, kRingCmp, d);
        }
        default: return false;
    }
}

bool Maker::comparison(const Expr& x, std::uint8_t d) {
    if (x.kind != ExprKind::BinaryOp || !x.kid[0] || !x.kid[1] || !is_comparison(x.op) || d + 2 > kTemps) return false;
    const std::size_t start = ops_.size();
    const int was_made = made, was_calls = calls;
    const bool was_pure = pure_;
    const std::uint32_t was_leaves = leaves_;
    for (Mode a : kModes)
        for (Mode b : kModes) {
            if (x.num != compare_num_form(x.op, a, b)) continue;
            Step op;
            op.dst = d;
            if (compare_side(x, 0, a, d, op.ka, op.a, op.sa, nullptr) &&
                compare_side(x, 1, b, std::uint8_t(d + 1), op.kb, op.b, op.sb, &op.m)) {
                op.code = compare_code(kCmp, op.ka, op.kb);
                op.form = compare_mask_of(x.op);
                put(op);
                ++made;
                pure_ = false;
                return true;
            }
            back_to(start, was_made, was_calls, was_pure, was_leaves);
            return false;
        }
    return false;
}

void Maker::branch(const Expr& x, std::uint8_t d, std::uint8_t& reg) {
    if (x.kind == ExprKind::Literal) {
        if (constant(branch_number(x.value), reg)) return;
        Step op;
        op.code = kConst;
        op.dst = d;
        op.k = branch_number(x.value);
        put(op);
        reg = d;
        return;
    }
    reg = d;
    tree(x, d);
}

bool Maker::choice(const Expr& x, std::uint8_t d) {
    if (x.kind != ExprKind::Conditional || !x.kid[0] || !x.kid[1] || !x.kid[2] || d + 4 > kTemps) return false;
    const Expr& c = *x.kid[0];
    if (c.kind != ExprKind::BinaryOp || !is_comparison(c.op) || !c.kid[0] || !c.kid[1]) return false;
    Mode l = Mode::Any, r = Mode::Any;
    bool found = x.num == running_mean_form(x, choice_num_form(c.op, Mode::Bar, Mode::Lit));
    if (found) l = Mode::Bar, r = Mode::Lit;
    for (Mode a : kModes)
        for (Mode b : kModes)
            if (!found && x.num == choice_num_form(c.op, a, b)) {
                l = a, r = b;
                found = true;
            }
    if (!found || l == Mode::Any || r == Mode::Any) return false;
    const std::size_t start = ops_.size();
    const int was_made = made, was_calls = calls;
    const bool was_pure = pure_;
    const std::uint32_t was_leaves = leaves_;
    pure_ = false;
    Step op;
    op.dst = d;
    // Both branches made, then the pick, where neither calls anything.
    branch(*x.kid[1], d, op.yes);
    branch(*x.kid[2], std::uint8_t(d + 1), op.no);
    if (calls == was_calls && compare_side(c, 0, l, std::uint8_t(d + 2), op.ka, op.a, op.sa, nullptr) &&
        compare_side(c, 1, r, std::uint8_t(d + 3), op.kb, op.b, op.sb, &op.m)) {
        op.code = compare_code(kChoose, op.ka, op.kb);
        op.form = compare_mask_of(c.op);
        put(op);
        ++made;
        return true;
    }
    // The test first, then the branch it takes alone.
    back_to(start, was_made, was_calls, was_pure, was_leaves);
    pure_ = false;
    Step test;
    test.dst = d;
    if (!compare_side(c, 0, l, d, test.ka, test.a, test.sa, nullptr) ||
        !compare_side(c, 1, r, std::uint8_t(d + 1), test.kb, test.b, test.sb, &test.m)) {
        back_to(start, was_made, was_calls, was_pure, was_leaves);
        return false;
    }
    test.code = compare_code(kTest, test.ka, test.kb);
    test.form = compare_mask_of(c.op);
    const std::size_t test_at = ops_.size();
    put(test);
    ++made;
    const auto into_d = [&](const Expr& b) {
        std::uint8_t reg = 0;
        branch(b, d, reg);
        if (reg != d) {
            Step move;
            move.code = kMove;
            move.dst = d;
            move.a = reg;
            put(move);
        }
    };
    into_d(*x.kid[1]);
    const std::size_t jump_at = ops_.size();
    Step jump;
    jump.code = kJump;
    put(jump);
    ops_[test_at].sc = std::uint16_t(std::min<std::size_t>(ops_.size(), kNoSlot));
    into_d(*x.kid[2]);
    ops_[test_at].sd = std::uint16_t(std::min<std::size_t>(ops_.size(), kNoSlot));
    ops_[jump_at].sb = ops_[test_at].sd;
    return true;
}

bool Maker::whole(const Expr& x, std::uint8_t d) {
    const NumFn f = x.num;
    Step op;
    op.dst = d;
    if (x.kind == ExprKind::BinaryOp && f == running_sum_form(x)) {
        const Expr& a = *x.kid[0];
        const Expr& c = *x.kid[1];
        const Expr& test = *c.kid[0];
        const Expr& yes = *c.kid[1];
        const Expr& no = *c.kid[2];
        if (test.value.tag != ValueTag::Int || yes.num != num_past_price_lit || no.kind != ExprKind::Literal)
            return false;
        op.sa = a.operand_at[0];
        op.sb = a.operand_at[1];
        op.sc = test.operand_at[0];
        op.m = test.value.i;
        op.ka = yes.code;
        op.n = yes.offset;
        op.k = branch_number(no.value);
        op.code = std::uint16_t(kRunSum + (x.op == Operator::Sub) * 4 + (a.op == Operator::Sub) * 2 +
                                (test.op == Operator::Gt));
    } else if (x.kind == ExprKind::Conditional && x.kid[0] && x.kid[0]->kind == ExprKind::BinaryOp &&
               f == running_mean_form(x, choice_num_form(x.kid[0]->op, Mode::Bar, Mode::Lit))) {
        const Expr& test = *x.kid[0];
        const Expr& q = *x.kid[1];
        if (test.value.tag != ValueTag::Int) return false;
        op.sa = q.operand_at[0];
        op.sc = test.operand_at[0];
        op.m = test.value.i;
        op.k = number_of(q.value);
        op.k2 = branch_number(x.kid[2]->value);
        op.code = std::uint16_t(kRunMean + (op.k != 0.0 && !std::isnan(op.k)) * 2 + (test.op == Operator::Gt));
    } else if (x.kind == ExprKind::And && f == crossing_form(x)) {
        const Expr& now = *x.kid[0];
        const Expr& before = *x.kid[1];
        const auto ring_read = [&](const Expr* p) { return p && literal_var_past(*p) && p->offset != 0; };
        if (!ring_read(before.kid[0]) || !ring_read(before.kid[1])) return false;
        op.sa = now.operand_at[0];
        op.sb = now.operand_at[1];
        op.sc = before.kid[0]->slot;
        op.sd = before.kid[1]->slot;
        op.n = before.kid[0]->offset;
        op.m = std::int64_t(before.kid[1]->offset);
        op.b = x.lazy;
        op.code = std::uint16_t(kCross + (now.op == Operator::Lt) * 2 + (before.op == Operator::Ge));
    } else {
        return false;
    }
    put(op);
    ++made;
    pure_ = false;
    return true;
}

namespace {

constexpr std::size_t kColumnMostSteps = 32;

// Whether `e` is a tree of the bar's kept fields and number literals by
// arithmetic alone, and (`floats`) whether its value is a float, as
// binary_op's kinds make it, else an int.
bool column_tree_kind(const Expr& e, bool& floats) {
    using namespace series::bar_field;
    switch (e.kind) {
        case ExprKind::BarField:
            floats = series::is_bar_price(e.code);
            return floats || e.code == Time || e.code == BarIndex;
        case ExprKind::Literal: floats = e.value.tag == ValueTag::Float; return number_literal(e);
        case ExprKind::Neg:
            return e.args.size() == 1 && e.args[0] && !e.receiver && column_tree_kind(*e.args[0], floats);
        case ExprKind::BinaryOp: {
            if (!is_arithmetic(e.op) || e.args.size() != 2 || !e.args[0] || !e.args[1] || e.receiver) return false;
            bool l = false, r = false;
            if (!column_tree_kind(*e.args[0], l) || !column_tree_kind(*e.args[1], r)) return false;
            floats = l || r || e.op == Operator::Div;
            return true;
        }
        default: return false;
    }
}

// A column step of code `code` on column `at`.
Step column_step(std::uint16_t code, std::uint8_t at) {
    Step op;
    op.code = code;
    op.dst = at;
    return op;
}

// Puts the steps that make `e` into column `at`; false where the tree isn't
// one of bar fields and number literals or needs more columns or steps
// than a program has. `floats`: its value is a float, else an int. The
// program's end (`end`) learns whether it reads a price or the time (ka)
// and whether an int % of its own may be na (b).
bool column_tree(const Expr& e, std::uint8_t at, std::vector<Step>& ops, Step& end, bool& floats) {
    if (at >= kColumns || ops.size() >= kColumnMostSteps) return false;
    using namespace series::bar_field;
    switch (e.kind) {
        case ExprKind::BarField: {
            Step op = column_step(kColumnIndex, at);
            floats = series::is_bar_price(e.code);
            if (floats) {
                op.code = kColumnPrice;
                op.ka = e.code;
                end.ka = 1;
            } else if (e.code == Time) {
                op.code = kColumnTime;
                end.ka = 1;
            } else if (e.code != BarIndex) {
                return false;
            }
            ops.push_back(op);
            return true;
        }
        case ExprKind::Literal: {
            Step op = column_step(kColumnFloat, at);
            if (e.value.tag == ValueTag::Float) {
                op.k = e.value.f;
                floats = true;
            } else if (e.value.tag == ValueTag::Int) {
                op.code = kColumnInt;
                op.m = e.value.i;
                floats = false;
            } else {
                return false;
            }
            ops.push_back(op);
            return true;
        }
        case ExprKind::Neg:
            if (e.args.size() != 1 || !e.args[0] || e.receiver || !column_tree(*e.args[0], at, ops, end, floats))
                return false;
            ops.push_back(column_step(floats ? kColumnNegFloat : kColumnNegInt, at));
            return true;
        case ExprKind::BinaryOp: {
            if (!is_arithmetic(e.op) || e.args.size() != 2 || !e.args[0] || !e.args[1] || e.receiver) return false;
            const Expr& l = *e.args[0];
            const Expr& r = *e.args[1];
            bool left_floats = false, right_floats = false;
            if (!column_tree_kind(l, left_floats) || !column_tree_kind(r, right_floats)) return false;
            floats = left_floats || right_floats;
            // A number beside a tree whose operator makes a float is taken
            // into the operator's step.
            const bool left_number = number_literal(l), right_number = number_literal(r);
            if (floats && left_number != right_number) {
                const Expr& tree = right_number ? l : r;
                const Value& lit = right_number ? r.value : l.value;
                bool tree_floats = false;
                if (!column_tree(tree, at, ops, end, tree_floats)) return false;
                if (!tree_floats) ops.push_back(column_step(kColumnToFloat, at));
                Step op = column_step(column_code(e.op, right_number ? kColumnFloatLit : kColumnLitFloat), at);
                op.k = lit.tag == ValueTag::Float ? lit.f : double(lit.i);
                ops.push_back(op);
                return true;
            }
            if (!column_tree(l, at, ops, end, left_floats) ||
                !column_tree(r, std::uint8_t(at + 1), ops, end, right_floats))
                return false;
            if (floats) {
                if (!left_floats) ops.push_back(column_step(kColumnToFloat, at));
                if (!right_floats) ops.push_back(column_step(kColumnToFloat, std::uint8_t(at + 1)));
                ops.push_back(column_step(column_code(e.op, kColumnFloats), at));
            } else {
                ops.push_back(column_step(column_code(e.op, kColumnInts), at));
                // An int / an int is a float; it and % are na by a zero.
                floats = e.op == Operator::Div;
                end.b = end.b || e.op == Operator::Mod;
            }
            return true;
        }
        default: return false;
    }
}

}  // namespace

std::shared_ptr<const std::vector<Step>> column_program(const Expr& tree) {
    auto ops = std::make_shared<std::vector<Step>>();
    Step end = column_step(kEnd, 0);
    bool floats = false;
    if (!column_tree(tree, 0, *ops, end, floats) || ops->empty() || ops->size() > kColumnMostSteps) return nullptr;
    end.a = floats;
    ops->push_back(end);
    return ops;
}

void Maker::tree(const Expr& x, std::uint8_t d) {
    // A node without a float evaluator (which its parent's never has) is
    // NaN, which leaves its statement to its own form.
    if (!x.num) {
        Step op;
        op.code = kConst;
        op.dst = d;
        op.k = kNaN;
        put(op);
        pure_ = false;
        return;
    }
    // A bar's past price read in place, as its evaluator reads it.
    if ((x.num == num_past_price || x.num == num_past_price_lit) && past_read(x)) {
        past(x, d);
        return;
    }
    if (item(x, d) || back(x, d) || pure(x, d) || leaf(x, d) || unary(x, d) || whole(x, d) || logic(x, d) ||
        arithmetic(x, d) || comparison(x, d) || choice(x, d))
        return;
    call(x, d);
}

}  // namespace orv::pine::detail

// Loop bodies made straight programs: a body's float statements become steps
// over a few registers of doubles, and its other statements steps that run
// them as the block's loop does (straight_steps.hpp has the codes, and
// straight_loop.cpp the loop that runs them). Each step makes exactly what
// the evaluator of its node would: a node with no step of its own is a step
// that calls its float evaluator.
#include <algorithm>

#include "pine/builtin_table.hpp"
#include "pine/exec/forms.hpp"
#include "pine/exec/straight_steps.hpp"

namespace orv::pine::detail {

namespace {

bool item_index(const Expr& g, std::uint16_t& slot, std::int64_t& add);

// Makes the steps. Along the float statements of the body's top level, a
// variable one of them stored is held in a register of its own (its home),
// and the trees and ifs that follow read it there: a statement that can't
// store its float ends the straight pass (the rest of the pass runs as the
// block's loop runs it), so a home always holds what its variable does:
// a float, or NaN where the variable is na (a store of a tree that gives
// na, na_from_leaves). Any other statement may change any variable: the
// homes are let go there.
class Maker {
public:
    explicit Maker(std::vector<StraightOp>& ops, const std::uint16_t* pinned = nullptr, std::uint16_t counter = kNoSlot)
        : ops_(ops), counter_(counter) {
        for (int k = 0; k < kPinned; ++k) pinned_[k] = pinned ? pinned[k] : kNoSlot;
    }
    // Steps that leave node x's float value in register d; the steps made
    // other than calls are counted in `made`.
    void tree(const Expr& x, std::uint8_t d);
    // The home of the variable in `slot`, if it has one.
    std::uint8_t home_of(std::uint16_t slot) const {
        for (int k = 0; k < kPinned; ++k)
            if (pinned_[k] == slot) return std::uint8_t(kHomesEnd + k);
        for (std::size_t k = 0; k < homes_.size(); ++k)
            if (homes_[k] == slot) return std::uint8_t(kTemps + k);
        return kNoHome;
    }
    // A home for the variable in `slot`, just stored; none when all are taken.
    std::uint8_t take_home(std::uint16_t slot) {
        if (const std::uint8_t h = home_of(slot); h != kNoHome) return h;
        if (kTemps + homes_.size() >= std::size_t(kHomesEnd)) return kNoHome;
        homes_.push_back(slot);
        return std::uint8_t(kTemps + homes_.size() - 1);
    }
    void drop_home(std::uint16_t slot) {
        for (std::uint16_t& h : homes_)
            if (h == slot) h = kNoSlot;
    }
    void drop_homes() { homes_.clear(); }
    // A step that leaves bar price read p (past_read) in register d.
    void past(const Expr& p, std::uint8_t d) {
        StraightOp op;
        op.code = kPast;
        op.dst = d;
        op.ka = p.code;
        op.sa = p.operand_at[0] ? p.operand_at[1] : kNoSlot;
        op.n = p.offset;
        ops_.push_back(op);
        ++made;
        pure_ = false;
    }
    int made = 0;
    // Along one store's tree (from begin_tree): the registers of its leaves
    // that are homes, pinned variables or the counter, or 0 where some leaf
    // is read otherwise (a call, a variable or bar field in its slot, a past
    // price), whose reads the general path may make differently.
    void begin_tree() {
        pure_ = true;
        leaves_ = 0;
    }
    std::uint32_t leaves() const { return pure_ ? leaves_ : 0; }

private:
    void call(const Expr& x, std::uint8_t d) {
        pure_ = false;
        StraightOp op;
        op.code = kCall;
        op.dst = d;
        op.x = &x;
        ops_.push_back(op);
    }
    // Steps of their own for nodes whose float evaluators read in place: an
    // array's item (num_item), a variable's past value at an offset tree
    // (num_back_tree) and a pure built-in of numbers (its float form);
    // false, with nothing made, for a shape they don't take.
    bool item(const Expr& x, std::uint8_t d);
    bool back(const Expr& x, std::uint8_t d);
    bool pure(const Expr& x, std::uint8_t d);
    // Operand k of binary node x read as `m`; false for a form with no step.
    bool side(const Expr& x, int k, Mode m, bool checked, std::uint8_t d, std::uint8_t& kind, std::uint8_t& reg,
              std::uint16_t& where, double& lit, bool& has_lit);
    std::vector<StraightOp>& ops_;
    std::vector<std::uint16_t> homes_;  // the slot of each home's variable
    std::uint16_t pinned_[kPinned];     // the pinned variables' slots, or kNoSlot
    std::uint16_t counter_;             // the counter's slot where it is read in kCounterReg, or kNoSlot
    bool pure_ = false;
    std::uint32_t leaves_ = 0;
};

// A bar's past price read in place, at a literal offset or one in a variable.
bool past_read(const Expr& p) {
    return p.kind == ExprKind::BarFieldHistory && series::is_bar_price(p.code) && p.args.size() == 1 && p.args[0] &&
           (!p.operand_at[0] || p.args[0]->kind == ExprKind::FrameVar);
}

constexpr Mode kLeafModes[] = {Mode::Lit, Mode::Slot, Mode::Bar, Mode::Back};
constexpr Mode kModes[] = {Mode::Lit, Mode::Slot, Mode::Bar, Mode::Back, Mode::Any};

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
            if (has_lit || (v.tag != ValueTag::Int && v.tag != ValueTag::Float)) return false;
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
        case Mode::Back:
            // A bar's past price (the form reads no other past values): a
            // step of its own reads it into a register.
            if (!x.kid[k] || !past_read(*x.kid[k])) return false;
            kind = kReg;
            reg = d;
            return true;
        default: return false;
    }
}

bool Maker::item(const Expr& x, std::uint8_t d) {
    StraightOp op;
    if (x.num != num_item || !item_index(x, op.sc, op.m)) return false;
    op.code = kItem;
    op.dst = d;
    op.sa = (x.receiver ? x.receiver.get() : x.kid[0])->slot;
    ops_.push_back(op);
    ++made;
    pure_ = false;
    return true;
}

bool Maker::back(const Expr& x, std::uint8_t d) {
    if (x.num != num_back_tree || x.kind != ExprKind::FrameVarHistory || !x.kid[0]) return false;
    const Expr& o = *x.kid[0];
    StraightOp op;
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
    ops_.push_back(op);
    ++made;
    pure_ = false;
    return true;
}

bool Maker::pure(const Expr& x, std::uint8_t d) {
    if (!x.num || !pure_call_float(x) || !x.native || !x.native->pure_numeric) return false;
    const std::size_t n = x.native->pure_numeric->arity;
    if ((n != 1 && n != 2) || x.args.size() != n || !x.kid[0]) return false;
    StraightOp op;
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
    ops_.push_back(op);
    ++made;
    pure_ = false;
    return true;
}

void Maker::tree(const Expr& x, std::uint8_t d) {
    // A bar's past price read in place, as its evaluator reads it.
    if ((x.num == num_past_price || x.num == num_past_price_lit) && past_read(x)) {
        past(x, d);
        return;
    }
    if (item(x, d) || back(x, d) || pure(x, d)) return;
    if (x.kind != ExprKind::BinaryOp || !x.num || !x.kid[0] || !x.kid[1] || x.op > Operator::Div || d + 2 > kTemps) {
        call(x, d);
        return;
    }
    // Which form the node's evaluator is, and so how it reads its operands.
    bool checked = false;
    Mode l = Mode::Any, r = Mode::Any;
    bool found = x.num == running_sum_form(x);  // the whole of a running sum: + or - of its two parts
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
    StraightOp op;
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
    if (found && checked && (homed(0, l) || homed(1, r) || l == Mode::Back || r == Mode::Back)) checked = false;
    // The left side's register is d, the right's d + 1 when both are read
    // into registers.
    const bool left_reg = l == Mode::Any || l == Mode::Back;
    const std::uint8_t right_reg = left_reg ? std::uint8_t(d + 1) : d;
    if (!found || !side(x, 0, l, checked, d, op.ka, op.a, op.sa, lit, has_lit) ||
        !side(x, 1, r, checked, right_reg, op.kb, op.b, op.sb, lit, has_lit)) {
        call(x, d);
        return;
    }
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
    const auto leaf = [&](std::uint8_t kind, std::uint8_t reg, Mode m) {
        if (m == Mode::Any || m == Mode::Back) return;
        if (checked) pure_ = pure_ && (kind == kCheckedInt || kind == kCheckedFloat);
        else if (kind == kReg) leaves_ |= std::uint32_t(1) << reg;
        else if (kind != kLit) pure_ = false;
    };
    leaf(op.ka, op.a, l);
    leaf(op.kb, op.b, r);
    if (l == Mode::Any) tree(*x.kid[0], d);
    if (l == Mode::Back) past(*x.kid[0], d);
    if (r == Mode::Any) tree(*x.kid[1], right_reg);
    if (r == Mode::Back) past(*x.kid[1], right_reg);
    op.code = checked ? checked_code(x.op, op.ka, op.kb) : arith_code(x.op, op.ka, op.kb);
    op.dst = d;
    op.k = lit;
    ops_.push_back(op);
    ++made;
}

}  // namespace

namespace {

// A comparison of a bar's past price with a variable that has a home, for
// kRange: the price's node, the home, and the comparison with the price on
// its left; false for any other comparison.
bool price_test(const Expr& c, const Maker& maker, const Expr*& price, std::uint8_t& home, Operator& how) {
    if (c.kind != ExprKind::BinaryOp || !is_comparison(c.op) || !c.flat_test || !c.kid[0] || !c.kid[1]) return false;
    for (int k = 0; k < 2; ++k) {
        const Expr& p = *c.kid[k];
        const Expr& v = *c.kid[1 - k];
        // A flat read of a past price is one in place (lowering's flat_read).
        if (p.kind != ExprKind::BarFieldHistory || !series::is_bar_price(p.code) || v.kind != ExprKind::FrameVar)
            continue;
        if ((home = maker.home_of(v.slot)) == kNoHome) continue;
        price = &p;
        // x < price is price > x, and so on; neither is NaN where it is made.
        how = k == 1 ? swapped(c.op) : c.op;
        return true;
    }
    return false;
}

// The index of array.get node g as item_reg reads it: its slot (or kNoSlot
// for a literal) and what is added to it (or the literal); false for a form
// that reads no int.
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

// array.set(id, k, id2.get(k2) op x) whose evaluator makes the operator on
// the item itself (ev_array_set of ItemOperator): its kItemSet step, after
// the steps that read x into register 0; false for any other statement.
bool item_set_step(const Expr& e, Maker& maker, StraightOp& op) {
    int method = -1;
    Operator code = Operator::Add;
    for (bool m : {false, true})
        for (Operator c : {Operator::Add, Operator::Sub, Operator::Mul, Operator::Div})
            for (Mode r : {Mode::Lit, Mode::Slot, Mode::Bar, Mode::Back, Mode::Any})
                if (e.eval && e.eval == array_set_item_operator_form(m, c, r)) {
                    method = m;
                    code = c;
                }
    if (method < 0 || e.args.size() < std::size_t(method ? 2 : 3)) return false;
    const Expr* id = method ? e.receiver.get() : e.args[0].get();
    const Expr* index = e.args[method ? 0 : 1].get();
    const Expr* value = e.args[method ? 1 : 2].get();
    if (!id || !index || !value || id->kind != ExprKind::FrameVar || !value->reg || value->kind != ExprKind::BinaryOp ||
        value->op != code || !value->kid[0] || !value->kid[1])
        return false;
    op.sc = kNoSlot;
    if (index->kind == ExprKind::FrameVar) op.sc = index->slot;
    else if (index->kind != ExprKind::Literal || index->value.tag != ValueTag::Int) return false;
    else op.n = std::uint64_t(index->value.i);
    const Expr& g = *value->kid[0];
    if (!item_index(g, op.sd, op.m)) return false;
    op.sb = (g.receiver ? g.receiver.get() : g.kid[0])->slot;
    op.sa = id->slot;
    // The other operand, as a number beside the item's float: a variable
    // or kept bar field (an int made a float), a number literal, a bar's
    // past price or a float tree (NaN where the tree can't make it).
    const Expr& x = *value->kid[1];
    if (x.kind == ExprKind::FrameVar) {
        op.kb = kSlot;
        op.form = x.slot;
    } else if (x.kind == ExprKind::BarField && series::is_kept_bar_field(x.code)) {
        op.kb = kBar;
        op.form = x.code;
    } else if (x.kind == ExprKind::Literal && (x.value.tag == ValueTag::Int || x.value.tag == ValueTag::Float)) {
        op.kb = kLit;
        op.k = number_of(x.value);
    } else if (x.num) {
        op.kb = kReg;
        op.b = 0;
        maker.tree(x, 0);
    } else {
        return false;
    }
    op.code = kItemSet;
    op.ka = std::uint8_t(code);
    op.x = &e;
    return true;
}

// array.set(id, k, x) of a float tree x, its index a variable or an int
// literal, whose evaluator is array_set_form's: its kItemPut step, after the
// steps that read x into register 0; false for any other statement.
bool item_put_step(const Expr& e, Maker& maker, StraightOp& op) {
    const bool method = e.kind == ExprKind::DynamicMethodCall;
    if (!e.eval || e.eval != array_set_form(method) || e.args.size() < std::size_t(method ? 2 : 3)) return false;
    const Expr* id = method ? e.receiver.get() : e.args[0].get();
    const Expr* index = e.args[method ? 0 : 1].get();
    const Expr* value = e.args[method ? 1 : 2].get();
    if (!id || !index || !value || id->kind != ExprKind::FrameVar || !value->num || !value->reg) return false;
    op.sc = kNoSlot;
    if (index->kind == ExprKind::FrameVar) op.sc = index->slot;
    else if (index->kind != ExprKind::Literal || index->value.tag != ValueTag::Int) return false;
    else op.n = std::uint64_t(index->value.i);
    op.sa = id->slot;
    // A variable's float is read in its home where it has one.
    op.a = value->kind == ExprKind::FrameVar && value->num == leaf_num_form(Mode::Slot) ? maker.home_of(value->slot)
                                                                                        : kNoHome;
    if (op.a == kNoHome) {
        op.a = 0;
        maker.tree(*value, 0);
    }
    op.code = kItemPut;
    op.x = &e;
    return true;
}

// The steps of a block's statements; `made` counts those the program makes
// better than the block's loop. `top`: the body's own statements, along
// which variables get homes.
void block_steps(const Block& body, std::vector<StraightOp>& ops, Maker& maker, int& made, bool top) {
    for (std::size_t at = 0; at < body.size(); ++at) {
        const StmtEntry& entry = body[at];
        const Stmt& s = entry.stmt;
        StraightOp op;
        op.entry = &entry;
        op.form = s.form;
        // x op= v whose tree tests its operands' kinds runs as its statement
        // does unless v has a home here, when the tree needn't test them.
        const std::uint16_t store_form = s.form == 0 && s.whole ? s.whole_form : s.form;
        if ((store_form & kStmtStore) && (store_form & (kStmtNum | kStmtNumChecked)) && s.value &&
            stored_tree(s)->num && s.slot != kNoSlot) {
            maker.begin_tree();
            const std::size_t tree_at = ops.size();
            const int made_before = maker.made;
            maker.tree(*stored_tree(s), 0);
            if (store_form != s.form && ops.size() > tree_at &&
                (ops.back().code == kCall || (ops.back().code >= kChecked && ops.back().code < kFused))) {
                ops.resize(tree_at);
                maker.made = made_before;
                maker.drop_homes();
                op.code = kStatement;
                ops.push_back(op);
                continue;
            }
            op.form = store_form;
            // A statement whose own form is the general one (x op= v whose tree
            // tests kinds) names its line as it runs, as the block's loop runs it.
            op.n = store_form != s.form;
            // A whole tree's na is the statement's to make (no register form between).
            op.m = store_form & kStmtWhole ? 0 : maker.leaves();
            op.code = kStore;
            op.a = 0;
            op.sa = s.slot;
            op.dst = kNoHome;
            if (top) {
                // Where the pass goes on should the float not be stored.
                op.b = 1;
                op.sb = std::uint16_t(std::min<std::size_t>(at + 1, kNoSlot));
                if (store_form & kStmtFlag) maker.drop_home(s.slot);
                else op.dst = maker.take_home(s.slot);
                if (op.dst != kNoHome && !(store_form & (kStmtFlag | kStmtStamp)))
                    op.code = store_form & kStmtNumChecked ? kStoreHomeChecked : kStoreHome;
            }
            // The tree's top step, just made, and the store as one step; x op= v
            // with x read in its slot too, the slot read and stored being one.
            StraightOp& last = ops.back();
            const int kinds = (last.code - kArith) % 16;
            const int ka = kinds / 4, kb = kinds % 4;
            if ((op.code == kStoreHome || op.code == kStoreHomeChecked) && ops.size() > tree_at &&
                last.code >= kArith && last.code < kChecked && last.dst == 0 && (kb == kReg || kb == kLit) &&
                (ka == kReg || ka == kLit || (ka == kSlot && last.sa == op.sa))) {
                const Operator how = Operator((last.code - kArith) / 16);
                const bool checked = op.code == kStoreHomeChecked;
                last.code = ka == kSlot ? fused_slot_code(how, std::uint8_t(kb), checked)
                                        : fused_code(how, std::uint8_t(ka), std::uint8_t(kb), checked);
                last.sa = op.sa;
                last.sb = op.sb;
                last.dst = op.dst;
                last.m = op.m;
                last.form = op.form;
                last.entry = op.entry;
                last.n = op.n;
                continue;
            }
            ops.push_back(op);
            continue;
        }
        if (s.form == kStmtIf && ops.size() < kNoSlot) {
            const Branch& branch = s.value->branches[0];
            const Expr& c = *branch.condition;
            op.code = kIf;
            op.x = &c;
            const Expr *p0 = nullptr, *p1 = nullptr;
            std::uint8_t h0 = kNoHome, h1 = kNoHome;
            Operator how0 = Operator::Eq, how1 = Operator::Eq;
            const bool logic = c.flat && (c.kind == ExprKind::And || c.kind == ExprKind::Or);
            if (logic && top && price_test(*c.kid[0], maker, p0, h0, how0) &&
                price_test(*c.kid[1], maker, p1, h1, how1) && p0->operand_at[0] == p1->operand_at[0] &&
                (p0->operand_at[0] ? p0->operand_at[1] == p1->operand_at[1] : p0->offset == p1->offset)) {
                op.code = range_code(how0, how1, c.kind == ExprKind::And);
                op.a = c.kind == ExprKind::And;
                op.b = c.lazy;
                op.ka = p0->code;
                op.kb = p1->code;
                op.dst = h0;
                op.form = std::uint16_t(h1 - kTemps);
                op.sa = p0->operand_at[0] ? p0->operand_at[1] : kNoSlot;
                op.n = p0->offset;
                made += 2;
            } else if (logic) {
                op.a = 1;
                op.b = c.kind == ExprKind::And;
                ++made;
            }
            // The branch may change any variable.
            maker.drop_homes();
            const std::size_t if_at = ops.size();
            ops.push_back(op);
            StraightOp reset;
            reset.code = kReset;
            ops.push_back(reset);
            block_steps(branch.body, ops, maker, made, false);
            ops[if_at].sb = std::uint16_t(std::min<std::size_t>(ops.size(), kNoSlot));
            continue;
        }
        const bool eval = s.form == 0 && s.kind == StmtKind::Eval && s.exec == exec_eval && s.value && s.value->eval &&
                          s.value->kind != ExprKind::FrameVar && s.value->kind != ExprKind::Literal;
        // An array.set step's trees read the homes before anything else
        // runs; after it (or any other statement) they are let go.
        if (eval && (item_set_step(*s.value, maker, op) || item_put_step(*s.value, maker, op))) {
            made += 2;
        } else if (eval) {
            op.code = kEval;
            op.x = s.value.get();
        } else {
            op.code = kStatement;
        }
        maker.drop_homes();
        ops.push_back(op);
    }
}

}  // namespace

namespace {

// The program of a body, with the variables in `pinned` read in their
// registers; empty when it isn't worth it.
std::vector<StraightOp> program_of(const Block& body, const std::uint16_t* pinned, std::uint16_t counter) {
    std::vector<StraightOp> ops;
    Maker maker(ops, pinned, counter);
    int made = 0;
    block_steps(body, ops, maker, made, true);
    StraightOp end;
    end.code = kEnd;
    ops.push_back(end);
    // Worth it where the steps it makes itself outnumber the statements it
    // hands to their own forms, which it runs at a little more cost than the
    // block's loop; jumps are kept in 16 bits.
    const auto handed = std::count_if(ops.begin(), ops.end(),
                                      [](const StraightOp& op) { return op.code == kStatement || op.code == kEval; });
    if (made + maker.made <= handed || ops.size() >= kNoSlot / 2 || body.size() >= kNoSlot) ops.clear();
    return ops;
}

// Whether a step, and whatever its statement does where the step can't
// make it, sets no variable but its statement's own (a store) and runs
// nothing that could: float trees, flat conditions and array.set only read
// variables.
bool keeps_variables(const StraightOp& op) {
    switch (op.code) {
        case kEval:
        case kStatement: return false;
        case kIf: return op.a != 0;  // its condition flat: comparisons read in place
        default: return true;
    }
}

// Whether a step reads the counter's slot in place, or stores to it: the
// index steps that take the counter from the loop (kIndexCounter,
// kOffsetCounter, kItemAt, kItemPutAt, kBackAt) don't; evaluators,
// statements and conditions are left to the loop, which writes the slot
// before it runs them.
bool reads_counter_slot(const StraightOp& op, std::uint16_t counter) {
    if (op.code >= kArith && op.code < kChecked) {
        const int kinds = (op.code - kArith) % 16;
        return (kinds / 4 == kSlot && op.sa == counter) || (kinds % 4 == kSlot && op.sb == counter);
    }
    if (op.code >= kChecked && op.code < kFused) {
        const int kinds = (op.code - kChecked) % 16;
        return (kinds / 4 == kCheckedSlot && op.sa == counter) || (kinds % 4 == kCheckedSlot && op.sb == counter);
    }
    switch (op.code) {
        case kItem:
        case kItemPut: return op.sa == counter || (op.sc == counter && !(op.kb & kIndexCounter));
        case kItemAt:
        case kItemPutAt: return op.sa == counter;
        case kBack:
            return op.sa == counter || (op.sc == counter && !(op.kb & kIndexCounter)) ||
                   (op.sd == counter && !(op.kb & kOffsetCounter));
        case kBackAt: return op.sa == counter || op.sc == counter;
        case kItemSet:
            return op.sa == counter || op.sb == counter || op.sc == counter || op.sd == counter ||
                   (op.kb == kSlot && op.form == counter);
        case kPure:
        case kSquare: return op.ka == kSlot && op.sa == counter;
        case kCall:
        case kIf:
        case kReset:
        case kEval:
        case kStatement:
        case kEnd: return false;
        // Stores, fused stores, past reads and range tests name the slot in sa.
        default: return op.sa == counter;
    }
}

// Whether the loop may leave the counter's slot unwritten while a pass
// runs its steps: nothing in the program sets a variable but its own
// store, and no step reads the counter's slot in place; the loop writes it
// before a step runs anything another way, and as the loop ends.
bool counter_kept_by_loop(const std::vector<StraightOp>& program, std::uint16_t counter) {
    return std::all_of(program.begin(), program.end(),
                       [&](const StraightOp& op) { return keeps_variables(op) && !reads_counter_slot(op, counter); });
}

}  // namespace

// The program follows a head step: its `n` the place of the program that
// reads every variable in its slot, its sa, sb, sc and sd the slots of up
// to four variables the passes read but never set. Where those all hold
// floats or na as the loop starts, the program that follows the
// head runs, with them pinned in registers, and the counter read in one
// where no store sets it; otherwise the other one. Its `form` is the slot
// of a variable no pass sets that past prices are read at (or kNoSlot):
// the steps of the first program that read there (their sc 1) take the
// bar found once, as the loop starts. Its `a` (the program that follows
// it) and `b` (the other) are 1 where the loop needn't write the counter's
// slot as each pass starts (counter_kept_by_loop).
std::vector<StraightOp> straight_body(const Block& body, std::uint16_t counter) {
    std::vector<StraightOp> plain = program_of(body, nullptr, kNoSlot);
    if (plain.empty()) return plain;
    std::uint16_t pinned[kPinned] = {kNoSlot, kNoSlot, kNoSlot, kNoSlot};
    std::uint16_t counter_read = kNoSlot;
    // A variable the passes never set that past prices are read at (an
    // outer loop's counter): its bar is found once, as the loop starts.
    std::uint16_t fixed = kNoSlot;
    const auto stored = [&](std::uint16_t slot) {
        return std::any_of(plain.begin(), plain.end(), [&](const StraightOp& op) {
            return (op.code == kStore || op.code == kStoreHome || op.code == kStoreHomeChecked ||
                    (op.code >= kFused && op.code < kRange)) &&
                   op.sa == slot;
        });
    };
    const auto is_set = [&](std::uint16_t slot) { return slot == counter || stored(slot); };
    if (std::all_of(plain.begin(), plain.end(), keeps_variables)) {
        // Nor does anything but the loop set the counter, unless a store does.
        if (!stored(counter)) counter_read = counter;
        int n = 0;
        const auto pin = [&](std::uint16_t slot) {
            for (int k = 0; k < n; ++k)
                if (pinned[k] == slot) return;
            if (n < kPinned && !is_set(slot)) pinned[n++] = slot;
        };
        for (const StraightOp& op : plain) {
            if (op.code >= kArith && op.code < kChecked) {
                const int kinds = (op.code - kArith) % 16;
                if (kinds / 4 == kSlot) pin(op.sa);
                if (kinds % 4 == kSlot) pin(op.sb);
            } else if (op.code >= kChecked && op.code < kFused) {
                const int kinds = (op.code - kChecked) % 16;
                if (kinds / 4 == kCheckedSlot) pin(op.sa);
                if (kinds % 4 == kCheckedSlot) pin(op.sb);
            }
        }
        for (const StraightOp& op : plain)
            if ((op.code == kPast || op.code >= kRange) && op.sa != kNoSlot && !is_set(op.sa)) {
                fixed = op.sa;
                break;
            }
    }
    // The index steps that read the counter, which no pass sets, take it
    // from the loop (kIndexCounter), in both programs; those that read a
    // slot no pass sets read it once (kIndexFixed).
    const bool fixed_slots = std::all_of(plain.begin(), plain.end(), keeps_variables);
    const auto mark_counter = [&](std::vector<StraightOp>& program) {
        if (!fixed_slots) return;
        const auto flag = [&](std::uint16_t slot, std::uint8_t counter_flag, std::uint8_t fixed_flag) -> std::uint8_t {
            if (slot == kNoSlot) return 0;
            if (slot == counter_read) return counter_flag;
            return is_set(slot) ? 0 : fixed_flag;
        };
        for (StraightOp& op : program) {
            if (op.code != kItem && op.code != kItemPut && op.code != kBack) continue;
            op.kb |= flag(op.sc, kIndexCounter, kIndexFixed);
            if (op.code == kBack) op.kb |= flag(op.sd, kOffsetCounter, kOffsetFixed);
        }
    };
    // Past values at a slot no pass sets plus or minus the counter: a step
    // of their own, in both programs.
    const auto mark_back = [](std::vector<StraightOp>& program) {
        for (StraightOp& op : program)
            if (op.code == kBack && op.sd != kNoSlot && (op.kb & kIndexFixed) && (op.kb & kOffsetCounter) &&
                beside_floats(op.m))
                op.code = kBackAt;
    };
    mark_counter(plain);
    mark_back(plain);
    // Whether the passes run nothing but float trees made of steps, flat
    // conditions and items read and set in place, and the statements of
    // those (where a step can't make its own): none of them sets a variable
    // but by a float store, grows or frees an array, or runs a loop. A
    // call's float evaluator may run more than those.
    const bool only_steps = std::all_of(plain.begin(), plain.end(),
                                        [](const StraightOp& op) { return keeps_variables(op) && op.code != kCall; });
    // The arrays read and set at the counter are found once, as the loop
    // starts, where nothing a pass runs can replace the array a variable
    // holds or change its size (only_steps).
    std::uint16_t held[kHeldArrays] = {kNoSlot, kNoSlot, kNoSlot, kNoSlot};
    const auto hold = [&](std::vector<StraightOp>& program) {
        if (!only_steps) return;
        for (StraightOp& op : program) {
            // At the counter as the loop keeps it, plus what no float sum of
            // whole values can round away.
            const bool at_counter = (op.code == kItem && beside_floats(op.m)) || op.code == kItemPut;
            if (!at_counter || op.sc != counter_read || !(op.kb & kIndexCounter)) continue;
            int k = 0;
            while (k < kHeldArrays && held[k] != kNoSlot && held[k] != op.sa) ++k;
            if (k == kHeldArrays) continue;
            held[k] = op.sa;
            op.b = std::uint8_t(k);
            op.code = op.code == kItem ? kItemAt : kItemPutAt;
        }
    };
    hold(plain);
    StraightOp head;
    head.code = kEnd;
    head.sa = pinned[0], head.sb = pinned[1], head.sc = pinned[2], head.sd = pinned[3];
    head.form = fixed;
    // The passes are counted as the loop starts where none of them runs a
    // loop of its own (see for_straight).
    head.ka = only_steps;
    head.b = counter_kept_by_loop(plain, counter);
    std::vector<StraightOp> ops{head};
    if (pinned[0] != kNoSlot || fixed != kNoSlot) {
        std::vector<StraightOp> fast = program_of(body, pinned, counter_read);
        for (StraightOp& op : fast)
            if ((op.code == kPast || op.code >= kRange) && op.sa == fixed) op.sc = 1;
        mark_counter(fast);
        mark_back(fast);
        hold(fast);
        ops[0].a = counter_kept_by_loop(fast, counter);
        ops.insert(ops.end(), fast.begin(), fast.end());
    }
    for (int k = 0; k < kHeldArrays; ++k) ops[0].m |= std::int64_t(std::uint64_t(held[k]) << (16 * k));
    ops[0].n = ops.size();
    ops.insert(ops.end(), plain.begin(), plain.end());
    return ops;
}

namespace {

// The steps of a loop's program that reads every variable in its slot.
template <class Which>
int count_steps(const Stmt& loop, Which which) {
    if (loop.straight.empty()) return 0;
    return int(std::count_if(loop.straight.begin() + std::ptrdiff_t(loop.straight[0].n), loop.straight.end(), which));
}

}  // namespace

int straight_range_ifs(const Stmt& loop) {
    return count_steps(loop, [](const StraightOp& op) { return op.code >= kRange; });
}

int straight_item_sets(const Stmt& loop) {
    return count_steps(loop, [](const StraightOp& op) { return op.code == kItemSet; });
}

int straight_past_reads(const Stmt& loop) {
    return count_steps(loop, [](const StraightOp& op) { return op.code == kPast; });
}

int straight_own_reads(const Stmt& loop) {
    return count_steps(loop, [](const StraightOp& op) {
        return (op.code >= kItem && op.code <= kPure) || op.code == kSquare || op.code == kItemAt || op.code == kBackAt;
    });
}

}  // namespace orv::pine::detail

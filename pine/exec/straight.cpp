// Loop bodies as straight programs: a body's float statements become steps
// over a few registers of doubles, made by one loop with no call per node,
// and its other statements steps that run them as the block's loop does.
// Each step makes exactly what the evaluator of its node would: a node with
// no step of its own is a step that calls its float evaluator, and a
// statement whose tree gives NaN goes on the way the block's loop takes it.
#include <algorithm>

#include "pine/exec/forms.hpp"
#include "pine/exec/registers.hpp"
#include "pine/exec/steady_run.hpp"
#include "pine/exec/steady.hpp"

namespace orv::pine::detail {

namespace {

// What a step does.
enum StepCode : std::uint8_t {
    kEnd,    // the pass is over
    kCall,   // r[dst] = the float evaluator of node x
    kStore,  // the statement's variable (slot sa) given r[a], as the block's loop stores a float tree
    // An if of one branch whose condition has a test, its branch the steps
    // that follow, up to step sb. With `a`, the condition is an and (`b`) or
    // an or of two flat comparisons.
    kIf,
    // Not used (the ifs of price comparisons are kRange on).
    kUnused4,
    kReset,      // a block's value made na, as a block's loop starts
    kEval,       // an expression standing as the statement that ends a block, through its evaluator
    kStatement,  // any other statement, as the block's loop runs it
    // kStore of a float, not a condition, to a variable that keeps no
    // history and gets a home (register dst).
    kStoreHome,
    // r[dst] = a bar's past price (code ka) at an offset in slot sa, or n
    // where sa is kNoSlot, as num_past_price reads it: NaN where there is
    // none. With sc 1, the offset's bar is the one found as the loop starts.
    kPast,
    // array.set(id, k, id2.get(k2) op x) as its evaluator makes it (the
    // statement's expression x): array slot sa at index slot sc (n where sc
    // is kNoSlot) given the item of array slot sb at index slot sd plus m (m
    // where sd is kNoSlot) op (ka) operand b of kind kb. What it can't make
    // goes to the evaluator, which makes it all again.
    kItemSet,
    // kStoreHome of a tree that tests its operands' kinds (kStmtNumChecked).
    kStoreHomeChecked,
    // r[dst] = operand a op operand b, each read as its kind says, as
    // num_binary makes it (a division by zero is NaN): one code for each
    // operator (+ to /) and pair of kinds.
    kArith = 16,
    // The same of two operands read in place neither of which is known to be
    // a float, as num_binary_checked makes it: NaN unless one is a float.
    // One code for each operator (+ to *) and pair of kinds.
    kChecked = kArith + 64,
    // kStoreHome (or, `checked`, kStoreHomeChecked) of a tree whose top
    // operator is an arithmetic step of two registers or a register and a
    // literal, made in one step: its operands as the arithmetic step's, its
    // store as the store's, and the store's `b` taken as 1. One code for
    // each operator (+ to /), pair of kinds and store.
    kFused = kChecked + 48,
    // The same if as kIf whose condition is an and (`a`) or an or (lazy:
    // `b`) of two comparisons of a bar's past prices (codes ka and kb) at one
    // offset (slot sa, or n where sa is kNoSlot) with variables the program
    // has just stored (registers dst and kTemps + form), the price on the
    // left (price_test): one code for each pair of comparisons (== to >=),
    // and then one more for each of an and.
    kRange = kFused + 32,
};

// How an arithmetic operand is read: a register, a variable, a kept bar
// field, or a literal number (`k`).
enum OperandKind : std::uint8_t { kReg, kSlot, kBar, kLit };
// And a checked one: a variable, a kept bar field, an int or a float literal.
enum CheckedKind : std::uint8_t { kCheckedSlot, kCheckedBar, kCheckedInt, kCheckedFloat };

constexpr std::uint8_t arith_code(Operator op, std::uint8_t ka, std::uint8_t kb) {
    return std::uint8_t(kArith + std::uint8_t(op) * 16 + ka * 4 + kb);
}
constexpr std::uint8_t checked_code(Operator op, std::uint8_t ka, std::uint8_t kb) {
    return std::uint8_t(kChecked + std::uint8_t(op) * 16 + ka * 4 + kb);
}
constexpr std::uint8_t fused_code(Operator op, std::uint8_t ka, std::uint8_t kb, bool checked) {
    return std::uint8_t(kFused + std::uint8_t(op) * 8 + (ka == kLit) * 4 + (kb == kLit) * 2 + checked);
}
constexpr std::uint8_t range_code(Operator c0, Operator c1, bool is_and = false) {
    return std::uint8_t(kRange + is_and * 36 + (std::uint8_t(c0) - std::uint8_t(Operator::Eq)) * 6 +
                        (std::uint8_t(c1) - std::uint8_t(Operator::Eq)));
}

// Registers 0 to 7 hold a tree's values as it is made; 8 to 15 the values of
// variables the pass's float statements stored, while nothing else may have
// changed them (see Maker).
constexpr int kTemps = 8;
constexpr int kHomesEnd = 16;
// And 16 to 19 the values of variables the loop's passes read but never
// change, floats or na (NaN) as the loop starts (see straight_body).
constexpr int kPinned = 4;
// And 20 the loop's counter made a float, in that program, as each pass starts.
constexpr int kCounterReg = kHomesEnd + kPinned;
constexpr int kRegisters = kCounterReg + 1;
constexpr std::uint8_t kNoHome = 0xFF;
constexpr std::uint16_t kNoSlot = 0xFFFF;

// A value as a float tree reads it beside a float: a float as it is, an int
// made a float, NaN for the rest.
[[gnu::always_inline]] inline double number_of(const Value& v) {
    if (v.tag == ValueTag::Float) return v.f;
    if (v.tag == ValueTag::Int) return double(v.i);
    return kNaN;
}

template <std::uint8_t K>
[[gnu::always_inline]] inline double arith_operand(const PineRuntime& rt, const Value* slots, const double* r,
                                                   std::uint8_t reg, std::uint16_t where, double k) {
    if constexpr (K == kReg) return r[reg];
    else if constexpr (K == kSlot) return number_of(slots[where]);
    else if constexpr (K == kBar) return number_of(kept_field(rt, std::uint8_t(where)));
    else return k;
}

template <Operator C>
[[gnu::always_inline]] inline double arith(double a, double b) {
    if constexpr (C == Operator::Add) return a + b;
    else if constexpr (C == Operator::Sub) return a - b;
    else if constexpr (C == Operator::Mul) return a * b;
    else return b == 0.0 ? kNaN : a / b;
}

template <Operator C, std::uint8_t KA, std::uint8_t KB>
[[gnu::always_inline]] inline void arith_step(const PineRuntime& rt, const Value* slots, double* r,
                                              const StraightOp& op) {
    const double a = arith_operand<KA>(rt, slots, r, op.a, op.sa, op.k);
    const double b = arith_operand<KB>(rt, slots, r, op.b, op.sb, op.k);
    r[op.dst] = arith<C>(a, b);
}

// A checked operand's kind and its number.
template <std::uint8_t K>
[[gnu::always_inline]] inline ValueTag checked_operand(const PineRuntime& rt, const Value* slots, std::uint16_t where,
                                                       double k, double& x) {
    if constexpr (K == kCheckedSlot || K == kCheckedBar) {
        const Value& v = K == kCheckedSlot ? slots[where] : kept_field(rt, std::uint8_t(where));
        x = number_of(v);
        return v.tag;
    } else {
        x = k;
        return K == kCheckedInt ? ValueTag::Int : ValueTag::Float;
    }
}

template <Operator C, std::uint8_t KA, std::uint8_t KB>
[[gnu::always_inline]] inline void checked_step(const PineRuntime& rt, const Value* slots, double* r,
                                                const StraightOp& op) {
    double a, b;
    const ValueTag ta = checked_operand<KA>(rt, slots, op.sa, op.k, a);
    const ValueTag tb = checked_operand<KB>(rt, slots, op.sb, op.k, b);
    r[op.dst] = ta != ValueTag::Float && tb != ValueTag::Float ? kNaN : arith<C>(a, b);
}

// ---- making the program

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

void Maker::tree(const Expr& x, std::uint8_t d) {
    // A bar's past price read in place, as its evaluator reads it.
    if ((x.num == num_past_price || x.num == num_past_price_lit) && past_read(x)) {
        past(x, d);
        return;
    }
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
        how = c.op;
        if (k == 1) {
            switch (c.op) {
                case Operator::Lt: how = Operator::Gt; break;
                case Operator::Le: how = Operator::Ge; break;
                case Operator::Gt: how = Operator::Lt; break;
                case Operator::Ge: how = Operator::Le; break;
                default: break;
            }
        }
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
            // Wrapping as the operator does.
            add = index->op == Operator::Add ? d->value.i : std::int64_t(0 - std::uint64_t(d->value.i));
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
        if ((s.form & kStmtStore) && (s.form & (kStmtNum | kStmtNumChecked)) && s.value && s.value->num &&
            s.slot != kNoSlot) {
            maker.begin_tree();
            const std::size_t tree_at = ops.size();
            maker.tree(*s.value, 0);
            op.m = maker.leaves();
            op.code = kStore;
            op.a = 0;
            op.sa = s.slot;
            op.dst = kNoHome;
            if (top) {
                // Where the pass goes on should the float not be stored.
                op.b = 1;
                op.sb = std::uint16_t(std::min<std::size_t>(at + 1, kNoSlot));
                if (s.form & kStmtFlag) maker.drop_home(s.slot);
                else op.dst = maker.take_home(s.slot);
                if (op.dst != kNoHome && !(s.form & (kStmtFlag | kStmtStamp)))
                    op.code = s.form & kStmtNumChecked ? kStoreHomeChecked : kStoreHome;
            }
            // The tree's top step, just made, and the store as one step.
            StraightOp& last = ops.back();
            const int kinds = (last.code - kArith) % 16;
            if ((op.code == kStoreHome || op.code == kStoreHomeChecked) && ops.size() > tree_at &&
                last.code >= kArith && last.code < kChecked && last.dst == 0 &&
                (kinds / 4 == kReg || kinds / 4 == kLit) && (kinds % 4 == kReg || kinds % 4 == kLit)) {
                last.code = fused_code(Operator((last.code - kArith) / 16), std::uint8_t(kinds / 4),
                                       std::uint8_t(kinds % 4), op.code == kStoreHomeChecked);
                last.sa = op.sa;
                last.sb = op.sb;
                last.dst = op.dst;
                last.m = op.m;
                last.form = op.form;
                last.entry = op.entry;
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
        maker.drop_homes();
        const bool eval = s.form == 0 && s.kind == StmtKind::Eval && s.exec == exec_eval && s.value && s.value->eval &&
                          s.value->kind != ExprKind::FrameVar && s.value->kind != ExprKind::Literal;
        if (eval && item_set_step(*s.value, maker, op)) {
            made += 2;
        } else if (eval) {
            op.code = kEval;
            op.x = s.value.get();
        } else {
            op.code = kStatement;
        }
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
        case kStatement:
        case kUnused4: return false;
        case kIf: return op.a != 0;  // its condition flat: comparisons read in place
        default: return true;
    }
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
// bar found once, as the loop starts.
std::vector<StraightOp> straight_body(const Block& body, std::uint16_t counter) {
    std::vector<StraightOp> plain = program_of(body, nullptr, kNoSlot);
    if (plain.empty()) return plain;
    std::uint16_t pinned[kPinned] = {kNoSlot, kNoSlot, kNoSlot, kNoSlot};
    std::uint16_t counter_read = kNoSlot;
    // A variable the passes never set that past prices are read at (an
    // outer loop's counter): its bar is found once, as the loop starts.
    std::uint16_t fixed = kNoSlot;
    if (std::all_of(plain.begin(), plain.end(), keeps_variables)) {
        const auto stored = [&](std::uint16_t slot) {
            return std::any_of(plain.begin(), plain.end(), [&](const StraightOp& op) {
                return (op.code == kStore || op.code == kStoreHome || op.code == kStoreHomeChecked ||
                        (op.code >= kFused && op.code < kRange)) &&
                       op.sa == slot;
            });
        };
        const auto is_set = [&](std::uint16_t slot) { return slot == counter || stored(slot); };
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
            } else if (op.code >= kChecked && op.code < kRange) {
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
    StraightOp head;
    head.code = kEnd;
    head.sa = pinned[0], head.sb = pinned[1], head.sc = pinned[2], head.sd = pinned[3];
    head.form = fixed;
    std::vector<StraightOp> ops{head};
    if (pinned[0] != kNoSlot || fixed != kNoSlot) {
        std::vector<StraightOp> fast = program_of(body, pinned, counter_read);
        for (StraightOp& op : fast)
            if ((op.code == kPast || op.code >= kRange) && op.sa == fixed) op.sc = 1;
        ops.insert(ops.end(), fast.begin(), fast.end());
    }
    ops[0].n = ops.size();
    ops.insert(ops.end(), plain.begin(), plain.end());
    return ops;
}

namespace {

// Comparison C of a price that isn't NaN with a home, as the tests make it
// of a number and a number or na: false, whatever C, where the home is NaN
// (its variable na).
template <Operator C>
[[gnu::always_inline]] inline bool range_compare(double price, double home) {
    if constexpr (C == Operator::Ne) return price < home || price > home;
    else return compare<C>(price, home);
}

// The condition of a kRange step, comparisons C0 and C1, on a bar that
// has prices, as the flat tests make it; false where a price is NaN.
// `And`: the condition is an and, whatever op.a says.
template <Operator C0, Operator C1, bool And>
[[gnu::always_inline]] inline bool range_made(const StraightOp& op, const PineBar& bar, const double* r, bool& yes) {
    const double p0 = (&bar.open)[op.ka];
    if (std::isnan(p0)) return false;
    const bool l = range_compare<C0>(p0, r[op.dst]);
    if constexpr (And) {
        if (op.b && !l) {
            yes = false;
            return true;
        }
        const double p1 = (&bar.open)[op.kb];
        if (std::isnan(p1)) return false;
        yes = range_compare<C1>(p1, r[kTemps + op.form]) && l;
        return true;
    }
    if (op.b && (op.a ? !l : l)) {
        yes = l;
        return true;
    }
    const double p1 = (&bar.open)[op.kb];
    if (std::isnan(p1)) return false;
    const bool rr = range_compare<C1>(p1, r[kTemps + op.form]);
    yes = op.a ? l && rr : l || rr;
    return true;
}

// The places back of a step's past read: its literal, or a slot holding an
// int that isn't negative (in_place_offset); past every bar for the rest.
[[gnu::always_inline]] inline std::uint64_t offset_of(const StraightOp& op, const Value* slots) {
    if (op.sa == kNoSlot) return op.n;
    const Value& o = slots[op.sa];
    return o.tag == ValueTag::Int && o.i >= 0 ? std::uint64_t(o.i) : ~std::uint64_t(0);
}

// The bar n places back whose prices are read in place (past_price_at), or
// none. The last one found is kept: nothing the steps make changes the bars,
// and the steps that run anything else forget it (kNoBar).
constexpr std::uint64_t kNoBar = ~std::uint64_t(0);
struct BarSeen {
    std::uint64_t n = kNoBar;
    const PineBar* bar = nullptr;
    [[gnu::always_inline]] const PineBar* at(const PineRuntime& rt, std::uint64_t back) {
        if (back != n) [[unlikely]] {
            n = back;
            bar = nullptr;
            if (back < rt.ctx.bar_len()) {
                const PineBar& b = rt.ctx.bar_back(std::size_t(back));
                if (b.time != 0 || !std::isnan(b.open)) bar = &b;
            }
        }
        return bar;
    }
    void forget() {
        n = kNoBar;
        bar = nullptr;
    }
};

// Whether a store's tree gives na where its float is NaN: some leaf of it
// (`leaves`, registers of a tree read wholly in registers and literals) is
// NaN, and so na to its register form, which then gives na at every node
// above it, as binary_op makes an operator on na. Where no leaf is NaN the
// tree may give a float NaN (a division by zero, inf - inf) or na (an int
// division by zero), which the block's loop tells apart.
[[gnu::always_inline]] inline bool na_from_leaves(const double* r, std::uint32_t leaves) {
    for (; leaves != 0; leaves &= leaves - 1)
        if (std::isnan(r[__builtin_ctz(leaves)])) return true;
    return false;
}

// A statement's flow as the pass goes on with it: false where the pass ends.
[[gnu::always_inline]] inline bool goes_on(Flow& f, Pass& p) {
    if (f == Flow::Normal) [[likely]]
        return true;
    if (f == Flow::Continue) {
        f = Flow::Normal;
        p = Pass::Next;
    } else if (f == Flow::Break) {
        f = Flow::Normal;
        p = Pass::Leave;
    } else {
        p = Pass::Stop;
    }
    return false;
}

}  // namespace

// The loop: each pass as the block's loop would run it, its steps going
// straight on to the next one's code (a table of the steps' labels), with no
// loop between them; `v` is the pass's scratch value.
Flow for_straight(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, std::int64_t start,
                  std::int64_t end, std::int64_t step) {
    // The program that reads the pinned variables in registers where they all
    // hold floats or na now (na as NaN); the passes leave them so.
    const StraightOp& head = s.straight[0];
    const StraightOp* program = s.straight.data() + head.n;
    Value v;
    // The counter's places are taken once, as for_ints takes them; a frame's
    // slots stay where they are while it runs.
    Value& counter_slot = frame.slots[s.slot];
    std::uint32_t& stamp = frame.stamps[s.slot];
    Value* slots = frame.slots.data();
    double r[kRegisters];
    if (head.n > 1) {
        bool plain = true;
        const std::uint16_t pinned[kPinned] = {head.sa, head.sb, head.sc, head.sd};
        for (int k = 0; k < kPinned && pinned[k] != kNoSlot && plain; ++k) {
            const Value& x = frame.slots[pinned[k]];
            plain = x.tag == ValueTag::Float || x.tag == ValueTag::Na;
            if (plain) r[kHomesEnd + k] = x.tag == ValueTag::Float ? x.f : kNaN;
        }
        if (plain) program = s.straight.data() + 1;
    }
    BarSeen seen;
    // The bar of the program's past reads at the offset no pass changes.
    const PineBar* fixed_bar = nullptr;
    if (program == s.straight.data() + 1 && head.form != kNoSlot) {
        StraightOp at;
        at.sa = head.form;
        BarSeen once;
        fixed_bar = once.at(rt, offset_of(at, slots));
    }
    bool range_yes = false;
// The formatter reads the label lists as one statement and never settles on their layout.
// clang-format off
#define ORV_ARITH_B(m, c, ka) m(c, ka, kReg) m(c, ka, kSlot) m(c, ka, kBar) m(c, ka, kLit)
#define ORV_ARITH_A(m, c) ORV_ARITH_B(m, c, kReg) ORV_ARITH_B(m, c, kSlot) ORV_ARITH_B(m, c, kBar) ORV_ARITH_B(m, c, kLit)
#define ORV_ARITH_ALL(m) ORV_ARITH_A(m, Add) ORV_ARITH_A(m, Sub) ORV_ARITH_A(m, Mul) ORV_ARITH_A(m, Div)
#define ORV_CHECKED_B(m, c, ka) m(c, ka, kCheckedSlot) m(c, ka, kCheckedBar) m(c, ka, kCheckedInt) m(c, ka, kCheckedFloat)
#define ORV_CHECKED_A(m, c) \
    ORV_CHECKED_B(m, c, kCheckedSlot) ORV_CHECKED_B(m, c, kCheckedBar) ORV_CHECKED_B(m, c, kCheckedInt) \
    ORV_CHECKED_B(m, c, kCheckedFloat)
#define ORV_CHECKED_ALL(m) ORV_CHECKED_A(m, Add) ORV_CHECKED_A(m, Sub) ORV_CHECKED_A(m, Mul)
#define ORV_FUSED_B(m, c, ka) m(c, ka, kReg, 0) m(c, ka, kReg, 1) m(c, ka, kLit, 0) m(c, ka, kLit, 1)
#define ORV_FUSED_A(m, c) ORV_FUSED_B(m, c, kReg) ORV_FUSED_B(m, c, kLit)
#define ORV_FUSED_ALL(m) ORV_FUSED_A(m, Add) ORV_FUSED_A(m, Sub) ORV_FUSED_A(m, Mul) ORV_FUSED_A(m, Div)
#define ORV_RANGE_B(m, c0) m(c0, Eq) m(c0, Ne) m(c0, Lt) m(c0, Le) m(c0, Gt) m(c0, Ge)
#define ORV_RANGE_ALL(m) \
    ORV_RANGE_B(m, Eq) ORV_RANGE_B(m, Ne) ORV_RANGE_B(m, Lt) ORV_RANGE_B(m, Le) ORV_RANGE_B(m, Gt) ORV_RANGE_B(m, Ge)
#define ORV_ARITH_LABEL(c, ka, kb) &&arith_##c##_##ka##_##kb,
#define ORV_CHECKED_LABEL(c, ka, kb) &&checked_##c##_##ka##_##kb,
#define ORV_FUSED_LABEL(c, ka, kb, ch) &&fused_##c##_##ka##_##kb##_##ch,
#define ORV_RANGE_LABEL(c0, c1) &&range_##c0##_##c1,
#define ORV_RANGE_AND_LABEL(c0, c1) &&range_and_##c0##_##c1,
    // In the order of the codes: the named steps, the codes up to kArith
    // none uses, then the operators by operator and operand kinds.
    static const void* const kSteps[] = {
        &&end, &&call, &&store, &&if_step, &&none, &&reset, &&eval, &&statement,
        &&store_home, &&past, &&item_set, &&store_home_checked, &&none, &&none, &&none, &&none,
        ORV_ARITH_ALL(ORV_ARITH_LABEL) ORV_CHECKED_ALL(ORV_CHECKED_LABEL) ORV_FUSED_ALL(ORV_FUSED_LABEL)
        ORV_RANGE_ALL(ORV_RANGE_LABEL) ORV_RANGE_ALL(ORV_RANGE_AND_LABEL)};
#undef ORV_ARITH_LABEL
#undef ORV_CHECKED_LABEL
#undef ORV_FUSED_LABEL
#undef ORV_RANGE_LABEL
#undef ORV_RANGE_AND_LABEL
    static_assert(kEnd == 0 && kCall == 1 && kStore == 2 && kIf == 3 && kReset == 5 && kEval == 6 &&
                  kStatement == 7 && kStoreHome == 8 && kPast == 9 && kItemSet == 10 &&
                  kStoreHomeChecked == 11 && kArith == 16);
    static_assert(std::size(kSteps) == range_code(Operator::Ge, Operator::Ge, true) + 1u &&
                  kFused == checked_code(Operator::Mul, kCheckedFloat, kCheckedFloat) + 1u &&
                  kRange == fused_code(Operator::Div, kLit, kLit, true) + 1u);
#define ORV_NEXT() \
    do { \
        ++op; \
        goto* kSteps[op->code]; \
    } while (false)
// A pass that ends with `f` and `p`: the loop goes on, stops or ends.
#define ORV_PASS_ENDS()                            \
    do {                                           \
        if (p == Pass::Stop) return f;             \
        if (p == Pass::Leave) return Flow::Normal; \
        goto next_pass;                            \
    } while (false)
    // The passes the counter makes, as for_ints counts them (the bounds and
    // step are well inside the int range); no step of a bar changes the serial.
    std::uint64_t passes = 0;
    if (step > 0 && start <= end) passes = (std::uint64_t(end) - std::uint64_t(start)) / std::uint64_t(step) + 1;
    if (step < 0 && start >= end) passes = (std::uint64_t(start) - std::uint64_t(end)) / (0 - std::uint64_t(step)) + 1;
    const std::uint32_t serial = rt.serial;
    const void* const first = kSteps[program->code];
    for (std::int64_t counter = start; passes != 0; --passes, counter += step) {
        if (Flow g = count_iteration(rt); g != Flow::Normal) return g;
        if (shares(counter_slot.tag)) [[unlikely]]
            counter_slot = Value::integer(counter);
        else put_reg(counter_slot, reg_int(counter));
        r[kCounterReg] = double(counter);
        stamp = serial;
        // A text kept from the previous pass is let go before this pass runs.
        if (v.tag >= ValueTag::String) [[unlikely]]
            v = Value::na();
        Flow f = Flow::Normal;
        Pass p = Pass::Next;
        const StraightOp* op = program;
        goto* first;
#define ORV_ARITH_STEP(c, ka, kb) \
    arith_##c##_##ka##_##kb: arith_step<Operator::c, ka, kb>(rt, slots, r, *op); ORV_NEXT();
#define ORV_CHECKED_STEP(c, ka, kb) \
    checked_##c##_##ka##_##kb: checked_step<Operator::c, ka, kb>(rt, slots, r, *op); ORV_NEXT();
    // The arithmetic step's value, then the store as store_home or
    // store_home_checked (`ch`) makes it.
#define ORV_FUSED_STEP(c, ka, kb, ch) \
    fused_##c##_##ka##_##kb##_##ch: { \
        const double x = arith<Operator::c>(ka == kReg ? r[op->a] : op->k, kb == kReg ? r[op->b] : op->k); \
        Value& slot = slots[op->sa]; \
        if (!shares(slot.tag) && (!(ch) || slot.tag != ValueTag::Int)) [[likely]] { \
            if (!std::isnan(x)) [[likely]] { \
                put_reg(slot, reg_float(x)); \
                r[op->dst] = x; \
                ORV_NEXT(); \
            } \
            if (na_from_leaves(r, std::uint32_t(op->m))) goto store_na; \
        } \
        goto store_failed; \
    }
    // As kIf makes such an if: the two comparisons as their flat tests make
    // them, with the bar read once and the variables' values (floats, or
    // NaN for na) in their homes.
#define ORV_RANGE_BODY(c0, c1, is_and) \
    { \
        rt.line = op->entry->line; \
        bool yes = false; \
        const PineBar* bar = op->sc ? fixed_bar : seen.at(rt, offset_of(*op, slots)); \
        if (!bar || !range_made<Operator::c0, Operator::c1, is_and>(*op, *bar, r, yes)) [[unlikely]] \
            goto range_failed; \
        if (!yes) op = program + op->sb - 1; \
        ORV_NEXT(); \
    }
#define ORV_RANGE_STEP(c0, c1) range_##c0##_##c1: ORV_RANGE_BODY(c0, c1, false)
#define ORV_RANGE_AND_STEP(c0, c1) range_and_##c0##_##c1: ORV_RANGE_BODY(c0, c1, true)
    ORV_ARITH_ALL(ORV_ARITH_STEP)
    ORV_CHECKED_ALL(ORV_CHECKED_STEP)
    ORV_FUSED_ALL(ORV_FUSED_STEP)
    ORV_RANGE_ALL(ORV_RANGE_STEP)
    ORV_RANGE_ALL(ORV_RANGE_AND_STEP)
#undef ORV_ARITH_STEP
#undef ORV_CHECKED_STEP
#undef ORV_FUSED_STEP
#undef ORV_FUSED_ALL
#undef ORV_FUSED_A
#undef ORV_FUSED_B
#undef ORV_RANGE_STEP
#undef ORV_RANGE_AND_STEP
#undef ORV_RANGE_BODY
#undef ORV_RANGE_ALL
#undef ORV_RANGE_B
#undef ORV_ARITH_ALL
#undef ORV_ARITH_A
#undef ORV_ARITH_B
#undef ORV_CHECKED_ALL
#undef ORV_CHECKED_A
#undef ORV_CHECKED_B
        // clang-format on
    end:
        goto next_pass;
    none:
        __builtin_unreachable();
    call:
        r[op->dst] = op->x->num(rt, *op->x, frame, outer);
        ORV_NEXT();
    store : {
        // As the block's loop stores a float tree: a variable holding a text, or
        // an int where the tree tests its operands' kinds, and a NaN go on
        // through the statement's register form.
        Value& slot = slots[op->sa];
        const std::uint16_t form = op->form;
        const double x = r[op->a];
        if (!shares(slot.tag) && !((form & kStmtNumChecked) && slot.tag == ValueTag::Int) && !std::isnan(x))
            [[likely]] {
            put_reg(slot, form & kStmtFlag ? reg_bool(x != 0.0) : reg_float(x));
            if (form & kStmtStamp) frame.stamps[op->sa] = rt.serial;
            if (op->dst != kNoHome) r[op->dst] = x;
            ORV_NEXT();
        }
        goto store_failed;
    }
    store_home : {
        Value& slot = slots[op->sa];
        const double x = r[op->a];
        if (!shares(slot.tag)) [[likely]] {
            if (!std::isnan(x)) [[likely]] {
                put_reg(slot, reg_float(x));
                r[op->dst] = x;
                ORV_NEXT();
            }
            if (na_from_leaves(r, std::uint32_t(op->m))) goto store_na;
        }
        goto store_failed;
    }
    store_home_checked : {
        Value& slot = slots[op->sa];
        const double x = r[op->a];
        if (!shares(slot.tag) && slot.tag != ValueTag::Int) [[likely]] {
            if (!std::isnan(x)) [[likely]] {
                put_reg(slot, reg_float(x));
                r[op->dst] = x;
                ORV_NEXT();
            }
            if (na_from_leaves(r, std::uint32_t(op->m))) goto store_na;
        }
        goto store_failed;
    }
    store_na:
        // The tree's register form gives na here, as the block's loop stores
        // it; the home holds NaN, which the steps read as they read na.
        put_reg(slots[op->sa], kRegNa);
        r[op->dst] = kNaN;
        ORV_NEXT();
    store_failed:
        f = run_block_stmt(rt, *op->entry, std::uint16_t(kStmtStore | (op->form & kStmtStamp)), frame, outer, v);
        seen.forget();
        if (!goes_on(f, p)) ORV_PASS_ENDS();
        // The homes no longer hold what their variables do: the rest of the pass
        // as the block's loop runs it.
        if ((op->code >= kFused && op->code < kRange) || op->b) {
            p = finish_pass(rt, s.body, op->sb, frame, outer, v, f);
            seen.forget();
            ORV_PASS_ENDS();
        }
        ORV_NEXT();
    if_step : {
        // As the block's loop runs such an if: the flat comparisons made here,
        // what they can't make through the condition's test, and the branch
        // when it holds.
        const Expr& c = *op->x;
        rt.line = op->entry->line;
        bool yes = false, made = false;
        if (op->a) made = op->b ? flat_logic<true>(rt, c, frame, yes) : flat_logic<false>(rt, c, frame, yes);
        if (!made) {
            f = c.test(rt, c, frame, outer, yes);
            seen.forget();
            if (!goes_on(f, p)) ORV_PASS_ENDS();
        }
        if (!yes) op = program + op->sb - 1;
        ORV_NEXT();
    }
    range_failed : {
        // What the kRange step couldn't make, through the condition's test.
        const Expr& c = *op->x;
        range_yes = false;
        f = c.test(rt, c, frame, outer, range_yes);
        seen.forget();
        if (!goes_on(f, p)) ORV_PASS_ENDS();
        if (!range_yes) op = program + op->sb - 1;
        ORV_NEXT();
    }
    past : {
        const PineBar* bar = op->sc ? fixed_bar : seen.at(rt, offset_of(*op, slots));
        r[op->dst] = bar ? (&bar->open)[op->ka] : kNaN;
        ORV_NEXT();
    }
    item_set : {
        // As the evaluator makes it: both indexes ints, both items inside
        // their arrays, the item read a float and the operand a number, none
        // of them na, and the clock not due after the item's read. Nothing is
        // changed before all of that is known, so the evaluator can take any
        // other case from its start.
        rt.line = op->entry->line;
        double b;
        switch (op->kb) {
            case kReg: b = r[op->b]; break;
            case kSlot: b = number_of(slots[op->form]); break;
            case kBar: b = number_of(kept_field(rt, std::uint8_t(op->form))); break;
            default: b = op->k; break;
        }
        std::uint64_t got = std::uint64_t(op->m);
        std::uint64_t put = op->n;
        bool ints = true;
        if (op->sd != kNoSlot) {
            const Value& k = slots[op->sd];
            ints = k.tag == ValueTag::Int;
            got += std::uint64_t(k.i);
        }
        if (op->sc != kNoSlot) {
            const Value& k = slots[op->sc];
            ints = ints && k.tag == ValueTag::Int;
            put = std::uint64_t(k.i);
        }
        PineHeap& heap = rt.ctx.heap;
        if (ints && !std::isnan(b)) [[likely]] {
            PineArray* from = heap.get_as<PineArray>(slots[op->sb]);
            PineArray* to = heap.get_as<PineArray>(slots[op->sa]);
            // Negative indexes are large here, outside both.
            if (from && to && got < from->items.size() && put < to->items.size()) [[likely]] {
                const Value& item = from->items[std::size_t(got)];
                if (item.tag == ValueTag::Float && !std::isnan(item.f) &&
                    heap.work + from->items.size() < kWorkPerClockRead) [[likely]] {
                    heap.work += from->items.size();
                    double x;
                    switch (Operator(op->ka)) {
                        case Operator::Add: x = arith<Operator::Add>(item.f, b); break;
                        case Operator::Sub: x = arith<Operator::Sub>(item.f, b); break;
                        case Operator::Mul: x = arith<Operator::Mul>(item.f, b); break;
                        default: x = arith<Operator::Div>(item.f, b); break;
                    }
                    heap.work += to->items.size();
                    to->items[std::size_t(put)] = value_of(reg_float(x));
                    if (v.tag >= ValueTag::String) [[unlikely]]
                        v = Value::na();
                    else put_reg(v, kRegNa);
                    if (heap.work >= kWorkPerClockRead) [[unlikely]] {
                        f = heap_guard_stop(rt);
                        if (!goes_on(f, p)) ORV_PASS_ENDS();
                    }
                    ORV_NEXT();
                }
            }
        }
        f = op->x->eval(rt, *op->x, frame, outer, v);
        seen.forget();
        if (!goes_on(f, p)) ORV_PASS_ENDS();
        ORV_NEXT();
    }
    reset:
        if (v.tag >= ValueTag::String) [[unlikely]]
            v = Value::na();
        else put_reg(v, kRegNa);
        ORV_NEXT();
    eval:
        rt.line = op->entry->line;
        f = op->x->eval(rt, *op->x, frame, outer, v);
        seen.forget();
        if (!goes_on(f, p)) ORV_PASS_ENDS();
        ORV_NEXT();
    statement : {
        const Stmt& st = op->entry->stmt;
        if (st.form != 0) {
            f = run_block_stmt(rt, *op->entry, st.form, frame, outer, v);
        } else {
            rt.line = op->entry->line;
            f = st.exec ? st.exec(rt, st, frame, outer, v) : exec_stmt(rt, st, frame, outer, v);
        }
        seen.forget();
        if (!goes_on(f, p)) ORV_PASS_ENDS();
        ORV_NEXT();
    }
    next_pass:;
    }
#undef ORV_NEXT
#undef ORV_PASS_ENDS
    return Flow::Normal;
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

// ---- the steady body's float stores as one program
//
// The float stores that open the steady body are made by one loop over
// steps of doubles, in registers that last with the runtime: a tree's values
// as it is made, and past them the literals it reads, each kept there as the
// node that reads it would read it. Each step makes what the float evaluator
// of its node makes: a float, or NaN wherever that gives NaN (and maybe
// more often); a store of NaN leaves the program at its statement, which
// then runs as the steady loop runs it, so nothing but the speed changes.
// The reads only read, so a choice or an and whose parts call nothing
// makes both parts and then picks. The values read in place (the main
// frame's variables, the bar's fields) stay where they are for the
// runtime's life; a copy of the runtime makes its program anew.

namespace {

enum SteadyCode : std::uint8_t {
    sEnd,    // every store made
    sStore,  // the variable `place` given r[a], a float or (`flag`) a condition's bool, as steady_float gives it
    sGuard,  // before a tree that calls evaluators: `place` shares, and the store can't be made
    sCall,   // r[dst] = the float evaluator of node x
    sPast,   // r[dst] = a bar's price (`price`) n bars back, as past_price_at reads it; NaN where there is none
    // r[dst] = a variable's value n >= 1 bars back (`ring`), read as an
    // operator reads it (an int made a float), as a comparison does (an int
    // well inside 2^53, whose float compares as the int does), or as a
    // branch of a choice (a float alone); NaN for the rest.
    sHistArith,
    sHistCmp,
    sHistBranch,
    sValBranch,  // r[dst] = the value at pa, as a branch
    sNeg,        // r[dst] = -r[a]
    sNot,        // r[dst] = not r[a]
    sJump,       // on at step `at`
    sMove,       // r[dst] = r[a]
    // r[dst] = r[a] and / or r[b], both made; lazy (`flag`): false (true)
    // where r[a] is; and with the store of `place` (`at`) after it.
    sAnd,
    sOr,
    sAndStore,
    sOrStore,
    // r[dst] = operand a op operand b (+ to /), each a register or a value
    // read in place as an operator reads it; then, for the second half of
    // the codes, the store: 4 x 4 x 2 codes.
    sArith = 20,
    // r[dst] = 1 or 0 for comparison op (== to >=) of the operands, read as
    // a comparison reads them (b may also be an int literal, `lit`); NaN
    // where one is NaN: 6 x 6 x 2 codes.
    sCmp = sArith + 32,
    // r[dst] = the comparison ? r[yes] : r[no]; NaN where it is NaN.
    sChoose = sCmp + 72,
    // The comparison: NaN makes r[dst] NaN and goes on at step `to`, false
    // goes on at step `at`, true at the next: 6 x 6 codes.
    sTest = sChoose + 72,
    // The whole of a running sum's tree, as num_running_sum makes it, its
    // test an int literal's and its branches a past price and a literal:
    // one code for each of its operators (+ or -, + or -) and test (>= or >).
    sRunSum = sTest + 36,
    // The whole of a running sum's mean, as num_running_mean makes it, its
    // test an int literal's (>= or >), and then the same by a literal known
    // not to be 0 or NaN, which needs no test.
    sRunMean = sRunSum + 8,
    // The whole of a crossing of two variables, as num_crossing makes it,
    // its past values read in their rings (> or <, then <= or >=).
    sCross = sRunMean + 4,
    sCodes = sCross + 4,
};
static_assert(sCodes <= 256);

// How an operand is read: a register, a value in place, an int literal.
enum SteadyRead : std::uint8_t { kR, kV, kI };

constexpr std::uint8_t arith_scode(Operator op, std::uint8_t ka, std::uint8_t kb, bool store) {
    return std::uint8_t(sArith + store * 16 + int(op) * 4 + ka * 2 + kb);
}
constexpr std::uint8_t compare_scode(std::uint8_t family, Operator op, std::uint8_t ka, std::uint8_t kb, bool store) {
    return std::uint8_t(family + store * 36 + (int(op) - int(Operator::Eq)) * 6 + ka * 3 + kb);
}

// The temporary registers; the literals follow them, up to kSteadyRegs.
constexpr std::uint8_t kSteadyTemps = 16;
constexpr std::size_t kSteadyRegs = 256;
constexpr std::int64_t kExactInt = std::int64_t(1) << 53;

// A value as a comparison reads it: a float, or an int whose float is
// exact, so that two of them compare as the ints do; NaN for the rest.
[[gnu::always_inline]] inline double compare_number(const Value& v) {
    if (v.tag == ValueTag::Float) [[likely]]
        return v.f;
    if (v.tag == ValueTag::Int && v.i > -kExactInt && v.i < kExactInt) return double(v.i);
    return kNaN;
}
// And as a branch of a choice: a float alone.
[[gnu::always_inline]] inline double branch_number(const Value& v) { return v.tag == ValueTag::Float ? v.f : kNaN; }
// And as an operator reads it beside a float, the float first.
[[gnu::always_inline]] inline double arith_number(const Value& v) {
    if (v.tag == ValueTag::Float) [[likely]]
        return v.f;
    return v.tag == ValueTag::Int ? double(v.i) : kNaN;
}

// Comparison C of two operands read as a comparison reads them, 1 or 0;
// NaN where one is NaN (not a number, or na).
template <Operator C>
[[gnu::always_inline]] inline double steady_test(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) [[unlikely]]
        return kNaN;
    return compare<C>(a, b) ? 1.0 : 0.0;
}

// Comparison C of operand a (a register, or a value in place) and operand b
// of kind KB, as compare_of makes it.
template <Operator C, std::uint8_t KA, std::uint8_t KB>
[[gnu::always_inline]] inline double steady_compare(const SteadyOp& op, const double* r) {
    if constexpr (KB == kI) {
        // An int literal: an int beside it compares as an int, a float as
        // a float beside the literal made one.
        if constexpr (KA == kV) {
            const Value& v = *op.pa;
            if (v.tag == ValueTag::Int) [[likely]]
                return compare<C>(v.i, op.lit) ? 1.0 : 0.0;
            return steady_test<C>(v.tag == ValueTag::Float ? v.f : kNaN, double(op.lit));
        } else {
            return steady_test<C>(r[op.a], double(op.lit));
        }
    } else {
        const double a = KA == kR ? r[op.a] : compare_number(*op.pa);
        const double b = KB == kR ? r[op.b] : compare_number(*op.pb);
        return steady_test<C>(a, b);
    }
}

// The bar ring as bar_back reaches it, the places back counted from the
// newest bar's place, worked out once a run.
struct BarView {
    const PineBar* bars;
    std::size_t held;
    std::size_t newest;
    // A bar's price n bars back, as past_price_at reads it; NaN where there is none.
    [[gnu::always_inline]] double price(std::uint64_t n, std::uint8_t code) const {
        if (n >= held) [[unlikely]]
            return kNaN;
        const std::size_t k = newest - std::size_t(n);
        const PineBar& b = bars[k >= held ? k - held : k];
        if (b.time == 0 && std::isnan(b.open)) [[unlikely]]
            return kNaN;
        return (&b.open)[code];
    }
};

// Comparison C of a value and an int literal, as compare_of makes it: an
// int as an int, a float beside the literal made a float; 1 or 0, and -1
// for the rest (NaN to the float evaluators).
template <Operator C>
[[gnu::always_inline]] inline int int_test(const Value& v, std::int64_t lit) {
    if (v.tag == ValueTag::Int) [[likely]]
        return compare<C>(v.i, lit);
    if (v.tag != ValueTag::Float || std::isnan(v.f)) return -1;
    return compare<C>(v.f, double(lit));
}
// steady_test the same way.
template <Operator C>
[[gnu::always_inline]] inline int test_of(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) [[unlikely]]
        return -1;
    return compare<C>(a, b);
}

// The tests below read a bar field, most often the bar's index, an int on
// every bar: that kind is a branch of its own, with no 1, 0 or -1 made for it.
template <Operator Code, Operator Inner, Operator Test>
[[gnu::always_inline]] inline double run_sum(const SteadyOp& op, const double* r, const BarView& view) {
    const double s = arith<Inner>(arith_number(*op.pa), arith_number(*op.pb));
    const Value& c = *op.pc;
    double b;
    if (c.tag == ValueTag::Int) [[likely]] {
        b = compare<Test>(c.i, op.lit) ? view.price(op.n, op.price) : r[op.no];
    } else {
        const int t = int_test<Test>(c, op.lit);
        b = t < 0 ? kNaN : t ? view.price(op.n, op.price) : r[op.no];
    }
    return arith<Code>(s, b);
}

// `Checked`: the divisor may be 0, which makes NaN.
template <Operator Test, bool Checked>
[[gnu::always_inline]] inline double run_mean(const SteadyOp& op, const double* r) {
    const Value& c = *op.pc;
    if (c.tag == ValueTag::Int) [[likely]] {
        if (!compare<Test>(c.i, op.lit)) return r[op.no];
    } else {
        const int t = int_test<Test>(c, op.lit);
        if (t < 0) [[unlikely]]
            return kNaN;
        if (t == 0) return r[op.no];
    }
    if constexpr (Checked) return arith<Operator::Div>(arith_number(*op.pa), r[op.b]);
    else return arith_number(*op.pa) / r[op.b];
}

template <Operator Now, Operator Before>
[[gnu::always_inline]] inline double run_cross(const SteadyOp& op) {
    const int l = test_of<Now>(compare_number(*op.pa), compare_number(*op.pb));
    if (l < 0) [[unlikely]]
        return kNaN;
    if ((op.flag & 1) && l == 0) return 0.0;
    const Value* a = op.ring->find_back(std::size_t(op.n));
    const Value* b = op.ring_b->find_back(std::size_t(op.n_b));
    const int x = test_of<Before>(a ? compare_number(*a) : kNaN, b ? compare_number(*b) : kNaN);
    return x < 0 ? kNaN : l && x ? 1.0 : 0.0;
}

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
                return constant(compare ? compare_number(v) : arith_number(v), reg);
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
    const auto compare_sides = [&](const Expr& c, Mode a, Mode b, std::uint8_t at, std::uint8_t& ka, std::uint8_t& kb) {
        return side(c, 0, a, true, at, ka, op.a, op.pa, nullptr) &&
               side(c, 1, b, true, std::uint8_t(at + 1), kb, op.b, op.pb, &op.lit);
    };
    if (x.kind == ExprKind::BinaryOp && x.kid[0] && x.kid[1] && is_comparison(x.op)) {
        for (Mode a : kSteadyModes)
            for (Mode b : kSteadyModes) {
                std::uint8_t ka = 0, kb = 0;
                if (f == compare_num_form(x.op, a, b) && compare_sides(x, a, b, d, ka, kb) && ka != kI) {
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
            if (pure && compare_sides(c, l, r, std::uint8_t(d + 2), ka, kb) && ka != kI) {
                pure = was_pure;
                op.code = compare_scode(sChoose, c.op, ka, kb, false);
                put(op);
                return;
            }
            // The test first, then the branch it takes alone.
            back_to(start, was_pure, was_calls);
            if (compare_sides(c, l, r, d, ka, kb) && ka != kI) {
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
        return;
    }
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
            !constant(arith_number(q.value), op.b) || !constant(branch_number(x.kid[2]->value), op.no))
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

namespace {

// The steady body's steps after its program, as exec_steady runs them.
[[gnu::noinline]] Flow steady_rest(PineRuntime& rt, const SteadyStep* step, const SteadyStep* end, Value& out) {
    for (; step != end; ++step)
        if (!steady_fast_first(rt, *step, rt.main)) [[unlikely]]
            return exec_steady_from(rt, step, end, out);
    return Flow::Normal;
}

}  // namespace

template <class Bars>
Flow steady_program_bars(PineRuntime& rt, const std::vector<SteadyStep>& body, Value& out, Bars& bars) {
    constexpr int kForm = Bars::kForm;
    double* const r = rt.steady_regs.data();
    BarView view;
    double x;
    Flow f;
// The formatter reads the label lists as one statement and never settles on their layout.
// clang-format off
#define ORV_S_AK(m, f, c, s) m(f, c, kR, kR, s) m(f, c, kR, kV, s) m(f, c, kV, kR, s) m(f, c, kV, kV, s)
#define ORV_S_CK(m, f, c, s) m(f, c, kR, kR, s) m(f, c, kR, kV, s) m(f, c, kR, kI, s) \
    m(f, c, kV, kR, s) m(f, c, kV, kV, s) m(f, c, kV, kI, s)
#define ORV_S_ARITH(m, s) ORV_S_AK(m, arith, Add, s) ORV_S_AK(m, arith, Sub, s) ORV_S_AK(m, arith, Mul, s) \
    ORV_S_AK(m, arith, Div, s)
#define ORV_S_COMPARE(m, f, s) ORV_S_CK(m, f, Eq, s) ORV_S_CK(m, f, Ne, s) ORV_S_CK(m, f, Lt, s) \
    ORV_S_CK(m, f, Le, s) ORV_S_CK(m, f, Gt, s) ORV_S_CK(m, f, Ge, s)
#define ORV_S_LABEL(f, c, KA, KB, s) &&s_##f##_##c##_##KA##_##KB##_##s,
    static const void* const kSteps[] = {
        &&s_end, &&s_store, &&s_guard, &&s_call, &&s_past, &&s_hist_arith, &&s_hist_cmp, &&s_hist_branch,
        &&s_val_branch, &&s_neg, &&s_not, &&s_jump, &&s_move, &&s_and, &&s_or, &&s_and_store, &&s_or_store,
        &&s_none, &&s_none, &&s_none,
        ORV_S_ARITH(ORV_S_LABEL, 0) ORV_S_ARITH(ORV_S_LABEL, 1)
        ORV_S_COMPARE(ORV_S_LABEL, cmp, 0) ORV_S_COMPARE(ORV_S_LABEL, cmp, 1)
        ORV_S_COMPARE(ORV_S_LABEL, choose, 0) ORV_S_COMPARE(ORV_S_LABEL, choose, 1)
        ORV_S_COMPARE(ORV_S_LABEL, test, 0)
        &&s_sum_Add_Add_Ge, &&s_sum_Add_Add_Gt, &&s_sum_Add_Sub_Ge, &&s_sum_Add_Sub_Gt,
        &&s_sum_Sub_Add_Ge, &&s_sum_Sub_Add_Gt, &&s_sum_Sub_Sub_Ge, &&s_sum_Sub_Sub_Gt,
        &&s_mean_Ge, &&s_mean_Gt, &&s_mean_by_Ge, &&s_mean_by_Gt, &&s_cross_Gt_Le, &&s_cross_Gt_Ge, &&s_cross_Lt_Le, &&s_cross_Lt_Ge};
#undef ORV_S_LABEL
    // The whole trees that store their value, in the order of their codes.
    static const void* const kWholeStores[] = {
        &&s_sum_Add_Add_Ge_1, &&s_sum_Add_Add_Gt_1, &&s_sum_Add_Sub_Ge_1, &&s_sum_Add_Sub_Gt_1,
        &&s_sum_Sub_Add_Ge_1, &&s_sum_Sub_Add_Gt_1, &&s_sum_Sub_Sub_Ge_1, &&s_sum_Sub_Sub_Gt_1,
        &&s_mean_Ge_1, &&s_mean_Gt_1, &&s_mean_by_Ge_1, &&s_mean_by_Gt_1,
        &&s_cross_Gt_Le_1, &&s_cross_Gt_Ge_1, &&s_cross_Lt_Le_1, &&s_cross_Lt_Ge_1};
    static_assert(std::size(kSteps) == sCodes && sOrStore == 16 && sArith == 20 &&
                  std::size(kWholeStores) == sCodes - sRunSum);
    // Each step goes straight to its code's place in this form's loop, one
    // load less a step than through the table.
    if (!(rt.steady_program_linked & (1u << kForm))) [[unlikely]] {
        for (SteadyOp& step : rt.steady_program)
            step.go[kForm] = step.code >= sRunSum && step.place ? kWholeStores[step.code - sRunSum] : kSteps[step.code];
        rt.steady_program_linked = std::uint8_t(rt.steady_program_linked | (1u << kForm));
    }
    const SteadyOp* const program = rt.steady_program.data();
    const SteadyOp* op = program;
    // The steps after the program's, as the steady loop runs them, if any.
    const SteadyStep* const rest = body.data() + rt.steady_program_steps;
    const SteadyStep* const end = body.data() + body.size();
#define ORV_S_NEXT() \
    do { \
        ++op; \
        goto* op->go[kForm]; \
    } while (false)
    // A step's value: into its register, or (s) stored as a float or a
    // condition's bool (`to`), as the step's kind of tree is stored.
#define ORV_S_PUT(s, v, to) \
    do { \
        if constexpr (s) { \
            x = (v); \
            goto to; \
        } else { \
            r[op->dst] = (v); \
            ORV_S_NEXT(); \
        } \
    } while (false)
#define ORV_S_ARITH_STEP(f, c, KA, KB, s) \
    s_##f##_##c##_##KA##_##KB##_##s: ORV_S_PUT(s, (arith<Operator::c>(KA == kR ? r[op->a] : arith_number(*op->pa), \
                                                                      KB == kR ? r[op->b] : arith_number(*op->pb))), store_float);
#define ORV_S_CMP_STEP(f, c, KA, KB, s) \
    s_##f##_##c##_##KA##_##KB##_##s: ORV_S_PUT(s, (steady_compare<Operator::c, KA, KB>(*op, r)), store_flag);
#define ORV_S_CHOOSE_STEP(f, c, KA, KB, s) \
    s_##f##_##c##_##KA##_##KB##_##s: { \
        const double t = steady_compare<Operator::c, KA, KB>(*op, r); \
        ORV_S_PUT(s, (std::isnan(t) ? kNaN : t != 0.0 ? r[op->yes] : r[op->no]), store_float); \
    }
#define ORV_S_TEST_STEP(f, c, KA, KB, s) \
    s_##f##_##c##_##KA##_##KB##_##s: { \
        const double t = steady_compare<Operator::c, KA, KB>(*op, r); \
        if (std::isnan(t)) [[unlikely]] { \
            r[op->dst] = kNaN; \
            op = program + op->to - 1; \
        } else if (t == 0.0) { \
            op = program + op->at - 1; \
        } \
        ORV_S_NEXT(); \
    }
next_bar:
    if (!bars.start()) return Flow::Normal;
    {
        // The bar ring, as bar_back reaches it: the places back are counted
        // from the newest bar's place, worked out once a bar.
        const std::size_t held = bars.held(rt);
        view = BarView{rt.ctx.bars.data(), held, rt.ctx.bar_head + held - 1};
    }
    op = program;
    goto* op->go[kForm];
    ORV_S_ARITH(ORV_S_ARITH_STEP, 0)
    ORV_S_ARITH(ORV_S_ARITH_STEP, 1)
    ORV_S_COMPARE(ORV_S_CMP_STEP, cmp, 0)
    ORV_S_COMPARE(ORV_S_CMP_STEP, cmp, 1)
    ORV_S_COMPARE(ORV_S_CHOOSE_STEP, choose, 0)
    ORV_S_COMPARE(ORV_S_CHOOSE_STEP, choose, 1)
    ORV_S_COMPARE(ORV_S_TEST_STEP, test, 0)
    // The whole trees: in r[dst], or (_1) stored where the step has a variable.
#define ORV_S_WHOLE(label, v, to) \
    label: \
        r[op->dst] = (v); \
        ORV_S_NEXT(); \
    label##_1: \
        x = (v); \
        goto to;
#define ORV_S_SUM(c, i, t) ORV_S_WHOLE(s_sum_##c##_##i##_##t, (run_sum<Operator::c, Operator::i, Operator::t>(*op, r, view)), store_float)
    ORV_S_SUM(Add, Add, Ge) ORV_S_SUM(Add, Add, Gt) ORV_S_SUM(Add, Sub, Ge) ORV_S_SUM(Add, Sub, Gt)
    ORV_S_SUM(Sub, Add, Ge) ORV_S_SUM(Sub, Add, Gt) ORV_S_SUM(Sub, Sub, Ge) ORV_S_SUM(Sub, Sub, Gt)
    ORV_S_WHOLE(s_mean_Ge, (run_mean<Operator::Ge, true>(*op, r)), store_float)
    ORV_S_WHOLE(s_mean_Gt, (run_mean<Operator::Gt, true>(*op, r)), store_float)
    ORV_S_WHOLE(s_mean_by_Ge, (run_mean<Operator::Ge, false>(*op, r)), store_float)
    ORV_S_WHOLE(s_mean_by_Gt, (run_mean<Operator::Gt, false>(*op, r)), store_float)
    ORV_S_WHOLE(s_cross_Gt_Le, (run_cross<Operator::Gt, Operator::Le>(*op)), store_flag)
    ORV_S_WHOLE(s_cross_Gt_Ge, (run_cross<Operator::Gt, Operator::Ge>(*op)), store_flag)
    ORV_S_WHOLE(s_cross_Lt_Le, (run_cross<Operator::Lt, Operator::Le>(*op)), store_flag)
    ORV_S_WHOLE(s_cross_Lt_Ge, (run_cross<Operator::Lt, Operator::Ge>(*op)), store_flag)
#undef ORV_S_SUM
#undef ORV_S_WHOLE
#undef ORV_S_ARITH_STEP
#undef ORV_S_CMP_STEP
#undef ORV_S_CHOOSE_STEP
#undef ORV_S_TEST_STEP
#undef ORV_S_ARITH
#undef ORV_S_COMPARE
#undef ORV_S_AK
#undef ORV_S_CK
        // clang-format on
        s_none : __builtin_unreachable();
s_end:
    f = rest == end ? Flow::Normal : steady_rest(rt, rest, end, out);
    goto bar_done;
leave:
    // The statement the program couldn't store, and the rest, as the steady loop runs them.
    f = exec_steady_from(rt, body.data() + op->at, end, out);
bar_done:
    if (bars.finish(f)) goto next_bar;
    return f;
s_store:
    x = r[op->a];
    if (op->flag & 2) goto store_flag;
store_float : {
    // As steady_float stores it: a variable that shares, or a NaN, leaves
    // the statement to the steady loop. A variable of the value's kind
    // already (no sharing then) takes the payload alone.
    if (std::isnan(x)) [[unlikely]]
        goto leave;
    if (put_steady(*op->place, reg_float(x))) [[likely]]
        ORV_S_NEXT();
    goto leave;
}
store_flag : {
    // A bool's flag is in its first word: over a bool, the flag alone.
    Value& place = *op->place;
    if (std::isnan(x)) [[unlikely]]
        goto leave;
    if ((place.first_word() & ~std::uint64_t(0xFF00)) == reg_bool(false).head) [[likely]] {
        place.flag = x != 0.0;
        ORV_S_NEXT();
    }
    if (put_steady(place, reg_bool(x != 0.0))) ORV_S_NEXT();
    goto leave;
}
s_guard:
    if (shares(op->place->tag)) [[unlikely]]
        goto leave;
    ORV_S_NEXT();
s_call:
    r[op->dst] = op->x->num(rt, *op->x, rt.main, nullptr);
    ORV_S_NEXT();
s_past:
    r[op->dst] = view.price(op->n, op->price);
    ORV_S_NEXT();
#define ORV_S_HIST(read)                                          \
    {                                                             \
        const Value* v = op->ring->find_back(std::size_t(op->n)); \
        r[op->dst] = v ? read(*v) : kNaN;                         \
        ORV_S_NEXT();                                             \
    }
s_hist_arith:
    ORV_S_HIST(arith_number)
s_hist_cmp:
    ORV_S_HIST(compare_number)
s_hist_branch:
    ORV_S_HIST(branch_number)
#undef ORV_S_HIST
s_val_branch:
    r[op->dst] = branch_number(*op->pa);
    ORV_S_NEXT();
s_neg:
    r[op->dst] = -r[op->a];
    ORV_S_NEXT();
s_not:
    x = r[op->a];
    r[op->dst] = std::isnan(x) ? kNaN : double(x == 0.0);
    ORV_S_NEXT();
s_jump:
    op = program + op->at - 1;
    ORV_S_NEXT();
s_move:
    r[op->dst] = r[op->a];
    ORV_S_NEXT();
    // As num_logic makes them.
#define ORV_S_AND(l, v) (std::isnan(l) ? kNaN : (op->flag & 1) && l == 0.0 ? l : std::isnan(v) ? kNaN : l * v)
#define ORV_S_OR(l, v) \
    (std::isnan(l) ? kNaN : (op->flag & 1) && l != 0.0 ? l : std::isnan(v) ? kNaN : double(l != 0.0 || v != 0.0))
s_and:
    r[op->dst] = ORV_S_AND(r[op->a], r[op->b]);
    ORV_S_NEXT();
s_or:
    r[op->dst] = ORV_S_OR(r[op->a], r[op->b]);
    ORV_S_NEXT();
s_and_store:
    x = ORV_S_AND(r[op->a], r[op->b]);
    goto store_flag;
s_or_store:
    x = ORV_S_OR(r[op->a], r[op->b]);
    goto store_flag;
#undef ORV_S_AND
#undef ORV_S_OR
#undef ORV_S_NEXT
#undef ORV_S_PUT
}

template Flow steady_program_bars<OneBar>(PineRuntime&, const std::vector<SteadyStep>&, Value&, OneBar&);

void exec_steady_program_run(PineRuntime& rt, SteadyRunBars& bars) {
    try {
        steady_program_bars(rt, rt.steady_body, bars.result, bars);
    } catch (const std::bad_alloc&) {
        // Running out of memory in a body ends this script, never the program.
        if (!bars.in_body()) throw;
        rt.fault = kOutOfMemoryFault;
        bars.finish(Flow::Error);
    }
}

}  // namespace orv::pine::detail

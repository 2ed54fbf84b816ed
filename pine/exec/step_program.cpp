// Step programs of blocks (steps.hpp has the codes, step_make.cpp the
// trees, step_run.cpp the loop that runs them): a loop body's float
// statements, ifs and array sets, and the steady body's leading float
// stores, each statement a store of its tree's steps, and a loop body's
// other statements steps that run them as the block's loop does.
#include <algorithm>
#include <optional>

#include "pine/builtin_table.hpp"
#include "pine/exec/step_make.hpp"

namespace orv::pine::detail {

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

// array.set(id, k, id2.get(k2) op x) whose evaluator makes the operator on
// the item itself (ev_array_set of ItemOperator): its kItemSet step, after
// the steps that read x into register 0; false for any other statement.
bool item_set_step(const Expr& e, Maker& maker, Step& op) {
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
bool item_put_step(const Expr& e, Maker& maker, Step& op) {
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

bool is_range_code(std::uint16_t code) { return code >= kRange && code < kCmp; }
bool is_store_code(std::uint16_t code) {
    return code == kStore || code == kStoreHome || code == kStoreHomeChecked || (code >= kFused && code < kRange) ||
           is_whole_store_code(code);
}
// The variable a store step sets.
std::uint16_t stored_slot(const Step& op) { return is_whole_store_code(op.code) ? op.to : op.sa; }

// What steps `from` to `to` read that may fail the general walk, which
// makes each read again where the program hands a statement over: 1 for
// nothing, 2 for items alone (past the end), 0 for anything else (a past
// value at an offset tree or a price's at a variable offset, below zero;
// an evaluator's call).
std::uint8_t reads_that_fail(const std::vector<Step>& ops, std::size_t from, std::size_t to) {
    std::uint8_t reads = 1;
    for (std::size_t k = from; k < to; ++k) {
        const Step& op = ops[k];
        if (op.code == kItem) reads = 2;
        else if (op.code == kCall || op.code == kBack || op.code == kBackAt || (op.code == kPast && op.sa != kNoSlot) ||
                 (op.code >= kWhole && op.code < kColumnOp))
            return 0;
    }
    return reads;
}

// The store of statement `entry` (the `at`-th of its block) in form
// `store_form` of its tree, whose steps from `tree_at` on were just made:
// `top`, the block's own statements, along which variables get homes;
// `own`, the statement has a form of its own (not x op= v whose whole
// tree tests kinds, which names its line as it runs).
void store_steps(const StmtEntry& entry, std::uint16_t store_form, bool own, std::uint32_t at, bool top,
                 std::size_t tree_at, std::vector<Step>& ops, Maker& maker) {
    const Stmt& s = entry.stmt;
    Step op;
    op.entry = &entry;
    op.at = at;
    op.form = store_form;
    op.n = !own;
    // A whole tree's na is the statement's to make (no register form between).
    op.m = store_form & kStmtWhole ? 0 : maker.leaves();
    op.code = kStore;
    op.a = 0;
    op.sa = s.slot;
    op.dst = kNoHome;
    if (top) {
        // Where the pass goes on should the float not be stored.
        op.b = 1;
        if (store_form & kStmtFlag) maker.drop_home(s.slot);
        else op.dst = maker.take_home(s.slot);
        if (op.dst != kNoHome && !(store_form & (kStmtFlag | kStmtStamp)))
            op.code = store_form & kStmtNumChecked ? kStoreHomeChecked : kStoreHome;
    }
    Step& last = ops.back();
    // A whole tree's step and the store as one step.
    if (top && ops.size() > tree_at && last.code >= kWhole && last.code < kWholeStore && last.dst == 0 &&
        (op.code == kStore || op.code == kStoreHome) && !(store_form & kStmtNumChecked) && !op.n) {
        last.code = std::uint16_t(last.code + (op.form & kStmtStamp ? 2 : 1) * kWholeCount);
        last.to = s.slot;
        last.dst = op.dst == kNoHome ? std::uint8_t(kSinkReg) : op.dst;
        last.form = op.form;
        last.entry = op.entry;
        last.at = op.at;
        return;
    }
    // The tree's top step, just made, and the store as one step; x op= v
    // with x read in its slot too, the slot read and stored being one.
    const bool arith = is_arith_code(last.code);
    const std::uint8_t ka = arith ? left_kind_of(last.code) : 0, kb = arith ? right_kind_of(last.code) : 0;
    if ((op.code == kStoreHome || op.code == kStoreHomeChecked) && ops.size() > tree_at && arith && last.dst == 0 &&
        (kb == kReg || kb == kLit) && (ka == kReg || ka == kLit || (ka == kSlot && last.sa == op.sa))) {
        const Operator how = arith_op_of(last.code);
        const bool checked = op.code == kStoreHomeChecked;
        last.code = ka == kSlot ? fused_slot_code(how, kb, checked) : fused_code(how, ka, kb, checked);
        // x's na makes the tree na where no other read of it can fail, or
        // where the step finds its items inside their arrays (from its
        // tree's first step, sc).
        last.ka = ka == kSlot && tree_at < kNoSlot ? reads_that_fail(ops, tree_at, ops.size() - 1) : 0;
        last.sc = std::uint16_t(std::min<std::size_t>(tree_at, kNoSlot));
        last.sa = op.sa;
        last.sb = op.sb;
        last.dst = op.dst;
        last.m = op.m;
        last.form = op.form;
        last.entry = op.entry;
        last.n = op.n;
        last.at = op.at;
        return;
    }
    ops.push_back(op);
}

// The steps of a block's statements; `made` counts those the program makes
// better than the block's loop. `top`: the body's own statements, along
// which variables get homes.
void block_steps(const Block& body, std::vector<Step>& ops, Maker& maker, int& made, bool top) {
    for (std::size_t at = 0; at < body.size(); ++at) {
        const StmtEntry& entry = body[at];
        const Stmt& s = entry.stmt;
        Step op;
        op.entry = &entry;
        op.form = s.form;
        op.at = std::uint32_t(at);
        // x op= v whose tree tests its operands' kinds runs as its statement
        // does unless v has a home here, when the tree needn't test them.
        const std::uint16_t store_form = s.form == 0 && s.whole ? s.whole_form : s.form;
        if ((store_form & kStmtStore) && (store_form & (kStmtNum | kStmtNumChecked)) && s.value &&
            stored_tree(s)->num && s.slot != kNoSlot) {
            maker.begin_tree();
            const std::size_t tree_at = ops.size();
            const int made_before = maker.made, calls_before = maker.calls;
            maker.tree(*stored_tree(s), 0);
            if (store_form != s.form && ops.size() > tree_at &&
                (ops.back().code == kCall || is_checked_code(ops.back().code))) {
                ops.resize(tree_at);
                maker.made = made_before;
                maker.calls = calls_before;
                maker.drop_homes();
                op.code = kStatement;
                ops.push_back(op);
                continue;
            }
            store_steps(entry, store_form, store_form == s.form, std::uint32_t(at), top, tree_at, ops, maker);
            continue;
        }
        // A float literal stored (x = 0.0, a sum set as a pass starts): a
        // constant's step and the store, as the literal's register form stores
        // it. It costs what the block's loop spends on it: it counts neither
        // for the program nor against it.
        if ((s.form & ~kStmtStamp) == kStmtStore && s.value && s.value->kind == ExprKind::Literal &&
            s.value->value.tag == ValueTag::Float && s.slot != kNoSlot) {
            maker.begin_tree();
            const std::size_t tree_at = ops.size();
            Step lit;
            lit.code = kConst;
            lit.k = s.value->value.f;
            lit.sa = kNoSlot;
            ops.push_back(lit);
            store_steps(entry, s.form, true, std::uint32_t(at), top, tree_at, ops, maker);
            continue;
        }
        // An if that ends the body may name its branch's first line.
        const bool names = (s.form & kStmtIfNames) != 0;
        if ((s.form & kStmtIf) && ops.size() < kNoSlot) {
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
            Step reset;
            reset.code = kReset;
            if (names && !branch.body.empty()) {
                reset.code = kResetLine;
                reset.entry = &branch.body.front();
            }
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

// Whether a step may read register `reg`: an operand, a choice's branch, a
// store's leaves or a range test's homes naming it (a field that names it by
// chance keeps a store as it was).
bool may_read_reg(const Step& op, std::uint8_t reg) {
    if (op.a == reg || op.b == reg || op.yes == reg || op.no == reg || ((std::uint64_t(op.m) >> reg) & 1) != 0)
        return true;
    return is_range_code(op.code) && (op.dst == reg || kTemps + op.form == reg);
}

// The program of a body, with the variables in `pinned` read in their
// registers; empty when it isn't worth it.
std::vector<Step> program_of(const Block& body, const std::uint16_t* pinned, std::uint16_t counter) {
    std::vector<Step> ops;
    Maker maker(ops, pinned, counter);
    int made = 0;
    block_steps(body, ops, maker, made, true);
    // A store that can't store its float (an int of two ints) and whose home
    // no later step reads before a store gives it to another variable goes
    // on with the pass once its statement has run, as a store without a
    // home does: nothing the pass reads is stale. (Only the body's own
    // statements have homes, and each of those runs on every pass it reaches.)
    for (std::size_t k = 0; k < ops.size(); ++k) {
        Step& op = ops[k];
        if ((op.code != kStore && op.code != kStoreHome && op.code != kStoreHomeChecked) || !op.b) continue;
        bool read = false;
        for (std::size_t later = k + 1; later < ops.size() && op.dst != kNoHome; ++later) {
            const Step& next = ops[later];
            if ((read = may_read_reg(next, op.dst))) break;
            if (is_store_code(next.code) && next.dst == op.dst) break;
        }
        if (!read) op.b = 0;
    }
    Step end;
    end.code = kEnd;
    ops.push_back(end);
    // Worth it where the steps it makes itself outnumber the statements it
    // hands to their own forms, which it runs at a little more cost than the
    // block's loop; jumps are kept in 16 bits.
    const auto handed =
        std::count_if(ops.begin(), ops.end(), [](const Step& op) { return op.code == kStatement || op.code == kEval; });
    if (made + maker.made <= handed || ops.size() >= kNoSlot / 2 || body.size() >= kNoSlot) ops.clear();
    return ops;
}

// Whether a step, and whatever its statement does where the step can't
// make it, sets no variable but its statement's own (a store) and runs
// nothing that could: float trees, flat conditions and array.set only read
// variables.
bool keeps_variables(const Step& op) {
    switch (op.code) {
        case kEval:
        case kStatement: return false;
        case kIf: return op.a != 0;  // its condition flat: comparisons read in place
        default: return true;
    }
}

// Whether a step reads a variable's slot in place, or stores to it (the
// counter's, or a sum an onward loop may keep): the index steps that take
// the counter from the loop (kIndexCounter, kOffsetCounter, kItemAt,
// kItemPutAt, kBackAt) don't read the counter's; evaluators, statements and
// conditions are left to the loop, which gives the slots what they hold
// before it runs them.
bool reads_slot(const Step& op, std::uint16_t slot) {
    if (is_arith_code(op.code)) {
        return (left_kind_of(op.code) == kSlot && op.sa == slot) || (right_kind_of(op.code) == kSlot && op.sb == slot);
    }
    if (is_checked_code(op.code)) {
        return (left_kind_of(op.code) == kCheckedSlot && op.sa == slot) ||
               (right_kind_of(op.code) == kCheckedSlot && op.sb == slot);
    }
    if (is_compare_code(op.code)) {
        return (compare_left_of(op.code) == kCmpSlot && op.sa == slot) ||
               (compare_right_of(op.code) == kCmpSlot && op.sb == slot);
    }
    if (op.code >= kWhole) {
        const std::uint16_t whole = std::uint16_t((op.code - kWhole) % kWholeCount + kWhole);
        const bool cross = whole >= kCross;
        return op.sa == slot || (cross && (op.sb == slot || op.sc == slot || op.sd == slot)) ||
               (is_whole_store_code(op.code) && op.to == slot);
    }
    switch (op.code) {
        case kItem:
        case kItemPut: return op.sa == slot || (op.sc == slot && !(op.kb & kIndexCounter));
        case kItemAt:
        case kItemPutAt:
        case kItemPutAtLast: return op.sa == slot;
        case kBack:
            return op.sa == slot || (op.sc == slot && !(op.kb & kIndexCounter)) ||
                   (op.sd == slot && !(op.kb & kOffsetCounter));
        case kBackAt: return op.sa == slot || op.sc == slot;
        case kItemSet:
            return op.sa == slot || op.sb == slot || op.sc == slot || op.sd == slot ||
                   (op.kb == kSlot && op.form == slot);
        case kPure:
        case kSquare: return op.ka == kSlot && op.sa == slot;
        case kCall:
        case kIf:
        case kReset:
        case kResetLine:
        case kEval:
        case kStatement:
        case kEnd:
        case kConst:
        case kMove:
        case kJump:
        case kSkip:
        case kSteadyCall:
        case kSteadyPlot:
        case kSteadyStep:
        case kSteadyStatement:
        case kNeg:
        case kNot:
        case kAnd:
        case kOr:
        case kLeafBar: return false;
        // Stores, fused stores, past reads, range tests, a guard and the
        // reads of a variable name the slot in sa.
        default: return op.sa == slot;
    }
}

// Whether the loop may leave the counter's slot unwritten while a pass
// runs its steps: nothing in the program sets a variable but its own
// store, and no step reads the counter's slot in place; the loop writes it
// before a step runs anything another way, and as the loop ends.
bool counter_kept_by_loop(const std::vector<Step>& program, std::uint16_t counter) {
    return std::all_of(program.begin(), program.end(),
                       [&](const Step& op) { return keeps_variables(op) && !reads_slot(op, counter); });
}

// Whether a step of the program may read the counter's register: a
// register operand, a choice's branch or a store's leaves naming it. Only
// the maker's counter reads it there (Maker::side), and a field that names
// it by chance costs a pass one conversion, never a value.
bool reads_counter_register(const std::vector<Step>& program) {
    return std::any_of(program.begin(), program.end(), [](const Step& op) {
        const auto is = [](std::uint8_t reg) { return reg == kCounterReg; };
        return is(op.a) || is(op.b) || is(op.dst) || is(op.yes) || is(op.no) ||
               ((std::uint64_t(op.m) >> kCounterReg) & 1) != 0;
    });
}

// Moves the jumps of steps from `from` on by `by` steps, for a step put
// before them.
void shift_jumps(std::vector<Step>& ops, std::size_t from, std::uint16_t by) {
    for (std::size_t k = from; k < ops.size(); ++k) {
        Step& op = ops[k];
        if (op.code == kJump) op.sb = std::uint16_t(op.sb + by);
        if (op.code >= kTest && op.code < kRunSum) {
            op.sc = std::uint16_t(op.sc + by);
            op.sd = std::uint16_t(op.sd + by);
        }
    }
}

// The places the steady body's steps name, found once (Step::pa and the
// rest): the main frame's slots and rings and the bar's kept fields stay
// where they are for the runtime's life, and a copy of the runtime makes
// its program anew. False where a step names a slot the frame hasn't.
bool place_steps(PineRuntime& rt, std::vector<Step>& ops) {
    PineFrame& frame = rt.main;
    bool fits = true;
    const auto slot = [&](std::uint16_t k) -> Value* {
        if (k < frame.slots.size()) return &frame.slots[k];
        fits = false;
        return nullptr;
    };
    const auto field = [&](std::uint16_t k) -> const Value* {
        if (k < rt.bar_fields.size()) return &rt.bar_fields[k];
        fits = false;
        return nullptr;
    };
    const auto ring = [&](std::uint16_t k) -> const HistoryRing* {
        if (k < frame.rings.size()) return &frame.rings[k];
        fits = false;
        return nullptr;
    };
    // An operand of kind `kind` in slot or field `where`: its place, or none
    // for a register or a literal.
    const auto operand = [&](std::uint16_t where, bool in_slot, bool in_field) -> const Value* {
        return in_slot ? slot(where) : in_field ? field(where) : nullptr;
    };
    for (Step& op : ops) {
        const std::uint16_t c = op.code;
        if (is_arith_code(c)) {
            op.pa = operand(op.sa, left_kind_of(c) == kSlot, left_kind_of(c) == kBar);
            op.pb = operand(op.sb, right_kind_of(c) == kSlot, right_kind_of(c) == kBar);
        } else if (is_checked_code(c)) {
            op.pa = operand(op.sa, left_kind_of(c) == kCheckedSlot, left_kind_of(c) == kCheckedBar);
            op.pb = operand(op.sb, right_kind_of(c) == kCheckedSlot, right_kind_of(c) == kCheckedBar);
        } else if (c >= kCmp && c < kRunSum) {
            op.pa = operand(op.sa, compare_left_of(c) == kCmpSlot, compare_left_of(c) == kCmpBar);
            op.pb = operand(op.sb, compare_right_of(c) == kCmpSlot, compare_right_of(c) == kCmpBar);
        } else if (c >= kWhole && c < kColumnOp) {
            const int tree = (c - kWhole) % kWholeCount;
            op.pa = slot(op.sa);
            if (tree < kRunMean - kWhole) {
                op.pb = field(op.sb);
                op.pc = field(op.sc);
            } else if (tree < kCross - kWhole) {
                op.pc = field(op.sc);
            } else {
                op.pb = slot(op.sb);
                op.ra = ring(op.sc);
                op.rb = ring(op.sd);
            }
        } else if (c == kLeafSlot || ((c == kPure || c == kSquare) && op.ka == kSlot)) {
            op.pa = slot(op.sa);
        } else if (c == kLeafBar) {
            op.pa = field(op.sa);
        } else if (c == kRingArith || c == kRingCmp || c == kRingBranch) {
            op.ra = ring(op.sa);
        }
        if (is_store_code(c) || c == kGuard) op.place = slot(stored_slot(op));
    }
    return fits;
}

// Whether a loop's step goes on to the next one on every pass and names a
// line, if at all, before anything it runs reads one: what it can't make
// goes to its statement, which names its own line.
bool names_before_reading(const Step& op) {
    const std::uint16_t c = op.code;
    if (is_arith_code(c) || is_checked_code(c) || (c >= kFused && c < kRange) || (c >= kCmp && c < kTest) ||
        (c >= kWhole && c < kColumnOp))
        return true;
    switch (c) {
        case kEnd:
        case kStore:
        case kStoreHome:
        case kStoreHomeChecked:
        case kSquare:
        case kReset:
        case kPast:
        case kBack:
        case kBackAt:
        case kPure:
        case kItemAt:
        case kItemPutAt:
        case kConst:
        case kMove:
        case kNeg:
        case kNot:
        case kAnd:
        case kOr:
        case kLeafSlot:
        case kLeafBar:
        case kRingArith:
        case kRingCmp:
        case kRingBranch: return true;
        default: return false;
    }
}

// A step of an onward loop (see straight_body): one that goes on to the next
// step, or hands what it can't make to its statement.
bool onward_step(const Step& op) {
    return names_before_reading(op) || op.code == kItemPutAtLast || op.code == kItem || op.code == kItemPut;
}

// Where every step of a loop's program is such a step and the last sets an
// item at the counter, that step names its line only where it fails, and the
// loop names it as it ends (see kItemPutAtLast): nothing after it in its
// pass reads the line, and the next pass's steps name their own first.
void mark_loop_end(std::vector<Step>& program) {
    if (program.size() < 2 || !std::all_of(program.begin(), program.end(), names_before_reading)) return;
    Step& last = program[program.size() - 2];
    if (last.code != kItemPutAt) return;
    last.code = kItemPutAtLast;
    program.back().entry = last.entry;
}

// Where both programs of a loop are onward, the variable their passes keep
// in a register (kFusedAcc, the head's `kept`): the first that is the left
// operand and the variable of an unchecked kFusedSlot step that is the one
// step of each program reading or storing its slot (reads_slot), and neither
// the counter, a pinned variable, the fixed one nor an array found once.
// Nothing else a pass runs reads the slot, but what a step hands over
// another way, which first finds the variable there (keep_back).
void keep_variable(std::vector<Step>& ops, std::uint16_t counter) {
    Step& head = ops[0];
    if (!head.yes) return;
    // Whose tree's leaves say nothing (it reads the variable in its slot), so
    // that a NaN it makes hands its store over (acc_failed).
    const auto unchecked_sum = [](const Step& op) { return is_unchecked_slot_code(op.code) && op.m == 0; };
    const std::size_t ends[2] = {head.n, ops.size()};
    for (std::size_t k = 1; k < ops.size(); ++k) {
        if (!unchecked_sum(ops[k])) continue;
        const std::uint16_t slot = ops[k].sa;
        bool fits = slot != counter && slot != head.sa && slot != head.sb && slot != head.sc && slot != head.sd &&
                    slot != head.form;
        for (int h = 0; h < kHeldArrays; ++h) fits = fits && held_slot(std::uint64_t(head.m), h) != slot;
        // In each program, one step reads the slot: such a step.
        std::size_t from = 1;
        for (std::size_t end : ends) {
            int named = 0;
            for (std::size_t j = from; j < end && fits; ++j)
                if (reads_slot(ops[j], slot)) fits = ++named == 1 && unchecked_sum(ops[j]);
            fits = fits && (from == end || named == 1);
            from = end;
        }
        if (!fits) continue;
        for (std::size_t j = 1; j < ops.size(); ++j)
            if (unchecked_sum(ops[j]) && ops[j].sa == slot) ops[j].code = acc_code_of_slot(ops[j].code);
        head.kept = slot;
        return;
    }
}

}  // namespace

// The program follows a head step: its `n` the place of the program that
// reads every variable in its slot, its sa, sb, sc and sd the slots of up
// to four variables the passes read but never set. Where those all hold
// floats or na as the loop starts, the program that follows the
// head runs, with them pinned in registers, and the counter read in one
// where no store sets it; otherwise the other one. There is such a program
// where it pins a variable, fixes a bar (below) or reads the counter in its
// register; else only the other one. Its `form` is the slot
// of a variable no pass sets that past prices are read at (or kNoSlot):
// the steps of the first program that read there (their sc 1) take the
// bar found once, as the loop starts. Its `a` (the program that follows
// it) and `b` (the other) are 1 where the loop needn't write the counter's
// slot as each pass starts (counter_kept_by_loop); its `kb` 1 where the
// program that follows it reads the counter in its register, which the loop
// then sets as each pass starts (the other program never does). Its `yes` 1
// where both programs are onward (onward_step): a runner of those steps alone
// runs the loop (link_loop_steps, for_straight). Its `at`, where not 0, how
// far on a copy of both programs lies whose item steps count nothing, and its
// `to` how many items of each array a pass reads and sets (4 bits an array);
// its `kept` the variable an onward loop keeps in a register (keep_variable).
std::vector<Step> straight_body(const Block& body, std::uint16_t counter) {
    std::vector<Step> plain = program_of(body, nullptr, kNoSlot);
    if (plain.empty()) return plain;
    std::uint16_t pinned[kPinned] = {kNoSlot, kNoSlot, kNoSlot, kNoSlot};
    std::uint16_t counter_read = kNoSlot;
    // A variable the passes never set that past prices are read at (an
    // outer loop's counter): its bar is found once, as the loop starts.
    std::uint16_t fixed = kNoSlot;
    const auto stored = [&](std::uint16_t slot) {
        return std::any_of(plain.begin(), plain.end(),
                           [&](const Step& op) { return is_store_code(op.code) && stored_slot(op) == slot; });
    };
    const auto is_set = [&](std::uint16_t slot) { return slot == counter || stored(slot); };
    const auto fixed_read = [](const Step& op) { return op.code == kPast || is_range_code(op.code); };
    if (std::all_of(plain.begin(), plain.end(), keeps_variables)) {
        // Nor does anything but the loop set the counter, unless a store does.
        if (!stored(counter)) counter_read = counter;
        int n = 0;
        const auto pin = [&](std::uint16_t slot) {
            for (int k = 0; k < n; ++k)
                if (pinned[k] == slot) return;
            if (n < kPinned && !is_set(slot)) pinned[n++] = slot;
        };
        for (const Step& op : plain) {
            if (is_arith_code(op.code)) {
                if (left_kind_of(op.code) == kSlot) pin(op.sa);
                if (right_kind_of(op.code) == kSlot) pin(op.sb);
            } else if (is_checked_code(op.code)) {
                if (left_kind_of(op.code) == kCheckedSlot) pin(op.sa);
                if (right_kind_of(op.code) == kCheckedSlot) pin(op.sb);
            }
        }
        for (const Step& op : plain)
            if (fixed_read(op) && op.sa != kNoSlot && !is_set(op.sa)) {
                fixed = op.sa;
                break;
            }
    }
    // The index steps that read the counter, which no pass sets, take it
    // from the loop (kIndexCounter), in both programs; those that read a
    // slot no pass sets read it once (kIndexFixed).
    const bool fixed_slots = std::all_of(plain.begin(), plain.end(), keeps_variables);
    const auto mark_counter = [&](std::vector<Step>& program) {
        if (!fixed_slots) return;
        const auto flag = [&](std::uint16_t slot, std::uint8_t counter_flag, std::uint8_t fixed_flag) -> std::uint8_t {
            if (slot == kNoSlot) return 0;
            if (slot == counter_read) return counter_flag;
            return is_set(slot) ? 0 : fixed_flag;
        };
        for (Step& op : program) {
            if (op.code != kItem && op.code != kItemPut && op.code != kBack) continue;
            op.kb |= flag(op.sc, kIndexCounter, kIndexFixed);
            if (op.code == kBack) op.kb |= flag(op.sd, kOffsetCounter, kOffsetFixed);
        }
    };
    // Past values at a slot no pass sets plus or minus the counter: a step
    // of their own, in both programs, the first of each (see kBackAt).
    const auto mark_back = [](std::vector<Step>& program) {
        for (Step& op : program)
            if (op.code == kBack && op.sd != kNoSlot && (op.kb & kIndexFixed) && (op.kb & kOffsetCounter) &&
                beside_floats(op.m)) {
                op.code = kBackAt;
                return;
            }
    };
    mark_counter(plain);
    mark_back(plain);
    // Whether the passes run nothing but float trees made of steps, flat
    // conditions and items read and set in place, and the statements of
    // those (where a step can't make its own): none of them sets a variable
    // but by a float store, grows or frees an array, or runs a loop. A
    // call's float evaluator may run more than those.
    const bool only_steps =
        std::all_of(plain.begin(), plain.end(), [](const Step& op) { return keeps_variables(op) && op.code != kCall; });
    // The arrays read and set at the counter are found once, as the loop
    // starts, where nothing a pass runs can replace the array a variable
    // holds or change its size (only_steps).
    std::uint16_t held[kHeldArrays] = {kNoSlot, kNoSlot, kNoSlot, kNoSlot};
    const auto hold = [&](std::vector<Step>& program) {
        if (!only_steps) return;
        for (Step& op : program) {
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
    Step head;
    head.code = kEnd;
    head.sa = pinned[0], head.sb = pinned[1], head.sc = pinned[2], head.sd = pinned[3];
    head.form = fixed;
    // The passes are counted as the loop starts where none of them runs a
    // loop of its own (see for_straight).
    head.ka = only_steps;
    head.b = counter_kept_by_loop(plain, counter);
    std::vector<Step> ops{head};
    // With nothing pinned or fixed, the first program still pays where it
    // reads the counter in its register: a pass then neither writes the
    // counter's slot nor reads it back as an int to convert.
    const bool pins = pinned[0] != kNoSlot || fixed != kNoSlot;
    std::vector<Step> fast;
    if (pins || counter_read != kNoSlot) {
        fast = program_of(body, pinned, counter_read);
        if (!pins && !reads_counter_register(fast)) fast.clear();
    }
    if (!fast.empty()) {
        for (Step& op : fast)
            if (fixed_read(op) && op.sa == fixed) op.sc = 1;
        mark_counter(fast);
        mark_back(fast);
        hold(fast);
        mark_loop_end(fast);
        ops[0].a = counter_kept_by_loop(fast, counter);
        ops[0].kb = reads_counter_register(fast);
        ops.insert(ops.end(), fast.begin(), fast.end());
    }
    for (int k = 0; k < kHeldArrays; ++k) ops[0].m |= std::int64_t(std::uint64_t(held[k]) << (16 * k));
    ops[0].n = ops.size();
    mark_loop_end(plain);
    ops.insert(ops.end(), plain.begin(), plain.end());
    ops[0].yes = std::all_of(ops.begin() + 1, ops.end(), onward_step);
    keep_variable(ops, counter);
    // An onward loop whose items are all found once as it starts gets that
    // copy: the loop counts its passes' items as it starts where they all lie
    // inside their arrays (items_per_pass).
    const auto held_item = [](const Step& op) { return held_item_step(op.code) >= 0; };
    const auto found_item = [](const Step& op) { return op.code == kItem || op.code == kItemPut; };
    // A pass's items of each array found once, 4 bits an array, where each
    // is at the counter itself (and so inside where the first and last
    // counters are); none where one isn't, or an array has more than 15.
    // Items found another way (kItem, kItemPut) test the count themselves,
    // which a loop counting ahead would leave short.
    const auto items_of = [&](std::size_t from, std::size_t to) -> std::optional<std::uint16_t> {
        std::uint16_t counts = 0;
        for (std::size_t k = from; k < to; ++k) {
            const Step& op = ops[k];
            if (!held_item(op)) continue;
            const unsigned shift = 4 * op.b;
            if ((op.code == kItemAt && op.m != 0) || ((counts >> shift) & 15) == 15) return std::nullopt;
            counts = std::uint16_t(counts + (1u << shift));
        }
        return counts;
    };
    const std::optional<std::uint16_t> plain_items = items_of(ops[0].n, ops.size());
    if (ops[0].yes && std::any_of(ops.begin() + 1, ops.end(), held_item) &&
        std::none_of(ops.begin() + 1, ops.end(), found_item) && plain_items &&
        (ops[0].n == 1 || items_of(1, ops[0].n) == plain_items)) {
        ops[0].to = *plain_items;
        const std::vector<Step> programs(ops.begin() + 1, ops.end());
        ops[0].at = std::uint32_t(programs.size());
        ops.insert(ops.end(), programs.begin(), programs.end());
    }
    link_loop_steps(ops);
    return ops;
}

namespace {

// The steps of the steady body from `from` on, which the program runs as
// that body's loop does, each through its own work (kSkip, kJump,
// kSteadyCall, kSteadyPlot, kSteadyStep, kSteadyStatement) rather than the
// loop's tests of its kind; how many. A stretch is taken whole or not at all.
std::size_t steady_tail(const std::vector<SteadyStep>& body, std::size_t from, std::vector<Step>& ops) {
    std::size_t end = std::min(body.size(), from + kNoSlot / 4);
    // A stretch that would pass beyond the last step taken is left whole
    // to the loop: the steps are taken up to its test.
    for (bool cut = true; cut;) {
        cut = false;
        for (std::size_t k = from; k < end; ++k) {
            const SteadyStep& step = body[k];
            const bool passes = step.kind == SteadyKind::Skip || step.kind == SteadyKind::Jump;
            if (passes && k + 1 + step.skip > end) {
                end = k;
                cut = true;
                break;
            }
        }
    }
    // The program's step of body step k is first + k - from.
    const std::size_t first = ops.size();
    for (std::size_t k = from; k < end; ++k) {
        const SteadyStep& step = body[k];
        Step op;
        op.at = std::uint32_t(k);
        op.entry = step.entry;
        switch (step.kind) {
            case SteadyKind::Skip:
            case SteadyKind::Jump:
                op.code = step.kind == SteadyKind::Skip ? kSkip : kJump;
                op.place = step.place;
                op.sb = std::uint16_t(first + k + 1 + step.skip - from);
                break;
            // A call with no form of its own is made as its statement.
            case SteadyKind::Call: op.code = step.call && step.place ? kSteadyCall : kSteadyStatement; break;
            case SteadyKind::PlotReg: op.code = kSteadyPlot; break;
            case SteadyKind::Float:
            case SteadyKind::Flag:
            case SteadyKind::PlotSlot: op.code = kSteadyStep; break;
            case SteadyKind::Other: op.code = kSteadyStatement; break;
        }
        ops.push_back(op);
    }
    return end - from;
}

}  // namespace

void make_steady_program(PineRuntime& rt) {
    rt.steady_program.clear();
    rt.steady_linked = nullptr;
    rt.steady_regs.clear();
    rt.steady_program_steps = 0;
    std::vector<Step> ops;
    std::vector<double> constants;
    Maker maker(ops, nullptr, kNoSlot, &constants);
    const auto& body = rt.steady_body;
    std::size_t steps = 0;
    for (; steps < body.size() && ops.size() < kNoSlot / 4; ++steps) {
        const SteadyStep& step = body[steps];
        if ((step.kind != SteadyKind::Float && step.kind != SteadyKind::Flag) || !step.value || !step.place) break;
        const std::size_t tree_at = ops.size();
        const int calls = maker.calls;
        maker.begin_tree();
        maker.tree(*step.value, 0);
        // A variable that shares is stored by the general statement, which
        // the steady loop runs without making the tree first: the tree's
        // calls must not run before it.
        if (maker.calls != calls) {
            Step guard;
            guard.code = kGuard;
            guard.sa = step.entry->stmt.slot;
            guard.at = std::uint32_t(steps);
            ops.insert(ops.begin() + std::ptrdiff_t(tree_at), guard);
            shift_jumps(ops, tree_at + 1, 1);
        }
        store_steps(*step.entry, step.form, true, std::uint32_t(steps), true, tree_at, ops, maker);
    }
    // Worth it where the steps it makes itself outnumber the evaluators it calls.
    const auto made = std::count_if(ops.begin(), ops.end(), [](const Step& op) {
        return op.code != kCall && op.code != kGuard && op.code != kStore;
    });
    if (steps == 0 || made <= maker.calls || ops.size() >= kNoSlot / 2) return;
    steps += steady_tail(body, steps, ops);
    Step end;
    end.code = kEnd;
    ops.push_back(end);
    if (!place_steps(rt, ops)) return;
    rt.steady_program = std::move(ops);
    rt.steady_regs.assign(kRegisters, kNaN);
    rt.steady_regs.insert(rt.steady_regs.end(), constants.begin(), constants.end());
    rt.steady_program_steps = steps;
}

namespace {

// The steps of a loop's program that reads every variable in its slot.
template <class Which>
int count_steps(const Stmt& loop, Which which) {
    if (loop.straight.empty()) return 0;
    const Step& head = loop.straight[0];
    const auto end = head.at != 0 ? loop.straight.begin() + std::ptrdiff_t(head.at) + 1 : loop.straight.end();
    return int(std::count_if(loop.straight.begin() + std::ptrdiff_t(head.n), end, which));
}

}  // namespace

int straight_range_ifs(const Stmt& loop) {
    return count_steps(loop, [](const Step& op) { return is_range_code(op.code); });
}

bool onward_loop(const Stmt& s) { return !s.straight.empty() && s.straight[0].yes != 0; }

bool items_counted_ahead(const Stmt& s) { return !s.straight.empty() && s.straight[0].at != 0; }

bool keeps_variable(const Stmt& s) { return !s.straight.empty() && s.straight[0].kept != kNoSlot; }

std::size_t step_pair(const std::vector<Step>& program, std::size_t k) {
    // Onward loops alone, whose runner has the pairs' labels.
    if (!program[0].yes || k == 0 || k + 1 >= program.size()) return 0;
    const Step& first = program[k];
    const Step& next = program[k + 1];
    // A kFusedAcc step of a register summing the first step's value.
    const bool sums = is_acc_code(next.code) && !acc_of_literal(next.code) && next.b == first.dst;
    // An item read in the copy whose items were counted as the loop started.
    if (first.code == kItemAt && program[0].at != 0 && k > program[0].at) {
        // The arithmetic step leaves its result where the item was, and
        // reads no other register the item's step would have written.
        if (is_arith_code(next.code) && left_kind_of(next.code) == kReg && next.a == first.dst &&
            next.dst == first.dst) {
            const std::uint8_t kb = right_kind_of(next.code);
            if (kb == kLit || (kb == kReg && next.b != first.dst))
                return item_arith_label(arith_op_of(next.code), kb == kLit);
        }
        if (sums) return item_sum_label(acc_op_of(next.code));
    }
    if (first.code == kSquare && first.ka != kSlot && sums) return square_sum_label(acc_op_of(next.code));
    return 0;
}

bool pairs_steps(const Stmt& s) {
    for (std::size_t k = 0; k < s.straight.size(); ++k)
        if (step_pair(s.straight, k) != 0) return true;
    return false;
}

int straight_item_sets(const Stmt& loop) {
    return count_steps(loop, [](const Step& op) { return op.code == kItemSet; });
}

int straight_past_reads(const Stmt& loop) {
    return count_steps(loop, [](const Step& op) { return op.code == kPast; });
}

int straight_own_reads(const Stmt& loop) {
    return count_steps(loop, [](const Step& op) {
        return (op.code >= kItem && op.code <= kPure) || op.code == kSquare || op.code == kItemAt || op.code == kBackAt;
    });
}

}  // namespace orv::pine::detail

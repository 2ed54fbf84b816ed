// The loop that runs a loop body's straight program (straight_make.cpp
// makes it): each pass's steps go straight on from one to the next, a
// float statement's over a few registers of doubles, and a statement whose
// tree gives NaN goes on the way the block's loop takes it.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "pine/builtin_table.hpp"
#include "pine/exec/forms.hpp"
#include "pine/exec/registers.hpp"
#include "pine/exec/straight_steps.hpp"

namespace orv::pine::detail {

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
    // op.a: an and (an or where not); op.b: lazy.
    const bool is_and = And || op.a;
    if (op.b && logic_decided(is_and, l)) {
        yes = l;
        return true;
    }
    const double p1 = (&bar.open)[op.kb];
    if (std::isnan(p1)) return false;
    yes = logic_op(is_and, l, range_compare<C1>(p1, r[kTemps + op.form]));
    return true;
}

// The places back of a step's past read: its literal, or a slot holding an
// int that isn't negative (in_place_offset); past every bar for the rest.
[[gnu::always_inline]] inline std::uint64_t offset_of(const StraightOp& op, const Value* slots) {
    if (op.sa == kNoSlot) return op.n;
    const Value& o = slots[op.sa];
    return o.tag == ValueTag::Int && o.i >= 0 ? std::uint64_t(o.i) : ~std::uint64_t(0);
}

// The loop's counter as an index step reads its slot: as whole_of reads
// it, taken from the loop itself where the step's flag says the slot is
// the counter and `whole` that every counter is one whole_of takes (an int,
// or a float below 2^50 in size). And a slot no pass sets (the step's
// fixed flag), read by whole_of once: the last such slot read is kept.
struct CounterRead {
    std::int64_t counter = 0;
    bool floats = false;  // the counter is a float
    bool whole = false;
    std::uint16_t fixed = kNoSlot;  // the fixed slot last read, and what whole_of made of it
    bool fixed_whole = false, fixed_floats = false;
    std::int64_t fixed_k = 0;
    [[gnu::always_inline]] bool read(const Value* slots, std::uint16_t slot, bool is_counter, bool is_fixed,
                                     std::int64_t& k, bool& f) {
        if (is_counter && whole) [[likely]] {
            k = counter;
            f = f || floats;
            return true;
        }
        // An int is read as it is: only a float's test is worth keeping.
        const Value& v = slots[slot];
        if (v.tag == ValueTag::Int) [[likely]] {
            k = v.i;
            return true;
        }
        if (is_fixed) {
            if (slot != fixed) [[unlikely]] {
                fixed = slot;
                fixed_floats = false;
                fixed_whole = whole_of(slots[slot], fixed_k, fixed_floats);
            }
            if (!fixed_whole) return false;
            k = fixed_k;
            f = f || fixed_floats;
            return true;
        }
        return whole_of(v, k, f);
    }
};

// An array's items as an item step found them: where they start and how
// many there are.
struct FoundItems {
    Value* data = nullptr;
    std::uint64_t size = 0;
};

// The item at index k of an array's items as array_item finds it, counting
// the array's items: NaN unless it is inside the array and a float, and the
// clock not due.
[[gnu::always_inline]] inline double item_at(PineHeap& heap, const FoundItems& from, std::uint64_t k) {
    if (k < from.size) [[likely]] {
        heap.work += from.size;
        const Value& at = from.data[std::size_t(k)];
        if (heap.work < kWorkPerClockRead && at.tag == ValueTag::Float) [[likely]]
            return at.f;
    }
    return kNaN;
}

// A variable's float n places back as num_back_tree reads it: its slot at
// 0, its ring past that; NaN for none (a negative n among them) and for any
// other value.
[[gnu::always_inline]] inline double past_float(const PineFrame& frame, const Value* slots, std::uint16_t slot,
                                                std::int64_t n) {
    const Value* at = n == 0 ? &slots[slot] : frame.rings[slot].find_back(std::size_t(n));
    return at && at->tag == ValueTag::Float ? at->f : kNaN;
}

// The items of the arrays a loop's kItemAt and kItemPutAt steps read and set
// (their slots in the head's m), as the loop starts: none (no data) for a
// variable that holds no array. Nothing a pass of such a loop runs changes
// what any of them finds (straight_body).
void held_arrays_of(PineHeap& heap, const Stmt& s, const Value* slots, FoundItems* held) {
    const auto list = std::uint64_t(s.straight[0].m);
    for (int k = 0; k < kHeldArrays; ++k) {
        const std::uint16_t slot = held_slot(list, k);
        if (slot == kNoSlot) return;
        const PineArray* a = heap.get_as<PineArray>(slots[slot]);
        held[k] = a ? FoundItems{const_cast<Value*>(a->items.data()), a->items.size()} : FoundItems{};
    }
}

// The bar n places back whose prices are read in place (past_price_at), or
// none; and the items of the last two arrays the item steps found, by their
// ids. What was found is kept: nothing the steps make changes the bars,
// makes, frees or resizes an object (moving the heap's objects leaves their
// items where they are), and the steps that run anything else forget it
// all (kNoBar, kNoArray).
constexpr std::uint64_t kNoBar = ~std::uint64_t(0);
constexpr std::uint32_t kNoArray = ~std::uint32_t(0);
struct BarSeen {
    std::uint64_t n = kNoBar;
    const PineBar* bar = nullptr;
    std::uint32_t ids[2] = {kNoArray, kNoArray};
    FoundItems found[2];
    // The items of the array a variable holds, as heap.get_as finds it; none
    // (no data) for any other value. A copy, as the next look-up may take the
    // place it was kept in. Two arrays read in turn stay found where they are.
    [[gnu::always_inline]] FoundItems array(PineHeap& heap, const Value& v) {
        if (v.tag != ValueTag::Object) [[unlikely]]
            return {};
        if (v.small == ids[0]) [[likely]]
            return found[0];
        if (v.small == ids[1]) return found[1];
        PineArray* a = heap.get_as<PineArray>(v);
        if (!a) return {};
        ids[1] = ids[0];
        found[1] = found[0];
        ids[0] = v.small;
        found[0] = {a->items.data(), a->items.size()};
        return found[0];
    }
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
    void forget_arrays() { ids[0] = ids[1] = kNoArray; }
    void forget() {
        n = kNoBar;
        bar = nullptr;
        forget_arrays();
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

// The program a loop runs now: the one that reads the pinned variables in
// registers (their values put there) where they all hold floats or na (na
// as NaN), which the passes leave so; else the one that reads every
// variable in its slot.
const StraightOp* program_now(const Stmt& s, const PineFrame& frame, double* r) {
    const StraightOp& head = s.straight[0];
    if (head.n > 1) {
        bool plain = true;
        const std::uint16_t pinned[kPinned] = {head.sa, head.sb, head.sc, head.sd};
        for (int k = 0; k < kPinned && pinned[k] != kNoSlot && plain; ++k) {
            const Value& x = frame.slots[pinned[k]];
            plain = x.tag == ValueTag::Float || x.tag == ValueTag::Na;
            if (plain) r[kHomesEnd + k] = x.tag == ValueTag::Float ? x.f : kNaN;
        }
        if (plain) return s.straight.data() + 1;
    }
    return s.straight.data() + head.n;
}

// The bar of the pinned program's past reads at the offset no pass
// changes, found once as the loop starts; none for the other program.
const PineBar* fixed_bar_of(const PineRuntime& rt, const Stmt& s, const StraightOp* program, const Value* slots) {
    const StraightOp& head = s.straight[0];
    if (program != s.straight.data() + 1 || head.form == kNoSlot) return nullptr;
    StraightOp at;
    at.sa = head.form;
    BarSeen once;
    return once.at(rt, offset_of(at, slots));
}

// The passes the counter makes, as for_ints counts them (the bounds and
// step are well inside the int range).
std::uint64_t passes_of(std::int64_t start, std::int64_t end, std::int64_t step) {
    if (step > 0 && start <= end) return (std::uint64_t(end) - std::uint64_t(start)) / std::uint64_t(step) + 1;
    if (step < 0 && start >= end) return (std::uint64_t(start) - std::uint64_t(end)) / (0 - std::uint64_t(step)) + 1;
    return 0;
}

// The pass's scratch value made na, as a block's value is when its loop
// starts: a text is let go.
[[gnu::always_inline]] inline void make_na(Value& v) {
    if (v.tag >= ValueTag::String) [[unlikely]]
        v = Value::na();
    else put_reg(v, kRegNa);
}

// A kStore step as the block's loop stores a float tree: false for a
// variable holding a text, an int where the tree tests its operands' kinds,
// and a NaN, which go on through the statement's register form.
[[gnu::always_inline]] inline bool store_made(PineRuntime& rt, PineFrame& frame, Value* slots, double* r,
                                              const StraightOp& op) {
    Value& slot = slots[op.sa];
    const std::uint16_t form = op.form;
    const double x = r[op.a];
    if (op.n) rt.line = op.entry->line;
    if (!shares(slot.tag) && !((form & kStmtNumChecked) && slot.tag == ValueTag::Int) && !std::isnan(x)) [[likely]] {
        put_reg(slot, form & kStmtFlag ? reg_bool(x != 0.0) : reg_float(x));
        if (form & kStmtStamp) frame.stamps[op.sa] = rt.serial;
        if (op.dst != kNoHome) r[op.dst] = x;
        return true;
    }
    return false;
}

// A kItemSet step as its evaluator makes it: both indexes ints, both items
// inside their arrays, the item read a float and the operand a number, none
// of them na, and the clock not due after the item's read; false for the
// rest. Nothing is changed before all of that is known, so the evaluator
// can take any other case from its start.
[[gnu::always_inline]] inline bool item_set_made(PineRuntime& rt, const StraightOp& op, Value* slots, const double* r,
                                                 Value& v, BarSeen& seen) {
    double b;
    switch (op.kb) {
        case kReg: b = r[op.b]; break;
        case kSlot: b = number_of(slots[op.form]); break;
        case kBar: b = number_of(kept_field(rt, std::uint8_t(op.form))); break;
        default: b = op.k; break;
    }
    std::uint64_t got = std::uint64_t(op.m);
    std::uint64_t put = op.n;
    bool ints = true, floats = false;
    std::int64_t k = 0;
    if (op.sd != kNoSlot) {
        ints = whole_of(slots[op.sd], k, floats);
        got = std::uint64_t(int_op<Operator::Add>(k, op.m));
    }
    if (op.sc != kNoSlot) {
        ints = ints && whole_of(slots[op.sc], k, floats);
        put = std::uint64_t(k);
    }
    if (floats && !beside_floats(std::int64_t(op.m))) ints = false;
    PineHeap& heap = rt.ctx.heap;
    if (!ints || std::isnan(b)) [[unlikely]]
        return false;
    const FoundItems from = seen.array(heap, slots[op.sb]);
    const FoundItems to = seen.array(heap, slots[op.sa]);
    // Negative indexes are large here, outside both (and an array not found
    // has no items).
    if (got >= from.size || put >= to.size) [[unlikely]]
        return false;
    const Value& item = from.data[std::size_t(got)];
    if (item.tag != ValueTag::Float || std::isnan(item.f) || heap.work + from.size >= kWorkPerClockRead) [[unlikely]]
        return false;
    heap.work += from.size;
    const double x = with_operator(Operator(op.ka), [&](auto k) -> double {
        constexpr Operator C = decltype(k)::value;
        if constexpr (is_arithmetic(C)) return arith<C>(item.f, b);
        else no_such_operator(Operator(op.ka));
    });
    heap.work += to.size;
    to.data[std::size_t(put)] = value_of(reg_float(x));
    make_na(v);
    return true;
}

// A kItemPut step's store as array.set's evaluator makes it, at index put
// of the array's items `to`: the item inside the array and the float made a
// number; false for the rest, with nothing changed.
[[gnu::always_inline]] inline bool item_put_in(PineRuntime& rt, const StraightOp& op, const double* r, Value& v,
                                               const FoundItems& to, std::uint64_t put) {
    const double x = r[op.a];
    PineHeap& heap = rt.ctx.heap;
    // A negative index is large here, outside the array (and an array not
    // found has no items).
    if (std::isnan(x) || put >= to.size) [[unlikely]]
        return false;
    heap.work += to.size;
    // An item with nothing to share is written in place.
    Value& item = to.data[std::size_t(put)];
    if (!shares(item.tag)) [[likely]]
        put_reg(item, reg_float(x));
    else item = value_of(reg_float(x));
    if (v.tag != ValueTag::Na) [[unlikely]]
        make_na(v);
    return true;
}

// A kItemPut step as array.set's evaluator makes it: its index an int, the
// item inside the array and the float made a number; false for the rest,
// with nothing changed.
[[gnu::always_inline]] inline bool item_put_made(PineRuntime& rt, const StraightOp& op, Value* slots, const double* r,
                                                 Value& v, BarSeen& seen, CounterRead& c) {
    std::uint64_t put = op.n;
    if (op.sc != kNoSlot) {
        std::int64_t k = 0;
        bool floats = false;
        if (!c.read(slots, op.sc, op.kb & kIndexCounter, op.kb & kIndexFixed, k, floats)) [[unlikely]]
            return false;
        put = std::uint64_t(k);
    }
    return item_put_in(rt, op, r, v, seen.array(rt.ctx.heap, slots[op.sa]), put);
}

// A kStatement step's statement, as the block's loop runs it.
[[gnu::always_inline]] inline Flow run_statement(PineRuntime& rt, const StmtEntry& entry, PineFrame& frame,
                                                 PineFrame* outer, Value& v) {
    const Stmt& st = entry.stmt;
    if (st.form != 0) return run_block_stmt(rt, entry, st.form, frame, outer, v);
    rt.line = entry.line;
    return st.exec ? st.exec(rt, st, frame, outer, v) : exec_stmt(rt, st, frame, outer, v);
}

}  // namespace

// The loop's steps, each a label of for_straight that goes straight on to
// the next step's label (ORV_NEXT), or ends the pass with `f` and `p`
// (ORV_PASS_ENDS): the loop goes on, stops or ends.
#define ORV_NEXT()              \
    do {                        \
        ++op;                   \
        goto* kSteps[op->code]; \
    } while (false)
// A loop that ends before its last pass takes back the passes it counted
// ahead and didn't make.
#define ORV_PASS_ENDS()                                                 \
    do {                                                                \
        if (p != Pass::Next && ahead) rt.loop_iterations -= passes - 1; \
        if (p == Pass::Stop) return f;                                  \
        if (p == Pass::Leave) return Flow::Normal;                      \
        goto next_pass;                                                 \
    } while (false)
// Before a step runs anything another way, which may read the counter's
// slot: the slot given this pass's counter where the loop keeps it.
#define ORV_SYNC_COUNTER()                \
    do {                                  \
        if (lazy) write_counter(counter); \
    } while (false)
// After a statement made another way, with flow `f`: the bar seen is
// forgotten, and the pass goes on or ends.
#define ORV_GO_ON()                          \
    do {                                     \
        seen.forget();                       \
        if (!goes_on(f, p)) ORV_PASS_ENDS(); \
    } while (false)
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
#define ORV_FUSED_SLOT_A(m, c) m(c, kReg, 0) m(c, kReg, 1) m(c, kLit, 0) m(c, kLit, 1)
#define ORV_FUSED_SLOT_ALL(m) \
    ORV_FUSED_SLOT_A(m, Add) ORV_FUSED_SLOT_A(m, Sub) ORV_FUSED_SLOT_A(m, Mul) ORV_FUSED_SLOT_A(m, Div)
#define ORV_RANGE_B(m, c0) m(c0, Eq) m(c0, Ne) m(c0, Lt) m(c0, Le) m(c0, Gt) m(c0, Ge)
#define ORV_RANGE_ALL(m) \
    ORV_RANGE_B(m, Eq) ORV_RANGE_B(m, Ne) ORV_RANGE_B(m, Lt) ORV_RANGE_B(m, Le) ORV_RANGE_B(m, Gt) ORV_RANGE_B(m, Ge)
#define ORV_ARITH_LABEL(c, ka, kb) &&arith_##c##_##ka##_##kb,
#define ORV_CHECKED_LABEL(c, ka, kb) &&checked_##c##_##ka##_##kb,
#define ORV_FUSED_LABEL(c, ka, kb, ch) &&fused_##c##_##ka##_##kb##_##ch,
#define ORV_FUSED_SLOT_LABEL(c, kb, ch) &&fused_slot_##c##_##kb##_##ch,
#define ORV_RANGE_LABEL(c0, c1) &&range_##c0##_##c1,
#define ORV_RANGE_AND_LABEL(c0, c1) &&range_and_##c0##_##c1,
#define ORV_ARITH_STEP(c, ka, kb) \
    arith_##c##_##ka##_##kb: arith_step<Operator::c, ka, kb>(rt, slots, r, *op); ORV_NEXT();
#define ORV_CHECKED_STEP(c, ka, kb) \
    checked_##c##_##ka##_##kb: checked_step<Operator::c, ka, kb>(rt, slots, r, *op); ORV_NEXT();
// The store of value v to a variable with a home, as store_home or (`ch`)
// store_home_checked makes it (its line named first where kStore's n says).
#define ORV_HOME_STORE(v, ch) \
    { \
        const double x = (v); \
        if ((ch) && op->n) rt.line = op->entry->line; \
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
// The arithmetic step's value, then its store.
#define ORV_FUSED_STEP(c, ka, kb, ch) \
    fused_##c##_##ka##_##kb##_##ch: \
        ORV_HOME_STORE((arith<Operator::c>(ka == kReg ? r[op->a] : op->k, kb == kReg ? r[op->b] : op->k)), ch)
// The same with the variable stored as the left operand.
#define ORV_FUSED_SLOT_STEP(c, kb, ch) \
    fused_slot_##c##_##kb##_##ch: \
        ORV_HOME_STORE((arith<Operator::c>(number_of(slots[op->sa]), kb == kReg ? r[op->b] : op->k)), ch)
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
// clang-format on

// The loop: each pass as the block's loop would run it, its steps going
// straight on to the next one's code (a table of the steps' labels), with no
// loop between them; `v` is the pass's scratch value.
Flow for_straight(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, std::int64_t start,
                  std::int64_t end, std::int64_t step, bool floats) {
    Value v;
    // The counter's places are taken once, as for_ints takes them; a frame's
    // slots stay where they are while it runs.
    Value& counter_slot = frame.slots[s.slot];
    std::uint32_t& stamp = frame.stamps[s.slot];
    Value* slots = frame.slots.data();
    double r[kRegisters];
    const StraightOp* const program = program_now(s, frame, r);
    BarSeen seen;
    const PineBar* const fixed_bar = fixed_bar_of(rt, s, program, slots);
    bool range_yes = false;
    // The counter as the index steps read it: whole_of takes every float
    // counter from start to end where both are below 2^50 in size.
    CounterRead counted;
    counted.floats = floats;
    counted.whole =
        !floats || (std::max(start, -start) < (std::int64_t(1) << 50) && std::max(end, -end) < (std::int64_t(1) << 50));
    // In the order of the codes: the named steps, then the operators by
    // operator and operand kinds.
    // clang-format off
    static const void* const kSteps[] = {
        &&end, &&call, &&store, &&if_step, &&square, &&reset, &&eval, &&statement,
        &&store_home, &&past, &&item_set, &&store_home_checked, &&item_put, &&item, &&back, &&pure,
        &&item_at, &&item_put_at, &&back_at,
        ORV_ARITH_ALL(ORV_ARITH_LABEL) ORV_CHECKED_ALL(ORV_CHECKED_LABEL) ORV_FUSED_ALL(ORV_FUSED_LABEL)
        ORV_FUSED_SLOT_ALL(ORV_FUSED_SLOT_LABEL) ORV_RANGE_ALL(ORV_RANGE_LABEL) ORV_RANGE_ALL(ORV_RANGE_AND_LABEL)};
    // clang-format on
    static_assert(std::size(kSteps) == kStepCodes);
    FoundItems held[kHeldArrays];
    held_arrays_of(rt.ctx.heap, s, slots, held);
    // No step of a bar changes the serial.
    const std::uint32_t serial = rt.serial;
    const void* const first = kSteps[program->code];
    std::uint64_t passes = passes_of(start, end, step);
    const std::uint64_t total = passes;
    // Where no step reads the counter's slot in place (the head's `a` for
    // the program that follows it, `b` for the other), the slot is written
    // only before a step runs anything another way and as the loop ends or
    // stops, holding then what it would have.
    const StraightOp& head = s.straight[0];
    const bool lazy = (program == s.straight.data() + head.n ? head.b : head.a) != 0;
    const auto write_counter = [&](std::int64_t c) {
        if (shares(counter_slot.tag)) [[unlikely]]
            counter_slot = floats ? Value::floating(double(c)) : Value::integer(c);
        else put_reg(counter_slot, floats ? reg_float(double(c)) : reg_int(c));
    };
    // Set by each statement made another way before they are read, so a
    // pass needn't set them as it starts.
    Flow f = Flow::Normal;
    Pass p = Pass::Next;
    // Every statement stamps a slot with the bar's serial, which no step
    // changes: the counter's stamp is written once, as the first pass starts.
    if (passes != 0) stamp = serial;
    // Passes that run no loop of their own (the head's ka), none of which
    // reaches the next checkpoint, are counted as the loop starts: nothing
    // they run reads the count, and each would pass count_iteration's test.
    const bool ahead = s.straight[0].ka != 0 && rt.loop_iterations < rt.loop_check_at &&
                       passes < rt.loop_check_at - rt.loop_iterations;
    if (ahead) rt.loop_iterations += passes;
    for (std::int64_t counter = start; passes != 0; --passes, counter += step) {
        if (!ahead)
            if (Flow g = count_iteration(rt); g != Flow::Normal) [[unlikely]] {
                // The slot holds the last pass's counter, as it would have.
                if (lazy && passes != total) write_counter(counter - step);
                return g;
            }
        if (!lazy) write_counter(counter);
        r[kCounterReg] = double(counter);
        counted.counter = counter;
        // A text kept from the previous pass is let go before this pass runs.
        if (v.tag >= ValueTag::String) [[unlikely]]
            v = Value::na();
        const StraightOp* op = program;
        goto* first;
        // clang-format off
        ORV_ARITH_ALL(ORV_ARITH_STEP)
        ORV_CHECKED_ALL(ORV_CHECKED_STEP)
        ORV_FUSED_ALL(ORV_FUSED_STEP)
        ORV_FUSED_SLOT_ALL(ORV_FUSED_SLOT_STEP)
        ORV_RANGE_ALL(ORV_RANGE_STEP)
        ORV_RANGE_ALL(ORV_RANGE_AND_STEP)
        // clang-format on
    end:
        goto next_pass;
    call:
        // A float evaluator only reads, and moves no bar: the bar found stays;
        // the arrays found are let go all the same.
        ORV_SYNC_COUNTER();
        seen.forget_arrays();
        r[op->dst] = op->x->num(rt, *op->x, frame, outer);
        ORV_NEXT();
    store:
        if (store_made(rt, frame, slots, r, *op)) [[likely]]
            ORV_NEXT();
        goto store_failed;
    store_home:
        ORV_HOME_STORE(r[op->a], false)
    store_home_checked:
        ORV_HOME_STORE(r[op->a], true)
    store_na:
        // The tree's register form gives na here, as the block's loop stores
        // it; the home holds NaN, which the steps read as they read na.
        put_reg(slots[op->sa], kRegNa);
        r[op->dst] = kNaN;
        ORV_NEXT();
    store_failed:
        ORV_SYNC_COUNTER();
        f = run_block_stmt(rt, *op->entry, std::uint16_t(kStmtStore | (op->form & (kStmtStamp | kStmtWhole))), frame,
                           outer, v);
        ORV_GO_ON();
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
        ORV_SYNC_COUNTER();
        bool yes = false, made = false;
        if (op->a) made = op->b ? flat_logic<true>(rt, c, frame, yes) : flat_logic<false>(rt, c, frame, yes);
        if (!made) {
            f = c.test(rt, c, frame, outer, yes);
            ORV_GO_ON();
        }
        if (!yes) op = program + op->sb - 1;
        ORV_NEXT();
    }
    range_failed : {
        // What the kRange step couldn't make, through the condition's test.
        const Expr& c = *op->x;
        ORV_SYNC_COUNTER();
        range_yes = false;
        f = c.test(rt, c, frame, outer, range_yes);
        ORV_GO_ON();
        if (!range_yes) op = program + op->sb - 1;
        ORV_NEXT();
    }
    past : {
        const PineBar* bar = op->sc ? fixed_bar : seen.at(rt, offset_of(*op, slots));
        r[op->dst] = bar ? (&bar->open)[op->ka] : kNaN;
        ORV_NEXT();
    }
    item_set:
        rt.line = op->entry->line;
        if (item_set_made(rt, *op, slots, r, v, seen)) [[likely]] {
            if (rt.ctx.heap.work >= kWorkPerClockRead) [[unlikely]] {
                ORV_SYNC_COUNTER();
                f = heap_guard_stop(rt);
                if (!goes_on(f, p)) ORV_PASS_ENDS();
            }
            ORV_NEXT();
        }
        ORV_SYNC_COUNTER();
        f = op->x->eval(rt, *op->x, frame, outer, v);
        ORV_GO_ON();
        ORV_NEXT();
    item_put:
        rt.line = op->entry->line;
        if (!item_put_made(rt, *op, slots, r, v, seen, counted)) [[unlikely]]
            goto item_put_failed;
    item_put_done:
        if (rt.ctx.heap.work >= kWorkPerClockRead) [[unlikely]] {
            ORV_SYNC_COUNTER();
            f = heap_guard_stop(rt);
            if (!goes_on(f, p)) ORV_PASS_ENDS();
        }
        ORV_NEXT();
    item_put_failed:
        ORV_SYNC_COUNTER();
        f = op->x->eval(rt, *op->x, frame, outer, v);
        ORV_GO_ON();
        ORV_NEXT();
    item : {
        double x = kNaN;
        std::uint64_t k = std::uint64_t(op->m);
        bool ints = true;
        if (op->sc != kNoSlot) {
            std::int64_t b = 0;
            bool floats = false;
            ints = counted.read(slots, op->sc, op->kb & kIndexCounter, op->kb & kIndexFixed, b, floats) &&
                   (!floats || beside_floats(std::int64_t(op->m)));
            k = std::uint64_t(int_op<Operator::Add>(b, op->m));
        }
        // As array_item finds the item, and counts the array's items.
        PineHeap& heap = rt.ctx.heap;
        if (ints) x = item_at(heap, seen.array(heap, slots[op->sa]), k);
        r[op->dst] = x;
        ORV_NEXT();
    }
    item_at:
        // The counter as kItem reads it, its addend one a float counter can
        // stand beside. A float counter too large for whole_of (2^50 and
        // over) is read here as it is: an index from it lies outside every
        // array but where the addend takes it back inside, and there the
        // float sum the general read makes is the same whole number.
        r[op->dst] = item_at(rt.ctx.heap, held[op->b], std::uint64_t(int_op<Operator::Add>(counter, op->m)));
        ORV_NEXT();
    item_put_at:
        // A counter of 2^50 or over is outside every array, as kItemPut
        // finds it.
        rt.line = op->entry->line;
        if (item_put_in(rt, *op, r, v, held[op->b], std::uint64_t(counter))) [[likely]]
            goto item_put_done;
        goto item_put_failed;
    back : {
        double x = kNaN;
        std::int64_t a = 0, b = 0;
        bool floats = false;
        bool ints = counted.read(slots, op->sc, op->kb & kIndexCounter, op->kb & kIndexFixed, a, floats);
        std::int64_t n = int_op<Operator::Add>(a, op->m);
        if (op->sd != kNoSlot) {
            ints = ints && counted.read(slots, op->sd, op->kb & kOffsetCounter, op->kb & kOffsetFixed, b, floats);
            n = int_step(op->ka ? Operator::Sub : Operator::Add, n, b);
        }
        if (floats && !beside_floats(std::int64_t(op->m))) ints = false;
        if (ints && n >= 0) [[likely]]
            x = past_float(frame, slots, op->sa, n);
        r[op->dst] = x;
        ORV_NEXT();
    }
    back_at : {
        // The counter as kBack reads it, as kItemAt does: one too large for
        // whole_of gives an offset past every value held but where the fixed
        // slot takes it back, and there the float sum is the same.
        double x = kNaN;
        std::int64_t a = 0;
        bool floats = false;
        if (counted.read(slots, op->sc, false, true, a, floats)) [[likely]] {
            // A negative offset is large here, past every value held.
            const std::int64_t n =
                int_step(op->ka ? Operator::Sub : Operator::Add, int_op<Operator::Add>(a, op->m), counter);
            x = past_float(frame, slots, op->sa, n);
        }
        r[op->dst] = x;
        ORV_NEXT();
    }
    pure : {
        double x[2] = {r[op->a], op->k};
        if (op->ka == kSlot) x[0] = slots[op->sa].tag == ValueTag::Float ? slots[op->sa].f : kNaN;
        r[op->dst] = std::isnan(x[0]) || (op->n == 2 && std::isnan(x[1])) ? kNaN : op->x->native->pure_numeric->fn(x);
        ORV_NEXT();
    }
    square : {
        double x = r[op->a];
        if (op->ka == kSlot) x = slots[op->sa].tag == ValueTag::Float ? slots[op->sa].f : kNaN;
        r[op->dst] = std::isnan(x) ? kNaN : square_as_pow(x);
        ORV_NEXT();
    }
    reset:
        make_na(v);
        ORV_NEXT();
    // A program with either of these two steps never leaves the counter's
    // slot to the loop (counter_kept_by_loop), so neither writes it.
    eval:
        rt.line = op->entry->line;
        f = op->x->eval(rt, *op->x, frame, outer, v);
        ORV_GO_ON();
        ORV_NEXT();
    statement:
        f = run_statement(rt, *op->entry, frame, outer, v);
        ORV_GO_ON();
        ORV_NEXT();
    next_pass:;
    }
    if (lazy && total != 0) write_counter(std::int64_t(std::uint64_t(start) + (total - 1) * std::uint64_t(step)));
    return Flow::Normal;
}

#undef ORV_RANGE_AND_STEP
#undef ORV_RANGE_STEP
#undef ORV_RANGE_BODY
#undef ORV_FUSED_SLOT_STEP
#undef ORV_FUSED_STEP
#undef ORV_HOME_STORE
#undef ORV_CHECKED_STEP
#undef ORV_ARITH_STEP
#undef ORV_RANGE_AND_LABEL
#undef ORV_RANGE_LABEL
#undef ORV_FUSED_SLOT_LABEL
#undef ORV_FUSED_LABEL
#undef ORV_CHECKED_LABEL
#undef ORV_ARITH_LABEL
#undef ORV_RANGE_ALL
#undef ORV_RANGE_B
#undef ORV_FUSED_SLOT_ALL
#undef ORV_FUSED_SLOT_A
#undef ORV_FUSED_ALL
#undef ORV_FUSED_A
#undef ORV_FUSED_B
#undef ORV_CHECKED_ALL
#undef ORV_CHECKED_A
#undef ORV_CHECKED_B
#undef ORV_ARITH_ALL
#undef ORV_ARITH_A
#undef ORV_ARITH_B
#undef ORV_GO_ON
#undef ORV_SYNC_COUNTER
#undef ORV_PASS_ENDS
#undef ORV_NEXT

}  // namespace orv::pine::detail

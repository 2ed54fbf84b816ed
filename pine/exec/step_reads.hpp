// What the step programs' loop (step_run.cpp) reads and stores with: the
// bars, arrays, past values and counters it finds once and keeps, the
// stores and array sets as their statements make them, and the whole
// trees' steps. Private to the step programs' loop.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "pine/exec/forms.hpp"
#include "pine/exec/registers.hpp"
#include "pine/exec/steady_run.hpp"
#include "pine/exec/steps.hpp"

namespace orv::pine::detail {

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
[[gnu::always_inline]] inline bool range_made(const Step& op, const PineBar& bar, const double* r, bool& yes) {
    const double p0 = bar_price(bar, op.ka);
    if (std::isnan(p0)) return false;
    const bool l = range_compare<C0>(p0, r[op.dst]);
    // op.a: an and (an or where not); op.b: lazy.
    const bool is_and = And || op.a;
    if (op.b && logic_decided(is_and, l)) {
        yes = l;
        return true;
    }
    const double p1 = bar_price(bar, op.kb);
    if (std::isnan(p1)) return false;
    yes = logic_op(is_and, l, range_compare<C1>(p1, r[kTemps + op.form]));
    return true;
}

// The places back of a step's past read: its literal, or a slot holding an
// int that isn't negative (in_place_offset); past every bar for the rest.
[[gnu::always_inline]] inline std::uint64_t offset_of(const Step& op, const Value* slots) {
    if (op.sa == kNoSlot) return op.n;
    const Value& o = slots[op.sa];
    return o.tag == ValueTag::Int && o.i >= 0 ? std::uint64_t(o.i) : ~std::uint64_t(0);
}

// The loop's counter as an index step reads its slot: as whole_of reads
// it, taken from the loop itself where the step's flag says the slot is
// the counter and `whole` that every counter is one whole_of takes (an int,
// or a float below 2^50 in size). And a slot no pass sets (the step's
// fixed flag), read by whole_of once: the last such slot read is kept.
// The counter is given to each read, not kept here: a pass then needn't
// store it for the few steps that read it.
struct CounterRead {
    bool floats = false;  // the counter is a float
    bool whole = false;
    std::uint16_t fixed = kNoSlot;  // the fixed slot last read, and what whole_of made of it
    bool fixed_whole = false, fixed_floats = false;
    std::int64_t fixed_k = 0;
    [[gnu::always_inline]] bool read(const Value* slots, std::uint16_t slot, bool is_counter, bool is_fixed,
                                     std::int64_t counter, std::int64_t& k, bool& f) {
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

// An item an onward loop's kItemAt step reads where the loop counted its
// items as it started: at the counter itself (straight_body), inside; NaN
// unless a float.
[[gnu::always_inline]] inline double item_ahead(const FoundItems& from, std::int64_t counter) {
    return branch_number(from.data[std::size_t(counter)]);
}

// Whether every item steps `from` to `to` read lies inside its array at
// this pass's counter, where they read items alone of the reads that may
// fail the general walk (a kFusedSlot step's ka 2): none of them fails
// there; an item not at the counter can't be told here. Where they do, their
// arrays' items are counted again, as the block's loop reads them again
// making its na another way (false where that brings the clock due, which
// that read then reads).
[[gnu::noinline]] inline bool items_inside(PineHeap& heap, const Step* from, const Step* to, const FoundItems* held,
                                           std::int64_t counter) {
    std::uint64_t again = 0;
    for (const Step* op = from; op != to; ++op) {
        if (op->code == kItem) return false;
        if (op->code == kItemAt) {
            if (op->b >= kHeldArrays || std::uint64_t(int_op<Operator::Add>(counter, op->m)) >= held[op->b].size)
                return false;
            again += held[op->b].size;
        }
    }
    if (heap.work + again >= kWorkPerClockRead) return false;
    heap.work += again;
    return true;
}

// What a pass of an onward loop's item steps counts (`counts` of them at
// the counter an array, 4 bits each: straight_body) where every one lies
// inside its array at each counter from lo to hi, and so counts on every
// pass; 0 where one may not.
[[gnu::always_inline]] inline std::uint64_t items_per_pass(std::uint16_t counts, const FoundItems* held,
                                                           std::int64_t lo, std::int64_t hi) {
    std::uint64_t per = 0;
    bool inside = lo >= 0;
    // Up to the last array the items lie in, most loops' first or second.
    for (unsigned left = counts, k = 0; left != 0; left >>= 4, ++k) {
        const unsigned c = left & 15;
        if (c == 0) continue;
        inside = inside && std::uint64_t(hi) < held[k].size;
        per += c * held[k].size;
    }
    return inside ? per : 0;
}

// What the item steps of a loop whose every item lies inside its array
// counted: `per` a pass over the passes before the one of `passes` left,
// and in that one those from `from` to `to` (each set among them was made).
[[gnu::noinline]] inline void items_made(PineHeap& heap, std::uint64_t total, std::uint64_t passes, std::uint64_t per,
                                         const Step* from, const Step* to, const FoundItems* held) {
    std::uint64_t made = (total - passes) * per;
    for (; from != to; ++from)
        if (held_item_step(from->code) >= 0) made += held[from->b].size;
    heap.work += made;
}

// A variable's float n places back as num_back_tree reads it: its slot at
// 0, its ring past that; NaN for none (a negative n among them) and for any
// other value.
[[gnu::always_inline]] inline double past_float(const PineFrame& frame, const Value* slots, std::uint16_t slot,
                                                std::int64_t n) {
    const Value* at = value_back(frame, slots, slot, std::uint64_t(n));
    return at && at->tag == ValueTag::Float ? at->f : kNaN;
}

// A kBackAt step's reads as the loop runs: its fixed slot read once (plus
// the step's m) and its variable's ring found once, as the step first runs
// (a program has one such step). No pass sets the fixed slot or pushes a
// value into a ring, so each pass reads what num_back_tree would; the slot
// itself (an offset of 0) is read as it is then, as a store of the pass may
// set it.
struct PastAt {
    const Step* step = nullptr;
    // The ring's place of the offset n (its head plus its length, less n) is
    // `from` plus `by` times the counter (by 1 or -1, as the step adds or
    // takes the counter from the fixed slot; 0 where the fixed slot isn't
    // whole, and nothing is read), which wraps as int_step does. Six words
    // and no more: every instance of the runner holds one in its frame,
    // and a larger frame slowed the bars' column program.
    std::uint64_t from = 0, by = 0;
    const Value* buf = nullptr;
    std::size_t head = 0, len = 0;  // no value held until the step is found
    [[gnu::always_inline]] double read(const Step& op, const PineFrame& frame, const Value* slots, CounterRead& counted,
                                       std::int64_t counter) {
        const std::uint64_t k = from + by * std::uint64_t(counter);
        // From 1 to len places back (nearly every read), one test: the ring's
        // place n back, as find_back finds it. A negative offset lies past
        // every value held.
        if (k - head < len) [[likely]]
            return held(k);
        return rest(op, frame, slots, counted, counter);
    }
    // Past the ring's end where the place lies before its head: no branch,
    // either being as likely.
    [[gnu::always_inline]] double held(std::uint64_t k) const {
        const std::size_t wrap = k >= len ? len : 0;
        return float_or_nan(buf[k - wrap]);
    }
    [[gnu::always_inline]] static double float_or_nan(const Value& at) {
        if (at.tag == ValueTag::Float) [[likely]]
            return at.f;
        return kNaN;
    }
    // An offset of 0 or past the ring, or the step's first read.
    [[gnu::noinline]] double rest(const Step& op, const PineFrame& frame, const Value* slots, CounterRead& counted,
                                  std::int64_t counter) {
        if (&op != step) find(op, frame, slots, counted);
        const std::uint64_t k = from + by * std::uint64_t(counter);
        if (k - head < len) return held(k);
        // An offset of 0: the ring's head plus its length.
        return by != 0 && k == head + len ? float_or_nan(slots[op.sa]) : kNaN;
    }
    [[gnu::always_inline]] void find(const Step& op, const PineFrame& frame, const Value* slots, CounterRead& counted) {
        step = &op;
        std::int64_t a = 0;
        bool floats_read = false;
        const bool whole = counted.read(slots, op.sc, false, true, 0, a, floats_read);
        const std::int64_t base = int_op<Operator::Add>(a, op.m);
        buf = nullptr;
        head = len = 0;
        if (whole && op.sa < frame.rings.size()) {
            const HistoryRing& ring = frame.rings[op.sa];
            buf = ring.buf.data();
            head = ring.head;
            len = ring.len;
        }
        from = head + len - std::uint64_t(base);
        by = !whole ? 0 : op.ka ? 1 : ~std::uint64_t(0);
    }
};

// The items of the arrays a loop's kItemAt and kItemPutAt steps read and set
// (their slots in the head's m), as the loop starts: none (no data) for a
// variable that holds no array. Nothing a pass of such a loop runs changes
// what any of them finds (straight_body).
inline void held_arrays_of(PineHeap& heap, const Stmt& s, const Value* slots, FoundItems* held) {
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
inline constexpr std::uint64_t kNoBar = ~std::uint64_t(0);
inline constexpr std::uint32_t kNoArray = ~std::uint32_t(0);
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
                if (!bar_is_gap(b)) bar = &b;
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
inline const Step* program_now(const Stmt& s, const PineFrame& frame, double* r) {
    const Step& head = s.straight[0];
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
inline const PineBar* fixed_bar_of(const PineRuntime& rt, const Stmt& s, const Step* program, const Value* slots) {
    const Step& head = s.straight[0];
    if (program != s.straight.data() + 1 || head.form == kNoSlot) return nullptr;
    Step at;
    at.sa = head.form;
    BarSeen once;
    return once.at(rt, offset_of(at, slots));
}

// The passes the counter makes, as for_ints counts them (the bounds and
// step are well inside the int range).
inline std::uint64_t passes_of(std::int64_t start, std::int64_t end, std::int64_t step) {
    // Most loops count by one, which needs no division.
    if (step == 1) return start <= end ? std::uint64_t(end) - std::uint64_t(start) + 1 : 0;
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
template <bool P>
[[gnu::always_inline]] inline bool store_made(PineRuntime& rt, PineFrame& frame, Value* slots, double* r,
                                              const Step& op) {
    Value& slot = P ? *op.place : slots[op.sa];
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
[[gnu::always_inline]] inline bool item_set_made(PineRuntime& rt, const Step& op, Value* slots, const double* r,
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
// Counted ahead (Counted false), the index is inside and the loop counts it.
// The pass's value is made na as the evaluator leaves it, but by an onward
// loop (Scratch false), whose passes never read it: a text left there by a
// statement made another way is let go as the next pass starts (kPassLetGo).
template <bool Counted = true, bool Scratch = true>
[[gnu::always_inline]] inline bool item_put_in(PineRuntime& rt, const Step& op, const double* r, Value& v,
                                               const FoundItems& to, std::uint64_t put) {
    const double x = r[op.a];
    PineHeap& heap = rt.ctx.heap;
    // A negative index is large here, outside the array (and an array not
    // found has no items).
    if (std::isnan(x) || (Counted && put >= to.size)) [[unlikely]]
        return false;
    if constexpr (Counted) heap.work += to.size;
    // An item with nothing to share is written in place.
    Value& item = to.data[std::size_t(put)];
    if (!shares(item.tag)) [[likely]]
        put_reg(item, reg_float(x));
    else item = value_of(reg_float(x));
    if (Scratch && v.tag != ValueTag::Na) [[unlikely]]
        make_na(v);
    return true;
}

// A kItemPut step as array.set's evaluator makes it: its index an int, the
// item inside the array and the float made a number; false for the rest,
// with nothing changed.
[[gnu::always_inline]] inline bool item_put_made(PineRuntime& rt, const Step& op, Value* slots, const double* r,
                                                 Value& v, BarSeen& seen, CounterRead& c, std::int64_t counter) {
    std::uint64_t put = op.n;
    if (op.sc != kNoSlot) {
        std::int64_t k = 0;
        bool floats = false;
        if (!c.read(slots, op.sc, op.kb & kIndexCounter, op.kb & kIndexFixed, counter, k, floats)) [[unlikely]]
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

// The bar ring as bar_back reaches it, the places back counted from the
// newest bar's place, worked out once a bar of the steady body's program.
struct BarView {
    const PineBar* bars = nullptr;
    std::size_t held = 0;
    std::size_t newest = 0;
    // A bar's price n bars back, as past_price_at reads it; NaN where there is none.
    [[gnu::always_inline]] double price(std::uint64_t n, std::uint8_t code) const {
        if (n >= held) [[unlikely]]
            return kNaN;
        const std::size_t k = newest - std::size_t(n);
        const PineBar& b = bars[k >= held ? k - held : k];
        if (bar_is_gap(b)) [[unlikely]]
            return kNaN;
        return bar_price(b, code);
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
// compare_flag the same way.
template <Operator C>
[[gnu::always_inline]] inline int test_of(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) [[unlikely]]
        return -1;
    return compare<C>(a, b);
}

// A variable's value n >= 1 places back, in its ring: the ring found once
// (P, `placed`), or the frame's ring of slot `slot`; none past the values held.
template <bool P>
[[gnu::always_inline]] inline const Value* ring_back(const PineFrame& frame, std::uint16_t slot,
                                                     const HistoryRing* placed, std::uint64_t n) {
    if constexpr (P) return placed->find_back(std::size_t(n));
    else return frame.rings[slot].find_back(std::size_t(n));
}

// The whole trees' steps (kRunSum, kRunMean, kCross). The tests read a bar
// field, most often the bar's index, an int on every bar: that kind is a
// branch of its own, with no 1, 0 or -1 made for it. `price` reads a bar's
// price n bars back, NaN where there is none.
template <Operator Code, Operator Inner, Operator Test, bool P, class Price>
[[gnu::always_inline]] inline double run_sum(const PineRuntime& rt, const Value* slots, const Step& op,
                                             const Price& price) {
    const double s = arith<Inner>(number_of(named<P, false>(rt, slots, op.sa, op.pa)),
                                  number_of(named<P, true>(rt, slots, op.sb, op.pb)));
    const Value& c = named<P, true>(rt, slots, op.sc, op.pc);
    double b;
    if (c.tag == ValueTag::Int) [[likely]] {
        b = compare<Test>(c.i, op.m) ? price(op.n, op.ka) : op.k;
    } else {
        const int t = int_test<Test>(c, op.m);
        b = t < 0 ? kNaN : t ? price(op.n, op.ka) : op.k;
    }
    return arith<Code>(s, b);
}

// Its divisor may be 0 or not: one division serves both.
template <Operator Test, bool P>
[[gnu::always_inline]] inline double run_mean(const PineRuntime& rt, const Value* slots, const Step& op) {
    const Value& c = named<P, true>(rt, slots, op.sc, op.pc);
    if (c.tag == ValueTag::Int) [[likely]] {
        if (!compare<Test>(c.i, op.m)) return op.k2;
    } else {
        const int t = int_test<Test>(c, op.m);
        if (t < 0) [[unlikely]]
            return kNaN;
        if (t == 0) return op.k2;
    }
    return arith<Operator::Div>(number_of(named<P, false>(rt, slots, op.sa, op.pa)), op.k);
}

template <Operator Now, Operator Before, bool P>
[[gnu::always_inline]] inline double run_cross(const PineRuntime& rt, const PineFrame& frame, const Value* slots,
                                               const Step& op) {
    const int l = test_of<Now>(compare_number(named<P, false>(rt, slots, op.sa, op.pa)),
                               compare_number(named<P, false>(rt, slots, op.sb, op.pb)));
    if (l < 0) [[unlikely]]
        return kNaN;
    if (op.b && l == 0) return 0.0;
    const Value* a = ring_back<P>(frame, op.sc, op.ra, op.n);
    const Value* b = ring_back<P>(frame, op.sd, op.rb, std::uint64_t(op.m));
    const int x = test_of<Before>(a ? compare_number(*a) : kNaN, b ? compare_number(*b) : kNaN);
    return x < 0 ? kNaN : l && x ? 1.0 : 0.0;
}

// A plotted tree's column program (column_program) down a run of bars, up
// to kColumnRows of them at a time (a chunk): the columns its steps write,
// and the row of the plot it fills. The operator steps run down whole
// columns, kColumnRows long whatever the bars, which makes them loops the
// compiler makes in vector registers: the rows past the bars hold zeros
// their leaf steps put there, and no operator traps on them.
struct ColumnBars {
    const std::vector<Step>* program = nullptr;
    const series::Bar* bars = nullptr;
    std::size_t count = 0;
    std::int64_t first_index = 0;
    double* row = nullptr;
    // The chunk's bars: bars[from] on, n of them.
    std::size_t from = 0, n = 0;
    std::array<std::array<double, kColumnRows>, kColumns> f;
    std::array<std::array<std::int64_t, kColumnRows>, kColumns> i;
    // The rows an int operator made na (by a zero).
    std::array<std::uint8_t, kColumnRows> na;

    // The next chunk of bars; false once every bar is plotted.
    [[gnu::always_inline]] bool next() {
        from += n;
        if (from >= count) return false;
        n = std::min(kColumnRows, count - from);
        na.fill(0);
        return true;
    }
    // A leaf's column: its value on each of the n bars, zeros past them.
    template <class T, class F>
    [[gnu::always_inline]] void leaf(T* out, F value) {
        for (std::size_t j = 0; j < n; ++j) out[j] = value(j);
        if (n < kColumnRows) [[unlikely]]
            std::fill(out + n, out + kColumnRows, T{});
    }
    void price(const Step& op) {
        constexpr double series::Bar::*prices[] = {&series::Bar::open, &series::Bar::high, &series::Bar::low,
                                                   &series::Bar::close, &series::Bar::volume};
        const series::Bar* b = bars + from;
        const auto price = prices[op.ka];
        leaf(f[op.dst].data(), [&](std::size_t j) { return b[j].*price; });
    }
    void time(const Step& op) {
        const series::Bar* b = bars + from;
        leaf(i[op.dst].data(), [&](std::size_t j) { return b[j].time; });
    }
    void index(const Step& op) {
        const std::int64_t first = first_index + std::int64_t(from);
        leaf(i[op.dst].data(), [&](std::size_t j) { return first + std::int64_t(j); });
    }
    void to_float(const Step& op) {
        double* a = f[op.dst].data();
        const std::int64_t* b = i[op.dst].data();
        for (std::size_t j = 0; j < kColumnRows; ++j) a[j] = double(b[j]);
    }
    void neg_float(const Step& op) {
        double* a = f[op.dst].data();
        for (std::size_t j = 0; j < kColumnRows; ++j) a[j] = -a[j];
    }
    void neg_int(const Step& op) {
        std::int64_t* a = i[op.dst].data();
        for (std::size_t j = 0; j < kColumnRows; ++j) a[j] = std::int64_t(0 - std::uint64_t(a[j]));
    }
    template <Operator C>
    void floats(const Step& op) {
        double* a = f[op.dst].data();
        const double* b = f[op.dst + 1].data();
        for (std::size_t j = 0; j < kColumnRows; ++j) a[j] = float_op<C>(a[j], b[j]);
    }
    template <Operator C>
    void float_lit(const Step& op) {
        double* a = f[op.dst].data();
        const double b = op.k;
        for (std::size_t j = 0; j < kColumnRows; ++j) a[j] = float_op<C>(a[j], b);
    }
    template <Operator C>
    void lit_float(const Step& op) {
        double* a = f[op.dst].data();
        const double b = op.k;
        for (std::size_t j = 0; j < kColumnRows; ++j) a[j] = float_op<C>(b, a[j]);
    }
    // An int operator of two int columns; na where int_op_na says so. /
    // gives a float, made as binary_op makes it.
    template <Operator C>
    void ints(const Step& op) {
        std::int64_t* a = i[op.dst].data();
        const std::int64_t* b = i[op.dst + 1].data();
        if constexpr (C == Operator::Div) {
            double* out = f[op.dst].data();
            for (std::size_t j = 0; j < kColumnRows; ++j) out[j] = float_op<C>(double(a[j]), double(b[j]));
        } else {
            for (std::size_t j = 0; j < kColumnRows; ++j) {
                const bool gone = int_op_na<C>(b[j]);
                na[j] |= std::uint8_t(gone);
                a[j] = gone ? 0 : int_op<C>(a[j], b[j]);
            }
        }
    }
    // The program's end (`end`): column 0 plotted into the chunk's row (its
    // loop down the chunk's bars ran a tenth slower where it crossed a line).
    ORV_LOOPS_ON_LINES void plot(const Step& end) {
        double* const v = f[0].data();
        if (end.a) {
            // An infinity is a gap (plot_output), made down the column.
            for (std::size_t j = 0; j < kColumnRows; ++j) v[j] = plot_output(v[j]);
        } else {
            const std::int64_t* const ints = i[0].data();
            for (std::size_t j = 0; j < kColumnRows; ++j) v[j] = double(ints[j]);
        }
        if (end.b)
            for (std::size_t j = 0; j < kColumnRows; ++j) v[j] = na[j] ? kNaN : v[j];
        // A bar with no prices has na fields, and an operator of na is na.
        double* const out = row + from;
        const series::Bar* b = bars + from;
        if (end.ka) {
            for (std::size_t j = 0; j < n; ++j) out[j] = bar_is_gap(b[j]) ? kNaN : v[j];
        } else {
            std::copy(v, v + n, out);
        }
    }
};

}  // namespace orv::pine::detail

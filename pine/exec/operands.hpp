// The interpreter's shared parts: the evaluation of a node through its chosen
// evaluator, operand reads in place, bar values, and the memory, time and
// loop guards. Private to the interpreter's files.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "pine/exec/number_rule.hpp"
#include "pine/run.hpp"
#include "series/ta.hpp"

namespace orv::pine::detail {

using series::kNaN;

[[gnu::noinline]] void grow_arg_pool(PineRuntime& rt);
// The runtime's list for the next nesting level of calls, taken.
[[gnu::always_inline]] inline std::vector<Value>* pooled_list(PineRuntime& rt) {
    if (rt.arg_top == rt.arg_pool.size()) [[unlikely]]
        grow_arg_pool(rt);
    return rt.arg_pool[rt.arg_top++].get();
}

// An argument list borrowed from the runtime's pool for one call.
class ArgList {
public:
    explicit ArgList(PineRuntime& rt) : rt_(rt) {
        v_ = pooled_list(rt);
        v_->clear();
    }
    ~ArgList() {
        v_->clear();
        --rt_.arg_top;
    }
    std::vector<Value>& operator*() { return *v_; }
    std::vector<Value>* operator->() { return v_; }

private:
    PineRuntime& rt_;
    std::vector<Value>* v_;
};

// The general evaluator, for nodes whose kind has no evaluator of its own.
Flow eval_tree(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out);
Flow exec_stmt(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);

// Calls (calls.cpp): a user function with its arguments in `args`; a
// built-in with its arguments bound; a method call whose receiver and
// arguments are in `list` (the receiver first); a method call's node.
Flow call_user_function(PineRuntime& rt, std::uint16_t index, std::uint16_t site, std::vector<Value>& args,
                        PineFrame& frame, PineFrame* outer, Value& out);
Flow run_native(PineRuntime& rt, const NativeEntry& entry, const std::vector<Value>& args, Value& state, Value& out);
Flow call_method(PineRuntime& rt, const Expr& e, ArgList& list, PineFrame& frame, PineFrame* outer, Value& out);
Flow eval_call(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out);

// Evaluates a node through the evaluator chosen for it.
[[gnu::always_inline]] inline Flow ev(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    // The two commonest leaves without a call.
    if (e.kind == ExprKind::FrameVar) {
        out = frame.slots[e.slot];
        return Flow::Normal;
    }
    if (e.kind == ExprKind::Literal) {
        out = e.value;
        return Flow::Normal;
    }
    return e.eval ? e.eval(rt, e, frame, outer, out) : eval_tree(rt, e, frame, outer, out);
}

// A value as an operator of the float forms and straight programs reads it
// beside a float: a float as it is, an int made a float (as the general
// operator makes it), NaN for the rest.
[[gnu::always_inline]] inline double number_of(const Value& v) {
    if (v.tag == ValueTag::Float) [[likely]]
        return v.f;
    return v.tag == ValueTag::Int ? double(v.i) : kNaN;
}

[[gnu::always_inline]] inline bool truth_of(const Value& v) { return v.tag == ValueTag::Bool ? v.flag : truth(v); }

// A condition of no test made to its value, and that value's truth. Out of
// line, so that the tests calling cond hold no value of their own and can
// hand over to their last condition's test.
[[gnu::noinline]] Flow cond_of_value(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes);
// cond of a condition of no test (a variable's truth too), out of line.
[[gnu::noinline]] Flow cond_untested(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes);

// Evaluates a condition to a flag: comparisons, and, or and not through
// their tests, which make no value; any other node through its evaluator.
[[gnu::always_inline]] inline Flow cond(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes) {
    if (e.test) return e.test(rt, e, frame, outer, yes);
    // A variable's truth where it lies, as its value would give it.
    if (e.kind == ExprKind::FrameVar) {
        yes = truth_of(frame.slots[e.slot]);
        return Flow::Normal;
    }
    return cond_of_value(rt, e, frame, outer, yes);
}

// cond as a test's last step: the condition's test handed over to, the
// rest out of line, so that the caller keeps nothing across it.
[[gnu::always_inline]] inline Flow cond_last(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer,
                                             bool& yes) {
    if (e.test) return e.test(rt, e, frame, outer, yes);
    return cond_untested(rt, e, frame, outer, yes);
}

[[gnu::always_inline]] inline void assign_slot(PineRuntime& rt, PineFrame& f, std::uint16_t slot, Value v) {
    f.slots[slot] = std::move(v);
    f.stamps[slot] = rt.serial;
}

// A variable's value n places back where it lies: its slot (`slots`, the
// frame's) at 0, its ring past that; none past the values the ring holds.
// Every form reads a variable's past value through this.
[[gnu::always_inline]] inline const Value* value_back(const PineFrame& f, const Value* slots, std::uint16_t slot,
                                                      std::uint64_t n) {
    return n == 0 ? &slots[slot] : f.rings[slot].find_back(std::size_t(n));
}
// The same as a value: na where there is none.
[[gnu::always_inline]] inline Value history_value(const PineFrame& f, std::uint16_t slot, std::uint64_t n) {
    const Value* v = value_back(f, f.slots.data(), slot, n);
    return v ? *v : Value::na();
}

Value field_of_bar(const PineRuntime& rt, const PineBar& b, std::uint8_t code, std::uint64_t n);
[[gnu::noinline]] Value bar_value_worked_out(const PineRuntime& rt, const PineBar& b, std::uint8_t code,
                                             std::uint64_t n);

// A bar's price of code `code` (open to volume), where it lies: every form
// reads a bar's past price through this.
[[gnu::always_inline]] inline double bar_price(const PineBar& b, std::uint8_t code) {
    // The prices follow one another in the bar, in the order of their codes.
    static_assert(offsetof(PineBar, high) == offsetof(PineBar, open) + 8 &&
                  offsetof(PineBar, volume) == offsetof(PineBar, open) + 32);
    static_assert(series::bar_field::Open == 0 && series::bar_field::High == 1 && series::bar_field::Low == 2 &&
                  series::bar_field::Close == 3 && series::bar_field::Volume == 4);
    return (&b.open)[code];
}

// The bar's own prices are read in place; the rest are worked out.
[[gnu::always_inline]] inline Value bar_value_back(const PineRuntime& rt, std::uint8_t code, std::uint64_t n) {
    if (n >= rt.ctx.bar_len()) return Value::na();
    const PineBar& b = rt.ctx.bar_back(std::size_t(n));
    if (!series::is_bar_price(code) || bar_is_gap(b)) [[unlikely]]
        return bar_value_worked_out(rt, b, code, n);
    return Value::floating(bar_price(b, code));
}

Flow field_index_of(PineRuntime& rt, std::uint16_t type, std::string_view name, std::size_t& index);

// The place of field `name` in an object of `type`: from the field's places
// (FieldPlaces) where its type has it, else looked up by name, which fails
// as it always did for a field the type lacks.
[[gnu::always_inline]] inline Flow field_place(PineRuntime& rt, const std::vector<std::uint16_t>* places,
                                               std::uint16_t type, std::string_view name, std::size_t& index) {
    if (places && type < places->size()) {
        if (const std::uint16_t k = (*places)[type]; k != kNoField) [[likely]] {
            index = k;
            return Flow::Normal;
        }
    }
    return field_index_of(rt, type, name, index);
}

[[gnu::noinline]] Flow check_time(PineRuntime& rt);

// The bytes a value adds to a text it is joined to with +.
inline std::uint64_t text_bytes(const Value& v) {
    if (v.tag == ValueTag::String) return v.len;
    return v.tag == ValueTag::Bool ? 1 : 24;  // numbers print in at most 24 characters; na as NaN
}

Flow string_too_long(PineRuntime& rt);

// Built-ins that went through this many collection items make the clock be
// read, so that a loop of a few long calls still stops at the time limit.
constexpr std::uint64_t kWorkPerClockRead = 1u << 22;

[[gnu::noinline]] Flow heap_guard_stop(PineRuntime& rt);

// Whether heap_guard stops here: over the memory budget, or the clock due.
[[gnu::always_inline]] inline bool heap_guard_due(const PineRuntime& rt) {
    return !memory_allows(rt.ctx, 0) || rt.ctx.heap.work >= kWorkPerClockRead;
}

// After every built-in call: the memory budget, and the clock once enough
// collection items went through the built-ins.
[[gnu::always_inline]] inline Flow heap_guard(PineRuntime& rt) {
    if (heap_guard_due(rt)) [[unlikely]]
        return heap_guard_stop(rt);
    return Flow::Normal;
}

// Evaluates an operand that may be read in place (a literal or a slot).
[[gnu::always_inline]] inline const Value* peek(const Expr& e, const PineFrame& frame, const PineFrame* outer) {
    if (e.kind == ExprKind::Literal) return &e.value;
    if (e.kind == ExprKind::FrameVar) return &frame.slots[e.slot];
    if (e.kind == ExprKind::GlobalVar && outer) return &outer->slots[e.slot];
    return nullptr;
}

// Whether rt.bar_fields holds the bar field `code` (the kept fields of
// series::kBarFields); the derived ones are worked out when read.
[[gnu::always_inline]] inline bool kept_bar_field(std::uint8_t code) { return series::is_kept_bar_field(code); }

// The current bar's field `code`; na before the first bar.
[[gnu::noinline]] Value bar_field_worked_out(const PineRuntime& rt, std::uint8_t code);
[[gnu::always_inline]] inline const Value& kept_field(const PineRuntime& rt, std::uint8_t code) {
    return rt.bar_fields[code];
}
[[gnu::always_inline]] inline Value bar_field_now(const PineRuntime& rt, std::uint8_t code) {
    if (!kept_bar_field(code)) [[unlikely]]
        return bar_field_worked_out(rt, code);
    return kept_field(rt, code);
}

// A leaf operand read in place, or computed into `tmp` for a bar field; none
// for anything that needs evaluating.
[[gnu::always_inline]] inline const Value* operand(const PineRuntime& rt, const Expr& e, const PineFrame& frame,
                                                   const PineFrame* outer, Value& tmp) {
    if (const Value* v = peek(e, frame, outer)) return v;
    if (e.kind == ExprKind::BarField) {
        if (kept_bar_field(e.code)) return &kept_field(rt, e.code);
        tmp = bar_field_worked_out(rt, e.code);
        return &tmp;
    }
    return nullptr;
}

// An operand whose evaluation changes no slot.
[[gnu::always_inline]] inline bool leaf(const Expr& e) {
    switch (e.kind) {
        case ExprKind::Literal:
        case ExprKind::FrameVar:
        case ExprKind::GlobalVar:
        case ExprKind::BarField:
        case ExprKind::InputRef: return true;
        default: return false;
    }
}

// How an operand is reached: in place (a literal or a slot of this frame), as
// the current bar's field, as a past value of either read without a call
// (Back), as an array variable's item read where it lies (Item, on the right
// only), or by evaluating it.
enum class Mode : std::uint8_t { Lit, Slot, SlotCopy, Bar, BarCopy, Back, Item, Any };

// After a built-in that read or replaced an item in place: it changed no
// memory, so only the clock may be due.
[[gnu::always_inline]] inline Flow work_guard(PineRuntime& rt) {
    if (rt.ctx.heap.work >= kWorkPerClockRead) [[unlikely]]
        return heap_guard_stop(rt);
    return Flow::Normal;
}

// The places back a history offset of kind `tag` (its flag `flag`, its
// payload `bits`) stands for: a bool 0 or 1, an int as it is, a finite
// float truncated; false for na and any other kind. A negative one is the
// caller's to refuse.
[[gnu::always_inline]] inline bool history_offset_number(ValueTag tag, bool flag, std::int64_t bits, std::int64_t& x) {
    switch (tag) {
        case ValueTag::Bool: x = flag ? 1 : 0; return true;
        case ValueTag::Int: x = bits; return true;
        case ValueTag::Float: {
            const double f = std::bit_cast<double>(bits);
            if (!std::isfinite(f)) return false;
            x = saturating_int(f);
            return true;
        }
        default: return false;
    }
}

// What an index or history offset of an int or a float stands for, read in
// place beside others: an int as it is; a float that is a whole number below
// 2^50 in size as that int, and `floats` set (a sum of a few such numbers
// and int literals of that size is then the float sum's truncation, as the
// general read takes it). False for anything else.
[[gnu::always_inline]] inline bool whole_of(const Value& v, std::int64_t& k, bool& floats) {
    if (v.tag == ValueTag::Int) [[likely]] {
        k = v.i;
        return true;
    }
    if (v.tag != ValueTag::Float || !(std::fabs(v.f) < 0x1p50) || v.f != std::trunc(v.f)) return false;
    k = std::int64_t(v.f);
    floats = true;
    return true;
}
// Whether a literal may stand beside such floats in a sum.
[[gnu::always_inline]] inline bool beside_floats(std::int64_t literal) {
    return literal > -(std::int64_t(1) << 50) && literal < (std::int64_t(1) << 50);
}

// The index an array read in place takes from `base` plus or minus `step`
// (an int literal, after Add or Sub; none after any other `op`), as the
// operator and the built-in make it: an int wrapping; a float as whole_of
// takes it, exactly. False for any other value, which the general call takes.
[[gnu::always_inline]] inline bool index_of(const Value& base, Operator op, std::int64_t step, std::int64_t& k) {
    const bool stepped = op == Operator::Add || op == Operator::Sub;
    std::int64_t a = 0;
    bool floats = false;
    if (!whole_of(base, a, floats) || (floats && stepped && !beside_floats(step))) return false;
    k = stepped ? int_step(op, a, step) : a;
    return true;
}

// The item of an array at an index inside it; none for anything else.
[[gnu::always_inline]] inline Value* array_item(PineHeap& heap, const Value& a, std::int64_t k) {
    if (a.tag != ValueTag::Object || k < 0) return nullptr;
    PineArray* arr = heap.get_as<PineArray>(a);
    if (!arr || std::uint64_t(k) >= arr->items.size()) return nullptr;
    heap.work += arr->items.size();
    return &arr->items[std::size_t(k)];
}

// After `item` of array `a` (found by array_item) was stored: its kind kept
// true, looked up again only for an item that isn't a number.
[[gnu::always_inline]] inline void stored_item(PineHeap& heap, const Value& a, const Value& item) {
    if (item.tag >= ValueTag::String) [[unlikely]]
        note_other_item(heap, a);
}

// The room an operand reached in place doesn't need: nothing to make or free.
struct NoRoom {};
template <Mode M>
using RoomFor = std::conditional_t<M == Mode::Lit || M == Mode::Slot || M == Mode::Bar, NoRoom, Value>;

// The places back a past-value read in place reaches: its checked literal,
// or a slot holding an int that isn't negative; false for any other offset,
// which the general read takes.
[[gnu::always_inline]] inline bool in_place_offset(const Expr& x, const PineFrame& frame, std::uint64_t& n) {
    n = x.offset;
    if (!x.operand_at[0]) return true;
    const Value& o = frame.slots[x.operand_at[1]];
    if (o.tag != ValueTag::Int || o.i < 0) [[unlikely]]
        return false;
    n = std::uint64_t(o.i);
    return true;
}

inline const Value kNaValue;

template <Mode M, class Room>
[[gnu::always_inline]] inline const Value* reach(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer,
                                                 Room& tmp, Flow& f) {
    if constexpr (M == Mode::Lit) return &x.value;
    else if constexpr (M == Mode::Slot) return &frame.slots[x.slot];
    else if constexpr (M == Mode::SlotCopy) {
        tmp = frame.slots[x.slot];
        return &tmp;
    } else if constexpr (M == Mode::Bar) {
        return &kept_field(rt, x.code);
    } else if constexpr (M == Mode::BarCopy) {
        tmp = kept_field(rt, x.code);
        return &tmp;
    } else if constexpr (M == Mode::Back) {
        // A bar's or variable's past value, its offset a checked literal or a
        // slot holding an int that isn't negative (any other takes the general read).
        std::uint64_t n;
        if (!in_place_offset(x, frame, n)) [[unlikely]] {
            f = ev(rt, x, frame, outer, tmp);
            return &tmp;
        }
        if (x.kind == ExprKind::BarFieldHistory || n == 0) {
            tmp = x.kind == ExprKind::BarFieldHistory ? bar_value_back(rt, x.code, n) : frame.slots[x.slot];
            return &tmp;
        }
        // A variable's past values change only when the bar ends: read in place.
        const Value* v = value_back(frame, frame.slots.data(), x.slot, n);
        return v ? v : &kNaValue;
    } else if constexpr (M == Mode::Item) {
        // array.get of an array variable at an int index (a slot, a literal,
        // a slot plus or minus an int literal); anything else takes the
        // node's own evaluator.
        const Expr& id = x.receiver ? *x.receiver : *x.kid[0];
        const Expr& index = x.receiver ? *x.kid[0] : *x.kid[1];
        const Value& base = index.kind == ExprKind::Literal
                                ? index.value
                                : frame.slots[index.kind == ExprKind::FrameVar ? index.slot : index.kid[0]->slot];
        if (base.tag == ValueTag::Int) {
            const std::int64_t k =
                index.kind == ExprKind::BinaryOp ? int_step(index.op, base.i, index.kid[1]->value.i) : base.i;
            if (const Value* item = array_item(rt.ctx.heap, frame.slots[id.slot], k)) {
                f = work_guard(rt);
                return item;
            }
        }
        f = ev(rt, x, frame, outer, tmp);
        return &tmp;
    } else {
        f = ev(rt, x, frame, outer, tmp);
        return &tmp;
    }
}

[[gnu::noinline]] Flow binary_general(PineRuntime& rt, Operator code, const Value& l, const Value& r, Value& out);

// Operand `k` of binary node `e`; a variable or bar field through the slot or
// code kept in `e`.
template <Mode M, class Room>
[[gnu::always_inline]] inline const Value* reach_at(PineRuntime& rt, const Expr& e, int k, PineFrame& frame,
                                                    PineFrame* outer, Room& tmp, Flow& f) {
    if constexpr (M == Mode::Slot) return &frame.slots[e.operand_at[k]];
    else if constexpr (M == Mode::SlotCopy) {
        tmp = frame.slots[e.operand_at[k]];
        return &tmp;
    } else if constexpr (M == Mode::Bar) return &kept_field(rt, std::uint8_t(e.operand_at[k]));
    else if constexpr (M == Mode::BarCopy) {
        tmp = kept_field(rt, std::uint8_t(e.operand_at[k]));
        return &tmp;
    } else if constexpr (M == Mode::Lit) return k == 1 ? &e.value : &e.kid[0]->value;
    else return reach<M>(rt, *e.kid[k], frame, outer, tmp, f);
}

// Reaches a binary node's two operands, left first.
template <Mode L, Mode R>
[[gnu::always_inline]] inline Flow reach_both(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer,
                                              RoomFor<L>& lv, RoomFor<R>& rv, const Value*& l, const Value*& r) {
    Flow f = Flow::Normal;
    l = reach_at<L>(rt, e, 0, frame, outer, lv, f);
    if (f != Flow::Normal) return f;
    r = reach_at<R>(rt, e, 1, frame, outer, rv, f);
    return f;
}

[[gnu::noinline]] Flow compare_general(PineRuntime& rt, Operator code, const Value& l, const Value& r, bool& yes);

// A bar's past price (open to volume) reached as Back reaches it, as a
// number that isn't na; false for anything else, which the general read takes.
[[gnu::always_inline]] inline bool past_price_at(const PineRuntime& rt, std::uint8_t code, std::uint64_t n, double& p) {
    if (n >= rt.ctx.bar_len()) return false;
    const PineBar& b = rt.ctx.bar_back(std::size_t(n));
    if (bar_is_gap(b)) return false;
    p = bar_price(b, code);
    return !std::isnan(p);
}
[[gnu::always_inline]] inline bool past_price(const PineRuntime& rt, const Expr& x, const PineFrame& frame, double& p) {
    if (x.kind != ExprKind::BarFieldHistory || !series::is_bar_price(x.code)) return false;
    std::uint64_t n;
    return in_place_offset(x, frame, n) && past_price_at(rt, x.code, n, p);
}

// A number that isn't na read in place; false for anything else.
[[gnu::always_inline]] inline bool plain_number(const Value& v, double& x) {
    if (v.tag == ValueTag::Float) x = v.f;
    else if (v.tag == ValueTag::Int) x = double(v.i);
    else return false;
    return !std::isnan(x);
}

// An operand form read in place with no effect, so that it may be read again.
constexpr bool in_place(Mode m) { return m == Mode::Lit || m == Mode::Slot || m == Mode::Bar; }

// A comparison made to a flag, with its operands reached as its own
// evaluator would reach them.
template <Operator Code, Mode L, Mode R>
[[gnu::always_inline]] inline Flow compare_in_place(PineRuntime& rt, const Expr& c, PineFrame& frame, PineFrame* outer,
                                                    bool& yes) {
    // A bar's past price against a value read in place (high[i] >= x): the
    // price is compared where it lies, with no value made for it.
    if constexpr ((L == Mode::Back && in_place(R)) || (in_place(L) && R == Mode::Back)) {
        constexpr bool left_back = L == Mode::Back;
        double p, x;
        NoRoom room;
        Flow f = Flow::Normal;
        if (past_price(rt, *c.kid[left_back ? 0 : 1], frame, p) &&
            plain_number(*reach_at < left_back ? R : L > (rt, c, left_back ? 1 : 0, frame, outer, room, f), x)) {
            yes = left_back ? compare<Code>(p, x) : compare<Code>(x, p);
            return Flow::Normal;
        }
    }
    RoomFor<L> lv;
    RoomFor<R> rv;
    const Value *l = nullptr, *r = nullptr;
    if (Flow f = reach_both<L, R>(rt, c, frame, outer, lv, rv, l, r); f != Flow::Normal) return f;
    if (!compare_of<Code>(l->tag, l->i, r->tag, r->i, yes)) [[unlikely]]
        return compare_general(rt, Code, *l, *r, yes);
    return Flow::Normal;
}

// An if's branches: the first whose condition holds runs (by Run), or the
// else block.
using BranchRun = Flow (*)(PineRuntime&, const Block&, PineFrame&, PineFrame*, Value&);
template <BranchRun Run = exec_stmts>
[[gnu::always_inline]] inline Flow run_if(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer,
                                          Value& out) {
    for (const Branch& b : e.branches) {
        bool yes = false;
        if (Flow f = cond(rt, *b.condition, frame, outer, yes); f != Flow::Normal) return f;
        if (yes) return Run(rt, b.body, frame, outer, out);
    }
    if (e.else_block) return Run(rt, *e.else_block, frame, outer, out);
    out = Value::na();
    return Flow::Normal;
}

// An operand of a flat comparison (Expr::flat) read where it lies, as its
// kind and payload: a literal, a variable, a kept bar field, a past price or
// a variable's past value; false for na and for an offset the general read
// must check, which the comparison's own test then takes. How each operand is
// read is chosen once with the evaluators (Expr::flat_test).
enum class FlatRead : std::uint8_t { Lit, Slot, Bar, PastPrice, PastVar };

template <FlatRead K>
[[gnu::always_inline]] inline bool flat_operand_as(const PineRuntime& rt, const Expr& x, const PineFrame& frame,
                                                   ValueTag& tag, std::int64_t& bits) {
    const Value* v;
    if constexpr (K == FlatRead::Lit) v = &x.value;
    else if constexpr (K == FlatRead::Slot) v = &frame.slots[x.slot];
    else if constexpr (K == FlatRead::Bar) v = &kept_field(rt, x.code);
    else if constexpr (K == FlatRead::PastPrice) {
        std::uint64_t n;
        double p;
        if (!in_place_offset(x, frame, n) || !past_price_at(rt, x.code, n, p)) return false;
        tag = ValueTag::Float;
        bits = std::bit_cast<std::int64_t>(p);
        return true;
    } else {
        std::uint64_t n;
        if (!in_place_offset(x, frame, n)) return false;
        v = value_back(frame, frame.slots.data(), x.slot, n);
        if (!v) return false;
    }
    tag = v->tag;
    bits = v->i;
    return true;
}

// A comparison whose operands are read as `L` and `R`, as compare_in_place
// makes it; false where an operand isn't a number that isn't na.
template <Operator Code, FlatRead L, FlatRead R>
bool flat_compare_as(const PineRuntime& rt, const Expr& c, const PineFrame& frame, bool& yes) {
    ValueTag lt, rt_tag;
    std::int64_t lb, rb;
    if (!flat_operand_as<L>(rt, *c.kid[0], frame, lt, lb) || !flat_operand_as<R>(rt, *c.kid[1], frame, rt_tag, rb))
        return false;
    return compare_of<Code>(lt, lb, rt_tag, rb, yes);
}

// The right side of an and or or whose left side gave `left` and decided
// it, made all the same (both sides are made before version 6).
template <bool IsAnd>
[[gnu::noinline]] Flow logic_right_anyway(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool left,
                                          bool& yes) {
    bool right = false;
    if (Flow f = cond(rt, *e.kid[1], frame, outer, right); f != Flow::Normal) return f;
    yes = logic_op<IsAnd>(left, right);
    return Flow::Normal;
}

// An and or or whose left side gave `yes`: where that doesn't decide it
// (true and r, false or r), the right side's flag is the answer, made
// straight into `yes` as the test's last step.
template <bool IsAnd>
[[gnu::always_inline]] inline Flow logic_after_left(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer,
                                                    bool& yes) {
    if (!logic_decided<IsAnd>(yes)) return cond_last(rt, *e.kid[1], frame, outer, yes);
    if (e.lazy) return Flow::Normal;
    return logic_right_anyway<IsAnd>(rt, e, frame, outer, yes, yes);
}

template <bool IsAnd>
Flow test_logic(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes) {
    if (Flow f = cond(rt, *e.kid[0], frame, outer, yes); f != Flow::Normal) return f;
    return logic_after_left<IsAnd>(rt, e, frame, outer, yes);
}

// The same whose left side is a variable, its truth read where it lies (a
// bool here; any other value as test_logic reads it).
template <bool IsAnd>
Flow test_logic_var(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes) {
    const Value& left = frame.slots[e.kid[0]->slot];
    if (left.tag != ValueTag::Bool) [[unlikely]]
        return test_logic<IsAnd>(rt, e, frame, outer, yes);
    yes = left.flag;
    return logic_after_left<IsAnd>(rt, e, frame, outer, yes);
}

// and, or of two flat comparisons (Expr::flat) made where it stands; false
// where one can't be made so, and both then go the general way (the reads
// change nothing, so that is safe).
template <bool IsAnd>
[[gnu::always_inline]] inline bool flat_logic(const PineRuntime& rt, const Expr& e, const PineFrame& frame, bool& yes) {
    bool l = false, r = false;
    const Expr& a = *e.kid[0];
    if (!a.flat_test(rt, a, frame, l)) return false;
    if (e.lazy && logic_decided<IsAnd>(l)) {
        yes = l;
        return true;
    }
    const Expr& b = *e.kid[1];
    if (!b.flat_test(rt, b, frame, r)) return false;
    yes = logic_op<IsAnd>(l, r);
    return true;
}

template <bool IsAnd>
Flow test_logic_flat(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes) {
    if (e.flat && flat_logic<IsAnd>(rt, e, frame, yes)) [[likely]]
        return Flow::Normal;
    return test_logic<IsAnd>(rt, e, frame, outer, yes);
}

}  // namespace orv::pine::detail

// The register evaluators: trees that only read, their values handed back
// in two registers.
#include "pine/builtin_table.hpp"
#include "pine/exec/forms.hpp"
#include "pine/exec/registers.hpp"

namespace orv::pine::detail {

[[gnu::noinline]] RegValue reg_binary_general(PineRuntime& rt, Operator code, RegValue l, RegValue r) {
    // Neither side is a text, so the operator can neither fail nor make one.
    return reg_of(binary_op(code, value_of(l), value_of(r), rt.ctx.version));
}

// Any node of such a tree through its general evaluator.
RegValue reg_general(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    Value v;
    if (ev(rt, e, frame, outer, v) != Flow::Normal) return kBailed;
    return reg_of(v);
}

namespace {

template <Operator Code, Mode L, Mode R>
RegValue reg_binary(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const RegValue l = reg_reach_at<L>(rt, e, 0, frame, outer);
    if (l.head == kRegBail) [[unlikely]]
        return kBailed;
    const RegValue r = reg_reach_at<R>(rt, e, 1, frame, outer);
    if (r.head == kRegBail) [[unlikely]]
        return kBailed;
    RegValue out;
    if (number_op_of<Code>(tag_of(l), l.bits, tag_of(r), r.bits, out)) [[likely]]
        return out;
    return reg_binary_general(rt, Code, l, r);
}

}  // namespace

RegValue reg_back(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    return reg_reach<Mode::Back>(rt, e, frame, outer);
}

// An offset that isn't negative read as the Back form reads a past value;
// any other offset (which fails) the general read. An offset tree that
// bails hands the bail up rather than making this node read it again: past
// values nested in each other's offsets would each read theirs twice, twice
// as often at every level down.
RegValue reg_back_tree(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const RegValue off = reg_eval(rt, *e.kid[0], frame, outer);
    if (off.head == kRegBail) [[unlikely]]
        return kBailed;
    // As the general read takes it (a float truncated); an offset it refuses goes to it.
    std::int64_t x = 0;
    if (!history_offset_number(tag_of(off), (off.head >> 8) & 1, off.bits, x) || x < 0) [[unlikely]]
        return reg_general(rt, e, frame, outer);
    const auto n = std::uint64_t(x);
    if (e.kind == ExprKind::BarFieldHistory) return reg_of(bar_value_back(rt, e.code, n));
    if (e.kind == ExprKind::SourceInputHistory) return reg_of(bar_value_back(rt, (*rt.input_sources)[e.number], n));
    // A script variable's, read in a function: none where there is no script frame.
    const PineFrame* const of = e.kind == ExprKind::GlobalVarHistory ? outer : &frame;
    if (!of) return kRegNa;
    const Value* v = value_back(*of, of->slots.data(), e.slot, n);
    return v ? reg_of(*v) : kRegNa;
}

// The same in a float tree: the past value where it is a float; NaN for the
// rest, which the register form then reads.
double num_back_tree(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const RegValue r = reg_back_tree(rt, e, frame, outer);
    return tag_of(r) == ValueTag::Float ? std::bit_cast<double>(r.bits) : kNaN;
}

// array.get of an item read in place (item_reg), as an operand's evaluator.
RegValue reg_item(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame*) { return item_reg(rt, x, frame); }
// And in a float tree: the item where it is a float; NaN for the rest.
double num_item(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame*) {
    const RegValue r = item_reg(rt, x, frame);
    return tag_of(r) == ValueTag::Float ? std::bit_cast<double>(r.bits) : kNaN;
}

// As the built-in counts it: the array's items go through it, so the clock
// may be due. An id that is na or no array, or the clock due, takes the
// general call, which gives the message (or reads the clock).
RegValue reg_array_size(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer) {
    const Expr& id = x.receiver ? *x.receiver : *x.kid[0];
    const PineFrame* of = id.kind == ExprKind::FrameVar ? &frame : outer;
    if (!of) return kBailed;
    PineHeap& heap = rt.ctx.heap;
    const PineArray* arr = heap.get_as<PineArray>(of->slots[id.slot]);
    if (!arr) return kBailed;
    heap.work += arr->items.size();
    if (heap.work >= kWorkPerClockRead) [[unlikely]]
        return kBailed;
    return reg_int(std::int64_t(arr->items.size()));
}

// The call as ev_one_arg_call makes it, with the guard after it: where the
// guard would stop the script, or the call goes to its handler (an id that
// is na or no array), the general call is made, which stops or fails.
RegValue reg_one_arg_read(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer) {
    const Value* arg = peek(*x.kid[0], frame, outer);
    Value v;
    if (!arg || !x.native->one_arg(rt.ctx, *arg, v)) [[unlikely]]
        return kBailed;
    if (heap_guard_due(rt)) [[unlikely]]
        return kBailed;
    return reg_of(v);
}
double num_one_arg_read(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer) {
    const RegValue r = reg_one_arg_read(rt, x, frame, outer);
    return tag_of(r) == ValueTag::Float ? std::bit_cast<double>(r.bits) : kNaN;
}

bool one_arg_read_node(const Expr& e) { return e.reg && e.reg == reg_one_arg_read; }

RegValue reg_literal(PineRuntime&, const Expr& e, PineFrame&, PineFrame*) { return reg_of(e.value); }

// A source input's bar field now, as a bar field of its code reads it.
RegValue reg_source(PineRuntime& rt, const Expr& e, PineFrame&, PineFrame*) {
    return reg_of(bar_field_now(rt, (*rt.input_sources)[e.number]));
}
// And in a float tree: the field where it is a float; NaN for the rest.
double num_source(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const RegValue r = reg_source(rt, e, frame, outer);
    return tag_of(r) == ValueTag::Float ? std::bit_cast<double>(r.bits) : kNaN;
}
RegValue reg_slot(PineRuntime&, const Expr& e, PineFrame& frame, PineFrame*) { return reg_of(frame.slots[e.slot]); }

RegValue reg_global(PineRuntime&, const Expr& e, PineFrame&, PineFrame* outer) {
    return outer ? reg_of(outer->slots[e.slot]) : kRegNa;
}

RegValue reg_bar(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    return reg_reach<Mode::Bar>(rt, e, frame, outer);
}

namespace {

// An operand of an operator on the script's variables in a function: the
// variable read where it lies in the script's frame (na where there is
// none, as reg_global reads it), or a literal.
template <bool Global>
[[gnu::always_inline]] inline RegValue outer_operand(const Expr& x, const PineFrame* outer) {
    if constexpr (Global) return outer ? reg_of(outer->slots[x.slot]) : kRegNa;
    else return reg_of(x.value);
}

// An operator whose operands are the script's variables or literals, read
// in place as reg_binary would have reg_global and reg_literal read them
// (atr * mult in a function's loop), with no call per operand.
template <Operator Code, bool LeftGlobal, bool RightGlobal>
RegValue reg_binary_outer(PineRuntime& rt, const Expr& e, PineFrame&, PineFrame* outer) {
    const RegValue l = outer_operand<LeftGlobal>(*e.kid[0], outer);
    const RegValue r = outer_operand<RightGlobal>(*e.kid[1], outer);
    if (l.head == kRegBail || r.head == kRegBail) [[unlikely]]
        return kBailed;
    RegValue out;
    if (number_op_of<Code>(tag_of(l), l.bits, tag_of(r), r.bits, out)) [[likely]]
        return out;
    return reg_binary_general(rt, Code, l, r);
}

template <Operator C>
RegFn outer_form(bool left_global, bool right_global) {
    if (left_global) return right_global ? reg_binary_outer<C, true, true> : reg_binary_outer<C, true, false>;
    return right_global ? reg_binary_outer<C, false, true> : nullptr;
}

}  // namespace

RegFn binary_outer_reg_form(Operator op, bool left_global, bool right_global) {
    return with_operator(op,
                         [&](auto k) -> RegFn { return outer_form<decltype(k)::value>(left_global, right_global); });
}

bool outer_operator_node(const Expr& e) {
    return e.kind == ExprKind::BinaryOp && e.reg &&
           e.reg == binary_outer_reg_form(e.op, e.kid[0]->kind == ExprKind::GlobalVar,
                                          e.kid[1]->kind == ExprKind::GlobalVar);
}

namespace {

template <Operator Code, Mode L, Mode R>
RegValue reg_conditional_cmp(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    bool yes = false;
    if (compare_in_place<Code, L, R>(rt, *e.kid[0], frame, outer, yes) != Flow::Normal) return kBailed;
    return reg_eval(rt, yes ? *e.kid[1] : *e.kid[2], frame, outer);
}

}  // namespace

RegValue reg_conditional(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    bool yes = false;
    if (cond(rt, *e.kid[0], frame, outer, yes) != Flow::Normal) return kBailed;
    return reg_eval(rt, yes ? *e.kid[1] : *e.kid[2], frame, outer);
}
// The same on a variable of the frame, read where it lies.
RegValue reg_conditional_var(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    return reg_eval(rt, truth_of(frame.slots[e.kid[0]->slot]) ? *e.kid[1] : *e.kid[2], frame, outer);
}

// and, or, not and the comparisons as values: their tests, made a bool.
RegValue reg_test(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    bool yes = false;
    if (e.test(rt, e, frame, outer, yes) != Flow::Normal) return kBailed;
    return reg_bool(yes);
}

RegValue reg_neg(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    RegValue x = reg_eval(rt, *e.kid[0], frame, outer);
    if (x.head == kRegBail) return x;
    if (!negate_payload(tag_of(x), x.bits)) x = kRegNa;
    return x;
}

namespace {

template <Operator C, Mode L, Mode R>
struct RegBinary {
    static constexpr RegFn fn = reg_binary<C, L, R>;
};
template <Operator C, Mode L, Mode R>
struct RegCompare {
    static constexpr RegFn fn = reg_conditional_cmp<C, L, R>;
};

}  // namespace

// Lowering reads a register tree's operands with mode_of, which gives no copies.
RegFn binary_reg_form(Operator op, Mode l, Mode r) {
    return pick_code<RegBinary, Operator::Add, Operator::Ge, Forms::NoCopies>(op, l, r);
}
RegFn choice_reg_form(Operator op, Mode l, Mode r) { return pick_code<RegCompare, Operator::Eq>(op, l, r); }

}  // namespace orv::pine::detail

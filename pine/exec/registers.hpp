// Reads of trees that hand their values back in registers, shared by the
// register and float evaluators. Private to the interpreter's files.
//
// A tree that only reads (literals, variables, bar fields, past values and the
// operators on them) hands its value back in two registers when it has
// nothing to share, rather than through memory; declarations and
// assignments store it in their slot as it is. A value that shares (a text,
// a tuple) or a read that fails makes the statement run the general way,
// which may evaluate the tree again: it changes nothing, so that is safe.
#pragma once

#include "pine/exec/operands.hpp"

namespace orv::pine::detail {

constexpr RegValue kBailed{kRegBail, 0};

[[gnu::always_inline]] inline bool shares(ValueTag t) {
    // na, bools and numbers first: one comparison for nearly every value.
    if (__builtin_expect(t < ValueTag::String, 1)) return false;
    return t == ValueTag::String || t == ValueTag::Tuple || t == ValueTag::BuiltinState;
}
[[gnu::always_inline]] inline RegValue reg_of(const Value& v) {
    if (__builtin_expect(v.tag >= ValueTag::String, 0) && shares(v.tag)) return kBailed;
    return {v.first_word(), v.i};
}
// A steady store of a register value: the payload alone over a variable of
// its kind, the whole value over one with nothing to share; false (nothing
// written) over a variable that shares, which the general statement stores.
[[gnu::always_inline]] inline bool put_steady(Value& v, RegValue r) {
    if (v.put_payload(r.head, r.bits)) [[likely]]
        return true;
    if (shares(v.tag)) return false;
    put_reg(v, r);
    return true;
}

// plot_number of a register value.
[[gnu::always_inline]] inline double plot_number_reg(RegValue r) {
    switch (tag_of(r)) {
        case ValueTag::Bool: return (r.head >> 8) & 1 ? 1.0 : 0.0;
        case ValueTag::Int: return double(r.bits);
        case ValueTag::Float: return std::bit_cast<double>(r.bits);
        default: return kNaN;
    }
}

// Any node of such a tree through its general evaluator.
RegValue reg_general(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);
// An operator of two register values that aren't two numbers, made by binary_op.
RegValue reg_binary_general(PineRuntime& rt, Operator code, RegValue l, RegValue r);

// array.get of an array variable at an int index read in place (the index
// forms Mode::Item reads): the item where it lies. An index outside the
// array, a text item or the clock due take the general call. In line for
// the evaluators that read an item themselves (reg_item, and array.set of
// an operator on an item).
[[gnu::always_inline]] inline RegValue item_reg(PineRuntime& rt, const Expr& x, PineFrame& frame) {
    const Expr& id = x.receiver ? *x.receiver : *x.kid[0];
    const Expr& index = x.receiver ? *x.kid[0] : *x.kid[1];
    const Value& base = index.kind == ExprKind::Literal
                            ? index.value
                            : frame.slots[index.kind == ExprKind::FrameVar ? index.slot : index.kid[0]->slot];
    std::int64_t k = 0;
    const bool stepped = index.kind == ExprKind::BinaryOp;
    if (!index_of(base, stepped ? index.op : Operator::Assign, stepped ? index.kid[1]->value.i : 0, k)) return kBailed;
    const Value* item = array_item(rt.ctx.heap, frame.slots[id.slot], k);
    if (!item || rt.ctx.heap.work >= kWorkPerClockRead) [[unlikely]]
        return kBailed;
    return reg_of(*item);
}

RegValue reg_back(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);

template <Mode M>
[[gnu::always_inline]] inline RegValue reg_reach(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer);

// A node's value; literals, variables and past values read in place.
[[gnu::always_inline]] inline RegValue reg_eval(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    if (e.kind == ExprKind::FrameVar) return reg_of(frame.slots[e.slot]);
    if (e.kind == ExprKind::Literal) return reg_of(e.value);
    if (e.reg == reg_back) return reg_reach<Mode::Back>(rt, e, frame, outer);
    return e.reg(rt, e, frame, outer);
}

// A value's kind and payload as a float tree reads them, with no check for
// a value that shares: its kind is none a float tree takes (those read
// floats and ints alone), and nothing is copied, so no count is needed.
[[gnu::always_inline]] inline RegValue raw_reg(const Value& v) { return {v.first_word(), v.i}; }

// A past value as the Back operand form reads it. Any other offset takes the
// general read where `General`, and is kBailed where not (a float tree,
// which then leaves the statement to its register evaluator, and so calls
// nothing from here).
template <bool General>
[[gnu::always_inline]] inline RegValue reg_back_read(PineRuntime& rt, const Expr& x, PineFrame& frame,
                                                     PineFrame* outer) {
    if constexpr (!General) {
        // A float tree reads a bar's past prices only (the chooser sees to
        // it), and where one isn't a plain number it is NaN all the same.
        if (x.kind == ExprKind::BarFieldHistory) {
            double p;
            return past_price(rt, x, frame, p) ? reg_float(p) : kBailed;
        }
    }
    std::uint64_t n;
    if (!in_place_offset(x, frame, n)) [[unlikely]] {
        if constexpr (General) return reg_general(rt, x, frame, outer);
        else return kBailed;
    }
    if (x.kind == ExprKind::BarFieldHistory) return reg_of(bar_value_back(rt, x.code, n));
    const auto read = [](const Value& v) { return General ? reg_of(v) : raw_reg(v); };
    const Value* v = value_back(frame, frame.slots.data(), x.slot, n);
    return v ? read(*v) : kRegNa;
}

template <Mode M>
[[gnu::always_inline]] inline RegValue reg_reach(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer) {
    if constexpr (M == Mode::Lit) return reg_of(x.value);
    else if constexpr (M == Mode::Slot || M == Mode::SlotCopy) return reg_of(frame.slots[x.slot]);
    else if constexpr (M == Mode::Bar || M == Mode::BarCopy) return reg_of(kept_field(rt, x.code));
    else if constexpr (M == Mode::Back) {
        return reg_back_read<true>(rt, x, frame, outer);
    } else {
        // An operand none of the forms above reads (an operator, a choice,
        // an array item) is no leaf: straight to its evaluator.
        return x.reg(rt, x, frame, outer);
    }
}

// Operand `k` of binary node `e`, as reach_at reaches it.
template <Mode M>
[[gnu::always_inline]] inline RegValue reg_reach_at(PineRuntime& rt, const Expr& e, int k, PineFrame& frame,
                                                    PineFrame* outer) {
    if constexpr (M == Mode::Slot || M == Mode::SlotCopy) return reg_of(frame.slots[e.operand_at[k]]);
    else if constexpr (M == Mode::Bar || M == Mode::BarCopy)
        return reg_of(kept_field(rt, std::uint8_t(e.operand_at[k])));
    else if constexpr (M == Mode::Lit) return reg_of(k == 1 ? e.value : e.kid[0]->value);
    else return reg_reach<M>(rt, *e.kid[k], frame, outer);
}

}  // namespace orv::pine::detail

// The interpreter's step runner's families of steps (step_run.cpp), written once
// as macros: its table of labels and its steps expand each family, made per
// operator from the operators' list and per operand kind, in the order of
// the codes. Only step_run.cpp includes this; it undefines them after.
#pragma once

#include "pine/operations.hpp"

// The formatter reads the label lists as one statement and never settles on their layout.
// clang-format off
// The families made per operator, from the operators' list by kind: each
// `m` of the operator and the operands' kinds, in the order of the codes.
#define ORV_EMPTY()
#define ORV_DEFER(id) id ORV_EMPTY()
#define ORV_OBSTRUCT(...) __VA_ARGS__ ORV_DEFER(ORV_EMPTY)()
#define ORV_EXPAND(...) __VA_ARGS__
#define ORV_OPERATORS_AGAIN() ORV_PINE_OPERATORS
#define ORV_ARITH_KB(m, c, ka) m(c, ka, kReg) m(c, ka, kSlot) m(c, ka, kBar) m(c, ka, kLit)
#define ORV_ARITH_OP(m, c) ORV_ARITH_KB(m, c, kReg) ORV_ARITH_KB(m, c, kSlot) ORV_ARITH_KB(m, c, kBar) ORV_ARITH_KB(m, c, kLit)
#define ORV_ARITH_ROW(name, text, kind, swapped, m) ORV_PINE_ARITHMETIC_##kind(ORV_ARITH_OP(m, name))
#define ORV_ARITH_ALL(m) ORV_PINE_OPERATORS(ORV_ARITH_ROW, m)
#define ORV_CHECKED_KB(m, c, ka) m(c, ka, kCheckedSlot) m(c, ka, kCheckedBar) m(c, ka, kCheckedInt) m(c, ka, kCheckedFloat)
#define ORV_CHECKED_OP(m, c) ORV_CHECKED_KB(m, c, kCheckedSlot) ORV_CHECKED_KB(m, c, kCheckedBar) \
    ORV_CHECKED_KB(m, c, kCheckedInt) ORV_CHECKED_KB(m, c, kCheckedFloat)
#define ORV_CHECKED_ROW(name, text, kind, swapped, m) ORV_PINE_ARITHMETIC_##kind(ORV_CHECKED_OP(m, name))
#define ORV_CHECKED_ALL(m) ORV_PINE_OPERATORS(ORV_CHECKED_ROW, m)
#define ORV_FUSED_KB(m, c, ka) m(c, ka, kReg, 0) m(c, ka, kReg, 1) m(c, ka, kLit, 0) m(c, ka, kLit, 1)
#define ORV_FUSED_ROW(name, text, kind, swapped, m) ORV_PINE_ARITHMETIC_##kind(ORV_FUSED_KB(m, name, kReg) ORV_FUSED_KB(m, name, kLit))
#define ORV_FUSED_ALL(m) ORV_PINE_OPERATORS(ORV_FUSED_ROW, m)
#define ORV_FUSED_SLOT_ROW(name, text, kind, swapped, m) \
    ORV_PINE_ARITHMETIC_##kind(m(name, kReg, 0) m(name, kReg, 1) m(name, kLit, 0) m(name, kLit, 1))
#define ORV_FUSED_SLOT_ALL(m) ORV_PINE_OPERATORS(ORV_FUSED_SLOT_ROW, m)
#define ORV_FUSED_ACC_ROW(name, text, kind, swapped, m) ORV_PINE_ARITHMETIC_##kind(m(name, kReg) m(name, kLit))
#define ORV_FUSED_ACC_ALL(m) ORV_PINE_OPERATORS(ORV_FUSED_ACC_ROW, m)
// An onward loop's step and the step after it as one (step_pair): an item
// read as the loop counted it and an arithmetic step (on a register or a
// literal) or a kFusedAcc step; a square and a kFusedAcc step.
#define ORV_ITEM_ARITH_ROW(name, text, kind, swapped, m) ORV_PINE_ARITHMETIC_##kind(m(name, kReg) m(name, kLit))
#define ORV_ITEM_ARITH_ALL(m) ORV_PINE_OPERATORS(ORV_ITEM_ARITH_ROW, m)
#define ORV_SUM_PAIR_ROW(name, text, kind, swapped, m) ORV_PINE_ARITHMETIC_##kind(m(name))
#define ORV_ITEM_ACC_ALL(m) ORV_PINE_OPERATORS(ORV_SUM_PAIR_ROW, m)
#define ORV_SQUARE_ACC_ALL(m) ORV_PINE_OPERATORS(ORV_SUM_PAIR_ROW, m)
// A comparison of two comparisons: the list again for each comparison.
#define ORV_RANGE_CELL(name, text, kind, swapped, m, c0) ORV_PINE_COMPARISON_##kind(m(c0, name))
#define ORV_RANGE_ROW(name, text, kind, swapped, m) \
    ORV_PINE_COMPARISON_##kind(ORV_OBSTRUCT(ORV_OPERATORS_AGAIN)()(ORV_RANGE_CELL, m, name))
#define ORV_RANGE_ALL(m) ORV_EXPAND(ORV_PINE_OPERATORS(ORV_RANGE_ROW, m))
// The comparisons' families by their operands' kinds (the comparison in the step).
#define ORV_CMP_KB(m, f, ka) m(f, ka, kCmpReg) m(f, ka, kCmpSlot) m(f, ka, kCmpBar) m(f, ka, kCmpInt)
#define ORV_CMP_ALL(m, f) ORV_CMP_KB(m, f, kCmpReg) ORV_CMP_KB(m, f, kCmpSlot) ORV_CMP_KB(m, f, kCmpBar)
// The whole trees, in the order of their codes.
#define ORV_WHOLE_ALL(m) \
    m(sum_Add_Add_Ge) m(sum_Add_Add_Gt) m(sum_Add_Sub_Ge) m(sum_Add_Sub_Gt) \
    m(sum_Sub_Add_Ge) m(sum_Sub_Add_Gt) m(sum_Sub_Sub_Ge) m(sum_Sub_Sub_Gt) \
    m(mean_Ge) m(mean_Gt) m(mean_by_Ge) m(mean_by_Gt) m(cross_Gt_Le) m(cross_Gt_Ge) m(cross_Lt_Le) m(cross_Lt_Ge)
// The column steps made per operator, in the order of their codes.
#define ORV_COLUMN_ROW(name, text, kind, swapped, m) \
    ORV_PINE_ARITHMETIC_##kind(m(name, floats) m(name, float_lit) m(name, lit_float) m(name, ints))
#define ORV_COLUMN_ALL(m) ORV_PINE_OPERATORS(ORV_COLUMN_ROW, m)
#define ORV_COLUMN_LABEL(c, form) &&column_##c##_##form,
#define ORV_COLUMN_STEP(c, form) column_##c##_##form: ORV_COLUMNS_ONLY(bars->template form<Operator::c>(*op);)
#define ORV_ARITH_LABEL(c, ka, kb) &&arith_##c##_##ka##_##kb,
#define ORV_CHECKED_LABEL(c, ka, kb) &&checked_##c##_##ka##_##kb,
#define ORV_FUSED_LABEL(c, ka, kb, ch) &&fused_##c##_##ka##_##kb##_##ch,
#define ORV_FUSED_SLOT_LABEL(c, kb, ch) &&fused_slot_##c##_##kb##_##ch,
#define ORV_FUSED_ACC_LABEL(c, kb) &&fused_acc_##c##_##kb,
// The pairs' labels in an onward loop's runner alone: elsewhere no step
// goes there, and a label whose place is taken keeps its code.
#define ORV_ITEM_ARITH_LABEL(c, kb) Onward ? &&item_arith_##c##_##kb : &&end_step,
#define ORV_ITEM_ACC_LABEL(c) Onward ? &&item_acc_##c : &&end_step,
#define ORV_SQUARE_ACC_LABEL(c) Onward ? &&square_acc_##c : &&end_step,
#define ORV_RANGE_LABEL(c0, c1) &&range_##c0##_##c1,
#define ORV_RANGE_AND_LABEL(c0, c1) &&range_and_##c0##_##c1,
#define ORV_CMP_LABEL(f, ka, kb) &&f##_##ka##_##kb,
#define ORV_WHOLE_LABEL(w) &&w,
#define ORV_WHOLE_STORE_LABEL(w) &&w##_store,
#define ORV_WHOLE_STAMPED_LABEL(w) &&w##_stamped,
#define ORV_ARITH_STEP(c, ka, kb) \
    arith_##c##_##ka##_##kb: arith_step<Operator::c, ka, kb, Steady>(rt, slots, r, *op); ORV_NEXT();
#define ORV_CHECKED_STEP(c, ka, kb) \
    checked_##c##_##ka##_##kb: checked_step<Operator::c, ka, kb, Steady>(rt, slots, r, *op); ORV_NEXT();
// The store of value v to a variable with a home, as store_home or (`ch`)
// store_home_checked makes it (its line named first where kStore's n says).
// `left`: the variable is the tree's left operand, read in its slot, a leaf
// of it as na_from_leaves reads those: an na there makes the tree na, which
// a loop's program stores where nothing else the tree reads can fail (the
// step's ka 1, or 2 with its items inside their arrays; the steady body's
// leaves it to the steady loop, whose steps' registers the test cost more
// than it saves), as the block's loop leaves it making that na another way:
// the items read again counted, and a whole tree's line named, by the
// general statement.
#define ORV_HOME_STORE(v, ch, left) \
    { \
        const double x = (v); \
        if ((ch) && op->n) rt.line = op->entry->line; \
        Value& slot = ORV_PLACE(sa); \
        if (!shares(slot.tag) && (!(ch) || slot.tag != ValueTag::Int)) [[likely]] { \
            if (!std::isnan(x)) [[likely]] { \
                put_reg(slot, reg_float(x)); \
                r[op->dst] = x; \
                ORV_NEXT(); \
            } \
            if ((left) && Loop && slot.tag == ValueTag::Na && op->ka != 0) { \
                if (op->ka == 2) ORV_SETTLE_ITEMS(); \
                if (op->ka == 1 || (op->ka == 2 && items_inside(rt.ctx.heap, program + op->sc, op + 1, held, counter))) { \
                    if (op->form & kStmtWhole) rt.line = op->entry->line; \
                    goto store_na; \
                } \
            } \
            if (na_from_leaves(r, std::uint32_t(op->m))) goto store_na; \
        } \
        goto store_failed; \
    }
// The arithmetic step's value, then its store.
#define ORV_FUSED_STEP(c, ka, kb, ch) \
    fused_##c##_##ka##_##kb##_##ch: \
        ORV_HOME_STORE((arith<Operator::c>(ka == kReg ? r[op->a] : op->k, kb == kReg ? r[op->b] : op->k)), ch, false)
// The same with the variable stored as the left operand. Over a float
// (nearly every pass of a running sum), its first word stays as it is, so
// the float alone is written, as put_payload writes it; the rest as the
// store makes it.
#define ORV_FUSED_SLOT_STEP(c, kb, ch) \
    fused_slot_##c##_##kb##_##ch: { \
        Value& held = ORV_PLACE(sa); \
        if (held.first_word() == std::uint64_t(ValueTag::Float)) [[likely]] { \
            const double x = arith<Operator::c>(held.f, kb == kReg ? r[op->b] : op->k); \
            if (!std::isnan(x)) [[likely]] { \
                if ((ch) && op->n) rt.line = op->entry->line; \
                held.f = x; \
                r[op->dst] = x; \
                ORV_NEXT(); \
            } \
        } \
    } \
        ORV_HOME_STORE((arith<Operator::c>(number_of(ORV_PLACE(sa)), kb == kReg ? r[op->b] : op->k)), ch, true)
// The same where the loop keeps the variable in its register: what it
// can't make there goes on as kFusedSlot (acc_failed).
#define ORV_FUSED_ACC_STEP(c, kb) \
    fused_acc_##c##_##kb: ORV_ONLY_IF(Onward, { \
        const double x = arith<Operator::c>(r[kKeptReg], kb == kReg ? r[op->b] : op->k); \
        if (!std::isnan(x)) [[likely]] { \
            r[kKeptReg] = x; \
            r[op->dst] = x; \
            ORV_NEXT(); \
        } \
        goto acc_failed; \
    })
// The item and the arithmetic step after it: its value the step's left
// operand, the step's result in the item's register (its dst), as the two
// steps leave it.
#define ORV_ITEM_ARITH_STEP(c, kb) \
    item_arith_##c##_##kb: ORV_ONLY_IF(Onward, { \
        const Step& next = op[1]; \
        r[next.dst] = arith<Operator::c>(item_ahead(held[op->b], counter), kb == kReg ? r[next.b] : next.k); \
        op += 2; \
        goto * op->go; \
    })
// A value, in its register as its step leaves it (the pair leaves every
// register as the two steps do), and the kFusedAcc step after it, summing
// it: where that makes a NaN, the kFusedAcc step goes on as it does.
#define ORV_ACC_OF(label, c, value) \
    label: ORV_ONLY_IF(Onward, { \
        const double made = (value); \
        r[op->dst] = made; \
        const double x = arith<Operator::c>(r[kKeptReg], made); \
        if (!std::isnan(x)) [[likely]] { \
            r[kKeptReg] = x; \
            r[op[1].dst] = x; \
            op += 2; \
            goto * op->go; \
        } \
        ++op; \
        goto acc_failed; \
    })
#define ORV_ITEM_ACC_STEP(c) ORV_ACC_OF(item_acc_##c, c, item_ahead(held[op->b], counter))
#define ORV_SQUARE_ACC_STEP(c) ORV_ACC_OF(square_acc_##c, c, square_as_pow(r[op->a]))
// As kIf makes such an if: the two comparisons as their flat tests make
// them, with the bar read once and the variables' values (floats, or
// NaN for na) in their homes.
#define ORV_RANGE_BODY(c0, c1, is_and) \
    ORV_PASSES_ONLY( \
        rt.line = op->entry->line; \
        bool yes = false; \
        const PineBar* bar = op->sc ? fixed_bar : seen.at(rt, offset_of(*op, slots)); \
        if (!bar || !range_made<Operator::c0, Operator::c1, is_and>(*op, *bar, r, yes)) [[unlikely]] \
            goto range_failed; \
        if (!yes) op = program + op->sb - 1; \
        ORV_NEXT();)
#define ORV_RANGE_STEP(c0, c1) range_##c0##_##c1: ORV_RANGE_BODY(c0, c1, false)
#define ORV_RANGE_AND_STEP(c0, c1) range_and_##c0##_##c1: ORV_RANGE_BODY(c0, c1, true)
#define ORV_CMP_STEP(f, ka, kb) \
    f##_##ka##_##kb: r[op->dst] = compare_step<ka, kb, Steady>(rt, slots, r, *op); ORV_NEXT();
#define ORV_CHOOSE_STEP(f, ka, kb) \
    f##_##ka##_##kb: { \
        const double t = compare_step<ka, kb, Steady>(rt, slots, r, *op); \
        r[op->dst] = std::isnan(t) ? kNaN : t != 0.0 ? r[op->yes] : r[op->no]; \
        ORV_NEXT(); \
    }
#define ORV_TEST_STEP(f, ka, kb) \
    f##_##ka##_##kb: ORV_NOT_ONWARD({ \
        const double t = compare_step<ka, kb, Steady>(rt, slots, r, *op); \
        if (std::isnan(t)) [[unlikely]] { \
            r[op->dst] = kNaN; \
            op = program + op->sd - 1; \
        } else if (t == 0.0) { \
            op = program + op->sc - 1; \
        } \
        ORV_NEXT(); \
    })
// A whole tree's value wx stored in its variable as a float or (`flag`) a
// condition's bool, as kStore stores it: over a value of its kind (the
// commonest), its payload alone; and (`stamp`) the variable stamped.
#define ORV_WHOLE_STORE(flag, stamp) \
    { \
        Value& slot = ORV_PLACE(to); \
        if (!std::isnan(wx)) [[likely]] { \
            const RegValue put = (flag) ? reg_bool(wx != 0.0) : reg_float(wx); \
            if (!slot.put_payload(put.head, put.bits)) [[unlikely]] { \
                if (shares(slot.tag)) goto store_failed; \
                put_reg(slot, put); \
            } \
            if (stamp) frame.stamps[op->to] = rt.serial; \
            r[op->dst] = wx; \
            ORV_NEXT(); \
        } \
        goto store_failed; \
    }
// A whole tree: in r[dst], or (_store, _stamped) stored in its variable.
#define ORV_WHOLE_STEP(label, v, flag) \
    label: \
        r[op->dst] = (v); \
        ORV_NEXT(); \
    label##_store: \
        wx = (v); \
        ORV_WHOLE_STORE(flag, false) \
    label##_stamped: \
        wx = (v); \
        ORV_WHOLE_STORE(flag, true)
#define ORV_SUM_STEP(c, i, t) ORV_WHOLE_STEP(sum_##c##_##i##_##t, (run_sum<Operator::c, Operator::i, Operator::t, Steady>(rt, slots, *op, price_at)), false)
#define ORV_RING_STEP(read) \
    { \
        const Value* at = ring_back<Steady>(frame, op->sa, op->ra, op->n); \
        r[op->dst] = at ? read(*at) : kNaN; \
        ORV_NEXT(); \
    }
// clang-format on

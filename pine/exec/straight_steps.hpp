// The loop bodies' straight programs: the codes of their steps, their
// registers and how a step reads its operands, shared by the maker
// (straight_make.cpp), the loop that runs them (straight_loop.cpp) and,
// for the float operators, the steady body's program. Private to the
// interpreter's files.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "pine/exec/operands.hpp"
#include "pine/operations.hpp"

namespace orv::pine::detail {

// What a step does.
enum StepCode : std::uint8_t {
    kEnd,   // the pass is over
    kCall,  // r[dst] = the float evaluator of node x
    // The statement's variable (slot sa) given r[a], as the block's loop
    // stores a float tree. n 1: the statement has no form of its own (x op=
    // v whose whole tree tests kinds), and the block's loop names its line
    // as it runs it: the step names it first, and so do the stores with a
    // home made of it (kStoreHomeChecked, the checked fused ones).
    kStore,
    // An if of one branch whose condition has a test, its branch the steps
    // that follow, up to step sb. With `a`, the condition is an and (`b`) or
    // an or of two flat comparisons.
    kIf,
    // r[dst] = math.pow(operand a, 2) as kPure reads its operand, its
    // square made as square_as_pow makes it.
    kSquare,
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
    // array.set(id, k, x) of a float tree x, as its evaluator makes it:
    // array slot sa at index slot sc (n where sc is kNoSlot) given r[a], a
    // float (r[0], or the home of a variable x). What it can't make goes to
    // the evaluator.
    kItemPut,
    // r[dst] = the item of array slot sa at index slot sc plus m (m where sc
    // is kNoSlot), as num_item reads it: NaN unless the index is an int, the
    // item inside the array and a float, and the clock not due.
    kItem,
    // r[dst] = the value of variable slot sa (one that keeps history) at
    // the offset int slot sc plus (ka 0) or minus (ka 1) int slot sd (none
    // where sd is kNoSlot) plus m, as num_back_tree reads it: NaN unless the
    // offset is an int that isn't negative and the value a float.
    kBack,
    // r[dst] = the pure built-in of numbers of node x (of n arguments, one
    // or two) of operand a, read as ka says (a register, or a variable's
    // float where sa holds one), and the literal k, as its float form makes
    // it: NaN where an argument is NaN.
    kPure,
    // kItem at the loop's counter plus m (kIndexCounter), of an array found
    // once as the loop starts (held[b]: see held_arrays_of).
    kItemAt,
    // kItemPut at the loop's counter (kIndexCounter), of an array found once
    // as the loop starts (held[b]).
    kItemPutAt,
    // kBack at the offset of a slot no pass sets (sc, kIndexFixed) plus m
    // plus (ka 0) or minus (ka 1) the loop's counter (sd, kOffsetCounter), m
    // one a float sum of whole values can stand beside.
    kBackAt,
    // r[dst] = operand a op operand b, each read as its kind says, as
    // num_binary makes it (a division by zero is NaN): one code for each
    // operator (+ to /) and pair of kinds.
    kArith = 19,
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
    // The same of x op= v whose left operand is the variable the store sets,
    // read in its slot as the arithmetic step reads a variable, and whose
    // right one is a register or a literal: one code for each operator (+ to
    // /), kind of the right operand and store.
    kFusedSlot = kFused + 32,
    // The same if as kIf whose condition is an and (`a`) or an or (lazy:
    // `b`) of two comparisons of a bar's past prices (codes ka and kb) at one
    // offset (slot sa, or n where sa is kNoSlot) with variables the program
    // has just stored (registers dst and kTemps + form), the price on the
    // left (price_test): one code for each pair of comparisons (== to >=),
    // and then one more for each of an and.
    kRange = kFusedSlot + 16,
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
constexpr std::uint8_t fused_slot_code(Operator op, std::uint8_t kb, bool checked) {
    return std::uint8_t(kFusedSlot + std::uint8_t(op) * 4 + (kb == kLit) * 2 + checked);
}
constexpr std::uint8_t range_code(Operator c0, Operator c1, bool is_and = false) {
    return std::uint8_t(kRange + is_and * 36 + (std::uint8_t(c0) - std::uint8_t(Operator::Eq)) * 6 +
                        (std::uint8_t(c1) - std::uint8_t(Operator::Eq)));
}

// The codes in the order for_straight's table of labels takes them: the
// named steps, then the operators by operator and operand kinds.
static_assert(kEnd == 0 && kCall == 1 && kStore == 2 && kIf == 3 && kSquare == 4 && kReset == 5 && kEval == 6 &&
              kStatement == 7 && kStoreHome == 8 && kPast == 9 && kItemSet == 10 && kStoreHomeChecked == 11 &&
              kItemPut == 12 && kItem == 13 && kBack == 14 && kPure == 15 && kItemAt == 16 && kItemPutAt == 17 &&
              kBackAt == 18 && kArith == 19);
static_assert(kFused == checked_code(Operator::Mul, kCheckedFloat, kCheckedFloat) + 1u &&
              kFusedSlot == fused_code(Operator::Div, kLit, kLit, true) + 1u &&
              kRange == fused_slot_code(Operator::Div, kLit, true) + 1u);
constexpr std::size_t kStepCodes = range_code(Operator::Ge, Operator::Ge, true) + 1u;
static_assert(kStepCodes <= 256);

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
// In the `kb` of kItem, kItemPut and kBack: the index slot (sc) holds the
// loop's counter, which no pass sets (the program that reads it in
// kCounterReg); and, in kBack's, so does its second slot (sd). The loop
// then reads the counter it keeps, as whole_of would read the slot.
constexpr std::uint8_t kIndexCounter = 1;
constexpr std::uint8_t kOffsetCounter = 2;
// The same of a slot no pass sets, other than the counter: its value is
// the same all the loop long, read once.
constexpr std::uint8_t kIndexFixed = 4;
constexpr std::uint8_t kOffsetFixed = 8;
constexpr std::uint16_t kNoSlot = 0xFFFF;
// The arrays a loop's kItemAt and kItemPutAt steps read and set, found once
// as the loop starts: their slots, 16 bits each from the lowest, in the head
// step's `m` (kNoSlot past the last), and the place of each in `b`.
constexpr int kHeldArrays = 4;
[[gnu::always_inline]] inline std::uint16_t held_slot(std::uint64_t slots, int k) {
    return std::uint16_t(slots >> (16 * k));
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
    return float_op<C>(a, b);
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

}  // namespace orv::pine::detail

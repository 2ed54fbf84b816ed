// The interpreter's one step program: the codes of its steps, its registers
// and how a step reads its operands, shared by the maker (step_make.cpp,
// step_program.cpp) and the one loop that runs it (step_run.cpp) over a
// loop's passes and over a stretch of bars. Private to the interpreter's
// files.
//
// A step reads each operand where its code says (a register, a slot, a bar
// field, a past value, a literal), as Lua's OP_ADD, OP_ADDK and OP_ADDI do,
// so no shape needs a form of its own: a tree of any depth is steps into
// registers. Each step makes exactly what the float evaluator of its node
// makes (a float, or NaN wherever that gives NaN, and maybe more often); a
// store of NaN leaves the statement to its own form. The operators' steps
// are made from the operators' list (ORV_PINE_OPERATORS, by kind).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "pine/exec/operands.hpp"
#include "pine/operations.hpp"

namespace orv::pine::detail {

// What a step does.
enum StepCode : std::uint16_t {
    // The pass (or the bar's program) is over. A loop's program's end may
    // hold, in `entry`, the statement of its last step, a kItemPutAtLast:
    // the loop names that line as it ends (mark_loop_end).
    kEnd,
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
    // one a float sum of whole values can stand beside: the first such
    // read of a program, whose reads the loop keeps (any other is kBack).
    kBackAt,
    // Before the steady body's tree of a store whose tree calls evaluators:
    // a variable (slot sa) that shares is stored by the general statement,
    // which makes the tree itself, so the program leaves it at its statement.
    kGuard,
    kConst,  // r[dst] = k
    kMove,   // r[dst] = r[a]
    kJump,   // on at step sb
    kNeg,    // r[dst] = -r[a]
    kNot,    // r[dst] = not r[a]
    // r[dst] = r[a] and / or r[b], both made; lazy (b 1 in `ka`): false
    // (true) where r[a] is, as num_logic makes it.
    kAnd,
    kOr,
    // r[dst] = the variable in slot sa (kLeafSlot) or the kept bar field sa
    // (kLeafBar) as a branch of a choice reads it: a float alone.
    kLeafSlot,
    kLeafBar,
    // r[dst] = a variable's value n >= 1 bars back (slot sa's ring), read as
    // an operator reads it (an int made a float), as a comparison does (an
    // int well inside 2^53, whose float compares as the int does), or as a
    // branch of a choice (a float alone); NaN for the rest.
    kRingArith,
    kRingCmp,
    kRingBranch,
    // A plotted tree of bar fields and numbers over a column of up to
    // kColumnRows bars (the program's column `dst` of floats or of ints, as
    // the tree's kind makes it, binary_op's kinds: an int with an int stays
    // an int, / gives a float, anything with a float is a float): a price
    // (code ka), the time or the bar's index down the bars, zeros past them;
    // a float (k) or an int (m) literal; the ints made floats; a negation.
    // The program's kEnd then plots column 0 (a float column where its `a`
    // says, else ints; its `b`: an int % of its own may be na, by a zero;
    // its `ka`: it reads a price or the time, na on a bar with no prices).
    kColumnPrice,
    kColumnTime,
    kColumnIndex,
    kColumnFloat,
    kColumnInt,
    kColumnToFloat,
    kColumnNegFloat,
    kColumnNegInt,
    // The steady body's steps after its float stores, each its step's own
    // work (the body's step `at`), in the program's loop: kSkip is a guarded
    // stretch's test, on at step sb where its variable (place) isn't true;
    // kSteadyCall a built-in's call stored; kSteadyPlot a plot of a tree in
    // its register form; kSteadyStep any other step steady_fast makes. What
    // a step's form can't make goes to the steady loop, from that step on.
    // kSteadyStatement is any other statement, as that loop runs it.
    kSkip,
    kSteadyCall,
    kSteadyPlot,
    kSteadyStep,
    kSteadyStatement,
    // kReset opening the branch of an if that ends a loop's body, whose
    // branch may name no line (name_body_end): it names the line of the
    // branch's first statement (entry), which pass_stopped reads.
    kResetLine,
    // kItemPutAt as the last step of a loop's program every step of which
    // runs on every pass and names a line only before it reads one: it
    // names its line only where it fails or brings the clock due, the loop
    // naming it as it ends (kEnd's entry) and pass_stopped where it stops.
    kItemPutAtLast,
    kNamedSteps
};

// How an arithmetic operand is read: a register, a variable, a kept bar
// field, or a literal number (`k`).
enum OperandKind : std::uint8_t { kReg, kSlot, kBar, kLit };
// And a checked one: a variable, a kept bar field, an int or a float literal.
enum CheckedKind : std::uint8_t { kCheckedSlot, kCheckedBar, kCheckedInt, kCheckedFloat };
// And a comparison's, read as compare_number reads a value: a register, a
// variable, a kept bar field, or (on the right only) an int literal (`m`),
// compared as compare_of compares an int with it.
enum CompareKind : std::uint8_t { kCmpReg, kCmpSlot, kCmpBar, kCmpInt };

// The families of codes made per operator, after the named steps, each laid
// out by the operator's place among its kind (operations.hpp):
// - kArith: r[dst] = operand a op operand b, each read as its kind says, as
//   num_binary makes it (a division by zero is NaN); 16 pairs of kinds.
// - kChecked: the same of two operands read in place neither of which is
//   known to be a float, as num_binary_checked makes it: NaN unless one is a
//   float; 16 pairs of checked kinds.
// - kFused: kStoreHome (or, `checked`, kStoreHomeChecked) of a tree whose
//   top operator is an arithmetic step of two registers or a register and a
//   literal, made in one step: its operands as the arithmetic step's, its
//   store as the store's, and the store's `b` taken as 1; 8 a operator.
// - kFusedSlot: the same of x op= v whose left operand is the variable the
//   store sets, read in its slot as the arithmetic step reads a variable,
//   and whose right one is a register or a literal; 4 a operator. Its ka
//   1 where nothing else its tree (from step sc on) reads can fail, 2
//   where only its items can (the variable's na then makes the store na,
//   with the items inside their arrays).
// - kFusedAcc: kFusedSlot's unchecked step where an onward loop keeps its
//   variable in register kKeptReg from pass to pass (straight_body): that
//   register op operand b into it and the home dst, written to the slot only
//   as the loop hands anything over or ends. A NaN made, or a NaN kept (the
//   slot holds the variable), goes on as the kFusedSlot step of the same
//   operator and kind does; 2 a operator.
// - kRange: the same if as kIf whose condition is an and (`a`) or an or
//   (lazy: `b`) of two comparisons of a bar's past prices (codes ka and kb)
//   at one offset (slot sa, or n where sa is kNoSlot) with variables the
//   program has just stored (registers dst and kTemps + form), the price on
//   the left (price_test): one code for each pair of comparisons, and then
//   one more for each of an and.
// - kCmp: r[dst] = 1 or 0 for the comparison of operand a (a register, a
//   slot, a bar field) and operand b (those or an int literal), as
//   num_compare makes it; NaN where one is NaN: 12 pairs of kinds, the
//   comparison the step's `form`, its mask (compare_mask_of).
// - kChoose: r[dst] = the comparison ? r[yes] : r[no]; NaN where it is NaN.
// - kTest: the comparison: NaN makes r[dst] NaN and goes on at step sd,
//   false goes on at step sc, true at the next.
// (A code a comparison of each kind would take 216 labels in the steps'
// loop, which then keeps its own state in memory rather than in registers.)
inline constexpr std::uint16_t kArith = kNamedSteps;
inline constexpr std::uint16_t kChecked = kArith + kArithmeticCount * 16;
inline constexpr std::uint16_t kFused = kChecked + kArithmeticCount * 16;
inline constexpr std::uint16_t kFusedSlot = kFused + kArithmeticCount * 8;
inline constexpr std::uint16_t kFusedAcc = kFusedSlot + kArithmeticCount * 4;
inline constexpr std::uint16_t kRange = kFusedAcc + kArithmeticCount * 2;
inline constexpr std::uint16_t kCmp = kRange + kComparisonCount * kComparisonCount * 2;
inline constexpr std::uint16_t kChoose = kCmp + 12;
inline constexpr std::uint16_t kTest = kChoose + 12;
// Whole trees of one step, each first in r[dst] and then again (kWhole +
// 16) stored in the step's variable as kStore stores, its value in r[dst]
// (kSinkReg where the variable has no home), and again (kWhole + 32) with
// the statement's stamp (kStmtStamp) written too; where the store can't be
// made, it is handed over as a store's failure is:
// - kRunSum: a running sum's tree, as num_running_sum makes it, its test an
//   int literal's and its branches a past price and a literal: one code for
//   each of its operators (+ or -, + or -) and test (>= or >).
// - kRunMean: a running sum's mean, as num_running_mean makes it, its test
//   an int literal's (>= or >), and then the same by a literal known not to
//   be 0 or NaN.
// - kCross: a crossing of two variables, as num_crossing makes it, its past
//   values read in their rings (> or <, then <= or >=).
inline constexpr std::uint16_t kRunSum = kTest + 12;
inline constexpr std::uint16_t kRunMean = kRunSum + 8;
inline constexpr std::uint16_t kCross = kRunMean + 4;
inline constexpr std::uint16_t kWhole = kRunSum;
inline constexpr std::uint16_t kWholeCount = 16;
inline constexpr std::uint16_t kWholeStore = kWhole + kWholeCount;
inline constexpr std::uint16_t kWholeStamped = kWholeStore + kWholeCount;
// And the column steps made per operator (kColumnPrice says what a column
// is), on column dst and the next one: floats op floats, floats op a float
// literal (k), the literal op floats, and ints op ints (/ giving floats, %
// and / of a zero giving na): 4 a operator.
inline constexpr std::uint16_t kColumnOp = kWholeStamped + kWholeCount;
inline constexpr std::size_t kStepCodes = kColumnOp + kArithmeticCount * 4;
// The item steps of a loop's program on arrays found once as it starts
// (kItemAt, kItemPutAt, kItemPutAtLast), each counting its array's items as
// it reads or sets one; past the codes, a loop's table of labels holds those
// of the same steps where an onward loop counted their items as it started,
// in that order (held_item_step gives the place among them).
inline constexpr std::size_t kAheadItemSteps = 3;
constexpr int held_item_step(std::uint16_t code) {
    return code == kItemAt ? 0 : code == kItemPutAt ? 1 : code == kItemPutAtLast ? 2 : -1;
}
// Past those, the labels of an onward loop's steps run as one with the step
// after them (step_pair), in the order of the runner's table: such a kItemAt
// step and an arithmetic step whose left operand is the item's register and
// which writes it back there, its right a register or a literal, 2 an
// operator; the same and a kFusedAcc step of the item's register, 1 an
// operator; a kSquare step of a register and a kFusedAcc step of the
// square's, 1 an operator.
inline constexpr std::size_t kStepPairs = kArithmeticCount * 4;
inline constexpr std::size_t kPairLabels = kStepCodes + kAheadItemSteps;
constexpr std::size_t item_arith_label(Operator op, bool literal) {
    return kPairLabels + arithmetic_index(op) * 2 + literal;
}
constexpr std::size_t item_sum_label(Operator op) { return kPairLabels + kArithmeticCount * 2 + arithmetic_index(op); }
constexpr std::size_t square_sum_label(Operator op) {
    return kPairLabels + kArithmeticCount * 3 + arithmetic_index(op);
}
constexpr std::uint16_t column_code(Operator op, int form) {
    return std::uint16_t(kColumnOp + arithmetic_index(op) * 4 + form);
}
enum ColumnForm : int { kColumnFloats, kColumnFloatLit, kColumnLitFloat, kColumnInts };
// Whether a code is a whole tree's that stores its variable.
constexpr bool is_whole_store_code(std::uint16_t code) { return code >= kWholeStore && code < kColumnOp; }
// The columns a column program has, and the rows (bars) each holds at once.
inline constexpr std::uint8_t kColumns = 8;
inline constexpr std::size_t kColumnRows = 64;

constexpr std::uint16_t arith_code(Operator op, std::uint8_t ka, std::uint8_t kb) {
    return std::uint16_t(kArith + arithmetic_index(op) * 16 + ka * 4 + kb);
}
constexpr std::uint16_t checked_code(Operator op, std::uint8_t ka, std::uint8_t kb) {
    return std::uint16_t(kChecked + arithmetic_index(op) * 16 + ka * 4 + kb);
}
constexpr std::uint16_t fused_code(Operator op, std::uint8_t ka, std::uint8_t kb, bool checked) {
    return std::uint16_t(kFused + arithmetic_index(op) * 8 + (ka == kLit) * 4 + (kb == kLit) * 2 + checked);
}
constexpr std::uint16_t fused_slot_code(Operator op, std::uint8_t kb, bool checked) {
    return std::uint16_t(kFusedSlot + arithmetic_index(op) * 4 + (kb == kLit) * 2 + checked);
}
// The kFusedAcc code of an unchecked kFusedSlot one, and the kFusedSlot code
// a kFusedAcc step goes on as.
constexpr std::uint16_t acc_code_of_slot(std::uint16_t code) {
    return std::uint16_t(kFusedAcc + (code - kFusedSlot) / 2);
}
constexpr std::uint16_t slot_code_of_acc(std::uint16_t code) {
    return std::uint16_t(kFusedSlot + (code - kFusedAcc) * 2);
}
// Whether a code is a kFusedSlot step's that tests no kind (the ones
// kFusedAcc is made of), or a kFusedAcc step's; a kFusedAcc step's operator
// and whether its right operand is a literal.
constexpr bool is_unchecked_slot_code(std::uint16_t code) {
    return code >= kFusedSlot && code < kFusedAcc && (code - kFusedSlot) % 2 == 0;
}
constexpr bool is_acc_code(std::uint16_t code) { return code >= kFusedAcc && code < kRange; }
constexpr Operator acc_op_of(std::uint16_t code) { return arithmetic_at((code - kFusedAcc) / 2); }
constexpr bool acc_of_literal(std::uint16_t code) { return (code - kFusedAcc) % 2 != 0; }
static_assert(acc_code_of_slot(fused_slot_code(Operator::Sub, kLit, false)) ==
                  kFusedAcc + arithmetic_index(Operator::Sub) * 2 + 1 &&
              slot_code_of_acc(acc_code_of_slot(fused_slot_code(Operator::Mul, kReg, false))) ==
                  fused_slot_code(Operator::Mul, kReg, false) &&
              is_unchecked_slot_code(fused_slot_code(Operator::Div, kLit, false)) &&
              !is_unchecked_slot_code(fused_slot_code(Operator::Div, kLit, true)) &&
              acc_op_of(acc_code_of_slot(fused_slot_code(Operator::Div, kLit, false))) == Operator::Div &&
              acc_of_literal(acc_code_of_slot(fused_slot_code(Operator::Div, kLit, false))));
constexpr std::uint16_t range_code(Operator c0, Operator c1, bool is_and = false) {
    return std::uint16_t(kRange + is_and * kComparisonCount * kComparisonCount +
                         comparison_index(c0) * kComparisonCount + comparison_index(c1));
}
// A comparison family's code (kCmp, kChoose, kTest) for its operands' kinds.
constexpr std::uint16_t compare_code(std::uint16_t family, std::uint8_t ka, std::uint8_t kb) {
    return std::uint16_t(family + ka * 4 + kb);
}
// Which relations of two numbers that aren't NaN comparison C holds for, a
// bit each: below (1), equal (2), above (4), made from its one definition.
template <Operator C>
inline constexpr std::uint16_t kCompareMask = std::uint16_t(compare<C>(0, 1) | compare<C>(1, 1) << 1 |
                                                            compare<C>(1, 0) << 2);
constexpr std::uint16_t compare_mask_of(Operator op) {
    std::uint16_t mask = 0;
#define ORV_COMPARE_MASK(name, text, kind, swapped, ...) \
    ORV_PINE_COMPARISON_##kind(if (op == Operator::name) mask = kCompareMask<Operator::name>;)
    ORV_PINE_OPERATORS(ORV_COMPARE_MASK)
#undef ORV_COMPARE_MASK
    return mask;
}
static_assert(compare_mask_of(Operator::Le) == 3 && compare_mask_of(Operator::Ne) == 5 &&
              compare_mask_of(Operator::Add) == 0);
// Whether the comparison of mask `mask` holds for a and b, neither NaN.
template <class T>
[[gnu::always_inline]] inline bool holds(std::uint16_t mask, T a, T b) {
    const unsigned relation = a < b ? 1u : a == b ? 2u : 4u;
    return (mask & relation) != 0;
}
// An arithmetic step's operator and kinds, from its code.
constexpr bool is_arith_code(std::uint16_t code) { return code >= kArith && code < kChecked; }
constexpr bool is_checked_code(std::uint16_t code) { return code >= kChecked && code < kFused; }
constexpr Operator arith_op_of(std::uint16_t code) {
    return arithmetic_at(((code - kArith) % (kArithmeticCount * 16)) / 16);
}
constexpr std::uint8_t left_kind_of(std::uint16_t code) { return std::uint8_t(((code - kArith) % 16) / 4); }
constexpr std::uint8_t right_kind_of(std::uint16_t code) { return std::uint8_t((code - kArith) % 4); }
// A comparison family's step.
constexpr bool is_compare_code(std::uint16_t code) { return code >= kCmp && code < kRunSum; }
constexpr std::uint8_t compare_left_of(std::uint16_t code) { return std::uint8_t(((code - kCmp) % 12) / 4); }
constexpr std::uint8_t compare_right_of(std::uint16_t code) { return std::uint8_t((code - kCmp) % 4); }
static_assert(left_kind_of(arith_code(Operator::Mul, kBar, kLit)) == kBar &&
              right_kind_of(checked_code(Operator::Sub, kCheckedInt, kCheckedFloat)) == kCheckedFloat &&
              arith_op_of(checked_code(Operator::Div, kCheckedSlot, kCheckedSlot)) == Operator::Div &&
              compare_left_of(compare_code(kTest, kCmpBar, kCmpInt)) == kCmpBar);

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
// And 21 where a whole tree's store that gives its variable no home puts
// its value all the same, so that the store tests nothing for it.
constexpr int kSinkReg = kCounterReg + 1;
// And 22 the variable an onward loop's kFusedAcc steps keep from pass to
// pass (its head's `kept`), NaN where the slot holds the variable.
constexpr int kKeptReg = kSinkReg + 1;
constexpr int kRegisters = kKeptReg + 1;
// The steady body's program keeps the literals it reads in registers from
// kRegisters on, set once (rt.steady_regs), up to kMostRegisters.
constexpr std::size_t kMostRegisters = 256;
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

// The value a step's slot or bar field `where` names: in the steady body's
// program (P), the place found once as it was made (`placed`); else found
// in the frame's slots, or (Bar) among the kept bar fields.
template <bool P, bool Bar>
[[gnu::always_inline]] inline const Value& named(const PineRuntime& rt, const Value* slots, std::uint16_t where,
                                                 const Value* placed) {
    if constexpr (P) return *placed;
    else if constexpr (Bar) return kept_field(rt, std::uint8_t(where));
    else return slots[where];
}

template <std::uint8_t K, bool P>
[[gnu::always_inline]] inline double arith_operand(const PineRuntime& rt, const Value* slots, const double* r,
                                                   std::uint8_t reg, std::uint16_t where, const Value* placed,
                                                   double k) {
    if constexpr (K == kReg) return r[reg];
    else if constexpr (K == kSlot || K == kBar) return number_of(named<P, K == kBar>(rt, slots, where, placed));
    else return k;
}

template <Operator C>
[[gnu::always_inline]] inline double arith(double a, double b) {
    return float_op<C>(a, b);
}

template <Operator C, std::uint8_t KA, std::uint8_t KB, bool P>
[[gnu::always_inline]] inline void arith_step(const PineRuntime& rt, const Value* slots, double* r, const Step& op) {
    const double a = arith_operand<KA, P>(rt, slots, r, op.a, op.sa, op.pa, op.k);
    const double b = arith_operand<KB, P>(rt, slots, r, op.b, op.sb, op.pb, op.k);
    r[op.dst] = arith<C>(a, b);
}

// A checked operand's kind and its number.
template <std::uint8_t K, bool P>
[[gnu::always_inline]] inline ValueTag checked_operand(const PineRuntime& rt, const Value* slots, std::uint16_t where,
                                                       const Value* placed, double k, double& x) {
    if constexpr (K == kCheckedSlot || K == kCheckedBar) {
        const Value& v = named<P, K == kCheckedBar>(rt, slots, where, placed);
        x = number_of(v);
        return v.tag;
    } else {
        x = k;
        return K == kCheckedInt ? ValueTag::Int : ValueTag::Float;
    }
}

template <Operator C, std::uint8_t KA, std::uint8_t KB, bool P>
[[gnu::always_inline]] inline void checked_step(const PineRuntime& rt, const Value* slots, double* r, const Step& op) {
    double a, b;
    const ValueTag ta = checked_operand<KA, P>(rt, slots, op.sa, op.pa, op.k, a);
    const ValueTag tb = checked_operand<KB, P>(rt, slots, op.sb, op.pb, op.k, b);
    r[op.dst] = ta != ValueTag::Float && tb != ValueTag::Float ? kNaN : arith<C>(a, b);
}

// A value as a comparison reads it: a float, or an int whose float is
// exact, so that two of them compare as the ints do; NaN for the rest.
constexpr std::int64_t kExactInt = std::int64_t(1) << 53;
[[gnu::always_inline]] inline double compare_number(const Value& v) {
    if (v.tag == ValueTag::Float) [[likely]]
        return v.f;
    if (v.tag == ValueTag::Int && v.i > -kExactInt && v.i < kExactInt) return double(v.i);
    return kNaN;
}
// And as a branch of a choice: a float alone.
[[gnu::always_inline]] inline double branch_number(const Value& v) { return v.tag == ValueTag::Float ? v.f : kNaN; }

// The comparison of mask `mask` of two operands read as a comparison reads
// them, 1 or 0; NaN where one is NaN (not a number, or na).
[[gnu::always_inline]] inline double compare_flag(std::uint16_t mask, double a, double b) {
    if (std::isnan(a) || std::isnan(b)) [[unlikely]]
        return kNaN;
    return holds(mask, a, b) ? 1.0 : 0.0;
}

template <std::uint8_t K, bool P>
[[gnu::always_inline]] inline double compare_operand(const PineRuntime& rt, const Value* slots, const double* r,
                                                     std::uint8_t reg, std::uint16_t where, const Value* placed) {
    if constexpr (K == kCmpReg) return r[reg];
    else return compare_number(named<P, K == kCmpBar>(rt, slots, where, placed));
}

// The comparison (`form`, its mask) of operand a (kind KA) and operand b
// (kind KB), as compare_of makes it: 1 or 0, NaN where either isn't a number.
template <std::uint8_t KA, std::uint8_t KB, bool P>
[[gnu::always_inline]] inline double compare_step(const PineRuntime& rt, const Value* slots, const double* r,
                                                  const Step& op) {
    if constexpr (KB == kCmpInt) {
        // An int literal: an int beside it compares as an int, a float as
        // a float beside the literal made one.
        if constexpr (KA != kCmpReg) {
            const Value& v = named<P, KA == kCmpBar>(rt, slots, op.sa, op.pa);
            if (v.tag == ValueTag::Int) [[likely]]
                return holds(op.form, v.i, op.m) ? 1.0 : 0.0;
            return compare_flag(op.form, v.tag == ValueTag::Float ? v.f : kNaN, double(op.m));
        } else {
            return compare_flag(op.form, r[op.a], double(op.m));
        }
    } else {
        const double a = compare_operand<KA, P>(rt, slots, r, op.a, op.sa, op.pa);
        const double b = compare_operand<KB, P>(rt, slots, r, op.b, op.sb, op.pb);
        return compare_flag(op.form, a, b);
    }
}

}  // namespace orv::pine::detail

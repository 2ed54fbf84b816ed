// The evaluator forms the interpreter offers for each node and statement
// shape. Lowering (lower.cpp) decides a node's shape: its kind, operator and
// operand forms; each evaluator family's file makes the functions of its
// forms and hands back the one for a shape. Private to the interpreter's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "pine/exec/operands.hpp"
#include "series/bar.hpp"

namespace orv::pine::detail {

// ---- choosing among the forms made per operator and operand forms

// The function type a chooser gives, for a holder F<operator, left, right>
// whose `fn` is the evaluator of that shape (C one of the operators it is
// made for).
template <template <Operator, Mode, Mode> class F, Operator C>
using PickedFn = std::remove_const_t<decltype(F<C, Mode::Lit, Mode::Lit>::fn)>;

// Which operand forms a chooser makes evaluators of its own for: all; all
// but the copies (SlotCopy, BarCopy), which a register tree's arithmetic is
// never given; or only those read in place (Lit, Slot, Bar, Back). The rest
// take Any's.
enum class Forms : std::uint8_t { All, NoCopies, InPlace };

template <template <Operator, Mode, Mode> class F, Forms S, Operator C, Mode L>
PickedFn<F, C> pick_right(Mode r) {
    switch (r) {
        case Mode::Lit: return F<C, L, Mode::Lit>::fn;
        case Mode::Slot: return F<C, L, Mode::Slot>::fn;
        case Mode::Bar: return F<C, L, Mode::Bar>::fn;
        case Mode::Back: return F<C, L, Mode::Back>::fn;
        case Mode::Item:
            if constexpr (S != Forms::InPlace) return F<C, L, Mode::Item>::fn;
            else return F<C, L, Mode::Any>::fn;
        default: return F<C, L, Mode::Any>::fn;
    }
}

template <template <Operator, Mode, Mode> class F, Forms S, Operator C>
PickedFn<F, C> pick_left(Mode l, Mode r) {
    switch (l) {
        case Mode::Lit: return pick_right<F, S, C, Mode::Lit>(r);
        case Mode::Slot: return pick_right<F, S, C, Mode::Slot>(r);
        case Mode::Bar: return pick_right<F, S, C, Mode::Bar>(r);
        case Mode::Back: return pick_right<F, S, C, Mode::Back>(r);
        case Mode::SlotCopy:
            if constexpr (S == Forms::All) return pick_right<F, S, C, Mode::SlotCopy>(r);
            else return pick_right<F, S, C, Mode::Any>(r);
        case Mode::BarCopy:
            if constexpr (S == Forms::All) return pick_right<F, S, C, Mode::BarCopy>(r);
            else return pick_right<F, S, C, Mode::Any>(r);
        default: return pick_right<F, S, C, Mode::Any>(r);
    }
}

// The evaluator for operator `op`, one of First up to Last; none for another.
template <template <Operator, Mode, Mode> class F, Operator First, Operator Last = kLastComparison,
          Forms S = Forms::All>
PickedFn<F, First> pick_code(Operator op, Mode l, Mode r) {
    return with_operator(op, [&](auto k) -> PickedFn<F, First> {
        constexpr Operator C = decltype(k)::value;
        if constexpr (C >= First && C <= Last) return pick_left<F, S, C>(l, r);
        else return nullptr;
    });
}

// How array.get reaches its index: a slot, a literal, a slot plus or minus
// an int literal (i - 1), or by evaluating it.
enum class Index : std::uint8_t { Slot, Lit, SlotPlus, SlotMinus, Any };

// Where a statement stands: whether it ends its block (and so gives the
// block's value) and whether its variable keeps history.
struct Place {
    bool last = true;
    bool stamp = true;
};

// ---- value evaluators (values.cpp, calls.cpp)

Flow ev_literal(PineRuntime&, const Expr& e, PineFrame&, PineFrame*, Value& out);
Flow ev_frame_var(PineRuntime&, const Expr& e, PineFrame& frame, PineFrame*, Value& out);
Flow ev_bar_field(PineRuntime& rt, const Expr& e, PineFrame&, PineFrame*, Value& out);
// The script's variable read in a function (na where there is no script frame).
Flow ev_global_var(PineRuntime&, const Expr& e, PineFrame&, PineFrame* outer, Value& out);
Flow ev_frame_history(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out);
Flow ev_bar_history(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out);
Flow ev_conditional(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out);
Flow ev_if(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out);
// The kinds that run blocks, call or allocate.
[[gnu::noinline]] Flow eval_compound(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out);
Flow ev_is_na(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out);
// math.max (`max`) or math.min of two arguments.
EvalFn math_extreme_form(bool max);
// A call of a built-in with a handler and at most four arguments, none left
// out: its arguments made in place and its handler called straight; none
// for any other node.
EvalFn native_call_form(const Expr& e);
// A call of a user function with every argument given: its arguments made
// in place in a pooled list; none for any other node.
EvalFn user_call_form(const Expr& e);
// The register and float evaluators of such a call put in place (its
// `inlined` body), where its body has them; none for any other node.
RegFn user_call_reg_form(const Expr& e);
NumFn user_call_num_form(const Expr& e);
// Such a call of a pure built-in of numbers to a float (pure_call_float) or
// a cast (pure_call_cast),
// its register form chosen: made through that form wherever its value is
// asked for as a value; none for any other node.
EvalFn pure_value_form(const Expr& e);
// A method call of at most four values (the receiver first), none named,
// with no method of the script's own by its name: where the receiver's
// namespace answers with a built-in of a handler, the values made in place
// and the handler called straight, else the general call; none for any
// other node.
EvalFn method_call_form(const Expr& e);
// A bar field's (`bar`) or variable's past value whose offset is a checked
// literal (Expr::offset), or a slot.
EvalFn history_lit_form(bool bar);
EvalFn history_slot_form(bool bar);
EvalFn logic_eval_form(bool is_and);
EvalFn binary_eval_form(Operator op, Mode l, Mode r);
// c ? a : b whose condition is comparison `op` of operands of forms l and r.
EvalFn choice_eval_form(Operator op, Mode l, Mode r);
// array.get and array.set as a function (or a method, `method`), matrix.get and matrix.set.
EvalFn array_get_form(bool method, Index index);
EvalFn array_set_form(bool method);
// array.set whose value is operator `op` (+ to /) on an array item read in
// place (reg_item) and an operand of form r, for a value whose register
// evaluator is that operator's of forms Any and r; none for other forms.
EvalFn array_set_item_operator_form(bool method, Operator op, Mode r);
EvalFn matrix_cell_form(bool method, bool set);

// ---- built-in calls inside expressions (lift_calls.cpp)

// Lifts the built-in calls of numbers that run whenever their statement
// does into hidden variables declared before it.
void lift_calls(CompiledScript& program);
// What a lifted call's declaration `s` gives when the call stops with `f`:
// a failure of a part of its statement that runs before the call
// (Stmt::before), where one fails, else the call's own. Out of line: only a
// failing bar runs it.
[[gnu::noinline]] Flow lifted_call_failed(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Flow f);

// ---- user-type fields (fields.cpp)

// Gives every field read and write of the script its field's places.
void place_fields(CompiledScript& program);
// A field read through the field's places; in registers, where its object
// is a tree that only reads (any case but a field the object's type has
// bails, and the general evaluator then gives its value or message).
Flow ev_field_get(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out);
RegValue reg_field(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);
// The same of an object in a variable of the frame, read where it lies.
RegValue reg_field_slot(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame*);
// obj.field := v (and its operators) with the field found through `places`,
// or by name where none are given: the general walk's statement and its form.
Flow assign_field(PineRuntime& rt, const Stmt& s, const std::vector<std::uint16_t>* places, PineFrame& frame,
                  PineFrame* outer, Value& out);
Flow exec_field_assign(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);

// ---- condition tests (conditions.cpp)

Flow test_not(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes);
// `flat`: both operands are flat comparisons (Expr::flat); `left_var`: the
// left one is a variable of the frame.
TestFn logic_test_form(bool is_and, bool flat, bool left_var);
// A flat comparison `op` whose operands are read as `l` and `r`.
FlatFn flat_test_form(Operator op, FlatRead l, FlatRead r);
TestFn compare_test_form(Operator op, Mode l, Mode r);
// A comparison whose operands are read as `l` and `r` (a literal, a slot,
// the rest by their register forms, which both have), made in registers.
TestFn compare_reg_test_form(Operator op, Mode l, Mode r);

// ---- register evaluators (registers.cpp; reg_general and reg_back in registers.hpp)

RegValue reg_literal(PineRuntime&, const Expr& e, PineFrame&, PineFrame*);
RegValue reg_slot(PineRuntime&, const Expr& e, PineFrame& frame, PineFrame*);
RegValue reg_global(PineRuntime&, const Expr& e, PineFrame&, PineFrame* outer);
RegValue reg_bar(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);
RegValue reg_conditional(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);
RegValue reg_conditional_var(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);
RegValue reg_test(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);
RegValue reg_neg(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);
RegValue reg_item(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame*);
// array.size of an array variable (the script's, in a function), or its
// method size(): its count of items read where the array lies.
RegValue reg_array_size(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer);
// array.min or array.max of an array variable (the script's, in a function),
// made straight from it as its one-argument call is (NativeEntry::one_arg).
RegValue reg_one_arg_read(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer);
// A past value at an offset tree that only reads (r[start + j]), of a
// variable (the script's, in a function), a bar field or a source input.
RegValue reg_back_tree(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);
// A source input's field now.
RegValue reg_source(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);
// Those two, reg_item and reg_one_arg_read in a float tree: the value where
// it is a float, NaN for any other (so an operator beside them gives a
// number only where the general one gives that float).
double num_back_tree(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);
double num_item(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame*);
double num_source(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);
double num_one_arg_read(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer);
RegFn binary_reg_form(Operator op, Mode l, Mode r);
// An operator whose operands are each the script's variable (read in a
// function) or a literal, one of them a variable: both read in place;
// none where neither is a variable.
RegFn binary_outer_reg_form(Operator op, bool left_global, bool right_global);
// Each function's loops' operators on the script's variables worked out
// once before their loop (held_operators.cpp), before the forms are picked.
void hold_loop_operators(CompiledScript& program);
RegFn choice_reg_form(Operator op, Mode l, Mode r);

// ---- float evaluators (floats.cpp)

double num_past_price(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame*);
double num_past_price_lit(PineRuntime& rt, const Expr& e, PineFrame&, PineFrame*);
double num_neg(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);
double num_not(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);
double num_conditional(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);
// The same on a variable's truth where it lies, as reg_conditional_var reads it.
double num_conditional_var(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);
// A leaf standing as a branch: a variable (Slot), bar field (Bar) or past value (Back).
NumFn leaf_num_form(Mode m);
NumFn logic_num_form(bool is_and);
// Arithmetic (+ to /) and comparisons, operands read in place or (Any) through their float evaluators.
NumFn binary_num_form(Operator op, Mode l, Mode r);
// +, - and * of operands read in place (l and r neither Any) of which neither is known to be a float.
NumFn binary_num_checked_form(Operator op, Mode l, Mode r);
NumFn compare_num_form(Operator op, Mode l, Mode r);
NumFn choice_num_form(Operator op, Mode l, Mode r);
// The whole of s + x - (test ? x[n] : 0.0) and the like (num_running_sum),
// for a node whose parts have their float evaluators; none for other nodes.
NumFn running_sum_form(const Expr& e);
// test ? s / n : na (num_running_mean), for a choice whose float evaluator
// would be `choice`; none for other nodes.
NumFn running_mean_form(const Expr& e, NumFn choice);
// a > b and a[1] <= b[1] and the like (num_crossing), for an and whose
// comparisons have their float evaluators; none for other nodes.
NumFn crossing_form(const Expr& e);

// ---- pure built-ins of numbers in the trees (pure_calls.cpp)

// The register and float evaluators of a call of nz, math.max or math.min
// of two, a math function of numbers to a float (NativeEntry's
// `pure_numeric`), or float() or int() of one value; none for any other node.
RegFn pure_call_reg_form(const Expr& e);
NumFn pure_call_num_form(const Expr& e);
// Whether such a call's value is always a float or na.
bool pure_call_float(const Expr& e);
// Whether such a call is a cast, float() or int().
bool pure_call_cast(const Expr& e);
// Whether it is math.abs, whose float form lowering keeps to an argument
// that is a float or na.
bool pure_call_abs(const Expr& e);

// ---- built-ins of numbers made here (numeric_calls.cpp)

// The evaluator of a call of a built-in with a numeric form (NativeEntry's
// `numeric`) whose settings are literals, variables or inputs and whose
// series arguments are read as numbers; none for any other node.
EvalFn numeric_call_form(const Expr& e);
// x = call, x := call and [a, b, ...] = call of such a call, not giving its
// block's value for a tuple; none for any other statement.
ExecFn numeric_store_form(const Stmt& s, Place p);
// The steady loop's form of such a statement of the main frame, storing
// its one value in the step's place; none for several values, or another
// such call among its series arguments. Where all its arguments are read
// in place, their places are in `reads` (four at most). `every_bar`: the
// statement runs on every bar, so a call may work bars out ahead.
SteadyFn numeric_steady_form(const PineRuntime& rt, const Stmt& s, const PineFrame& frame, const Value** reads,
                             bool every_bar = true);

// ---- step programs (step_make.cpp, step_program.cpp, step_run.cpp)

// How a loop pass ended: on to the next, out of the loop, or a stop that travels outward.
enum class Pass : std::uint8_t { Next, Leave, Stop };

// The straight program of a lowered loop body whose value is unused, its
// counter in slot `counter`; none (empty) when the body has nothing it makes
// better than the block's loop.
std::vector<Step> straight_body(const Block& body, std::uint16_t counter);
// The steady body's leading float stores (rt.steady_body, just found) as
// one straight program (rt.steady_program), where it makes them better,
// and the steps after them each through a step of its own.
void make_steady_program(PineRuntime& rt);

// The counter's run of such a loop: its bounds and step (well inside the int
// range); `floats`: the counter is a float of those whole values, as a loop
// of a float bound counts (for_bounds). Handed over by reference, so that
// the loop's start passes every argument in registers.
struct LoopRun {
    std::int64_t start = 0, end = 0, step = 0;
    bool floats = false;
};
// A loop of int bounds and step (for_ints) whose body has a straight
// program, counting its passes and setting its counter as for_ints does.
Flow for_straight(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, const LoopRun& run);
// Links a loop's program (straight_body's) to the loop that runs it: each
// step's `go`, the place of its code there.
void link_loop_steps(std::vector<Step>& program);
// The label (past kStepCodes) of step k of a loop's program (straight_body's)
// run as one with the step after it; 0 where it isn't.
std::size_t step_pair(const std::vector<Step>& program, std::size_t k);

// At a pass count the loops stop at: the loop limit, and the clock now and then.
[[gnu::noinline]] Flow loop_checkpoint(PineRuntime& rt);

// Whether a statement of this kind is a loop (its body runs its passes).
inline bool is_loop(StmtKind k) {
    return k == StmtKind::ForRange || k == StmtKind::ForEach || k == StmtKind::WhileLoop;
}

// A loop stopped at its checkpoint `f` after a pass of `body` (a while
// loop's `condition` read since): the line set to the one the general walk
// names there (loop_stop.cpp).
[[gnu::noinline]] Flow pass_stopped(PineRuntime& rt, const Block& body, Flow f, const Expr* condition = nullptr);
// Marks the if that ends a loop's body, and each that ends such an if's
// branch, where a branch's forms may name no line: the branch taken then
// names its first statement's line (exec_if_named, the if form's
// kStmtIfNames, the program's kResetLine), which pass_stopped reads. Set
// once the body's statements have their forms (loop_stop.cpp).
void name_body_end(Block& body);

// Counts one loop pass, with one test until the next checkpoint.
[[gnu::always_inline]] inline Flow count_iteration(PineRuntime& rt) {
    if (++rt.loop_iterations < rt.loop_check_at) [[likely]]
        return Flow::Normal;
    return loop_checkpoint(rt);
}

// ---- plotted trees of bar fields and numbers (column steps: step_make.cpp, step_run.cpp)

// The step program of a plotted tree of the bar's kept fields and number
// literals by arithmetic alone, over columns of bars; none for any other
// tree, or one too big.
std::shared_ptr<const std::vector<Step>> column_program(const Expr& tree);
// What the tree plots on each of `count` bars, the first of bar index
// `first_index`, into row[0] to row[count - 1], as the outputs take it.
void column_plot_rows(PineRuntime& rt, const std::vector<Step>& program, const series::Bar* bars, std::size_t count,
                      std::int64_t first_index, double* row);

// ---- a plotted choice between numbers (field_plot.cpp)

// The float form of a plotted choice between number literals (or na) on a
// variable's truth, c ? 1 : 0 in the register form reg_conditional_var: the
// number it plots, for a plot statement's own tree alone (an int branch
// gives a float, which only a plot may take for it); none for other nodes.
NumFn plotted_choice_num_form(const Expr& e);

// ---- statements (statements.cpp)

Flow exec_declare(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);
// alertcondition() on a bar (alert_condition.cpp).
Flow exec_alert_condition(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);
Flow exec_declare_once(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);
Flow exec_var_declare(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);
Flow exec_eval(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);
// An expression statement of a tree that only reads (a one-line function's
// value, most often), made in registers; what they can't make, the tree's
// evaluator makes.
Flow exec_eval_reg(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);
Flow exec_if(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);
// exec_if for an if name_body_end marks.
Flow exec_if_named(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);
Flow exec_for(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);
// A loop whose bounds are int literals well inside 2^52 and that has no
// step (a nested loop's 0 to rows - 1, folded), as exec_for runs it, with
// no bound read.
Flow exec_for_literal(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);
// A loop with no step whose bounds are trees that only read, made in
// registers: two ints well inside 2^52 go straight to the int loop, with no
// value made; the rest as exec_for runs it, with the bounds already made.
// None for any other loop.
ExecFn for_reads_form(const Stmt& s);
Flow exec_plot(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);
Flow exec_plot_slot(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame*, Value& out);
Flow exec_plot_reg(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);
// The rest of a loop pass, from statement `from` of its body, as the block's loop runs it.
[[gnu::noinline]] Pass finish_pass(PineRuntime& rt, const Block& body, std::size_t from, PineFrame& frame,
                                   PineFrame* outer, Value& v, Flow& f);
// A statement of a block's loop in form `form`, as the loop runs it.
[[gnu::noinline]] Flow run_block_stmt(PineRuntime& rt, const StmtEntry& entry, std::uint16_t form, PineFrame& frame,
                                      PineFrame* outer, Value& out);
[[gnu::noinline]] Flow exec_stmt_rest(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);
// x := v, and x += v and the like with operator `op` (Assign for :=).
ExecFn reassign_form(Operator op);
// Declarations, assignments and kept var declarations of trees that only read.
ExecFn declare_reg_form(Place p);
ExecFn reassign_reg_form(Operator op, Place p);
ExecFn var_kept_form(Place p);

}  // namespace orv::pine::detail

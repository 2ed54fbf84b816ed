// The one loop that runs step programs (steps.hpp; step_program.cpp makes
// them), over a loop's passes and over a stretch of bars alike: each step
// goes straight on to the next one's code, a float statement's over a few
// registers of doubles, and a statement whose tree gives NaN goes on the
// way its block takes it (the rest of a loop's pass as the block's loop
// runs it; the rest of a steady bar as the steady loop runs it).
#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <vector>

#include "pine/builtin_table.hpp"
#include "pine/exec/forms.hpp"
#include "pine/exec/registers.hpp"
#include "pine/exec/steady.hpp"
#include "pine/exec/steady_run.hpp"
#include "pine/exec/step_families.hpp"
#include "pine/exec/step_reads.hpp"
#include "pine/exec/steps.hpp"

namespace orv::pine::detail {

namespace {

// What an onward loop keeps in a register of the variable in `held`: its
// float, NaN for anything else (the slot then holds it).
[[gnu::always_inline]] inline double kept_float(const Value& held) {
    return held.first_word() == std::uint64_t(ValueTag::Float) ? held.f : kNaN;
}

// The variable an onward loop keeps in a register (kFusedAcc) given to its
// slot, as anything may read it there: the register then NaN, so that the
// steps take it from the slot again.
[[gnu::noinline]] void keep_back(const Stmt& s, Value* slots, double* r) {
    if (!std::isnan(r[kKeptReg])) {
        put_reg(slots[s.straight[0].kept], reg_float(r[kKeptReg]));
        r[kKeptReg] = kNaN;
    }
}

// The steady body's steps after its program, as exec_steady runs them.
[[gnu::noinline]] Flow steady_rest(PineRuntime& rt, const SteadyStep* step, const SteadyStep* end, Value& out) {
    for (; step != end; ++step)
        if (!steady_fast_first(rt, *step, rt.main)) [[unlikely]] {
            if (steady_skip(step)) continue;
            return exec_steady_from(rt, step, end, out);
        }
    return Flow::Normal;
}

}  // namespace

// The steps, each a label of run_steps that goes straight on to the next
// step's label (ORV_NEXT), or ends the pass with `f` and `p`
// (ORV_PASS_ENDS): the loop goes on, stops or ends.
#define ORV_NEXT()                             \
    do {                                       \
        ++op;                                  \
        if constexpr (!Columns) goto * op->go; \
        else goto* kSteps[op->code];           \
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
// The variable the loop keeps in a register, in its slot.
#define ORV_KEEP_BACK()                                                  \
    do {                                                                 \
        if constexpr (Onward)                                            \
            if (s->straight[0].kept != kNoSlot) keep_back(*s, slots, r); \
    } while (false)
// Before a step runs anything another way, which may read the counter's
// slot: the slot given this pass's counter where the loop keeps it.
#define ORV_SYNC_COUNTER()                    \
    do {                                      \
        ORV_SETTLE_ITEMS();                   \
        ORV_KEEP_BACK();                      \
        if constexpr (Loop)                   \
            if (lazy) write_counter(counter); \
    } while (false)
// Before anything but an item step reads the items counted: those the passes
// made, where the loop counted them ahead, and the rest of the loop run by
// the programs whose item steps count their own.
#define ORV_SETTLE_ITEMS()                                                              \
    do {                                                                                \
        if constexpr (Onward)                                                           \
            if (items_ahead != 0) [[unlikely]] {                                        \
                items_made(rt.ctx.heap, total, passes, items_ahead, program, op, held); \
                items_ahead = 0;                                                        \
                program -= s->straight[0].at;                                           \
                op -= s->straight[0].at;                                                \
            }                                                                           \
    } while (false)
// After a statement made another way, with flow `f`: a text it left in
// the pass's value is let go as the next pass starts, the bar seen is
// forgotten, and the pass goes on or ends.
#define ORV_TEXT_KEPT()                                 \
    do {                                                \
        if constexpr (Loop)                             \
            if (v.tag >= ValueTag::String) [[unlikely]] \
                pass_work |= kPassLetGo;                \
    } while (false)
#define ORV_GO_ON()                          \
    do {                                     \
        ORV_TEXT_KEPT();                     \
        seen.forget();                       \
        if (!goes_on(f, p)) ORV_PASS_ENDS(); \
    } while (false)
// A step only some kinds of program have (`kinds`), unreachable in the others.
#define ORV_ONLY_IF(kinds, ...)  \
    if constexpr (kinds) {       \
        __VA_ARGS__              \
    } else {                     \
        __builtin_unreachable(); \
    }
// A step only a loop's program has; one no onward loop's program has; one
// only a loop's program that isn't onward has.
#define ORV_LOOP_ONLY(...) ORV_ONLY_IF(Loop, __VA_ARGS__)
#define ORV_NOT_ONWARD(...) ORV_ONLY_IF(!Onward, __VA_ARGS__)
#define ORV_PASSES_ONLY(...) ORV_ONLY_IF(Loop && !Onward, __VA_ARGS__)
// The variable a store step sets (in its slot `slot`): found once in the
// steady body's program.
#define ORV_PLACE(slot) (Steady ? *op->place : slots[op->slot])
// A step only a column program has: its column's work, then the next step.
#define ORV_COLUMNS_ONLY(...)    \
    if constexpr (Columns) {     \
        __VA_ARGS__              \
        ORV_NEXT();              \
    } else {                     \
        __builtin_unreachable(); \
    }
namespace {

// Whether an int is below 2^50 in size: one unsigned test, where the int
// is moved up by just under 2^50.
[[gnu::always_inline]] inline bool below_2_50(std::int64_t x) {
    constexpr std::uint64_t kWhole = std::uint64_t(1) << 50;
    return std::uint64_t(x) + (kWhole - 1) < 2 * kWhole - 1;
}

// What a loop's pass does as it starts, where it does anything: counts
// itself towards the loop limit (the passes weren't counted as the loop
// started), writes the counter's slot, puts the counter in its register
// (the program reads it there), lets go a text the last pass left.
constexpr std::uint8_t kPassCounts = 1, kPassWrites = 2, kPassReg = 4, kPassLetGo = 8;

// What a program runs over: a loop's passes, a stretch of bars, a column
// of bars, or the passes of a loop whose every step goes on to the next.
enum class Over { Passes, Bars, Columns, Onward };

// The loop of a program: over Passes, a loop's passes (for_ints's: a
// counter of int bounds and step, or a float of those whole values,
// `floats`), as the block's loop runs them; over Bars, the bars `bars`
// starts, each running the steady body from its program
// (rt.steady_program) on: the stores it makes, and from the first whose
// float it couldn't store (or after its last) the body as the steady loop
// runs it, what the last bar's body gave in `out`; over Columns, a plotted
// tree's column program, chunk by chunk of the bars `bars` holds
// (ColumnBars); over Onward, a loop's passes as over Passes, its programs'
// steps all onward ones (straight_body's head says). A loop's program and
// the steady body's go from step to step by the labels linked in their
// steps (`go`); with `labels`, a loop's run gives its table of labels and
// runs nothing.
// The labels of steps only one of the kinds of program has go unused in
// the others' loops.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-label"
// What a run over bars or columns is given besides (a loop's run has none):
// six arguments in all, each in its register, so that a loop's start is a
// jump from for_straight.
template <class Bars>
struct StepsOver {
    const std::vector<SteadyStep>* body = nullptr;
    Value* out = nullptr;
    Bars* bars = nullptr;
    const void* const** labels = nullptr;
};
// Its steps' labels start on a 32-byte window wherever the function lands:
// placed 32 bytes on, the loop benchmark's steps ran 8 % slower.
template <Over O, class Bars>
ORV_LABELS_ON_WINDOWS Flow run_steps(PineRuntime& rt, const Stmt* s, PineFrame& frame, PineFrame* outer,
                                     const LoopRun& run, const StepsOver<Bars>* over) {
    const std::int64_t start = run.start, end = run.end, step = run.step;
    const bool floats = run.floats;
    const std::vector<SteadyStep>* const body = over ? over->body : nullptr;
    Value* const out = over ? over->out : nullptr;
    Bars* const bars = over ? over->bars : nullptr;
    const void* const** const labels = over ? over->labels : nullptr;
    constexpr bool Loop = O == Over::Passes || O == Over::Onward;
    // A loop whose programs hold only steps that go on to the next one
    // (onward_step): the others' code left out, so that more of the loop's
    // state stays in registers.
    constexpr bool Onward = O == Over::Onward;
    // The steady body's program reads the places its steps found once.
    constexpr bool Steady = O == Over::Bars;
    constexpr bool Columns = O == Over::Columns;
    Value v;
    Value* slots = frame.slots.data();
    double own[kRegisters];
    double* const r = Steady ? rt.steady_regs.data() : own;
    const Step* program;
    BarSeen seen;
    BarView view;
    const PineBar* fixed_bar = nullptr;
    bool range_yes = false;
    double wx = 0.0;
    // The counter as the index steps read it: whole_of takes every float
    // counter from start to end where both are below 2^50 in size.
    CounterRead counted;
    counted.floats = floats;
    counted.whole = !floats || (below_2_50(start) && below_2_50(end));
    // In the order of the codes: the named steps, then the families made per
    // operator and operand kinds, then the whole trees.
    // clang-format off
    static const void* const kSteps[] = {
        &&end_step, &&call, &&store, &&if_step, &&square, &&reset, &&eval, &&statement,
        &&store_home, &&past, &&item_set, &&store_home_checked, &&item_put, &&item, &&back, &&pure,
        &&item_at, &&item_put_at, &&back_at, &&guard, &&const_step, &&move, &&jump, &&neg, &&not_step,
        &&and_step, &&or_step, &&leaf_slot, &&leaf_bar, &&ring_arith, &&ring_cmp, &&ring_branch,
        &&column_price, &&column_time, &&column_index, &&column_float, &&column_int, &&column_to_float,
        &&column_neg_float, &&column_neg_int, &&skip_step, &&steady_call, &&steady_plot, &&steady_step,
        &&steady_statement, &&reset_line, &&item_put_at_last,
        ORV_ARITH_ALL(ORV_ARITH_LABEL) ORV_CHECKED_ALL(ORV_CHECKED_LABEL) ORV_FUSED_ALL(ORV_FUSED_LABEL)
        ORV_FUSED_SLOT_ALL(ORV_FUSED_SLOT_LABEL) ORV_FUSED_ACC_ALL(ORV_FUSED_ACC_LABEL)
        ORV_RANGE_ALL(ORV_RANGE_LABEL) ORV_RANGE_ALL(ORV_RANGE_AND_LABEL)
        ORV_CMP_ALL(ORV_CMP_LABEL, cmp) ORV_CMP_ALL(ORV_CMP_LABEL, choose) ORV_CMP_ALL(ORV_CMP_LABEL, test)
        ORV_WHOLE_ALL(ORV_WHOLE_LABEL) ORV_WHOLE_ALL(ORV_WHOLE_STORE_LABEL) ORV_WHOLE_ALL(ORV_WHOLE_STAMPED_LABEL)
        ORV_COLUMN_ALL(ORV_COLUMN_LABEL)
        // An onward loop's item steps where it counted their items as it started.
        &&item_at_ahead, &&item_put_at_ahead, &&item_put_at_last_ahead,
        ORV_ITEM_ARITH_ALL(ORV_ITEM_ARITH_LABEL) ORV_ITEM_ACC_ALL(ORV_ITEM_ACC_LABEL)
        ORV_SQUARE_ACC_ALL(ORV_SQUARE_ACC_LABEL)};
    // clang-format on
    static_assert(std::size(kSteps) == kStepCodes + kAheadItemSteps + kStepPairs && kNamedSteps == 47);
    if constexpr (Loop)
        if (labels) {
            *labels = kSteps;
            return Flow::Normal;
        }
    if constexpr (Loop) program = program_now(*s, frame, r);
    else if constexpr (Steady) program = rt.steady_program.data();
    else program = bars->program->data();
    // A bar's price n bars back, NaN where there is none: on a loop's pass,
    // the bar seen; on a steady bar, the ring as the bar holds it.
    const auto price_at = [&](std::uint64_t n, std::uint8_t code) -> double {
        if constexpr (Loop) {
            const PineBar* bar = seen.at(rt, n);
            return bar ? bar_price(*bar, code) : kNaN;
        } else {
            return view.price(n, code);
        }
    };
    FoundItems held[kHeldArrays];
    PastAt past_at;
    // No step of a bar changes the serial.
    const std::uint32_t serial = rt.serial;
    const void* const first = kSteps[program->code];
    if constexpr (Steady)
        if (rt.steady_linked != kSteps) [[unlikely]] {
            for (Step& at : rt.steady_program) at.go = kSteps[at.code];
            rt.steady_linked = kSteps;
        }
    std::uint64_t passes = Loop ? passes_of(start, end, step) : 0;
    const std::uint64_t total = passes;
    // Where no step reads the counter's slot in place (the head's `a` for
    // the program that follows it, `b` for the other), the slot is written
    // only before a step runs anything another way and as the loop ends or
    // stops, holding then what it would have.
    bool lazy = false, ahead = false;
    // What a pass's item steps count, where the loop counted them ahead.
    std::uint64_t items_ahead = 0;
    // What a pass does as it starts besides running its steps (kPass*
    // bits): nothing, in the commonest loops, for one test a pass.
    std::uint8_t pass_work = 0;
    Value* counter_slot = nullptr;
    const auto write_counter = [&](std::int64_t c) {
        if (shares(counter_slot->tag)) [[unlikely]]
            *counter_slot = floats ? Value::floating(double(c)) : Value::integer(c);
        else put_reg(*counter_slot, floats ? reg_float(double(c)) : reg_int(c));
    };
    // The steady body's steps after its program's, if any.
    const SteadyStep* rest = nullptr;
    const SteadyStep* last = nullptr;
    if constexpr (Loop) {
        // The counter's places are taken once, as for_ints takes them; a
        // frame's slots stay where they are while it runs.
        counter_slot = &frame.slots[s->slot];
        fixed_bar = fixed_bar_of(rt, *s, program, slots);
        held_arrays_of(rt.ctx.heap, *s, slots, held);
        const Step& head = s->straight[0];
        // The variable the passes keep in a register, where its slot holds a
        // float; NaN (left in the slot) for anything else.
        if constexpr (Onward)
            if (head.kept != kNoSlot) r[kKeptReg] = kept_float(slots[head.kept]);
        lazy = (program == s->straight.data() + head.n ? head.b : head.a) != 0;
        // Every statement stamps a slot with the bar's serial, which no step
        // changes: the counter's stamp is written once, as the first pass
        // starts.
        if (passes != 0) frame.stamps[s->slot] = serial;
        // Passes that run no loop of their own (the head's ka), none of which
        // reaches the next checkpoint, are counted as the loop starts: nothing
        // they run reads the count, and each would pass count_iteration's test.
        ahead = head.ka != 0 && rt.loop_iterations < rt.loop_check_at && passes < rt.loop_check_at - rt.loop_iterations;
        if (ahead) rt.loop_iterations += passes;
        const bool counter_reg = program == s->straight.data() + 1 && head.kb != 0;
        pass_work = std::uint8_t((ahead ? 0 : kPassCounts) | (lazy ? 0 : kPassWrites) | (counter_reg ? kPassReg : 0));
        // An onward loop's items counted as it starts where all its passes'
        // can't bring the clock due: its programs' copy that counts none
        // runs (straight_body), until something else reads the count.
        if constexpr (Onward)
            if (head.at != 0 && ahead && passes != 0 && rt.ctx.heap.work < kWorkPerClockRead) {
                const auto last = std::int64_t(std::uint64_t(start) + (passes - 1) * std::uint64_t(step));
                const std::uint64_t per = items_per_pass(head.to, held, std::min(start, last), std::max(start, last));
                if (per != 0 && passes <= (kWorkPerClockRead - 1 - rt.ctx.heap.work) / per) {
                    items_ahead = per;
                    program += head.at;
                }
            }
    } else if constexpr (Steady) {
        rest = body->data() + rt.steady_program_steps;
        last = body->data() + body->size();
    }
    // Set by each statement made another way before they are read, so a
    // pass needn't set them as it starts.
    Flow f = Flow::Normal;
    Pass p = Pass::Next;
    std::int64_t counter = start;
    const Step* op = program;
pass:
    if constexpr (Loop) {
        if (passes == 0) goto loop_done;
        if (pass_work != 0) [[unlikely]] {
            if (pass_work & kPassCounts)
                if (Flow g = count_iteration(rt); g != Flow::Normal) [[unlikely]] {
                    // The slot holds the last pass's counter, as it would have.
                    if (lazy && passes != total) write_counter(counter - step);
                    ORV_KEEP_BACK();
                    return passes != total ? pass_stopped(rt, s->body, g) : g;
                }
            if (pass_work & kPassWrites) write_counter(counter);
            if (pass_work & kPassReg) r[kCounterReg] = double(counter);
            // A text kept from the previous pass is let go before this pass runs.
            if (pass_work & kPassLetGo) {
                v = Value::na();
                pass_work &= std::uint8_t(~kPassLetGo);
            }
        }
    } else if constexpr (Columns) {
        if (!bars->next()) return Flow::Normal;
    } else {
        if (!bars->start()) return Flow::Normal;
        // The bar ring, as bar_back reaches it: the places back are counted
        // from the newest bar's place, worked out once a bar.
        const std::size_t held_bars = bars->held(rt);
        view = BarView{rt.ctx.bars.data(), held_bars, rt.ctx.bar_head + held_bars - 1};
        // Only the item steps' arrays are found through `seen` here (a
        // bar's prices come through the view), and a bar may replace them.
        seen.forget_arrays();
    }
    op = program;
    if constexpr (Onward) goto * op->go;
    else goto* first;
    // clang-format off
    ORV_ARITH_ALL(ORV_ARITH_STEP)
    ORV_CHECKED_ALL(ORV_CHECKED_STEP)
    ORV_FUSED_ALL(ORV_FUSED_STEP)
    ORV_FUSED_SLOT_ALL(ORV_FUSED_SLOT_STEP)
    ORV_FUSED_ACC_ALL(ORV_FUSED_ACC_STEP)
    ORV_ITEM_ARITH_ALL(ORV_ITEM_ARITH_STEP)
    ORV_ITEM_ACC_ALL(ORV_ITEM_ACC_STEP)
    ORV_SQUARE_ACC_ALL(ORV_SQUARE_ACC_STEP)
    ORV_RANGE_ALL(ORV_RANGE_STEP)
    ORV_RANGE_ALL(ORV_RANGE_AND_STEP)
    ORV_CMP_ALL(ORV_CMP_STEP, cmp)
    ORV_CMP_ALL(ORV_CHOOSE_STEP, choose)
    ORV_CMP_ALL(ORV_TEST_STEP, test)
    ORV_SUM_STEP(Add, Add, Ge) ORV_SUM_STEP(Add, Add, Gt) ORV_SUM_STEP(Add, Sub, Ge) ORV_SUM_STEP(Add, Sub, Gt)
    ORV_SUM_STEP(Sub, Add, Ge) ORV_SUM_STEP(Sub, Add, Gt) ORV_SUM_STEP(Sub, Sub, Ge) ORV_SUM_STEP(Sub, Sub, Gt)
    ORV_WHOLE_STEP(mean_Ge, (run_mean<Operator::Ge, Steady>(rt, slots, *op)), false)
    ORV_WHOLE_STEP(mean_Gt, (run_mean<Operator::Gt, Steady>(rt, slots, *op)), false)
    ORV_WHOLE_STEP(mean_by_Ge, (run_mean<Operator::Ge, Steady>(rt, slots, *op)), false)
    ORV_WHOLE_STEP(mean_by_Gt, (run_mean<Operator::Gt, Steady>(rt, slots, *op)), false)
    ORV_WHOLE_STEP(cross_Gt_Le, (run_cross<Operator::Gt, Operator::Le, Steady>(rt, frame, slots, *op)), true)
    ORV_WHOLE_STEP(cross_Gt_Ge, (run_cross<Operator::Gt, Operator::Ge, Steady>(rt, frame, slots, *op)), true)
    ORV_WHOLE_STEP(cross_Lt_Le, (run_cross<Operator::Lt, Operator::Le, Steady>(rt, frame, slots, *op)), true)
    ORV_WHOLE_STEP(cross_Lt_Ge, (run_cross<Operator::Lt, Operator::Ge, Steady>(rt, frame, slots, *op)), true)
    ORV_COLUMN_ALL(ORV_COLUMN_STEP)
        // clang-format on
        end_step : if constexpr (Loop) {
        goto next_pass;
    }
    else if constexpr (Columns) {
        bars->plot(*op);
        goto pass;
    }
    else {
        f = rest == last ? Flow::Normal : steady_rest(rt, rest, last, *out);
        goto bar_done;
    }
call:
    // A float evaluator only reads, and moves no bar: the bar found stays;
    // the arrays found are let go all the same.
    ORV_NOT_ONWARD({
        ORV_SYNC_COUNTER();
        seen.forget_arrays();
        r[op->dst] = op->x->num(rt, *op->x, frame, outer);
        ORV_NEXT();
    })
store:
    if (store_made<Steady>(rt, frame, slots, r, *op)) [[likely]]
        ORV_NEXT();
    goto store_failed;
store_home:
    ORV_HOME_STORE(r[op->a], false, false)
store_home_checked:
    ORV_HOME_STORE(r[op->a], true, false)
store_na:
    // The tree's register form gives na here, as the block's loop stores
    // it; the home holds NaN, which the steps read as they read na.
    put_reg(ORV_PLACE(sa), kRegNa);
    r[op->dst] = kNaN;
    ORV_NEXT();
store_failed:
    if constexpr (Loop) {
        ORV_SYNC_COUNTER();
        f = run_block_stmt(rt, *op->entry, std::uint16_t(kStmtStore | (op->form & (kStmtStamp | kStmtWhole))), frame,
                           outer, v);
        ORV_GO_ON();
        // The homes no longer hold what their variables do: the rest of the pass
        // as the block's loop runs it.
        if ((op->code >= kFused && op->code < kRange) || is_whole_store_code(op->code) || op->b) {
            p = finish_pass(rt, s->body, op->at + 1, frame, outer, v, f);
            ORV_TEXT_KEPT();
            seen.forget();
            ORV_PASS_ENDS();
        }
        ORV_NEXT();
    } else {
        goto leave;
    }
acc_failed:
    ORV_ONLY_IF(Onward, {
        // A NaN made from the variable kept in its register: the slot given
        // it, and the step made as kFusedSlot makes it from there (the same
        // NaN, its store handed over). A NaN kept (the slot holds the
        // variable): the register takes the slot's float again where it isn't
        // NaN, and the step runs again.
        if (!std::isnan(r[kKeptReg])) {
            keep_back(*s, slots, r);
        } else if (const double x = kept_float(slots[op->sa]); !std::isnan(x)) {
            r[kKeptReg] = x;
            goto * op->go;
        }
        goto* kSteps[slot_code_of_acc(op->code)];
    })
leave:
    // The statement the program couldn't store, and the rest, as the steady loop runs them.
    ORV_ONLY_IF(Steady, {
        f = exec_steady_from(rt, body->data() + op->at, last, *out);
        goto bar_done;
    })
guard:
    ORV_ONLY_IF(Steady, {
        if (shares(op->place->tag)) [[unlikely]]
            goto leave;
        ORV_NEXT();
    })
if_step:
    ORV_PASSES_ONLY({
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
    })
range_failed:
    ORV_PASSES_ONLY({
        // What the kRange step couldn't make, through the condition's test.
        const Expr& c = *op->x;
        ORV_SYNC_COUNTER();
        range_yes = false;
        f = c.test(rt, c, frame, outer, range_yes);
        ORV_GO_ON();
        if (!range_yes) op = program + op->sb - 1;
        ORV_NEXT();
    })
past : {
    if constexpr (Loop) {
        const PineBar* bar = op->sc ? fixed_bar : seen.at(rt, offset_of(*op, slots));
        r[op->dst] = bar ? bar_price(*bar, op->ka) : kNaN;
    } else {
        r[op->dst] = view.price(offset_of(*op, slots), op->ka);
    }
    ORV_NEXT();
}
item_set:
    ORV_PASSES_ONLY({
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
    })
item_put:
    ORV_LOOP_ONLY({
        rt.line = op->entry->line;
        if (!item_put_made(rt, *op, slots, r, v, seen, counted, counter)) [[unlikely]]
            goto item_put_failed;
        goto item_put_done;
    })
item_put_done:
    ORV_LOOP_ONLY({
        if (rt.ctx.heap.work >= kWorkPerClockRead) [[unlikely]] {
            rt.line = op->entry->line;
            ORV_SYNC_COUNTER();
            f = heap_guard_stop(rt);
            if (!goes_on(f, p)) ORV_PASS_ENDS();
        }
        ORV_NEXT();
    })
item_put_failed:
    ORV_LOOP_ONLY({
        rt.line = op->entry->line;
        ORV_SYNC_COUNTER();
        f = op->x->eval(rt, *op->x, frame, outer, v);
        ORV_GO_ON();
        ORV_NEXT();
    })
item : {
    double x = kNaN;
    std::uint64_t k = std::uint64_t(op->m);
    bool ints = true;
    if (op->sc != kNoSlot) {
        std::int64_t b = 0;
        bool floats_read = false;
        ints = counted.read(slots, op->sc, op->kb & kIndexCounter, op->kb & kIndexFixed, counter, b, floats_read) &&
               (!floats_read || beside_floats(std::int64_t(op->m)));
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
    ORV_LOOP_ONLY({
        r[op->dst] = item_at(rt.ctx.heap, held[op->b], std::uint64_t(int_op<Operator::Add>(counter, op->m)));
        ORV_NEXT();
    })
item_put_at:
    // A counter of 2^50 or over is outside every array, as kItemPut
    // finds it.
    ORV_LOOP_ONLY({
        rt.line = op->entry->line;
        if (item_put_in<true, !Onward>(rt, *op, r, v, held[op->b], std::uint64_t(counter))) [[likely]]
            goto item_put_done;
        goto item_put_failed;
    })
item_at_ahead:
    ORV_ONLY_IF(Onward, {
        r[op->dst] = item_ahead(held[op->b], counter);
        ORV_NEXT();
    })
item_put_at_ahead:
    ORV_ONLY_IF(Onward, {
        rt.line = op->entry->line;
        if (item_put_in<false, false>(rt, *op, r, v, held[op->b], std::uint64_t(counter))) [[likely]]
            ORV_NEXT();
        goto item_put_failed;
    })
item_put_at_last_ahead:
    ORV_ONLY_IF(Onward, {
        if (item_put_in<false, false>(rt, *op, r, v, held[op->b], std::uint64_t(counter))) [[likely]]
            ORV_NEXT();
        goto item_put_failed;
    })
item_put_at_last:
    // The same, its line named where it fails or the clock is due (and by
    // the loop as it ends).
    ORV_LOOP_ONLY({
        if (item_put_in<true, !Onward>(rt, *op, r, v, held[op->b], std::uint64_t(counter))) [[likely]]
            goto item_put_done;
        goto item_put_failed;
    })
back : {
    double x = kNaN;
    std::int64_t a = 0, b = 0;
    bool floats_read = false;
    bool ints = counted.read(slots, op->sc, op->kb & kIndexCounter, op->kb & kIndexFixed, counter, a, floats_read);
    std::int64_t n = int_op<Operator::Add>(a, op->m);
    if (op->sd != kNoSlot) {
        ints = ints &&
               counted.read(slots, op->sd, op->kb & kOffsetCounter, op->kb & kOffsetFixed, counter, b, floats_read);
        n = int_step(op->ka ? Operator::Sub : Operator::Add, n, b);
    }
    if (floats_read && !beside_floats(std::int64_t(op->m))) ints = false;
    if (ints && n >= 0) [[likely]]
        x = past_float(frame, slots, op->sa, n);
    r[op->dst] = x;
    ORV_NEXT();
}
back_at:
    // The counter as kBack reads it, as kItemAt does: one too large for
    // whole_of gives an offset past every value held but where the fixed
    // slot takes it back, and there the float sum is the same.
    ORV_LOOP_ONLY({
        r[op->dst] = past_at.read(*op, frame, slots, counted, counter);
        ORV_NEXT();
    })
pure : {
    // The na rule of a pure call: an argument that is NaN makes it NaN
    // (math.pow(na, 0) is na), before its function is asked.
    double x[2] = {r[op->a], op->k};
    if (op->ka == kSlot) x[0] = branch_number(named<Steady, false>(rt, slots, op->sa, op->pa));
    r[op->dst] = std::isnan(x[0]) || (op->n == 2 && std::isnan(x[1])) ? kNaN : op->x->native->pure_numeric->fn(x);
    ORV_NEXT();
}
square : {
    double x = r[op->a];
    if (op->ka == kSlot) x = branch_number(named<Steady, false>(rt, slots, op->sa, op->pa));
    // A NaN lies outside the exponents square_as_pow makes a product of,
    // which gives pow's NaN.
    r[op->dst] = square_as_pow(x);
    ORV_NEXT();
}
const_step:
    r[op->dst] = op->k;
    ORV_NEXT();
move:
    r[op->dst] = r[op->a];
    ORV_NEXT();
jump:
    ORV_NOT_ONWARD({
        op = program + op->sb - 1;
        ORV_NEXT();
    })
skip_step:
    ORV_ONLY_IF(Steady, {
        const Value& test = *op->place;
        if (!(test.tag == ValueTag::Bool ? test.flag : truth(test))) op = program + op->sb - 1;
        ORV_NEXT();
    })
steady_call:
    ORV_ONLY_IF(Steady, {
        const SteadyStep& made = (*body)[op->at];
        if (!made.call(rt, made, frame)) [[unlikely]]
            goto leave;
        ORV_NEXT();
    })
steady_plot:
    ORV_ONLY_IF(Steady, {
        if (!steady_plot_reg(rt, (*body)[op->at], frame)) [[unlikely]]
            goto leave;
        ORV_NEXT();
    })
steady_step:
    ORV_ONLY_IF(Steady, {
        if (!steady_fast(rt, (*body)[op->at], frame)) [[unlikely]]
            goto leave;
        ORV_NEXT();
    })
steady_statement:
    ORV_ONLY_IF(Steady, {
        const SteadyStep& made = (*body)[op->at];
        f = run_block_stmt(rt, *made.entry, made.form, frame, nullptr, *out);
        if (f != Flow::Normal) [[unlikely]]
            goto bar_done;
        ORV_NEXT();
    })
neg:
    r[op->dst] = float_neg(r[op->a]);
    ORV_NEXT();
not_step:
    r[op->dst] = float_not(r[op->a]);
    ORV_NEXT();
and_step : {
    // Both sides made: the right one read by value, so that nothing takes
    // the step's place in memory.
    const double right = r[op->b];
    r[op->dst] = float_logic<true>(op->ka != 0, r[op->a], [right] { return right; });
    ORV_NEXT();
}
or_step : {
    const double right = r[op->b];
    r[op->dst] = float_logic<false>(op->ka != 0, r[op->a], [right] { return right; });
    ORV_NEXT();
}
leaf_slot:
    r[op->dst] = branch_number(named<Steady, false>(rt, slots, op->sa, op->pa));
    ORV_NEXT();
leaf_bar:
    r[op->dst] = branch_number(named<Steady, true>(rt, slots, op->sa, op->pa));
    ORV_NEXT();
ring_arith:
    ORV_RING_STEP(number_of)
ring_cmp:
    ORV_RING_STEP(compare_number)
ring_branch:
    ORV_RING_STEP(branch_number)
column_price:
    ORV_COLUMNS_ONLY(bars->price(*op);)
column_time:
    ORV_COLUMNS_ONLY(bars->time(*op);)
column_index:
    ORV_COLUMNS_ONLY(bars->index(*op);)
column_float:
    ORV_COLUMNS_ONLY(bars->f[op->dst].fill(op->k);)
column_int:
    ORV_COLUMNS_ONLY(bars->i[op->dst].fill(op->m);)
column_to_float:
    ORV_COLUMNS_ONLY(bars->to_float(*op);)
column_neg_float:
    ORV_COLUMNS_ONLY(bars->neg_float(*op);)
column_neg_int:
    ORV_COLUMNS_ONLY(bars->neg_int(*op);)
reset:
    ORV_LOOP_ONLY({
        make_na(v);
        ORV_NEXT();
    })
reset_line:
    ORV_LOOP_ONLY({
        rt.line = op->entry->line;
        make_na(v);
        ORV_NEXT();
    })
    // A program with either of these two steps never leaves the counter's
    // slot to the loop (counter_kept_by_loop), so neither writes it.
eval:
    ORV_PASSES_ONLY({
        rt.line = op->entry->line;
        f = op->x->eval(rt, *op->x, frame, outer, v);
        ORV_GO_ON();
        ORV_NEXT();
    })
statement:
    ORV_PASSES_ONLY({
        f = run_statement(rt, *op->entry, frame, outer, v);
        ORV_GO_ON();
        ORV_NEXT();
    })
next_pass:
    ORV_LOOP_ONLY({
        --passes;
        counter += step;
        goto pass;
    })
bar_done:
    ORV_ONLY_IF(Steady, {
        if (bars->finish(f)) goto pass;
        return f;
    })
loop_done:
    ORV_LOOP_ONLY({
        // The line the last pass's last step left unnamed (kItemPutAtLast).
        if (op->code == kEnd && op->entry) rt.line = op->entry->line;
        if constexpr (Onward) {
            rt.ctx.heap.work += total * items_ahead;
            // The variable kept in a register, in its slot (here, not by
            // keep_back's call: this runs as every such loop ends).
            if (const std::uint16_t kept = s->straight[0].kept; kept != kNoSlot && !std::isnan(r[kKeptReg]))
                put_reg(slots[kept], reg_float(r[kKeptReg]));
        }
        if (lazy && total != 0) write_counter(std::int64_t(std::uint64_t(start) + (total - 1) * std::uint64_t(step)));
        return Flow::Normal;
    })
}
#pragma GCC diagnostic pop

}  // namespace

#undef ORV_COLUMN_STEP
#undef ORV_COLUMN_LABEL
#undef ORV_COLUMN_ALL
#undef ORV_COLUMN_ROW
#undef ORV_COLUMNS_ONLY
#undef ORV_PLACE
#undef ORV_RING_STEP
#undef ORV_SUM_STEP
#undef ORV_WHOLE_STEP
#undef ORV_WHOLE_STORE
#undef ORV_TEST_STEP
#undef ORV_CHOOSE_STEP
#undef ORV_CMP_STEP
#undef ORV_RANGE_AND_STEP
#undef ORV_RANGE_STEP
#undef ORV_RANGE_BODY
#undef ORV_FUSED_SLOT_STEP
#undef ORV_FUSED_STEP
#undef ORV_HOME_STORE
#undef ORV_CHECKED_STEP
#undef ORV_ARITH_STEP
#undef ORV_WHOLE_STAMPED_LABEL
#undef ORV_WHOLE_STORE_LABEL
#undef ORV_WHOLE_LABEL
#undef ORV_CMP_LABEL
#undef ORV_RANGE_AND_LABEL
#undef ORV_RANGE_LABEL
#undef ORV_FUSED_SLOT_LABEL
#undef ORV_FUSED_LABEL
#undef ORV_CHECKED_LABEL
#undef ORV_ARITH_LABEL
#undef ORV_WHOLE_ALL
#undef ORV_CMP_ALL
#undef ORV_CMP_KB
#undef ORV_RANGE_ALL
#undef ORV_RANGE_ROW
#undef ORV_RANGE_CELL
#undef ORV_FUSED_SLOT_ALL
#undef ORV_FUSED_SLOT_ROW
#undef ORV_FUSED_ACC_ROW
#undef ORV_FUSED_ACC_ALL
#undef ORV_FUSED_ACC_LABEL
#undef ORV_FUSED_ACC_STEP
#undef ORV_ITEM_ARITH_ROW
#undef ORV_ITEM_ARITH_ALL
#undef ORV_ITEM_ARITH_LABEL
#undef ORV_ITEM_ARITH_STEP
#undef ORV_SUM_PAIR_ROW
#undef ORV_ITEM_ACC_ALL
#undef ORV_ITEM_ACC_LABEL
#undef ORV_ITEM_ACC_STEP
#undef ORV_SQUARE_ACC_ALL
#undef ORV_SQUARE_ACC_LABEL
#undef ORV_SQUARE_ACC_STEP
#undef ORV_ACC_OF
#undef ORV_FUSED_ALL
#undef ORV_FUSED_ROW
#undef ORV_FUSED_KB
#undef ORV_CHECKED_ALL
#undef ORV_CHECKED_ROW
#undef ORV_CHECKED_OP
#undef ORV_CHECKED_KB
#undef ORV_ARITH_ALL
#undef ORV_ARITH_ROW
#undef ORV_ARITH_OP
#undef ORV_ARITH_KB
#undef ORV_OPERATORS_AGAIN
#undef ORV_EXPAND
#undef ORV_OBSTRUCT
#undef ORV_DEFER
#undef ORV_EMPTY
#undef ORV_LOOP_ONLY
#undef ORV_ONLY_IF
#undef ORV_NOT_ONWARD
#undef ORV_PASSES_ONLY
#undef ORV_GO_ON
#undef ORV_TEXT_KEPT
#undef ORV_SETTLE_ITEMS
#undef ORV_SYNC_COUNTER
#undef ORV_PASS_ENDS
#undef ORV_KEEP_BACK
#undef ORV_NEXT

namespace {
// A loop's labels, the same for every program: asked once, of a runtime
// and frame the loop never reads.
template <Over O>
const void* const* loop_labels() {
    static const void* const* const labels = [] {
        PineRuntime rt;
        PineFrame frame;
        const void* const* table = nullptr;
        const StepsOver<OneBar> over{nullptr, nullptr, nullptr, &table};
        run_steps<O, OneBar>(rt, nullptr, frame, nullptr, LoopRun{}, &over);
        return table;
    }();
    return labels;
}
}  // namespace

void link_loop_steps(std::vector<Step>& program) {
    const void* const* const labels = program[0].yes ? loop_labels<Over::Onward>() : loop_labels<Over::Passes>();
    for (Step& at : program) at.go = labels[at.code];
    // The copy whose item steps count nothing (straight_body).
    for (std::size_t k = program[0].at + 1; program[0].at != 0 && k < program.size(); ++k)
        if (const int held = held_item_step(program[k].code); held >= 0)
            program[k].go = labels[kStepCodes + std::size_t(held)];
    for (std::size_t k = 1; k < program.size(); ++k)
        if (const std::size_t pair = step_pair(program, k); pair != 0) program[k].go = labels[pair];
}

Flow for_straight(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, const LoopRun& run) {
    if (s.straight[0].yes) return run_steps<Over::Onward, OneBar>(rt, &s, frame, outer, run, nullptr);
    return run_steps<Over::Passes, OneBar>(rt, &s, frame, outer, run, nullptr);
}

template <class Bars>
Flow steady_program_bars(PineRuntime& rt, const std::vector<SteadyStep>& body, Value& out, Bars& bars) {
    const StepsOver<Bars> over{&body, &out, &bars, nullptr};
    return run_steps<Over::Bars, Bars>(rt, nullptr, rt.main, nullptr, LoopRun{}, &over);
}

template Flow steady_program_bars<OneBar>(PineRuntime&, const std::vector<SteadyStep>&, Value&, OneBar&);

void column_plot_rows(PineRuntime& rt, const std::vector<Step>& program, const series::Bar* bars, std::size_t count,
                      std::int64_t first_index, double* row) {
    // Its steps read the bars they are given alone.
    ColumnBars columns;
    columns.program = &program;
    columns.bars = bars;
    columns.count = count;
    columns.first_index = first_index;
    columns.row = row;
    const StepsOver<ColumnBars> over{nullptr, nullptr, &columns, nullptr};
    run_steps<Over::Columns, ColumnBars>(rt, nullptr, rt.main, nullptr, LoopRun{}, &over);
}

void exec_steady_program_run(PineRuntime& rt, SteadyRunBars& bars) {
    try {
        steady_program_bars(rt, rt.steady_body, bars.result, bars);
    } catch (const std::bad_alloc&) {
        // Running out of memory in a body ends this script, never the program.
        if (!bars.in_body()) throw;
        rt.fault = kOutOfMemoryFault;
        bars.finish(Flow::Error);
    }
}

}  // namespace orv::pine::detail

// A running instance of a compiled Pine script: a `Study` of the indicator
// engine that the tree-walking interpreter steps bar by bar.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <deque>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/run_time.hpp"
#include "pine/program.hpp"
#include "pine/frame.hpp"
#include "pine/symbol_context.hpp"
#include "engine/strategy_study.hpp"
#include "series/bar_fields.hpp"
#include "series/study.hpp"

namespace orv::base::json {
class Value;
}  // namespace orv::base::json

namespace orv::pine {

// Limits that protect the program from runaway scripts.
constexpr std::uint64_t kLoopLimit = 5'000'000;  // loop passes per bar, all loops together
constexpr std::uint32_t kCallDepthLimit = 400;   // nested user-function calls
// Time a full calculation (every bar up to the last), and afterwards any one
// bar, may spend on its thread (base::RunTime), so that no script can freeze
// the window.
constexpr std::int64_t kCalcTimeLimitMs = 5'000;
// What a calculation over that limit ends with: "The script took longer than 5 seconds to calculate."
std::string calc_time_limit_text(std::int64_t limit_ms);

struct RunError {
    std::string message;
    std::uint32_t line = 0;
};

// How a statement or expression ended: normally, or with a stop that travels
// outward (the error text waits in the runtime).
enum class Flow : std::uint8_t { Normal, Break, Continue, Error };

// The strategy broker that a strategy's context holds.
struct StrategyBroker;

// How the steady loop runs a statement without going through it: a float
// tree stored as a float or (Flag) as a condition's bool, a plot of a
// variable or (PlotReg) of a tree that only reads, a built-in of numbers
// made by the interpreter stored (Call: through `call` where the step has
// one, else its statement); anything else (Other) through the statement.
// A guarded stretch, the if lowering made of the calls of a branch: Skip
// passes over the next `skip` steps where the variable at `place` isn't
// true, and Jump, after its then part, over its else part always.
enum class SteadyKind : std::uint8_t { Other, Float, Flag, PlotSlot, Call, PlotReg, Skip, Jump };

// One statement of the steady body and the form it runs in there: its own,
// less the stamp where the bar's end commits the variable without one; and
// for the kinds the steady loop runs itself, what it reads, worked out once:
// the tree and its float evaluator, the variable's value and the plot's.
// The main frame's slots and the plot values stay where they are for the
// runtime's life, and a copy of the runtime works its steady body out anew.
struct SteadyStep;
// A steady step the steady loop makes through a function of its kind's
// (Call): false, with nothing changed, for what the general statement must run.
using SteadyFn = bool (*)(PineRuntime&, const SteadyStep&, PineFrame&);

struct SteadyStep {
    const StmtEntry* entry = nullptr;
    const Expr* value = nullptr;
    NumFn num = nullptr;
    Value* place = nullptr;
    double* plot = nullptr;
    std::uint16_t form = 0;
    SteadyKind kind = SteadyKind::Other;
    SteadyFn call = nullptr;
    // A Call's arguments where they lie, one per parameter (na past its
    // last), where all of them are read in place; else none.
    const Value* reads[4] = {};
    // Skip and Jump: the steps passed over.
    std::uint32_t skip = 0;
};

// A variable whose history the steady body's bars commit with no stamp to
// test: its ring and its value.
struct SteadyCommit {
    HistoryRing* ring = nullptr;
    const Value* value = nullptr;
};
// The same for a ring that keeps one value and holds it: the push is a copy
// into its one place, which stays where it is (a full ring never grows).
struct SteadyCopy {
    Value* to = nullptr;
    const Value* from = nullptr;
};

// A plot the bar's hand-over writes straight into the outputs: one that
// ended the steady body, from the value it plots (a variable's or a bar
// field's) in place of its statement, or (`from`) the plot value a plot
// step of the body set, which the hand-over leaves blank.
struct DirectPlot {
    const Value* value = nullptr;
    std::size_t number = 0;
    double* from = nullptr;
    // A tree of the bar's fields and number literals, plotted as its
    // statement's form plots it (its floats first where `num`): worked out
    // where the plot is handed over, in place of a value.
    const Expr* tree = nullptr;
    NumFn num = nullptr;
    // The tree as a step program over columns of the bars themselves, for a
    // run of bars that only hands plots over (steady_fields_only); none
    // where it has none.
    std::shared_ptr<const std::vector<Step>> flat = nullptr;
    // A choice between two numbers on a variable's truth: the variable, and
    // what the plot gives where it is true and where not, as the outputs
    // take them (in place of a value or a tree).
    const Value* chooser = nullptr;
    double yes = 0.0, no = 0.0;
};

class PineRuntime final : public series::Study, public engine::StrategyStudy {
public:
    std::shared_ptr<const CompiledScript> program;
    std::shared_ptr<const std::vector<Value>> input_values;
    std::shared_ptr<const std::vector<std::uint8_t>> input_sources;
    SymbolContext ctx;
    PineFrame main;
    std::optional<RunError> error;

    std::uint32_t serial = 0;           // step serial, stamps assigned slots
    std::uint32_t line = 0;             // source line of the running statement
    std::uint64_t loop_iterations = 0;  // this bar
    std::uint64_t loop_check_at = 0;    // the next pass count at which the loops check their limits
    std::int64_t time_limit_ms = kCalcTimeLimitMs;
    std::int64_t step_started_ns = 0;  // the run clock at the start of this step; 0 when not read
    std::uint64_t steps_seen = 0;      // steps since the last timed one
    std::uint64_t sample_every = 16;   // while catching up, the clock is read at one step in this many
    bool clock_read = false;           // this step's loops or built-ins read the clock
    bool caught_up = false;            // the full calculation has reached the last bar
    std::uint32_t depth = 0;           // nested user-function calls
    std::string fault;                 // the error text of a stop in flight
    std::uint32_t bg_color = 0;        // this bar's background and bar colours
    std::uint32_t bar_color = 0;
    // The newest bar's fields by bar field code, made once per bar rather
    // than on every read; time_close (code 10) is worked out when read.
    std::array<Value, series::bar_field::Count> bar_fields{};
    // Whether those fields hold a bar's kinds (numbers, not na), which a bar
    // with numbers then leaves as they are.
    bool bar_fields_numbers = false;
    // Reused argument lists, one per nesting level of calls; each stays
    // where it is while the pool grows under it.
    std::vector<std::unique_ptr<std::vector<Value>>> arg_pool;
    std::size_t arg_top = 0;
    // Once the first bar has set the script body's declarations, later bars
    // run only the statements that still do something (`steady_body`),
    // worked out after the first bar a runtime steps. Their history then
    // commits in two kinds of list: the variables a statement of the body's
    // top level gives a value on every bar, with no stamp to test (those
    // whose ring keeps one value apart), and the others, by their stamps.
    enum class Steady : std::uint8_t { NotYet, InUse, Unused };
    std::vector<SteadyStep> steady_body;
    std::vector<SteadyCommit> steady_commits;
    std::vector<SteadyCopy> steady_copies;
    std::vector<std::uint16_t> steady_stamped;
    Steady steady = Steady::NotYet;
    // The steady body's first float stores and the steps after them
    // (steady_program_steps of its steps) as one step program
    // (pine/exec/steps.hpp), and its registers: a tree's values, then the
    // literals it reads. None where its float stores would make nothing, or
    // while `steady_program_off` (for tests that hold it to the statements'
    // loop).
    std::vector<Step> steady_program;
    // The label table of the loop the program's steps were linked to
    // (Step::go), each step's code's place there; none until a loop links them.
    const void* const* steady_linked = nullptr;
    std::vector<double> steady_regs;
    std::size_t steady_program_steps = 0;
    bool steady_program_off = false;
    // The plots taken out of the steady body's end when they are all the
    // script's plots (none otherwise): its bars hand them over themselves.
    std::vector<DirectPlot> steady_plots;
    bool steady_direct = false;  // steady in use with those plots
    // Whether the steady body has no step left at all and no history to
    // commit, so that its plots read what only the bar's fields change:
    // a run of bars then sets the fields and hands the plots over alone.
    bool steady_fields_only = false;
    // Where a run of bars (steady_run) writes each of those plots.
    struct RunPlot {
        const Value* value = nullptr;
        double* row = nullptr;
        double* from = nullptr;
        const Expr* tree = nullptr;
        NumFn num = nullptr;
        const std::vector<Step>* flat = nullptr;
        const Value* chooser = nullptr;
        double yes = 0.0, no = 0.0;
    };
    std::vector<RunPlot> run_plots;
    // The committed bars of that run, for the calls that work out bars ahead
    // (set by step_run around it); none outside it.
    NumericAhead run_ahead;
    // Whether the steady body's bars commit any history: the lists above
    // or the main frame's callees' frames; and (`steady_stamped_history`)
    // any but steady_commits' and steady_copies'.
    bool steady_history = false;
    bool steady_stamped_history = false;
    // Whether the steady body can make nothing the memory budget counts (no
    // broker either), and what the texts held and the budget was at the last
    // bar's memory check: a bar of such a body skips the check while they stay.
    bool steady_quiet = false;
    struct MemoryChecked {
        std::uint64_t texts = 0;
        std::uint64_t limit = 0;
    } memory_checked;
    // The slots besides the values that the program's statements may set
    // (series::slots bits), found once when the runtime is made.
    std::uint8_t may_set = series::slots::kEvery;
    // The time the calculation spent, up to its last reading (a copy counts
    // from its own first one).
    base::RunTime run_time;

    PineRuntime() = default;
    PineRuntime(const PineRuntime& o);

    std::unique_ptr<series::Study> clone_box() const override;
    void step(const series::BarCtx& bar, series::StepOutputs& out) override;
    void steady_run(const series::BarRun& run, std::size_t& i, std::size_t end, series::StepOutputs& out);
    // Over the limit, garbage is collected first, so only what the script
    // keeps counts; what the collection freed goes back to the process's
    // account. False, the error set, where the script keeps too much. In
    // line: a body that makes things tests it on every bar.
    [[gnu::always_inline]] bool memory_after_bar() {
        if (const std::uint64_t held = script_memory_bytes(ctx);
            heap_should_collect(ctx.heap) || held > ctx.memory_limit || held > ctx.memory_grant.bytes()) [[unlikely]]
            if (!collect_after_bar()) return false;
        if (steady_quiet) memory_checked = {ctx.texts.bytes(), ctx.memory_limit};
        return true;
    }
    bool collect_after_bar();
    void step_run(const series::BarRun& run, std::size_t& i, std::size_t end, series::StepOutputs& out,
                  series::StudyOutputs& outputs) override;
    void run_step(const series::BarCtx& bar, series::StepOutputs& out);
    // The step with its time watched, and the time of a step that read the clock.
    void watched_step(const series::BarCtx& bar, series::StepOutputs& out);
    void count_step_time(bool timed, bool spent_reset);
    std::uint8_t output_slots() const override { return may_set; }
    series::Study* as_any() override { return this; }
    // The strategy tester reads the broker through the study.
    const engine::Broker* strategy_broker() const override;
    std::optional<std::string> run_error() const override;
    void emit_drawings(std::optional<series::DrawingOutput>& out) const override;

    // Sets the error text of a stop; always gives Flow::Error.
    Flow fail(std::string text) {
        fault = std::move(text);
        return Flow::Error;
    }
    // Whether the calculation has used up its time.
    bool over_time();
    std::string time_limit_text() const;
};

// Builds a runtime from a compiled script and a study's input values.
std::unique_ptr<PineRuntime> pine_runtime_new(std::shared_ptr<const CompiledScript> program,
                                              const series::Inputs& inputs);
// The shared factory every host makes runtimes through.
series::SharedFactory pine_study_factory(std::shared_ptr<const CompiledScript> program);
// The text of an input's current value.
std::string input_value_text(const ScriptInput& input, const series::Inputs& inputs);
// The value a script input has with these study inputs (its default when absent).
Value script_input_value(const ScriptInput& input, const series::Inputs& inputs);
// A compiled script whose declaration properties carry the user's saved ones.
std::shared_ptr<const CompiledScript> program_with_strategy_overrides(std::shared_ptr<const CompiledScript> program,
                                                                      const DeclProps& overrides);
// The strategy properties saved for a script (the JSON object of its
// "strategy_props:" setting) as declaration properties: numbers, flags and
// texts by key; anything else is left out.
DeclProps strategy_overrides_from_saved(const base::json::Value& saved);

// "Line <n>: <message>", or the message alone.
std::string run_error_text(const RunError& e);

// The placeholders of an alert condition's message filled in for `bar`, fired at `fired_ms`.
std::string render_alert_message(const PineRuntime& rt, std::string_view message, const PineBar& bar,
                                 std::int64_t fired_ms);
// Fills in the messages of the alert conditions' firings kept so far; the
// bar step does it once the calculation reached the last bars, a reader of
// `ctx.alerts` before that does it first.
void render_pending_alerts(PineRuntime& rt);

namespace detail {
// The interpreter (exec/); used by the bar step and request.security.
Flow exec_stmts(PineRuntime& rt, const Block& block, PineFrame& frame, PineFrame* outer, Value& out);
// The statements of the script body that still do something on a bar once
// every var and constant declaration in it has its value, and the lists its
// history commits by (rt.steady_commits, steady_copies, steady_stamped); false when a
// declaration hasn't its value yet, or when every statement does something.
bool steady_statements(PineRuntime& rt);
Flow eval_expr(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out);
// A request.security call node: its sub-program over the other bars
// (natives/security.cpp, beside the published bars it reads).
Flow eval_security(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out);
void commit_child_history(PineFrame& frame, std::uint32_t serial);
// Whether lowering gave a node a form that makes a running sum's, its
// mean's or a crossing's whole tree in one evaluator (for the tests that
// hold it to the general walk).
bool running_sum_node(const Expr& e);
// Whether lowering gave an array.set the form that makes its value's
// operator on an array item itself (for the same tests).
bool item_operator_set_node(const Expr& e);
// Whether lowering gave a call of math.max or math.min the evaluator that
// makes two numbers' extreme itself (for the same tests).
bool math_extreme_node(const Expr& e);
// Whether lowering gave a call of a built-in with a numeric form the
// evaluator that makes it with no handler call (numeric_call_form).
bool numeric_call_node(const Expr& e);
// Whether a steady step's form of a call (SteadyStep::call) is one that
// works a run's bars out ahead, which a call of a guarded stretch, run on
// some bars only, never takes (for the tests that hold it to that).
bool steady_call_works_ahead(SteadyFn f);
// Whether lowering gave a call of a built-in, or a method call, the
// evaluator that makes its arguments in place and calls its handler
// straight (native_call_form, method_call_form).
bool native_call_node(const Expr& e);
// Whether lowering gave a built-in's call of one argument read in place the
// evaluator that makes it straight from that argument (NativeEntry::one_arg).
bool one_arg_call_node(const Expr& e);
// Whether lowering gave array.min or array.max of such an argument the
// register form that makes it in a tree that only reads (reg_one_arg_read).
bool one_arg_read_node(const Expr& e);
// Whether lowering gave float() of a sum or difference of two variables the
// float form that reads them in place.
bool cast_sum_node(const Expr& e);
// Whether lowering gave an operator on the script's variables in a function
// the register form that reads them in place.
bool outer_operator_node(const Expr& e);
// Whether lowering worked such an operator in a function's loop out before
// the loop, its register form reading the value there.
bool held_operator_node(const Expr& e);
// Whether lowering gave a loop the form that reads its bounds in registers
// (exec_for_reads).
bool loop_bounds_in_registers(const Stmt& s);
// Whether it is the form of a loop from an int literal to a float variable
// plus or minus one (exec_for_from_literal).
bool loop_from_literal_start(const Stmt& s);
// Whether a loop's programs hold only steps that go on to the next, which
// the runner of those steps alone runs.
bool onward_loop(const Stmt& s);
// Whether such a loop's items are all at its counter, in arrays found once,
// which it then may count as it starts.
bool items_counted_ahead(const Stmt& s);
// Whether a loop's onward programs keep one of its variables in a register
// from pass to pass.
bool keeps_variable(const Stmt& s);
// Whether such a loop runs a step and the one after it as one.
bool pairs_steps(const Stmt& s);
// The ifs of a loop's straight program that compare a bar's past prices with
// variables held in registers, with the bar read once (for the same tests).
int straight_range_ifs(const Stmt& loop);
// And its array.set steps of an operator on an item, and its reads of a
// bar's past price.
int straight_item_sets(const Stmt& loop);
int straight_past_reads(const Stmt& loop);
// And its steps that read an array's item or a variable's past value at an
// offset tree, or call a pure built-in of numbers, in place.
int straight_own_reads(const Stmt& loop);
// Ends a bar for a frame and its callees' frames: each variable that keeps
// history and was given a value this bar keeps it. In line: the bar's step
// of a body that isn't steady runs it on every bar, most often over nothing.
[[gnu::always_inline]] inline void commit_history(PineFrame& frame, std::uint32_t serial) {
    for (std::uint16_t slot : frame.history_slots) {
        if (frame.stamps[slot] == serial) frame.rings[slot].push(frame.slots[slot]);
    }
    if (!frame.children.empty()) commit_child_history(frame, serial);
}
// The same for the main frame of a bar that ran the steady body: its
// slots with a stamp to test and its callees' frames only where it has any.
[[gnu::always_inline]] inline void commit_steady_history(PineRuntime& rt) {
    for (const SteadyCopy& c : rt.steady_copies)
        if (!c.to->put_payload(c.from->first_word(), c.from->i)) [[unlikely]]
            *c.to = *c.from;
    for (const SteadyCommit& c : rt.steady_commits) c.ring->push(*c.value);
    if (rt.steady_stamped_history) [[unlikely]] {
        PineFrame& frame = rt.main;
        for (std::uint16_t slot : rt.steady_stamped) {
            if (frame.stamps[slot] == rt.serial) frame.rings[slot].push(frame.slots[slot]);
        }
        if (!frame.children.empty()) commit_child_history(frame, rt.serial);
    }
}
// Whether a bar is a gap, with no prices: its fields are na.
template <class B>
[[gnu::always_inline]] inline bool bar_is_gap(const B& b) {
    return b.time == 0 && std::isnan(b.open);
}
// Sets rt.bar_fields from `b`, the newest of the bars in view (a PineBar or
// a series bar). Inline: it runs on every bar.
template <class B>
[[gnu::always_inline]] inline void set_bar_fields(PineRuntime& rt, const B& b) {
    using namespace series::bar_field;
    auto& f = rt.bar_fields;
    // The fields hold only na and numbers, whose other words are all zero:
    // each takes its kind and number over the last bar's, and a bar of
    // numbers after another only its number. All are written, read or not:
    // a few stores cost less than a test for each.
    auto put = [&](std::size_t code, ValueTag tag, std::int64_t bits) {
        f[code].tag = tag;
        f[code].i = bits;
    };
    if (bar_is_gap(b)) [[unlikely]] {
        for (std::uint8_t code : {Open, High, Low, Close, Volume, Time}) put(code, ValueTag::Na, 0);
        put(BarIndex, ValueTag::Int, rt.ctx.bar_index);
        rt.bar_fields_numbers = false;
        return;
    }
    if (!rt.bar_fields_numbers) [[unlikely]] {
        for (std::uint8_t code : {Open, High, Low, Close, Volume}) f[code].tag = ValueTag::Float;
        f[Time].tag = ValueTag::Int;
        f[BarIndex].tag = ValueTag::Int;
        rt.bar_fields_numbers = true;
    }
    f[Open].i = std::bit_cast<std::int64_t>(b.open);
    f[High].i = std::bit_cast<std::int64_t>(b.high);
    f[Low].i = std::bit_cast<std::int64_t>(b.low);
    f[Close].i = std::bit_cast<std::int64_t>(b.close);
    f[Volume].i = std::bit_cast<std::int64_t>(b.volume);
    f[Time].i = b.time;
    f[BarIndex].i = rt.ctx.bar_index;
}
// Sets rt.bar_fields from the bars in view; called whenever they change.
[[gnu::always_inline]] inline void refresh_bar_fields(PineRuntime& rt) {
    if (rt.ctx.bar_len() == 0) {
        rt.bar_fields.fill(Value::na());
        rt.bar_fields_numbers = false;
        return;
    }
    set_bar_fields(rt, rt.ctx.bar_back(0));
}

void collect_heap_roots(const PineFrame& frame, std::vector<std::uint32_t>& out);
// Loop passes between two readings of the clock.
constexpr std::uint64_t kPassesPerCheck = 4096;
// Chooses every node's evaluator; done once, before the script is shared.
void lower_program(CompiledScript& program);
// The general walk alone, for the tests that hold every other form to it:
// the program's nodes and statements keep only the general evaluators and
// statement (no register, float, test, straight or call form lowering
// chose), and a runtime never runs a steady body. A form added to lowering
// or to the runtime is turned off here too.
void general_walk_only(CompiledScript& program);
void general_walk_only(PineRuntime& rt);
}  // namespace detail

}  // namespace orv::pine

// Runs a script through the general walk alone and as the interpreter runs
// it (every form it picks) over the same bars, and says where the two part:
// each plot on each bar the same to the bit (any NaN as any other, na being
// one), and the same error on the same bar. The program as it runs is
// stepped a bar at a time, in one run, in runs of a few bars, and in runs
// with a copy of the runtime taken between two of them. Shared by the
// property test and the fuzz target, so it uses no test framework.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pine/compile.hpp"
#include "pine/heap.hpp"
#include "pine/run.hpp"
#include "series/study.hpp"
#include "tests/pine/general_walk.hpp"

namespace orv::pine::test_gen {

// What one way of running gave.
struct FormsRan {
    series::StudyOutputs outputs;
    std::optional<RunError> error;
    std::size_t error_bar = SIZE_MAX;  // stepped a bar at a time: the bar that failed
    bool steady = false;               // the runtime ran a steady body
    bool steady_program = false;       // and that body's float stores as a straight program
    bool field_program = false;        // a plotted tree of fields and numbers as a program over bars
    bool guarded_ahead = false;        // a call of a guarded stretch in a form that works bars out ahead
    bool program_stretch = false;      // a guarded stretch run by the steady body's program
    bool kinds_hold = true;            // every array of Numbers (ItemKind) holds numbers alone
};

// Whether every array the heap holds as one of Numbers holds numbers alone:
// the collection passes such an array's items by, so a maker or a store
// that got it wrong would keep a text or an object it no longer follows.
inline bool item_kinds_hold(const PineHeap& heap) {
    for (const auto& o : heap.objects) {
        const PineArray* a = o ? std::get_if<PineArray>(&*o) : nullptr;
        if (!a || a->kind != ItemKind::Numbers) continue;
        for (const Value& v : a->items)
            if (v.tag >= ValueTag::String) return false;
    }
    return true;
}

// Whether a call of a guarded stretch of the steady body (a Skip's steps,
// a Jump's) takes a form that works a run's bars out ahead: such a call
// runs on its branch's bars alone.
inline bool guarded_call_works_ahead(const std::vector<SteadyStep>& body) {
    std::vector<std::uint8_t> guarded(body.size(), 0);
    for (std::size_t k = 0; k < body.size(); ++k)
        if (body[k].kind == SteadyKind::Skip || body[k].kind == SteadyKind::Jump)
            for (std::size_t j = k + 1; j <= k + body[k].skip && j < body.size(); ++j) guarded[j] = 1;
    for (std::size_t k = 0; k < body.size(); ++k)
        if (guarded[k] && body[k].kind == SteadyKind::Call && detail::steady_call_works_ahead(body[k].call))
            return true;
    return false;
}

// The bars every script runs over: prices that wander, a bar with no
// prices, a close and a volume that are NaN, an infinite high, zero prices.
inline const std::vector<series::Bar>& forms_bars() {
    static const std::vector<series::Bar> bars = [] {
        std::vector<series::Bar> b;
        std::uint64_t seed = 20261230;
        double price = 100.0;
        const double nan = std::nan("");
        for (std::int64_t i = 0; i < 40; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            const double u = double((seed >> 11) & 0xFFFFF) / double(0xFFFFF);
            const double open = price, close = open * (1.0 + (u - 0.5) * 0.04);
            b.push_back(series::Bar{1704067200000 + i * 86'400'000, open, std::max(open, close) * 1.004,
                                    std::min(open, close) * 0.996, close, 1000.0 + std::floor(u * 4000.0)});
            price = close;
        }
        b[9] = series::Bar{b[9].time, nan, nan, nan, nan, nan};
        b[17].close = nan;
        b[26].volume = nan;
        // An infinite high, which a window's sum made afresh forgets once
        // it leaves it, and a bar of zero prices.
        b[31].high = std::numeric_limits<double>::infinity();
        b[35] = series::Bar{b[35].time, 0.0, 0.0, 0.0, 0.0, 0.0};
        return b;
    }();
    return bars;
}

// The bars' session flags: a new session every seventh bar, known for the
// first 37 bars only; the flags past those (set here) must never be read.
inline constexpr std::size_t kFormsFlagged = 37;
inline const std::vector<std::uint8_t>& forms_flags() {
    static const std::vector<std::uint8_t> flags = [] {
        std::vector<std::uint8_t> f(forms_bars().size(), 0);
        for (std::size_t i = 0; i < f.size(); ++i) f[i] = i % 7 == 0 || i >= kFormsFlagged;
        return f;
    }();
    return flags;
}

// `in_place`: built-in calls stay where the script writes them, as the
// general walk runs them, rather than lifted into variables of their own.
inline std::shared_ptr<const CompiledScript> forms_compile(const std::string& src, std::string* error,
                                                           bool in_place = false) {
    CompileEnv env;
    env.calls_in_place = in_place;
    env.symbol.ticker_id = "NASDAQ:AAPL";
    env.symbol.timezone = "UTC";
    env.symbol.type = "stock";
    auto r = compile_script(src, "g", env);
    if (!r) {
        if (error) *error = pine_error_fmt(r.error());
        return nullptr;
    }
    return r->script;
}

// How the program as it runs is stepped: a bar at a time (run_bars 0, the
// error's bar noted), or in runs of run_bars, as a copy of the runtime from
// bar `copy_at` on; from bar `split` on, the bars are given as a run of
// their own that starts there (as a host hands over the bars that came
// since the last run).
struct FormsWay {
    std::size_t run_bars;
    std::size_t copy_at;
    const char* name;
    std::size_t split = SIZE_MAX;
};
inline constexpr FormsWay kFormsWays[] = {
    {0, SIZE_MAX, "a bar at a time"},
    {40, SIZE_MAX, "in one run"},
    {5, SIZE_MAX, "in runs of 5"},
    {7, 21, "in runs of 7, a copy from bar 21"},
    {40, 12, "in one run, a copy from bar 12"},
    {40, SIZE_MAX, "in one run, the bars from 20 on a run of their own", 20},
};

inline FormsRan forms_run(const std::shared_ptr<const CompiledScript>& p, const FormsWay& way, bool general) {
    const std::vector<series::Bar>& bars = forms_bars();
    const std::uint8_t* const flags = forms_flags().data();
    const series::BarRun run{bars.data(), flags, kFormsFlagged, 0, bars.size(), 1, core::TimeUnit::Day, false};
    const std::size_t n = run.count;
    const std::size_t split = std::min(way.split, n);
    const series::BarRun later{
        bars.data() + split, flags + split, kFormsFlagged > split ? kFormsFlagged - split : 0, split, n, 1,
        core::TimeUnit::Day, false};
    std::unique_ptr<PineRuntime> made = pine_runtime_new(p, {});
    // Only the script's own bounds stop it: never the clock.
    made->time_limit_ms = std::numeric_limits<std::int32_t>::max();
    if (general) detail::general_walk_only(*made);
    std::unique_ptr<series::Study> rt = std::move(made);
    FormsRan s;
    series::StepOutputs out;
    test_walk::ready_outputs(*p, n, s.outputs, out);
    std::size_t done = 0;
    if (way.run_bars == 0) {
        while (done < n) {
            rt->series::Study::step_run(run, done, done + 1, out, s.outputs);
            if (s.error_bar == SIZE_MAX && static_cast<const PineRuntime&>(*rt).error) s.error_bar = done - 1;
        }
    } else {
        while (done < n) {
            if (done == way.copy_at) {
                rt = rt->clone_box();
                static_cast<PineRuntime&>(*rt).time_limit_ms = std::numeric_limits<std::int32_t>::max();
            }
            std::size_t end = std::min(n, done + way.run_bars);
            if (way.copy_at > done) end = std::min(end, way.copy_at);
            if (split > done) end = std::min(end, split);
            rt->step_run(done < split ? run : later, done, end, out, s.outputs);
        }
    }
    const PineRuntime& ran = static_cast<const PineRuntime&>(*rt);
    s.error = ran.error;
    s.kinds_hold = item_kinds_hold(ran.ctx.heap);
    s.steady = ran.steady == PineRuntime::Steady::InUse;
    s.steady_program = s.steady && ran.steady_program_steps != 0;
    s.guarded_ahead = s.steady && guarded_call_works_ahead(ran.steady_body);
    for (std::size_t k = 0; s.steady_program && k < ran.steady_program_steps && k < ran.steady_body.size(); ++k)
        s.program_stretch = s.program_stretch || ran.steady_body[k].kind == SteadyKind::Skip;
    for (const DirectPlot& d : ran.steady_plots) s.field_program = s.field_program || d.flat;
    return s;
}

inline std::string forms_error_text(const std::optional<RunError>& e) {
    return e ? run_error_text(*e) : std::string("no error");
}

// Where the program as it runs parts from the general walk; none when they
// agree. `compile_error` takes the compiler's words when `src` doesn't compile.
struct FormsCheck {
    bool compiled = false;
    std::string compile_error;
    std::optional<std::string> mismatch;
    bool failed = false;  // the general walk stopped on an error
    // The forms the program as it runs reached (kForm*), so that a run of
    // the check can say which it tried.
    unsigned forms = 0;
};

constexpr unsigned kFormSteady = 1;          // a steady body
constexpr unsigned kFormSteadyProgram = 2;   // its float stores as one straight program
constexpr unsigned kFormStraightLoop = 4;    // a loop body as a straight program
constexpr unsigned kFormReadBounds = 8;      // a loop's bounds read in registers
constexpr unsigned kFormNumericCall = 16;    // a built-in of numbers made by the interpreter
constexpr unsigned kFormStatement = 32;      // a statement of a block run in a form of its own
constexpr unsigned kFormRegister = 64;       // a tree made in registers
constexpr unsigned kFormFloat = 128;         // a tree made on floats
constexpr unsigned kFormNativeCall = 256;    // a built-in's handler called straight
constexpr unsigned kFormRunningSum = 512;    // a running sum, mean or crossing made whole
constexpr unsigned kFormFieldPlot = 1024;    // a plotted tree of fields and numbers as a program over bars
constexpr unsigned kFormLiftedCall = 2048;   // a built-in's call made by a declaration of its own before its statement
constexpr unsigned kFormInlinedCall = 4096;  // a user function's call put in place as its body's expression
constexpr unsigned kFormGuardedCall = 8192;  // calls of a branch lifted into an if of their own before their statement
constexpr unsigned kFormProgramStretch = 16384;  // such an if run by the steady body's program
constexpr unsigned kFormCastSum = 32768;         // float() of a sum of two variables read in place
constexpr unsigned kFormOuterOperator = 65536;   // an operator on the script's variables in a function read in place
constexpr unsigned kFormHeldOperator = 131072;   // such an operator in a loop worked out before the loop
constexpr unsigned kFormOneArgCall = 262144;     // a built-in's call made straight from its one argument
constexpr unsigned kFormOneArgRead = 524288;     // array.min or array.max of one such in a tree that only reads
constexpr unsigned kFormLiteralStart = 1048576;  // a loop from a literal to a float variable plus or minus one
constexpr unsigned kFormOnwardLoop = 2097152;    // a loop of onward steps alone, by their own runner
constexpr unsigned kFormItemsAhead = 4194304;    // such a loop's items at its counter, which it may count as it starts
constexpr unsigned kFormKeptVariable = 8388608;  // such a loop's running variable kept in a register from pass to pass
constexpr unsigned kFormStepPair = 16777216;     // such a loop's step and the one after it run as one

inline unsigned forms_of(const Expr& e);
inline unsigned forms_of(const Block& b) {
    unsigned f = 0;
    for (const StmtEntry& entry : b) {
        const Stmt& s = entry.stmt;
        if (!s.straight.empty()) f |= kFormStraightLoop;
        if (detail::loop_bounds_in_registers(s)) f |= kFormReadBounds;
        if (detail::loop_from_literal_start(s)) f |= kFormLiteralStart;
        if (detail::onward_loop(s)) f |= kFormOnwardLoop;
        if (detail::items_counted_ahead(s)) f |= kFormItemsAhead;
        if (detail::keeps_variable(s)) f |= kFormKeptVariable;
        if (detail::pairs_steps(s)) f |= kFormStepPair;
        if (s.form != 0) f |= kFormStatement;
        if (s.lifted) f |= s.kind == StmtKind::Eval ? kFormGuardedCall : kFormLiftedCall;
        for (const ExprPtr* x : {&s.value, &s.a, &s.b, &s.c, &s.color})
            if (*x) f |= forms_of(**x);
        f |= forms_of(s.body);
    }
    return f;
}
inline unsigned forms_of(const Expr& e) {
    unsigned f = 0;
    if (detail::numeric_call_node(e)) f |= kFormNumericCall;
    if (detail::native_call_node(e)) f |= kFormNativeCall;
    if (detail::running_sum_node(e)) f |= kFormRunningSum;
    if (detail::cast_sum_node(e)) f |= kFormCastSum;
    if (detail::outer_operator_node(e)) f |= kFormOuterOperator;
    if (detail::held_operator_node(e)) f |= kFormHeldOperator;
    if (detail::one_arg_call_node(e)) f |= kFormOneArgCall;
    if (detail::one_arg_read_node(e)) f |= kFormOneArgRead;
    if (e.reg) f |= kFormRegister;
    if (e.num) f |= kFormFloat;
    if (e.inlined) f |= kFormInlinedCall | forms_of(*e.inlined->body);
    for (const auto& a : e.args)
        if (a) f |= forms_of(*a);
    if (e.receiver) f |= forms_of(*e.receiver);
    for (const Branch& b : e.branches) {
        if (b.condition) f |= forms_of(*b.condition);
        f |= forms_of(b.body);
    }
    if (e.else_block) f |= forms_of(*e.else_block);
    return f;
}

// Where `got`, stepped `where`, parts from the general walk's `want`; none
// where they agree. `each_bar`: stepped a bar at a time, its error's bar too.
inline std::optional<std::string> forms_apart(const FormsRan& got, const FormsRan& want, const std::string& where,
                                              bool each_bar) {
    for (const FormsRan* ran : {&got, &want})
        if (!ran->kinds_hold)
            return where + (ran == &got ? "" : "the general walk: ") + "an array of numbers holds another kind";
    if (forms_error_text(got.error) != forms_error_text(want.error))
        return where + "\"" + forms_error_text(got.error) + "\", the general walk \"" + forms_error_text(want.error) +
               "\"";
    if (each_bar && got.error_bar != want.error_bar)
        return where + "the error on bar " + std::to_string(got.error_bar) + ", the general walk's on bar " +
               std::to_string(want.error_bar);
    for (std::size_t k = 0; k < want.outputs.values.size(); ++k)
        for (std::size_t i = 0; i < want.outputs.values[k].size(); ++i) {
            const double a = got.outputs.values[k][i], b = want.outputs.values[k][i];
            const bool same =
                std::isnan(a) ? std::isnan(b) : std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
            if (!same) {
                char text[160];
                std::snprintf(text, sizeof text, "plot %zu bar %zu: %.17g, the general walk %.17g", k, i, a, b);
                return where + text;
            }
        }
    return std::nullopt;
}

inline FormsCheck forms_check(const std::string& src) {
    FormsCheck c;
    auto general = forms_compile(src, &c.compile_error, true);
    auto shaped = forms_compile(src, nullptr);
    if (!general || !shaped) return c;
    c.compiled = true;
    detail::general_walk_only(const_cast<CompiledScript&>(*general));
    const FormsRan want = forms_run(general, kFormsWays[0], true);
    c.failed = bool(want.error);
    c.forms = forms_of(shaped->body);
    for (const UserFunction& fn : shaped->functions) c.forms |= forms_of(fn.body);
    for (const FormsWay& way : kFormsWays) {
        const FormsRan got = forms_run(shaped, way, false);
        if (got.steady) c.forms |= kFormSteady;
        if (got.steady_program) c.forms |= kFormSteadyProgram;
        if (got.program_stretch) c.forms |= kFormProgramStretch;
        if (got.field_program) c.forms |= kFormFieldPlot;
        c.mismatch = forms_apart(got, want, std::string("stepped ") + way.name + ": ", way.run_bars == 0);
        if (!c.mismatch && got.guarded_ahead)
            c.mismatch = std::string("stepped ") + way.name + ": a guarded call works bars out ahead";
        if (c.mismatch) return c;
    }
    // The tests' own general forms (test_walk::drop_own_forms: the reference
    // the benchmarks and many hand-written tests hold the forms to) with the
    // steady body the runtime makes of them, which must take each statement
    // as what it is. Those forms run version 5's and and or.
    if (shaped->version < 6) {
        auto walked = forms_compile(src, nullptr, true);
        auto& program = const_cast<CompiledScript&>(*walked);
        test_walk::drop_own_forms(program.body, {});
        for (UserFunction& fn : program.functions) test_walk::drop_own_forms(fn.body, {});
        c.mismatch = forms_apart(forms_run(walked, kFormsWays[0], false), want,
                                 "the tests' general forms through the steady body: ", true);
    }
    return c;
}

}  // namespace orv::pine::test_gen

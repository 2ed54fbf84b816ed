// The steady body's loop, in line in the bar's step: on most bars it is all
// of the script that runs, so it pays no call and no frame of its own.
// Private to the interpreter's files and the bar's step.
#pragma once

#include "pine/exec/registers.hpp"

namespace orv::pine::detail {

// A float tree stored and a plot of a variable, the commonest statements of
// the steady body, as a block's loop runs them; false for what those can't
// finish (a NaN, a variable holding a text) and for the other statements,
// which the block's loop then runs: reading a tree again changes nothing.
[[gnu::always_inline]] inline bool steady_float(PineRuntime& rt, const SteadyStep& step, PineFrame& frame, bool flag) {
    // Taken before the call, which the compiler can't tell leaves the step as it is.
    Value* place = step.place;
    if (shares(place->tag)) [[unlikely]]
        return false;
    const double v = step.num(rt, *step.value, frame, nullptr);
    if (std::isnan(v)) [[unlikely]]
        return false;
    const RegValue r = flag ? reg_bool(v != 0.0) : reg_float(v);
    if (!place->put_payload(r.head, r.bits)) put_reg(*place, r);
    return true;
}
// A plot of a tree that only reads, as the block's loop plots it: its
// floats first where it has them; false for a value the register form
// can't give.
[[gnu::always_inline]] inline bool steady_plot_reg(PineRuntime& rt, const SteadyStep& step, PineFrame& frame) {
    if (step.num) {
        const double v = step.num(rt, *step.value, frame, nullptr);
        if (!std::isnan(v)) [[likely]] {
            *step.plot = v;
            return true;
        }
    }
    const RegValue r = step.value->reg(rt, *step.value, frame, nullptr);
    if (r.head == kRegBail) [[unlikely]]
        return false;
    *step.plot = plot_number_reg(r);
    return true;
}

[[gnu::always_inline]] inline bool steady_fast(PineRuntime& rt, const SteadyStep& step, PineFrame& frame) {
    // Each kind its own branch: nothing is tested again after the call.
    switch (step.kind) {
        case SteadyKind::Float: return steady_float(rt, step, frame, false);
        case SteadyKind::Flag: return steady_float(rt, step, frame, true);
        case SteadyKind::PlotSlot: *step.plot = plot_number_reg(raw_reg(*step.place)); return true;
        case SteadyKind::Call: return step.call && step.call(rt, step, frame);
        case SteadyKind::PlotReg: return steady_plot_reg(rt, step, frame);
        default: return false;
    }
}

// steady_fast for the body's loop before its first statement run whole,
// the commonest kinds first, by one test each: float stores, then the calls
// of built-ins (a body of float stores and plots runs there alone).
[[gnu::always_inline]] inline bool steady_fast_first(PineRuntime& rt, const SteadyStep& step, PineFrame& frame) {
    const SteadyKind kind = step.kind;
    if (kind == SteadyKind::Float) [[likely]]
        return steady_float(rt, step, frame, false);
    if (kind == SteadyKind::Call) return step.call && step.call(rt, step, frame);
    if (kind == SteadyKind::Flag) return steady_float(rt, step, frame, true);
    if (kind == SteadyKind::PlotSlot) {
        *step.plot = plot_number_reg(raw_reg(*step.place));
        return true;
    }
    if (kind == SteadyKind::PlotReg) return steady_plot_reg(rt, step, frame);
    return false;
}

// A guarded stretch's step: `step` moved onto the last step it passes over
// (the loop's ++ then takes the next); false for any other kind.
[[gnu::always_inline]] inline bool steady_skip(const SteadyStep*& step) {
    if (step->kind == SteadyKind::Skip) {
        const Value& v = *step->place;
        if (!(v.tag == ValueTag::Bool ? v.flag : truth(v))) step += step->skip;
        return true;
    }
    if (step->kind != SteadyKind::Jump) return false;
    step += step->skip;
    return true;
}

// The steady body from `step`, which steady_fast did not finish, to `end`.
Flow exec_steady_from(PineRuntime& rt, const SteadyStep* step, const SteadyStep* end, Value& out);

// The steady body from its program (rt.steady_program) on, on each bar
// `bars` starts: the stores it makes, and from the first whose float it
// couldn't store (or after its last) the body as the steady loop runs it.
// The bars' own steps are taken in (a function with the program's loop is
// never put in line); what the last bar's body gave.
template <class Bars>
Flow steady_program_bars(PineRuntime& rt, const std::vector<SteadyStep>& body, Value& out, Bars& bars);

// The one bar of the bar's own step.
struct OneBar {
    static constexpr int kForm = 0;
    bool started = false;
    std::size_t held(const PineRuntime& rt) const { return rt.ctx.bars.size(); }
    [[gnu::always_inline]] bool start() {
        if (started) return false;
        started = true;
        return true;
    }
    [[gnu::always_inline]] bool finish(Flow) { return false; }
};
extern template Flow steady_program_bars<OneBar>(PineRuntime&, const std::vector<SteadyStep>&, Value&, OneBar&);

// The steady body's steps from `step` to `end`, with no program; the first
// the fast forms don't finish hands the rest to the block's loop, in one call.
[[gnu::always_inline]] inline Flow exec_steady_steps(PineRuntime& rt, const SteadyStep* step, const SteadyStep* end,
                                                     Value& out) {
    PineFrame& frame = rt.main;
    for (; step != end; ++step)
        if (!steady_fast_first(rt, *step, frame)) [[unlikely]] {
            if (steady_skip(step)) continue;
            return exec_steady_from(rt, step, end, out);
        }
    return Flow::Normal;
}

// The script body's statements (`steady_statements`) in the main frame;
// `out` is na when called, and the body gives no value.
[[gnu::always_inline]] inline Flow exec_steady(PineRuntime& rt, const std::vector<SteadyStep>& body, Value& out) {
    const SteadyStep* step = body.data();
    const SteadyStep* end = step + body.size();
    // The program and what follows it out of line: the bar's step keeps its
    // registers for the rest.
    if (step != end && rt.steady_program_steps != 0) {
        OneBar one;
        return steady_program_bars(rt, body, out, one);
    }
    return exec_steady_steps(rt, step, end, out);
}

}  // namespace orv::pine::detail

// A run of bars of a steady body that only works out and plots numbers
// (PineRuntime::steady_run): what a bar's step does around its body, in one
// home for the steady loop's run and the steady program's. Private to the
// interpreter's files and the bar's step.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>

#include "pine/exec/forms.hpp"
#include "pine/exec/registers.hpp"
#include "pine/run.hpp"
#include "series/study.hpp"

// A function whose loops over bars run at a speed that follows where they
// fall in a 64-byte line starts each of its loops on one (GCC; clang has no
// such attribute). Its functions start on one already (CMakeLists.txt).
// And one that goes from label to label (run_steps) starts each label a jump
// alone reaches on a 32-byte window, the most the core fetches at once.
#if defined(__clang__)
#define ORV_LOOPS_ON_LINES
#define ORV_LABELS_ON_WINDOWS
#else
#define ORV_LOOPS_ON_LINES [[gnu::optimize("align-loops=64")]]
#define ORV_LABELS_ON_WINDOWS [[gnu::optimize("align-jumps=32")]]
#endif

namespace orv::pine::detail {

// What a bar's step sets from its bar before its body runs besides the ring
// (enter_bar pushes it first): its fields, the serial and index, the session
// flag, the loops' counts. Nothing here reads the ring.
[[gnu::always_inline]] inline void enter_pushed_bar(PineRuntime& rt, const series::Bar& bar, std::uint64_t index,
                                                    bool new_session) {
    ++rt.serial;
    rt.ctx.serial = rt.serial;
    rt.ctx.bar_index = std::int64_t(index);
    rt.ctx.new_session = new_session;
    // The bar just pushed is the newest in view: its fields come from it.
    set_bar_fields(rt, bar);
    rt.loop_iterations = 0;
    rt.loop_check_at = kPassesPerCheck;
    if (bar.time > rt.ctx.latest_time) rt.ctx.latest_time = bar.time;
}
[[gnu::always_inline]] inline void enter_bar(PineRuntime& rt, const series::Bar& bar, std::uint64_t index,
                                             bool new_session) {
    rt.ctx.push_bar(bar);
    enter_pushed_bar(rt, bar, index, new_session);
}

// The error a body's flow other than Normal ends its bar with.
inline RunError flow_error(PineRuntime& rt, Flow f) {
    return f == Flow::Error ? RunError{std::move(rt.fault), rt.line}
                            : RunError{"break/continue outside a loop.", rt.line};
}

// The fault of a body whose allocation failed: it ends the script, never the program.
inline constexpr const char* kOutOfMemoryFault = "The script ran out of memory.";

// A plotted number as the outputs take it: an infinity is a gap.
[[gnu::always_inline]] inline double plot_output(double v) {
    return std::fabs(v) == std::numeric_limits<double>::infinity() ? std::numeric_limits<double>::quiet_NaN() : v;
}
// A plotted value: mostly a float, read as it is; any other kind as a plot reads it.
[[gnu::always_inline]] inline double plot_output(const Value& v) {
    if (v.tag == ValueTag::Float) [[likely]]
        return plot_output(std::bit_cast<double>(v.i));
    return plot_output(plot_number_reg(raw_reg(v)));
}

// What a direct plot's tree of bar fields and number literals plots on the
// bar its fields hold, as the statement's register form makes it: its floats
// first where it has them, then its register value. A tree of numbers
// neither fails nor makes a value the register form can't give.
template <class Plot>
[[gnu::always_inline]] inline double tree_plot(PineRuntime& rt, const Plot& p) {
    const Expr& e = *p.tree;
    if (p.num) {
        const double v = p.num(rt, e, rt.main, nullptr);
        if (!std::isnan(v)) [[likely]]
            return v;
    }
    return plot_number_reg(e.reg(rt, e, rt.main, nullptr));
}

// A direct plot's value for the outputs: the value it plots, its tree's, or
// the plot value its step set, made blank for the next bar.
template <class Plot>
[[gnu::noinline]] double hand_tree_plot(PineRuntime& rt, const Plot& p) {
    return plot_output(tree_plot(rt, p));
}
template <class Plot>
[[gnu::always_inline]] inline double hand_plot(PineRuntime& rt, const Plot& p) {
    if (p.tree) [[unlikely]]
        return hand_tree_plot(rt, p);
    if (p.chooser) [[unlikely]]
        return truth_of(*p.chooser) ? p.yes : p.no;
    if (!p.from) [[likely]]
        return plot_output(*p.value);
    const double v = plot_output(*p.from);
    *p.from = std::numeric_limits<double>::quiet_NaN();
    return v;
}

// The price of a bar that the bar field `v` holds as its number on every
// bar with prices (open to volume), or none.
inline double series::Bar::*price_of(const PineRuntime& rt, const Value* v) {
    using namespace series::bar_field;
    const auto& f = rt.bar_fields;
    if (v == &f[Open]) return &series::Bar::open;
    if (v == &f[High]) return &series::Bar::high;
    if (v == &f[Low]) return &series::Bar::low;
    if (v == &f[Close]) return &series::Bar::close;
    if (v == &f[Volume]) return &series::Bar::volume;
    return nullptr;
}

// Bars i to end - 1 of the run, each as watched_step steps it, less what
// stays the same through the run, set once when it starts. `start` readies
// the next bar for its body (false once the run is done); `finish` ends it
// after its body gave `f` (false where the run stops, at a bar that failed).
class SteadyRunBars {
public:
    static constexpr int kForm = 1;
    SteadyRunBars(PineRuntime& rt, const series::BarRun& run, std::size_t& i, std::size_t end, series::StepOutputs& out)
        : rt_(rt),
          i_(i),
          at_(i),
          end_(end),
          from_(i),
          bars_(run.bars),
          flags_(run.flags),
          first_(run.first),
          flagged_(run.flagged),
          history_(rt.steady_history),
          texts_(rt.ctx.texts.get()) {
        rt.ctx.bar_count = run.count;
        rt.ctx.forming = false;
        rt.ctx.replay = false;
        rt.ctx.chart_timeframe = core::Timeframe{run.tf_count, run.tf_unit};
        rt.ctx.close_time.reset();
        rt.bg_color = 0;
        rt.bar_color = 0;
        rt.step_started_ns = 0;
        rt.clock_read = false;
        // Each plot's value for bar at goes to run_plots[k][at - from].
        out.values.move_to(from_);
        rt.run_plots.clear();
        for (const DirectPlot& p : rt.steady_plots)
            if (p.number < out.values.size())
                rt.run_plots.push_back(
                    {p.value, &out.values[p.number], p.from, p.tree, p.num, p.flat.get(), p.chooser, p.yes, p.no});
        plots_begin_ = rt.run_plots.data();
        plots_end_ = plots_begin_ + rt.run_plots.size();
        ring_full();
    }
    // The bars done go to the caller as the run ends, however it ends (a
    // step that throws included).
    ~SteadyRunBars() { i_ = at_; }
    SteadyRunBars(const SteadyRunBars&) = delete;
    SteadyRunBars& operator=(const SteadyRunBars&) = delete;

    // The value the body gives, which the bar drops.
    Value result;

    // Whether the bar's body is running (an allocation that fails there
    // ends the script; anywhere else it goes to the caller).
    bool in_body() const { return in_body_; }

    [[gnu::always_inline]] bool start() {
        if (at_ >= end_) return false;
        PineRuntime& rt = rt_;
        const std::size_t k = at_ - first_;
        // The clock's marks and `timed_` are clear here: the run starts them
        // so and a bar that set them clears them as it ends.
        if (++rt.steps_seen >= rt.sample_every) [[unlikely]] {
            timed_ = true;
            rt.step_started_ns = rt.run_time.now();
        }
        // The bar's state first, then the ring: the ring's copy reads the
        // bar again rather than holding it in registers across the stores.
        const series::Bar& bar = bars_[k];
        enter_pushed_bar(rt, bar, at_, k < flagged_ && flags_[k] != 0);
        if (ring_len_ != 0) [[likely]] {
            rt.ctx.push_bar_full(bar, ring_len_);
        } else {
            rt.ctx.push_bar(bar);
            ring_full();
        }
        in_body_ = true;
        return true;
    }

    // The bars before the next timed one, of a body of no steps whose plots
    // read nothing the bars change but their fields (steady_fields_only):
    // each sets the fields and hands its plots over, and what their steps
    // would set besides is set once, as for the last of them: the ring's
    // newest bars, the serial, the bar's own state. None where a memory
    // check is due (the next bar's step makes it).
    ORV_LOOPS_ON_LINES void untimed_fields() {
        PineRuntime& rt = rt_;
        if (rt.steps_seen + 1 >= rt.sample_every || at_ >= end_) return;
        if (rt.ctx.texts.bytes() != rt.memory_checked.texts || rt.ctx.memory_limit != rt.memory_checked.limit) return;
        const std::size_t begin = at_;
        const std::size_t ran = std::min<std::uint64_t>(end_ - begin, rt.sample_every - 1 - rt.steps_seen);
        const series::Bar* const bars = bars_ + (begin - first_);
        // A plot at a time, down its bars: a price read straight from each
        // bar, a variable's value that stays, or any other field as the
        // bar's step sets it.
        for (const PineRuntime::RunPlot* p = plots_begin_; p != plots_end_; ++p) {
            double* const row = p->row + (begin - from_);
            const Value* const value = p->value;
            if (p->flat) {
                // Its program reads the bars themselves.
                column_plot_rows(rt, *p->flat, bars, ran, std::int64_t(begin), row);
            } else if (p->chooser) {
                // Its variable stays through a body of no steps.
                std::fill(row, row + ran, truth_of(*p->chooser) ? p->yes : p->no);
            } else if (p->tree) {
                // The tree's evaluators read the fields the bar's step sets;
                // the plot is read once, the stores to the fields can't
                // change it.
                const PineRuntime::RunPlot plot = *p;
                for (std::size_t j = 0; j < ran; ++j) {
                    rt.ctx.bar_index = std::int64_t(begin + j);
                    set_bar_fields(rt, bars[j]);
                    row[j] = plot_output(tree_plot(rt, plot));
                }
            } else if (const auto price = price_of(rt, value)) {
                const double gap = plot_output(Value::na());
                for (std::size_t j = 0; j < ran; ++j) row[j] = bar_is_gap(bars[j]) ? gap : plot_output(bars[j].*price);
            } else if (value < rt.bar_fields.data() || value >= rt.bar_fields.data() + rt.bar_fields.size()) {
                std::fill(row, row + ran, plot_output(*value));
            } else {
                for (std::size_t j = 0; j < ran; ++j) {
                    rt.ctx.bar_index = std::int64_t(begin + j);
                    set_bar_fields(rt, bars[j]);
                    row[j] = plot_output(*value);
                }
            }
        }
        std::int64_t latest = rt.ctx.latest_time;
        for (std::size_t j = 0; j < ran; ++j) latest = std::max(latest, bars[j].time);
        at_ = begin + ran;
        rt.steps_seen += ran;
        // The ring ends holding the same newest bars, however many it keeps.
        for (std::size_t k = at_ - std::min(ran, rt.ctx.bar_capacity); k < at_; ++k) rt.ctx.push_bar(bars_[k - first_]);
        ring_full();
        rt.ctx.latest_time = latest;
        rt.serial += std::uint32_t(ran - 1);
        const std::size_t k = at_ - 1 - first_;
        enter_pushed_bar(rt, bars_[k], at_ - 1, k < flagged_ && flags_[k] != 0);
    }

    // The bars the ring holds.
    std::size_t held(const PineRuntime& rt) const { return ring_len_ != 0 ? ring_len_ : rt.ctx.bars.size(); }

    [[gnu::always_inline]] bool finish(Flow f) {
        PineRuntime& rt = rt_;
        in_body_ = false;
        bool ok = true;
        if (f != Flow::Normal) [[unlikely]] {
            rt.error = flow_error(rt, f);
            ok = false;
        } else {
            if (history_) commit_steady_history(rt);
            if (rt.ctx.texts.bytes() != rt.memory_checked.texts || rt.ctx.memory_limit != rt.memory_checked.limit)
                [[unlikely]]
                ok = rt.memory_after_bar();
        }
        if (ok) {
            const std::size_t row = at_ - from_;
            for (const PineRuntime::RunPlot* p = plots_begin_; p != plots_end_; ++p) p->row[row] = hand_plot(rt, *p);
        }
        if (result.tag != ValueTag::Na) [[unlikely]]
            result = Value::na();
        ++at_;
        // An error comes from the body, the memory check or the clock.
        if (!ok || rt.step_started_ns != 0) [[unlikely]] {
            if (rt.step_started_ns != 0) {
                rt.count_step_time(timed_, false);
                rt.step_started_ns = 0;
                rt.clock_read = false;
                timed_ = false;
            }
            if (rt.error) return false;
        }
        return true;
    }

private:
    // The ring's length, once it holds all the bars it can (0 until then):
    // it stays so through the run.
    void ring_full() {
        const SymbolContext& ctx = rt_.ctx;
        if (ctx.bars.size() == ctx.bar_capacity) ring_len_ = ctx.bar_capacity;
    }

    PineRuntime& rt_;
    std::size_t& i_;
    std::size_t at_, end_, from_;
    const series::Bar* bars_;
    const std::uint8_t* flags_;
    std::size_t first_, flagged_;
    bool history_;
    std::size_t ring_len_ = 0;
    bool timed_ = false;
    bool in_body_ = false;
    const PineRuntime::RunPlot* plots_begin_ = nullptr;
    const PineRuntime::RunPlot* plots_end_ = nullptr;
    // The texts the script makes count in its budget for as long as they are held.
    TextAccountScope texts_;
};

// The run's bars through the steady program, whose loop takes in the
// bars' own steps (pine/exec/step_run.cpp).
void exec_steady_program_run(PineRuntime& rt, SteadyRunBars& bars);

}  // namespace orv::pine::detail

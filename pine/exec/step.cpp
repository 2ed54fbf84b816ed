// The bar's step of a running script: the steady body worked out from the
// script's statements (the calls of a branch in guarded stretches), its
// fields set, the steady body or the whole body run, the history committed,
// the heap collected over its limit, the outputs handed over, and the time
// the calculation spends watched.
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <new>

#include "pine/exec/forms.hpp"
#include "pine/exec/steady.hpp"
#include "pine/exec/steady_run.hpp"
#include "pine/ir.hpp"
#include "pine/run.hpp"
#include "pine/strategy_broker.hpp"
#include "series/bar_fields.hpp"

namespace orv::pine {

bool PineRuntime::over_time() {
    const std::int64_t now = run_time.now();
    if (step_started_ns == 0) step_started_ns = now;  // an untimed step: from its first check on
    clock_read = true;
    run_time.reach(now);
    return run_time.over(time_limit_ms * 1'000'000);
}

std::string PineRuntime::time_limit_text() const { return calc_time_limit_text(time_limit_ms); }

std::string calc_time_limit_text(std::int64_t limit_ms) {
    const double seconds = double(limit_ms) / 1000.0;
    return "The script took longer than " + float_to_string(seconds) + (seconds == 1.0 ? " second" : " seconds") +
           " to calculate.";
}

namespace detail {

namespace {

// Whether `s` stores its call of a built-in of numbers in the form lowering
// gives such a store in place `p`. A statement that stores nothing (a var
// declaration, whose call runs on its first bar alone) has no such form,
// and one whose forms were taken away (the general walk's) runs as itself.
bool stores_call(const Stmt& s, Place p) {
    const ExecFn store = numeric_store_form(s, p);
    return store && s.exec == store;
}

// The step statement `entry` runs in, in form `form`, in the steady body;
// `every_bar`: it runs on every bar (not in a guarded stretch).
SteadyStep steady_step(PineRuntime& rt, const StmtEntry& entry, std::uint16_t form, bool every_bar) {
    const Stmt& s = entry.stmt;
    const PineFrame& frame = rt.main;
    SteadyStep step{&entry, s.value.get(), nullptr, nullptr, nullptr, form, SteadyKind::Other};
    if ((form & (kStmtStore | kStmtNum)) == (kStmtStore | kStmtNum) && !(form & kStmtStamp) && s.value &&
        stored_tree(s)->num && s.slot < frame.slots.size()) {
        step.kind = form & kStmtFlag ? SteadyKind::Flag : SteadyKind::Float;
        step.value = stored_tree(s);
        step.num = step.value->num;
        step.place = &rt.main.slots[s.slot];
    } else if ((form & kStmtPlotSlot) && s.value && s.value->slot < frame.slots.size() &&
               s.number < rt.ctx.plot_values.size()) {
        step.kind = SteadyKind::PlotSlot;
        step.place = &rt.main.slots[s.value->slot];
        step.plot = &rt.ctx.plot_values[s.number];
    } else if ((form & kStmtPlotReg) && s.value && s.value->reg && s.mode == 0 && !s.color &&
               s.number < rt.ctx.plot_values.size()) {
        step.kind = SteadyKind::PlotReg;
        step.num = (form & kStmtNum) ? s.value->num : nullptr;
        step.plot = &rt.ctx.plot_values[s.number];
    } else if (s.value && numeric_call_node(*s.value) &&
               (every_bar ? stores_call(s, Place{false, true})
                          : (stores_call(s, Place{false, true}) || stores_call(s, Place{true, true})) &&
                                std::find(frame.history_slots.begin(), frame.history_slots.end(), s.slot) ==
                                    frame.history_slots.end())) {
        // In a guarded stretch: the step stamps no history, and the value
        // the last statement of a part gives its block nothing reads.
        step.kind = SteadyKind::Call;
        const bool tuple = s.kind == StmtKind::TupleDeclare;
        step.call = tuple ? nullptr : numeric_steady_form(rt, s, rt.main, step.reads, every_bar);
        if (step.call && s.slot < frame.slots.size()) step.place = &rt.main.slots[s.slot];
        else step.call = nullptr;
    }
    return step;
}

// The if lowering made of the calls of a branch (lift_calls.cpp) as a
// guarded stretch at the end of `out`: a Skip, the steps of its then part,
// and where it has an else part a Jump and that part's steps; false, with
// nothing added, for any other statement.
bool guarded_stretch(PineRuntime& rt, const StmtEntry& entry, std::vector<SteadyStep>& out) {
    const Stmt& s = entry.stmt;
    if (!s.lifted || s.kind != StmtKind::Eval || !s.value || s.value->kind != ExprKind::IfExpr ||
        s.value->branches.size() != 1)
        return false;
    const Expr* test = s.value->branches[0].condition.get();
    if (!test || test->kind != ExprKind::FrameVar || test->slot >= rt.main.slots.size()) return false;
    const std::size_t at = out.size();
    SteadyStep skip{&entry, test, nullptr, &rt.main.slots[test->slot], nullptr, 0, SteadyKind::Skip};
    out.push_back(skip);
    const auto part = [&](const Block& b) {
        for (const StmtEntry& e : b)
            if (!guarded_stretch(rt, e, out)) out.push_back(steady_step(rt, e, e.stmt.form, false));
    };
    part(s.value->branches[0].body);
    std::size_t then_end = out.size();
    if (s.value->else_block) {
        SteadyStep jump{&entry, nullptr, nullptr, nullptr, nullptr, 0, SteadyKind::Jump};
        out.push_back(jump);
        part(*s.value->else_block);
        out[then_end].skip = std::uint32_t(out.size() - then_end - 1);
        ++then_end;
    }
    out[at].skip = std::uint32_t(then_end - at - 1);
    return true;
}

}  // namespace

bool steady_statements(PineRuntime& rt) {
    const Block& body = rt.program->body;
    const PineFrame& frame = rt.main;
    auto& out = rt.steady_body;
    out.clear();
    rt.steady_program.clear();
    rt.steady_linked = nullptr;
    rt.steady_regs.clear();
    rt.steady_program_steps = 0;
    rt.steady_commits.clear();
    rt.steady_copies.clear();
    rt.steady_stamped.clear();
    // The variables a declaration or := of the top level gives a value on
    // every bar that ends: their history commits with no stamp.
    std::vector<std::uint8_t> always(frame.slots.size(), 0);
    bool dropped = false, calls = false;
    for (const StmtEntry& entry : body) {
        const Stmt& s = entry.stmt;
        // A var or constant declaration whose value is set does nothing more
        // than stamp its history, if it keeps one.
        if (s.form & kStmtVarKept) {
            if (!frame.marks[s.slot]) {
                out.clear();
                return false;
            }
            if ((s.form & kStmtStamp) && s.slot < always.size()) always[s.slot] = 1;
            dropped = true;
            continue;
        }
        // The calls of a branch, in a guarded stretch: they run on some bars only.
        if (guarded_stretch(rt, entry, out)) {
            calls = true;
            continue;
        }
        std::uint16_t form = s.form;
        if ((form & kStmtStore) && (form & kStmtStamp) && s.slot < always.size()) {
            always[s.slot] = 1;
            form &= std::uint16_t(~kStmtStamp);
        }
        const SteadyStep step = steady_step(rt, entry, form, true);
        if (step.kind == SteadyKind::Call) {
            // A built-in of numbers stored gives its variables a value on
            // every bar, so their history commits with no stamp.
            calls = true;
            const bool tuple = s.kind == StmtKind::TupleDeclare;
            for (const TupleTarget& t : s.targets)
                if (tuple && t.bound && t.slot < always.size()) always[t.slot] = 1;
            if (!tuple && s.slot < always.size()) always[s.slot] = 1;
        }
        out.push_back(step);
    }
    for (std::uint16_t slot : frame.history_slots) {
        if (slot >= always.size() || !always[slot]) {
            rt.steady_stamped.push_back(slot);
            continue;
        }
        // Most history read is a variable's last bar's: a ring of one, full
        // once the first bar committed it.
        HistoryRing& ring = rt.main.rings[slot];
        if (ring.max == 1 && ring.len == 1) rt.steady_copies.push_back({&ring.buf[0], &rt.main.slots[slot]});
        else rt.steady_commits.push_back({&ring, &rt.main.slots[slot]});
    }
    // Worth it only when the steady body leaves something out, or makes
    // some built-in's call itself.
    if (dropped || calls || !rt.steady_commits.empty() || !rt.steady_copies.empty()) {
        if (!rt.steady_program_off) make_steady_program(rt);
        return true;
    }
    out.clear();
    return false;
}

}  // namespace detail

namespace {
// Hands a bar's outputs over and leaves each buffer element blank for the next bar.
template <class To, class U, class F = std::identity>
[[gnu::always_inline]] inline void hand_over(To& to, std::vector<U>& from, U blank, F convert = {}) {
    const std::size_t n = std::min(to.size(), from.size());
    for (std::size_t k = 0; k < n; ++k) {
        to[k] = convert(from[k]);
        from[k] = blank;
    }
    for (std::size_t k = n; k < from.size(); ++k) from[k] = blank;
}
}  // namespace

namespace {
// Whether evaluating `e` makes nothing the memory budget counts for longer
// than the evaluation: no call, object, request or block of its own, only
// values read, operators and choices between them.
bool makes_nothing(const Expr& e) {
    // The interpreter's calls of built-ins of numbers keep their states in
    // their cells, which the budget doesn't count.
    if (e.kind == ExprKind::NativeCall ? !detail::numeric_call_node(e) : !reads_or_operates(e.kind)) return false;
    if (e.receiver) return false;
    return std::all_of(e.args.begin(), e.args.end(), [](const ExprPtr& a) { return !a || makes_nothing(*a); });
}

// Whether every statement of a steady body is a number stored or a variable
// plotted, whose trees make nothing: its bars then hold what the last
// checked bar held, as long as the texts its copies share stay as they were.
bool steady_body_makes_nothing(const std::vector<SteadyStep>& body) {
    return std::all_of(body.begin(), body.end(), [](const SteadyStep& s) {
        switch (s.kind) {
            case SteadyKind::PlotSlot:
            case SteadyKind::Skip:
            case SteadyKind::Jump: return true;
            case SteadyKind::PlotReg:
            case SteadyKind::Float:
            case SteadyKind::Flag:
            case SteadyKind::Call: return s.value && makes_nothing(*s.value);
            default: return false;
        }
    });
}

// The value a plot statement plots when it is a variable's or a bar field's
// (kept whole), as a value with no colour; none for any other statement.
const Value* direct_plot_value(PineRuntime& rt, const StmtEntry& entry) {
    const Stmt& s = entry.stmt;
    if (s.kind != StmtKind::Plot || s.mode != 0 || s.color || !s.value) return nullptr;
    const Expr& v = *s.value;
    if (v.kind == ExprKind::FrameVar) return v.slot < rt.main.slots.size() ? &rt.main.slots[v.slot] : nullptr;
    if (v.kind == ExprKind::BarField && series::is_kept_bar_field(v.code)) return &rt.bar_fields[v.code];
    return nullptr;
}

// Whether `e` is made of number literals and the bar's kept fields by
// arithmetic alone: a tree whose value on a bar is its fields' and nothing
// else's, which can neither fail nor make a value to keep.
bool fields_and_numbers(const Expr& e) {
    return arithmetic_over(e, [](const Expr& x) {
        return x.kind == ExprKind::BarField ? series::is_kept_bar_field(x.code) : number_literal(x);
    });
}

// The tree a plot statement plots when it is such a tree of fields and
// numbers in the register form, with no colour; none for any other statement.
const Expr* field_tree_plot(const StmtEntry& entry) {
    const Stmt& s = entry.stmt;
    if (s.kind != StmtKind::Plot || s.mode != 0 || s.color || !s.value || !(s.form & kStmtPlotReg)) return nullptr;
    return s.value->reg && fields_and_numbers(*s.value) ? s.value.get() : nullptr;
}

// The tree a plot step plots when it is a choice between numbers on a
// variable's truth in its float form (plotted_choice_num_form), and the
// variable's place; none for any other step.
const Expr* choice_plot(PineRuntime& rt, const SteadyStep& step, const Value*& place) {
    const Stmt& s = step.entry->stmt;
    if (step.kind != SteadyKind::PlotReg || s.kind != StmtKind::Plot || s.mode != 0 || s.color || !s.value ||
        !(step.form & kStmtNum))
        return nullptr;
    const Expr& v = *s.value;
    if (!v.num || v.num != detail::plotted_choice_num_form(v) || v.kid[0]->slot >= rt.main.slots.size()) return nullptr;
    place = &rt.main.slots[v.kid[0]->slot];
    return &v;
}

// Whether the steps after `k` leave what the plot at `k` plots as it is: a
// bar field always; a variable where every later step is a plot or stores
// some other variable in its own place.
bool plotted_stays(PineRuntime& rt, const std::vector<SteadyStep>& body, std::size_t k, const Value* value) {
    if (value < rt.main.slots.data() || value >= rt.main.slots.data() + rt.main.slots.size()) return true;
    for (std::size_t j = k + 1; j < body.size(); ++j) {
        const SteadyStep& s = body[j];
        const bool stores = s.kind == SteadyKind::Float || s.kind == SteadyKind::Flag ||
                            (s.kind == SteadyKind::Call && s.call && s.place);
        const bool plots = s.kind == SteadyKind::PlotSlot || s.kind == SteadyKind::PlotReg ||
                           (s.kind == SteadyKind::Other && direct_plot_value(rt, *s.entry));
        // A guard's test changes nothing; the steps it passes over are looked at each.
        const bool passes = s.kind == SteadyKind::Skip || s.kind == SteadyKind::Jump;
        if (!(stores && s.place != value) && !plots && !passes) return false;
    }
    return true;
}

// Takes the plots of a variable, a bar field, a tree of fields and numbers
// or a choice between numbers on a variable out of the steady body, for
// the hand-over to write, where nothing after them changes what they plot,
// when they and the plot steps left (of a variable or a tree, each setting
// its row's plot value) are all the script's plots, each its own row:
// nothing else then writes a plot.
void take_direct_plots(PineRuntime& rt) {
    rt.steady_plots.clear();
    auto& body = rt.steady_body;
    const std::size_t rows = rt.ctx.plot_values.size();
    if (rows == 0) return;
    std::vector<std::uint8_t> taken(rows, 0), out(body.size(), 0);
    std::vector<DirectPlot> plots;
    for (std::size_t k = 0; k < body.size(); ++k) {
        const SteadyStep& step = body[k];
        // A field or variable alone is plotted from where its value lies.
        const Value* value = direct_plot_value(rt, *step.entry);
        const Expr* tree = value ? nullptr : field_tree_plot(*step.entry);
        // A choice on a variable is worked out where the plot is handed
        // over, from the variable the steps after it leave as it is.
        const Value* chosen_by = nullptr;
        const Expr* choice = value || tree ? nullptr : choice_plot(rt, step, chosen_by);
        if (!choice || !plotted_stays(rt, body, k, chosen_by)) choice = nullptr, chosen_by = nullptr;
        const bool direct = tree || choice || (value && plotted_stays(rt, body, k, value));
        const bool set = step.kind == SteadyKind::PlotSlot || step.kind == SteadyKind::PlotReg;
        if (!direct && !set) continue;
        const std::size_t row = step.entry->stmt.number;
        if (row >= rows || taken[row]) return;
        taken[row] = 1;
        out[k] = direct;
        if (choice) {
            // Its two numbers as the plot and the outputs take them: the
            // branch's register value (na is NaN), an infinity a gap.
            const auto number = [](const Expr& x) {
                return detail::plot_output(detail::plot_number_reg(detail::raw_reg(x.value)));
            };
            plots.push_back({nullptr, row, nullptr, nullptr, nullptr, nullptr, chosen_by, number(*choice->kid[1]),
                             number(*choice->kid[2])});
        } else if (tree) {
            plots.push_back({nullptr, row, nullptr, tree, (step.entry->stmt.form & kStmtNum) ? tree->num : nullptr,
                             detail::column_program(*tree)});
        } else if (direct) {
            plots.push_back({value, row});
        } else {
            plots.push_back({nullptr, row, &rt.ctx.plot_values[row]});
        }
    }
    if (std::count(taken.begin(), taken.end(), 1) != std::ptrdiff_t(rows)) return;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < body.size(); ++k)
        if (!out[k]) body[kept++] = body[k];
    const bool fewer = kept != body.size();
    body.resize(kept);
    rt.steady_plots = std::move(plots);
    // The program names the body's steps by their places, which the plots
    // taken out moved.
    if (fewer && rt.steady_program_steps != 0) detail::make_steady_program(rt);
}

// A body of nothing but such plots has no declaration to wait for and none
// to leave out, yet its bars run no statement at all once the hand-over
// writes the plots: a steady body of no steps.
bool steady_plots_only(PineRuntime& rt) {
    const Block& body = rt.program->body;
    if (body.empty()) return false;
    for (const StmtEntry& entry : body)
        if (!direct_plot_value(rt, entry) && !field_tree_plot(entry)) return false;
    rt.steady_body.clear();
    for (const StmtEntry& entry : body)
        rt.steady_body.push_back(
            SteadyStep{&entry, entry.stmt.value.get(), nullptr, nullptr, nullptr, entry.stmt.form, SteadyKind::Other});
    take_direct_plots(rt);
    if (!rt.steady_body.empty() || rt.steady_plots.empty()) {
        rt.steady_body.clear();
        rt.steady_plots.clear();
        return false;
    }
    rt.steady_commits.clear();
    rt.steady_copies.clear();
    rt.steady_stamped.assign(rt.main.history_slots.begin(), rt.main.history_slots.end());
    return true;
}
}  // namespace

// In line in step, its one caller: a call less on every bar.
[[gnu::always_inline]] inline void PineRuntime::run_step(const series::BarCtx& b, series::StepOutputs& out) {
    detail::enter_bar(*this, b.bar, b.index, b.new_session);
    ctx.bar_count = b.count;
    ctx.forming = b.forming;
    ctx.replay = b.replay;
    ctx.chart_timeframe = core::Timeframe{b.tf_count, b.tf_unit};
    if (b.replay) ctx.close_time = add_timeframe(b.tf_count, b.tf_unit, b.bar.time, ctx.zone);
    else ctx.close_time.reset();
    // The plot and fill buffers are blank here: made so, and left so by the
    // bar before (a bar that fails stops the run).
    bg_color = 0;
    bar_color = 0;
    if (ctx.broker) engine::broker_process_bar(ctx.broker->broker, b.index, b.bar);

    // Taken before the body runs: the bar that works the steady body out
    // hands its plots over as the bars before it did.
    const bool direct_plots = steady_direct;
    Value result;
    Flow f = Flow::Normal;
    try {
        // The texts the script makes count in its budget for as long as they are held.
        TextAccountScope texts(ctx.texts.get());
        f = steady == Steady::InUse ? detail::exec_steady(*this, steady_body, result)
                                    : detail::exec_stmts(*this, program->body, main, nullptr, result);
    } catch (const std::bad_alloc&) {
        // Running out of memory ends this script, never the program.
        fault = detail::kOutOfMemoryFault;
        f = Flow::Error;
    }
    if (f != Flow::Normal) {
        error = detail::flow_error(*this, f);
        return;
    }
    if (ctx.broker) engine::broker_fill_on_close(ctx.broker->broker, b.bar);
    // A steady body that can make nothing the budget counts leaves the check
    // as the last bar's left it, passed, unless the texts its copies share
    // or the budget changed since.
    bool check_memory = true;
    if (steady == Steady::InUse) {
        if (steady_history) detail::commit_steady_history(*this);
        check_memory =
            !steady_quiet || ctx.texts.bytes() != memory_checked.texts || ctx.memory_limit != memory_checked.limit;
    } else {
        detail::commit_history(main, serial);
        if (steady == Steady::NotYet) [[unlikely]] {
            const bool found = detail::steady_statements(*this);
            if (found) take_direct_plots(*this);
            steady = found || steady_plots_only(*this) ? Steady::InUse : Steady::Unused;
            steady_stamped_history = !steady_stamped.empty() || !main.children.empty();
            steady_history = !steady_commits.empty() || !steady_copies.empty() || steady_stamped_history;
            steady_direct = steady == Steady::InUse && !steady_plots.empty();
            steady_quiet = steady == Steady::InUse && !ctx.broker && steady_body_makes_nothing(steady_body);
            // With no step left there is no program either, and no plot value a step sets.
            steady_fields_only = steady_direct && steady_quiet && steady_body.empty() && !steady_history;
        }
    }
    if (check_memory && !memory_after_bar()) return;

    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (direct_plots) {
        // Every row is a direct plot's: the buffer stays blank.
        const std::size_t rows = out.values.size();
        for (const DirectPlot& p : steady_plots) {
            if (p.number >= rows) continue;
            out.values[p.number] = detail::hand_plot(*this, p);
        }
    } else {
        hand_over(out.values, ctx.plot_values, nan, [](double v) { return detail::plot_output(v); });
    }
    // The caller hands in blank buffers: a bar that set no colour leaves them so.
    if (ctx.colors_set) {
        hand_over(out.plot_flags, ctx.plot_flags, std::uint8_t(0));
        hand_over(out.plot_colors, ctx.plot_colors, std::uint32_t(0));
        hand_over(out.fill_flags, ctx.fill_flags, std::uint8_t(0));
        hand_over(out.fill_colors, ctx.fill_colors, std::uint32_t(0));
        ctx.colors_set = false;
    }
    out.bg_color = bg_color;
    out.bar_color = bar_color;
}

// The collection memory_after_bar calls for, and the limits tested after it.
bool PineRuntime::collect_after_bar() {
    std::vector<std::uint32_t> roots;
    detail::collect_heap_roots(main, roots);
    heap_collect(ctx.heap, roots);
    const std::uint64_t kept = script_memory_bytes(ctx);
    // Reported at the body's last statement, which ran last.
    const std::uint32_t last = program->body.empty() ? line : program->body.back().line;
    if (kept > ctx.memory_limit) {
        error = RunError{std::string(kMemoryLimitText), last};
        return false;
    }
    if (!memory_allows(ctx, 0)) {
        error = RunError{memory_refused_text(ctx), last};
        return false;
    }
    ctx.memory_grant.trim(kept);
    return true;
}

namespace {
// While catching up, the clock is read at one step in a period, which keeps
// it off the per-bar path; the reading counts every step since the last. The
// period follows what a step costs: 16 steps for steps of 60 us or more,
// longer for cheaper ones, so that about 1 ms of stepping goes by between
// two readings, and never more than 256 steps.
constexpr std::uint64_t kMinSamplePeriod = 16;
constexpr std::uint64_t kMaxSamplePeriod = 256;
constexpr std::int64_t kSampleSpanNs = 1'000'000;

std::uint64_t sample_period_for(std::int64_t step_ns) {
    std::uint64_t p = kMinSamplePeriod;
    while (p < kMaxSamplePeriod && std::max<std::int64_t>(step_ns, 1) * std::int64_t(2 * p) <= kSampleSpanNs) p *= 2;
    return p;
}
}  // namespace

// In line in step and step_run, its two callers.
[[gnu::always_inline]] inline void PineRuntime::watched_step(const series::BarCtx& b, series::StepOutputs& out) {
    if (error) return;
    // The first bar starts a full calculation, which shares one time budget;
    // once it has reached the last bars, each later bar has the whole budget.
    // Between those, a step that is not timed sets nothing here but its
    // count: the spent time changes only where it is set to 0 and where a
    // step was timed, so the limit is tested there alone.
    bool timed, spent_reset = false;
    if (b.index == 0 || caught_up) [[unlikely]] {
        if (b.index == 0) {
            caught_up = false;
            steps_seen = 0;
            sample_every = kMinSamplePeriod;
        }
        spent_reset = true;
    }
    timed = caught_up || ++steps_seen >= sample_every;
    clock_read = false;
    step_started_ns = timed ? run_time.now() : 0;
    if (spent_reset) [[unlikely]]
        run_time.restart(timed ? step_started_ns : run_time.now());
    run_step(b, out);
    if (spent_reset || step_started_ns != 0) [[unlikely]]
        count_step_time(timed, spent_reset);
    // The last bar may be a forming one that only copies step, so the bar
    // before it ends the full calculation too.
    if (b.index + 2 >= b.count) caught_up = true;
    // The firings kept from here on are the ones read: their messages are filled in.
    if (caught_up && ctx.alerts_unrendered != 0) [[unlikely]]
        render_pending_alerts(*this);
}

// The end of a step that read the clock, and the limit tested there. The
// time counted is the run clock's from one reading to the next (base::RunTime):
// every step between two readings counts as it really went, however few of
// them read the clock; a step's own time only sets how often it is read.
void PineRuntime::count_step_time(bool timed, bool spent_reset) {
    bool spent_changed = spent_reset;
    if (step_started_ns != 0) {
        spent_changed = true;
        const std::int64_t now = run_time.now();
        run_time.reach(now);
        if (!caught_up) {
            if (!clock_read) {
                // A timed step of plain work: the next reading is as far off
                // as steps like it fill.
                steps_seen = 0;
                sample_every = sample_period_for(now - step_started_ns);
            } else {
                // A long step, whose loops or built-ins read the clock: the
                // steps after it are read closely again.
                if (timed) steps_seen = 0;
                sample_every = kMinSamplePeriod;
            }
        }
    }
    if (spent_changed && !error && run_time.over(time_limit_ms * 1'000'000)) error = RunError{time_limit_text(), 0};
}

void PineRuntime::step(const series::BarCtx& b, series::StepOutputs& out) { watched_step(b, out); }

// Bars i to end - 1 of a run of a steady body that makes nothing the
// memory budget counts and hands all its plots over itself, with no broker,
// no replay and no slot but the values to set (step_run). Stops before the
// last two bars, which end the full calculation, and after a bar that fails.
void PineRuntime::steady_run(const series::BarRun& run, std::size_t& i, std::size_t end, series::StepOutputs& out) {
    detail::SteadyRunBars bars(*this, run, i, end, out);
    if (steady_program_steps != 0) {
        detail::exec_steady_program_run(*this, bars);
        return;
    }
    // The body stays as it is through the run.
    const SteadyStep* const first = steady_body.data();
    const SteadyStep* const last = first + steady_body.size();
    const bool fields_only = steady_fields_only;
    for (;;) {
        // Such a body's untimed bars need no step; the timed one (or one
        // with a memory check due) takes the loop's.
        if (fields_only) bars.untimed_fields();
        if (!bars.start()) return;
        Flow f = Flow::Normal;
        try {
            f = detail::exec_steady_steps(*this, first, last, bars.result);
        } catch (const std::bad_alloc&) {
            // Running out of memory ends this script, never the program.
            fault = detail::kOutOfMemoryFault;
            f = Flow::Error;
        }
        if (!bars.finish(f)) return;
    }
}

// The steps of a run take the step in line, with no call through the table
// a bar, and the bars of a steady body that only works out and plots
// numbers go through steady_run.
void PineRuntime::step_run(const series::BarRun& run, std::size_t& i, std::size_t end, series::StepOutputs& out,
                           series::StudyOutputs& outputs) {
    const std::uint8_t slots = may_set;
    const std::size_t length = run.count;
    // The last two bars end the full calculation (watched_step).
    const std::size_t lean_end = std::min<std::size_t>(end, length >= 2 ? length - 2 : 0);
    // What the run itself decides first: a body of any other kind pays one test a bar.
    const bool lean_run = slots == series::slots::kNone && !run.replay && !out.values.owns();
    while (i < end) {
        if (lean_run && steady_quiet && steady_direct && i > 0 && i < lean_end && !error && !caught_up &&
            steady == Steady::InUse) {
            // The run's committed bars, for the calls that work out bars
            // ahead; none once it ends, however it ends.
            struct AheadKept {
                PineRuntime& rt;
                ~AheadKept() { rt.run_ahead = {}; }
            } kept{*this};
            run_ahead = {run.bars, run.first, lean_end};
            steady_run(run, i, lean_end, out);
            continue;
        }
        out.values.move_to(i);
        watched_step(run.at(i), out);
        series::store_step_slots(outputs, length, i, out, slots);
        ++i;
    }
}

}  // namespace orv::pine

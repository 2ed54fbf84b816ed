/*
 * Turns script text into an engine, reads the declaration its top level leaves in the host cell,
 * and drives the engine bar by bar. inproc_session_start does this once over generated bars to
 * find the plots, and the resulting session is what inproc_study_new makes studies from. Each bar
 * goes through the same order: host_push_bar, inproc_run_bar, then the broker's fills at the
 * close. Generation numbers in the engine slot and the host state tell whether the engine already
 * holds the state a run must start from, or has to be given it first.
 */
#include "script/runner.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/export/digest.hpp"
#include "engine/props.hpp"
#include "pine/run.hpp"
#include "script/js/js_maker.hpp"
#include "script/luau/luau_maker.hpp"
#include "series/study.hpp"
#include "series/bar_fields.hpp"

namespace orv::script {

// Pine's limit is in milliseconds and the engines' budget in nanoseconds; changing one alone stops
// the build.
static_assert(kRunBudgetNs == std::uint64_t(pine::kCalcTimeLimitMs) * 1'000'000, "one limit for every language");

namespace {

// Shared by all slots, so two states never carry the same number. The first one handed out is 1,
// which leaves 0 to a slot that has run nothing.
std::atomic<std::uint64_t> g_generation{0};
std::uint64_t next_generation() { return ++g_generation; }

// Takes what the top level declared out of the cell and leaves it idle.
ScriptDeclaration take_declaration(HostCell& cell) {
    // The lock covers both the read and the change to idle. In any phase but the top level the
    // result is a default declaration.
    auto lock = cell.lock();
    ScriptDeclaration d;
    if (auto* top = std::get_if<PhaseTopLevel>(&cell.phase())) d = std::move(top->declaration);
    cell.phase() = PhaseIdle{};
    return d;
}

// The bars of the check run: an hourly random walk from 100 (kScriptCheckTimeframe).
std::vector<series::Bar> generated_bars() {
    std::vector<series::Bar> bars;
    bars.reserve(60);
    // The fixed seed gives each check run the same bars, so a script's plots don't vary from start
    // to start.
    std::uint64_t x = 0x2545F4914F6CDD1DULL;
    double open = 100.0;
    for (std::size_t i = 0; i < 60; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The remainder is 0 to 1999, so a bar moves by at most one percent. With 500 and an open
        // of 100 the factor is 1 + 0.01 * (0.5 - 1) = 0.995 and the close 99.5. The floor of 1
        // keeps prices positive.
        const double close = std::max(open * (1 + 0.01 * (double(x % 2000) / 1000.0 - 1)), 1.0);
        // High and low lie 0.4 percent outside the body: for 100 and 99.5 they are 100.4 and
        // 99.102. Times are in milliseconds, 3,600,000 apart.
        bars.push_back({std::int64_t(1'700'000'000'000LL + std::int64_t(i) * 3'600'000), open,
                        std::max(open, close) * 1.004, std::min(open, close) * 0.996, close, 1000.0 + double(x % 500)});
        open = close;
    }
    return bars;
}

}  // namespace

// The presence of options is what marks a strategy; an indicator gets no properties.
std::optional<engine::StrategyProps> session_strategy_props(const ScriptSession& s) {
    if (!s.strategy_options) return std::nullopt;
    // The symbol's own minimum quantity wins. Without one, forex and crypto get a step of 0 and
    // everything else trades whole units, so a stock gets 1.
    const double step = s.symbol.min_qty > 0                                      ? s.symbol.min_qty
                        : (s.symbol.type == "forex" || s.symbol.type == "crypto") ? 0.0
                                                                                  : 1.0;
    return engine::strategy_props_from_declaration(*s.strategy_options, s.symbol.mintick, step);
}

namespace {

// A default of the wrong type becomes zero, false or empty text instead of an error: an Int input
// whose default is the text "14" starts at 0. Text, options, source and color all travel as
// strings.
series::InputValue input_default(const ScriptInput& in) {
    const ScriptValue& v = in.default_value;
    switch (in.kind) {
        case InputKind::Int: return std::int64_t(series::truncate_to_int(v.is_number() ? v.as_number() : 0.0));
        case InputKind::Float: return v.is_number() ? v.as_number() : 0.0;
        case InputKind::Bool: return v.is_bool() && v.as_bool();
        default: return v.is_string() ? v.as_string() : std::string();
    }
}

series::InputKind input_kind(InputKind k) {
    switch (k) {
        case InputKind::Int: return series::InputKind::Int;
        case InputKind::Float: return series::InputKind::Float;
        case InputKind::Bool: return series::InputKind::Bool;
        case InputKind::Text: return series::InputKind::Text;
        case InputKind::TextOptions: return series::InputKind::Choice;
        case InputKind::Source: return series::InputKind::Source;
        case InputKind::Color: return series::InputKind::Color;
    }
    return series::InputKind::Text;
}

// Fills the entry's factory field; a script's values come from stepping its engine with
// inproc_study_step.
std::unique_ptr<series::Study> computes_nothing(const series::Inputs&) {
    return std::make_unique<series::EmptyStudy>();
}

}  // namespace

std::shared_ptr<const series::BuiltinEntry> script_study_entry(const ScriptDeclaration& d, std::string_view language,
                                                               std::string_view name, std::string source_digest) {
    auto e = std::make_shared<series::BuiltinEntry>();
    e->source_digest = std::move(source_digest);
    e->id = std::string(language) + ":" + std::string(name);
    e->name = d.name;
    e->short_name = d.short_name.empty() ? d.name : d.short_name;
    for (const auto& in : d.inputs) {
        series::InputSpec s;
        s.kind = input_kind(in.kind);
        // Both pairs of bounds are filled whatever the kind, the integer pair being the truncated
        // one.
        s.int_min = series::truncate_to_int(in.min);
        s.int_max = series::truncate_to_int(in.max);
        s.float_min = in.min;
        s.float_max = in.max;
        s.step_size = in.step;
        s.options = in.options;
        s.default_value = input_default(in);
        s.key = in.key;
        s.title = in.title;
        s.group = in.group;
        e->inputs.push_back(std::move(s));
    }
    for (const auto& p : d.plots) {
        series::PlotSpec s;
        s.colors.push_back({"Color", p.color});
        s.title = p.title;
        // The style is carried over by its number, with no range check, so the numbering on both
        // sides has to agree. The level styles below work the same way.
        s.style = series::PlotStyle(p.style);
        s.width = p.width;
        e->plots.push_back(std::move(s));
    }
    for (const auto& l : d.levels) {
        series::LevelSpec s;
        s.title = l.title;
        s.value = l.price;
        s.color = l.color;
        s.style = series::LineStyle(l.style);
        e->levels.push_back(std::move(s));
    }
    e->factory = &computes_nothing;
    if (d.precision_given) {
        e->value_format = series::ValueFormat::Fixed;
        e->decimals = d.precision;
    }
    e->placement = d.overlay ? series::Placement::PricePane : series::Placement::OwnPane;
    e->category = series::StudyCategory::Oscillators;
    // Has to come after the names, inputs, plots and levels are filled in, since it works on the
    // finished entry.
    series::cut_display_texts(*e);
    return e;
}

std::shared_ptr<const EngineMaker> script_engine_maker(int kind) {
    if (kind == 3) return js::make_js_maker(false);
    if (kind == 4) return js::make_js_maker(true);
    return luau::make_luau_maker();
}

// A session comes back only if the source was accepted, the top level declared the script, and all
// 60 generated bars ran without an error or a raised stop.
ScriptResult<ScriptSession> inproc_session_start(std::shared_ptr<const EngineMaker> maker, std::string_view source,
                                                 std::string_view name, ScriptSymbol symbol,
                                                 const std::atomic<bool>* stop) {
    auto cell = std::make_shared<HostCell>();
    auto made = maker->make(source, name, cell, symbol);
    if (!made) return std::unexpected(std::move(made.error()));
    // The top level has already run inside make. Its declaration must be taken before the first
    // bar, because inproc_run_bar replaces the phase that holds it.
    ScriptDeclaration decl = take_declaration(*cell);
    if (!decl.declared)
        return std::unexpected(ScriptError{"Start the script with indicator(\"Name\") or strategy(\"Name\").", 1});
    ScriptSession s;
    s.symbol = std::move(symbol);
    // A strategy without an options object still gets an empty one; left unset,
    // session_strategy_props would treat it as an indicator.
    if (decl.strategy)
        s.strategy_options = decl.strategy_options.is_object() ? decl.strategy_options : base::json::Value::object();
    s.maker = std::move(maker);
    s.source = std::make_shared<const std::string>(source);
    s.name = std::make_shared<const std::string>(name);
    {
        // The check run's engine and state end with this block; each study later makes its own.
        EngineSlot slot;
        slot.engine = std::move(*made);
        HostState st = host_state_new(decl.plots, session_strategy_props(s), s.symbol);
        // Stays on for all 60 bars, unlike in run_script, which turns it off after the first.
        st.collecting_plots = true;
        const auto bars = generated_bars();
        for (std::size_t i = 0; i < bars.size(); ++i) {
            // Relaxed order is enough: the flag carries no other data with it.
            if (stop && stop->load(std::memory_order_relaxed))
                return std::unexpected(ScriptError{std::string(kScriptStopped), 0});
            host_push_bar(st, bars[i], i, bars.size(), false, i == 0, kScriptCheckTimeframe);
            if (auto r = inproc_run_bar(slot, *cell, st); !r) return std::unexpected(std::move(r.error()));
            if (st.broker) engine::broker_fill_on_close(*st.broker, bars[i]);
        }
        // Must precede the study entry and the shared declaration below, which both take their
        // plots from here.
        decl.plots = st.plots;
    }
    s.study_entry = script_study_entry(decl, s.maker->language(), *s.name, core::sha256_hex(source));
    s.declaration = std::make_shared<const ScriptDeclaration>(std::move(decl));
    return s;
}

// A failed make is kept in `error` and leaves the engine null; inproc_study_step tests `error`
// first, so it never reaches that engine.
InprocStudy inproc_study_new(const ScriptSession& s, ScriptMap input_values) {
    InprocStudy study{std::nullopt, std::make_shared<HostCell>(std::move(input_values)), std::make_shared<EngineSlot>(),
                      host_state_new(s.declaration->plots, session_strategy_props(s), s.symbol)};
    auto made = s.maker->make(*s.source, *s.name, study.cell, s.symbol);
    if (made) study.engine->engine = std::move(*made);
    else study.error = std::move(made.error());
    take_declaration(*study.cell);  // the study works from the session's declaration
    return study;
}

void host_push_bar(HostState& s, const series::Bar& bar, std::uint64_t index, std::uint64_t count, bool forming,
                   bool new_session, core::Timeframe timeframe) {
    // Dropping before adding keeps the window within kBarWindow. The index and count still refer
    // to the whole series, not to the window.
    if (s.bars.size() >= kBarWindow) s.bars.pop_front();
    s.bars.push_back(bar);
    s.bar_index = index;
    s.bar_count = count;
    s.forming = forming;
    s.new_session = new_session;
    s.tf_count = timeframe.count;
    s.tf_unit = timeframe.unit;
    s.ta_calls = 0;
    s.ta_unkeyed = 0;
    s.ta_seen.clear();
    s.plot_calls = 0;
    // A plot the script doesn't set on this bar reads as NaN, not as the previous bar's value.
    for (auto& v : s.plot_values) v = std::nan("");
    for (auto& c : s.plot_colors) c = 0;
    s.bgcolor = 0;
    s.barcolor = 0;
    // The broker handles the new bar before the script runs on it, so orders from earlier bars
    // come first.
    if (s.broker) engine::broker_process_bar(*s.broker, index, bar);
}

ScriptResult<void> inproc_run_bar(EngineSlot& slot, HostCell& cell, HostState& s) {
    // The fills and trades of the bars so far copy the orders' texts: a broker
    // over its room ends the script before it places more.
    if (!host_broker_room(s, 0)) return std::unexpected(ScriptError{std::string(kTooMuchMemory), 0});
    // Held for the whole run, so studies sharing the engine take turns. The cell's lock is taken
    // only around each change of phase.
    std::lock_guard engine_lock(slot.lock);
    // Equal numbers mean the engine already holds this state. Say committed state 7 is copied for
    // a forming run, which keeps 7 and ends at 8: the next copy of 7 meets a slot at 8, finds 7
    // kept, and restores it.
    if (slot.generation != s.state_generation) {
        // The state this run starts from was kept whole before a forming run:
        // put everything back, not only `state`.
        auto r = slot.kept == s.state_generation ? slot.engine->restore_committed() : slot.engine->set_state(s.state);
        if (!r) return r;
        // Set only after the restore succeeded; after a failure the numbers still differ and the
        // next run tries again.
        slot.generation = s.state_generation;
    }
    // Once per forming sequence: the committed state is kept before the first
    // run on a copy (the forming bar, or the last bar in replay) changes it.
    if ((s.forming || s.scratch) && slot.kept != s.state_generation) {
        // Cleared first, so a failed keep can't leave the old number standing for a copy that may
        // be gone.
        slot.kept.reset();
        if (auto r = slot.engine->keep_committed(); !r) return r;
        slot.kept = s.state_generation;
    }
    ScriptBar b;
    if (!s.bars.empty()) {
        const auto& x = s.bars.back();
        b.time = double(x.time), b.open = x.open, b.high = x.high, b.low = x.low, b.close = x.close;
        b.volume = x.volume;
    } else {
        b.open = b.high = b.low = b.close = b.volume = std::nan("");
    }
    b.hl2 = series::hl2_of(b.high, b.low);
    b.hlc3 = series::hlc3_of(b.high, b.low, b.close);
    b.ohlc4 = series::ohlc4_of(b.open, b.high, b.low, b.close);
    // The script kit's own sum: twice the close added once, which may round
    // apart from the studies' close-added-twice in the last bit.
    b.hlcc4 = (b.high + b.low + 2 * b.close) * 0.25;
    b.index = double(s.bar_index);
    // Adding to the index avoids count - 1, which would wrap at a count of 0.
    b.is_last = s.bar_index + 1 == s.bar_count;
    b.is_forming = s.forming;
    b.is_new_session = s.new_session;
    {
        auto lock = cell.lock();
        // The phase points at the caller's state, so it must be idle again before that state goes
        // away.
        cell.phase() = PhaseBar{&s};
    }
    // Until the run succeeds the engine's `state` may be half changed: no saved
    // state carries this number, so whoever runs next restores its own first.
    slot.generation = next_generation();
    // A whole calculation shares one budget, as a Pine script's does; once it
    // reached the last bars, each later bar has the whole of it.
    const std::uint64_t run_budget = engine_budgets().run_ns;
    // The budget is unsigned and the limit signed; the cap keeps a huge budget from turning
    // negative.
    const auto run_limit = std::int64_t(std::min<std::uint64_t>(run_budget, INT64_MAX));
    if (s.bar_index == 0) s.run_caught_up = false;
    // The calculation's time runs from its first bar's start (a bar's own
    // once it reached the last bars), the host's work between its bars included.
    if (s.bar_index == 0 || s.run_caught_up) s.run_time.restart(s.run_time.now());
    // The clock belongs to this state, so the engine has it for this run only; another study's
    // state may use the engine next.
    slot.engine->time_bars_in(&s.run_time, run_budget);
    auto r = slot.engine->run_bar(b);
    slot.engine->time_bars_in(nullptr, 0);
    s.run_time.reach(s.run_time.now());
    // With 100 bars this turns true after bar 98: bars 0 to 98 share one budget, and bar 99 and
    // each later one restart the clock.
    if (s.bar_index + 2 >= s.bar_count) s.run_caught_up = true;
    {
        auto lock = cell.lock();
        cell.phase() = PhaseIdle{};
    }
    // Going over the limit fails even a run that succeeded. A script error other than the engine's
    // own time message is reported as it is.
    if (s.run_time.over(run_limit) && (r || r.error().message.find(kTooLong) != std::string::npos))
        return std::unexpected(ScriptError{pine::calc_time_limit_text(std::int64_t(run_budget / 1'000'000)), 0});
    if (!r) return r;
    auto st = slot.engine->get_state();
    if (!st) return std::unexpected(std::move(st.error()));
    s.state = std::move(*st);
    // State and number change together, and only here. The error returns above leave the caller's
    // previous pair in place, while the slot's number matches no saved state.
    s.state_generation = next_generation();
    slot.generation = s.state_generation;
    return {};
}

ScriptResult<void> inproc_study_step(InprocStudy& study, const series::Bar& bar, std::uint64_t index,
                                     std::uint64_t count, bool forming, bool new_session, core::Timeframe timeframe) {
    if (study.error) return std::unexpected(*study.error);
    try {
        host_push_bar(study.state, bar, index, count, forming, new_session, timeframe);
        auto r = inproc_run_bar(*study.engine, *study.cell, study.state);
        if (!r) return r;
        if (study.state.broker) engine::broker_fill_on_close(*study.state.broker, bar);
        // Checked again because the fills at the close may have added to the broker since
        // inproc_run_bar looked.
        if (!host_broker_room(study.state, 0)) return std::unexpected(ScriptError{std::string(kTooMuchMemory), 0});
        return {};
    } catch (...) {
        {
            // An exception skips the reset in inproc_run_bar, which would leave the phase pointing
            // at this state.
            auto lock = study.cell->lock();
            study.cell->phase() = PhaseIdle{};
        }
        return std::unexpected(ScriptError{std::string(kScriptCrashed), 0});
    }
}

ScriptRun run_script(int kind, std::string_view source, std::string_view name, std::span<const series::Bar> bars,
                     ScriptMap input_values) {
    ScriptRun run;
    ScriptSymbol sym{"TEST:ABC", "ABC", "Test symbol", "USD", "stock", "UTC", 0.01, 0};
    auto cell = std::make_shared<HostCell>(std::move(input_values));
    auto made = script_engine_maker(kind)->make(source, name, cell, sym);
    if (!made) {
        run.error = made.error();
        return run;
    }
    run.declaration = take_declaration(*cell);
    EngineSlot slot;
    slot.engine = std::move(*made);
    std::optional<engine::StrategyProps> props;
    // The quantity step is 0 here, not the one session_strategy_props would choose.
    if (run.declaration.strategy)
        props = engine::strategy_props_from_declaration(run.declaration.strategy_options, 0.01, 0);
    HostState s = host_state_new({}, props, sym);
    s.collecting_plots = true;
    run.plots.reserve(bars.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
        host_push_bar(s, bars[i], i, bars.size());
        auto r = inproc_run_bar(slot, *cell, s);
        if (!r) {
            run.error = r.error();
            run.error_bar = i;
            break;
        }
        if (s.broker) engine::broker_fill_on_close(*s.broker, bars[i]);
        if (!host_broker_room(s, 0)) {
            run.error = ScriptError{std::string(kTooMuchMemory), 0};
            run.error_bar = i;
            break;
        }
        // Reached only by bars that succeeded, so a failure on bar 5 leaves five rows and
        // error_bar 5.
        run.plots.push_back(s.plot_values);
        // The first bar declares the plots; later bars only fill them.
        s.collecting_plots = false;
    }
    // Also done after a failure, so the plots, log and broker up to that bar are still returned.
    run.declaration.plots = s.plots;
    run.log = s.log_lines;
    run.broker = std::move(s.broker);
    return run;
}

}  // namespace orv::script

/*
 * Runs strategy experiments off the interface thread: it copies the strategy, inputs and bars,
 * hands them to a run thread and polls for the outcome. lab_frame_step drives this once per call,
 * and the other entry points start, stop, export or change the setup. A run can pass through three
 * stages kept in LabState: security_wait while other symbols' bars load, loading while a
 * portfolio's histories come in, and job while the thread works. lab_busy covers all three and
 * keeps a second run from starting. Run failures are told through the status text.
 */
#include "app/lab/lab_app.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/arrangement_text.hpp"
#include "app/bottom_state.hpp"
#include "app/hub_events_state.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "core/workspace.hpp"
#include "app/chart_slot.hpp"
#include "app/lab/lab_state.hpp"
#include "app/chart/mod/dialog_states.hpp"
#include "app/window/window.hpp"
#include "app/lab/lab_presets.hpp"
#include "app/notes/notes.hpp"
#include "app/request_ids.hpp"
#include "app/watchlists/watchlist_rules.hpp"
#include "core/symbol_text.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "script/study_maker.hpp"
#include "app/scripting/props_cache.hpp"
#include "app/strategy/tester.hpp"
#include "app/ui/icons.hpp"
#include "base/regular_file.hpp"
#include "base/thread.hpp"
#include "engine/lab/lab_csv.hpp"
#include "engine/lab/lab_evaluate.hpp"
#include "engine/lab/lab_json.hpp"
#include "core/scripts_tree.hpp"
#include "engine/lab/param_rows.hpp"
#include "engine/props.hpp"
#include "engine/trade_csv.hpp"
#include "pine/run.hpp"

namespace orv::app {

namespace {

// Each portfolio loading asks with ids from its own block of this many.
constexpr std::uint64_t kLabLoadIds = 10'000;
constexpr std::string_view kLabNoteTitle = "Strategy Lab";

// Goes long when the fast average crosses above the slow one and closes when it crosses back
// under. Its two bounded integer inputs are enough to vary for a heat map.
constexpr std::string_view kSampleStrategy =
    "//@version=5\n"
    "strategy(\"SMA cross\", overlay = true)\n"
    "fast = input.int(10, \"Fast length\", minval = 2, maxval = 50)\n"
    "slow = input.int(30, \"Slow length\", minval = 5, maxval = 200)\n"
    "a = ta.sma(close, fast)\n"
    "b = ta.sma(close, slow)\n"
    "if ta.crossover(a, b)\n"
    "    strategy.entry(\"Long\", strategy.long)\n"
    "if ta.crossunder(a, b)\n"
    "    strategy.close(\"Long\")\n"
    "plot(a, \"Fast\", color.teal)\n"
    "plot(b, \"Slow\", color.orange)\n";

// Everything a run thread needs to make the strategy afresh, copied on the
// interface thread so the run never touches the application.
struct LabScriptSource {
    ScriptLang language = ScriptLang::Pine;
    std::filesystem::path file;
    std::string name;
    core::Symbol symbol;
    base::json::Value overrides;
    pine::PineLibraries libraries;
    series::Inputs inputs;
    core::Timeframe timeframe;
    // The time of the chart's last bar while that bar is still forming. Portfolio runs leave it
    // empty, and params too.
    std::optional<std::int64_t> forming_bar;
    std::vector<engine::LabParam> params;
    std::string time_zone;
    // Shared with the chart and not copied: the run reads the store that the chart's own requests
    // fill, hence the wait in lab_security_state.
    std::shared_ptr<pine::PublishedBars> published;
};

}  // namespace

std::string lab_day_zone(const Chart& chart) { return chart.symbol.timezone; }

namespace {

LabScriptSource lab_script_source(const LabContext& cx, const LabStrategy& strategy) {
    const Chart& chart = cx.slot.chart;
    LabScriptSource source;
    source.language = strategy.language;
    // Without the chart's scripts there is no folder to start from, and the path is used as it
    // stands.
    source.file = cx.chart_scripts ? cx.chart_scripts->folder / strategy.path : std::filesystem::path(strategy.path);
    source.name = strategy.path;
    source.symbol = chart.symbol;
    source.overrides = cached_strategy_props(cx.strategy_props, cx.workspace, strategy.path);
    if (cx.chart_scripts) source.libraries = cx.chart_scripts->libraries.current();
    source.inputs = strategy.inputs;
    source.timeframe = chart.tf;
    source.time_zone = lab_day_zone(chart);
    if (cx.chart_scripts) source.published = cx.chart_scripts->security.store();
    return source;
}

// The script made into a study maker for any symbol (read on the run thread).
std::expected<script::StudyMaker, std::string> lab_script_maker(const LabScriptSource& s) {
    // The read is capped at the script size limit, and the error names the script by its path in
    // the scripts folder, not by the full file path.
    auto text = base::read_regular_file(s.file, core::kScriptFileMaxBytes);
    if (!text) return std::unexpected(fmt::format("Couldn't read {}: {}", s.name, text.error().text));
    return s.language == ScriptLang::Pine
               ? script::pine_study_maker(std::move(*text), s.name, s.overrides, s.libraries, s.published)
               : script::inproc_study_maker(std::move(*text), s.name, s.overrides, int(s.language));
}

// Reads the script and makes its study (on the run thread: files and
// compiles stay off the interface thread).
std::expected<std::shared_ptr<const engine::LabEvaluator>, std::string> make_lab_evaluator(const LabScriptSource& s) {
    auto maker = lab_script_maker(s);
    if (!maker) return std::unexpected(std::move(maker.error()));
    // An empty object means no overrides beyond those already in the maker. The portfolio passes
    // each symbol's share of the capital through this same argument.
    auto made = (**maker)(s.symbol, base::json::Value::object());
    if (!made) return std::unexpected(std::move(made.error()));
    auto ev = std::make_shared<engine::LabEvaluator>();
    ev->forming_bar = s.forming_bar;
    ev->params = s.params;
    ev->timeframe = s.timeframe;
    ev->entry = made->entry;
    ev->factory = made->factory;
    ev->base_inputs = s.inputs;
    ev->time_zone = s.time_zone;
    return ev;
}

// Wall-clock time, because it is compared with bar times. Run durations use the steady clock
// instead.
std::int64_t lab_now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The selected run, or the first when none is selected or the selected one is gone. Null only when
// the tester has no runs, so callers test for that alone.
const engine::StrategyRun* lab_shown_run(const LabContext& cx) {
    const auto& tester = cx.slot.strategy_state;
    if (tester.runs.empty()) return nullptr;
    if (tester.selected_run)
        for (const auto& r : tester.runs)
            if (r.id == *tester.selected_run) return &r;
    return &tester.runs.front();
}

// The context is const, but its members refer to live state, so functions taking a const
// LabContext still change the lab.
void set_lab_status(const LabContext& cx, std::string text) { cx.lab_state.status = std::move(text); }

void start_lab_thread(const LabContext& cx, engine::LabMode kind, engine::LabBody body) {
    // The job is stored only once its thread has started. On a failure the state keeps no job, and
    // the user can start again.
    auto job = engine::start_lab_job(kind, std::move(body), &wake_window);
    if (!job) {
        set_lab_status(cx, job.error());
        return;
    }
    cx.lab_state.job = std::move(*job);
    set_lab_status(cx, std::string(kLabRunning));
}

void save_lab_setup_now(core::StoreWrite can_write, const LabContext& cx) {
    // A failed save is reported but does not stop the run that asked for it, which works from the
    // setup in memory.
    if (auto saved = engine::save_lab_setup(can_write, cx.workspace, cx.lab); !saved)
        set_lab_status(cx, saved.error().message);
}

// Where the chart's run of the strategy stands with the other symbols' bars
// it asked for through request.security. The chart's scripts ask for them
// and the lab's runs read the same store, so a run waits until they are in
// rather than trading on empty values; a pair that can't be had refuses the
// run by name.
struct LabSecurityState {
    std::optional<std::string> waiting;  // the first symbol still loading
    std::optional<std::string> refused;  // why the run can't go on
};

// Goes through the requests in order and returns at the first refusal, but only notes the first
// symbol still loading. If A is loading and B has failed, both fields are set, so the caller must
// look at `refused` first.
LabSecurityState lab_security_state(const LabContext& cx, const LabStrategy& strategy) {
    LabSecurityState out;
    if (!cx.chart_scripts) return out;
    const StudyEntry* study = find_study(cx.slot.chart, strategy.study_id);
    series::Study* state = study ? study->instance.current_state() : nullptr;
    const auto* rt = state ? dynamic_cast<const pine::PineRuntime*>(state->as_any()) : nullptr;
    // Nothing to wait for is known when the study has no state yet or is not a Pine one, and the
    // empty answer lets the run go on.
    if (!rt) return out;
    const SecurityCache& cache = cx.chart_scripts->security;
    for (const auto& r : rt->ctx.requests) {
        const SecurityCacheEntry* e = cache.find(SecurityKey{r.ticker, r.count, r.unit});
        if (e && e->error) {
            out.refused = security_load_error(r.ticker, *e->error);
            return out;
        }
        // An entry with no error that is no longer pending has its bars in.
        if (e && !e->pending) continue;
        // Not asked for (yet): past the caps the script says so, else the chart asks this frame.
        for (const auto& s : cx.slot.scripts)
            if (s.study_id == strategy.study_id && s.request_error) {
                out.refused = fmt::format(fmt::runtime(kLabSecurityRefused), r.ticker);
                return out;
            }
        if (!out.waiting) out.waiting = r.ticker;
    }
    return out;
}

}  // namespace

// Names the first failure in full and counts the others: with three failures the text ends in "; 2
// more couldn't run."
std::string lab_untested_text(std::span<const std::string> couldnt_run) {
    if (couldnt_run.empty()) return std::string(kLabNoSymbolTested);
    if (couldnt_run.size() == 1) return fmt::format("{} {}", kLabNoSymbolTested, couldnt_run.front());
    return fmt::format("{} {}; {} more couldn't run.", kLabNoSymbolTested, couldnt_run.front(), couldnt_run.size() - 1);
}

namespace {

// The portfolio run's body once every symbol's bars are in: the strategy on
// each symbol with an equal share of the capital, combined into one result.
engine::LabBody lab_portfolio_body(LabScriptSource source, double capital, std::vector<engine::PortfolioInput> inputs) {
    // The body owns copies of all it uses, as it runs on another thread after the caller has
    // returned. It is mutable because it moves the inputs out, which makes it good for one call.
    return [source = std::move(source), capital, inputs = std::move(inputs)](
               engine::LabProgress& progress) mutable -> std::expected<engine::LabOutcome, std::string> {
        // Taken before the inputs are moved away below, because the share depends on it.
        const std::uint64_t n = inputs.size();
        progress.total.fetch_add(n, std::memory_order_relaxed);
        auto maker = lab_script_maker(source);
        if (!maker) return std::unexpected(std::move(maker.error()));
        // Split over all the symbols asked for: 1,000,000 over four gives 250,000 each. If one of
        // them can't run, its share is not handed to the other three.
        const double share = n ? capital / double(n) : capital;
        engine::PortfolioContext ctx;
        ctx.progress = &progress;
        ctx.maker = [maker = *maker](
                        const core::Symbol& sym,
                        const base::json::Value& extra) -> std::expected<engine::MadeStrategy, std::string> {
            auto made = (*maker)(sym, extra);
            if (!made) return std::unexpected(std::move(made.error()));
            return engine::MadeStrategy{made->entry, made->factory};
        };
        ctx.overrides = base::json::Value::object();
        // JSON has no way to write infinity or NaN, so a share that is not finite is passed as an
        // empty value.
        ctx.overrides.set(engine::strategy_prop::initial_capital,
                          std::isfinite(share) ? base::json::Value(share) : base::json::Value());
        ctx.timeframe = source.timeframe;
        ctx.base_inputs = source.inputs;
        auto outcomes = engine::batch_script_run(std::move(inputs), ctx);
        engine::PortfolioDone done;
        std::vector<engine::PortfolioLegRun> legs;
        for (auto& o : outcomes) {
            const std::string ticker(core::symbol_ticker(o.symbol.id));
            // A leg needs both its bars and a finished broker. Missing bars bring their own error
            // text, while bars without a broker mean that the strategy itself did not run.
            if (!o.bars || !o.broker) {
                done.couldnt_run.push_back(
                    fmt::format("{}: {}", ticker, o.bars ? std::string("the strategy didn't run") : o.bars.error()));
                continue;
            }
            legs.push_back({ticker, std::move(*o.bars), std::move(*o.broker)});
        }
        // The run fails only when no symbol could be tested. Otherwise the result carries the list
        // of those that couldn't run beside it.
        if (legs.empty()) return std::unexpected(lab_untested_text(done.couldnt_run));
        done.result = engine::combine_portfolio(legs);
        return done;
    };
}

void start_lab_portfolio_loading(core::StoreWrite can_write, const LabContext& cx, const LabStrategy& strategy) {
    const Universe& u = cx.lab.universe;
    std::vector<core::Symbol> listed;
    if (const auto* w = std::get_if<WatchlistUniverse>(&u)) {
        // A watchlist that no longer exists matches nothing and ends in the same message as an
        // empty one.
        for (const auto& list : cx.watchlists.lists)
            if (list.id == w->id) listed = watchlist_symbols(list.items);
    } else {
        listed = lab_preset_by_name(std::get<PresetUniverse>(u).name);
    }
    // The same symbol listed twice is asked for, and counted, once.
    std::vector<core::Symbol> symbols;
    // Keeps the first of each and the list's order. This matters for the count too:
    // portfolio_history_arrived takes one reply per symbol, so with a duplicate in the list the
    // loading would never be complete.
    for (auto& s : listed)
        if (std::ranges::none_of(symbols, [&](const core::Symbol& k) { return k.id == s.id; }))
            symbols.push_back(std::move(s));
    if (symbols.empty()) {
        set_lab_status(cx, "That list has no symbols.");
        return;
    }
    const engine::StrategyRun* run = lab_shown_run(cx);
    // The capital follows the run shown on the chart, so the results can be compared with it. One
    // million stands in when there is no run.
    const double capital = run ? run->broker.props.initial_capital : 1'000'000.0;
    save_lab_setup_now(can_write, cx);
    LabState& st = cx.lab_state;
    // Each loading moves on to a new block of ids: the first starts 10,000 above the lab's base,
    // the second 20,000. Late replies to a loading that was stopped fall outside the new block and
    // are ignored.
    const std::uint64_t base = kLabHistoryIdBase + kLabLoadIds * (++st.loads);
    const core::Timeframe tf = cx.slot.chart.tf;
    const std::uint64_t count = std::clamp<std::uint64_t>(cx.lab.port_bars, 100, 20'000);
    if (cx.hub)
        for (std::size_t k = 0; k < symbols.size(); ++k)
            cx.hub->requests.send(data::req::LoadHistory{symbols[k], tf, base + k, count});
    // Counted here because the symbols are moved into the loading just below.
    const std::size_t n = symbols.size();
    LabPortfolioLoading loading;
    loading.symbols = std::move(symbols);
    loading.base_id = base;
    // The strategy's inputs, overrides and timeframe are captured now, so changes to the chart
    // while histories load do not reach this run. The script's text is read later, when the run
    // starts.
    loading.make_body = [source = lab_script_source(cx, strategy), capital](std::vector<engine::PortfolioInput> in) {
        return lab_portfolio_body(source, capital, std::move(in));
    };
    st.loading = std::move(loading);
    set_lab_status(cx, fmt::format("Loading {} symbols\u2026", n));
}

}  // namespace

void read_lab_setup(core::StoreWrite can_write, const LabContext& cx) {
    if (cx.lab_state.setup_loaded) return;
    // Set before the load, so a setup that can't be read is tried, and its notice posted, once and
    // not on every frame.
    cx.lab_state.setup_loaded = true;
    engine::LabSetupLoad load = engine::load_lab_setup(can_write, cx.workspace);
    if (load.setup) {
        const LabMode mode = cx.lab.mode;  // a still picture's mode is chosen before the load
        cx.lab = std::move(*load.setup);
        if (cx.lab_state.autostart) cx.lab.mode = mode;
    }
    if (load.notice) post_note(cx.notes, icon::kWarningCircle, kLabNoteTitle, *load.notice, std::nullopt, true);
}

// Picks the strategy behind the shown run, or else the first strategy on the chart. It then
// refuses in turn: no strategy, a Python one, one whose entry isn't there yet, and one whose study
// has left the chart. A success therefore always has an entry and a study.
std::expected<LabStrategy, std::string> lab_strategy_source(const LabContext& cx) {
    const ChartSlot& slot = cx.slot;
    const engine::StrategyRun* shown = lab_shown_run(cx);
    const ChartScript* chosen = nullptr;
    for (const auto& s : slot.scripts) {
        if (s.kind_text != "strategy") continue;
        if (!chosen) chosen = &s;
        if (shown && s.study_id == shown->id) {
            chosen = &s;
            break;
        }
    }
    if (!chosen) return std::unexpected(std::string(kLabNoStrategy));
    if (chosen->language == ScriptLang::Python) return std::unexpected(std::string(kLabPythonRefused));
    if (!chosen->entry) return std::unexpected(std::string(kLabStillLoading));
    const StudyEntry* study = nullptr;
    for (const auto& e : slot.chart.studies)
        if (chosen->study_id && e.id == *chosen->study_id) study = &e;
    if (!study) return std::unexpected(std::string(kLabStrategyGone));
    LabStrategy out;
    out.language = chosen->language;
    out.path = chosen->path;
    out.name = chosen->entry->short_name.empty() ? chosen->path : chosen->entry->short_name;
    out.study_id = study->id;
    out.entry = chosen->entry;
    // The inputs come from the study on the chart, not from the script's defaults, so a run starts
    // from what the user has set.
    out.inputs = study->instance.inputs;
    return out;
}

bool lab_busy(const LabState& lab_state) {
    return lab_state.job.has_value() || lab_state.loading.has_value() || lab_state.security_wait;
}

// Takes one history reply into the portfolio being loaded, and starts the run when the last one is
// in. Replies from another loading, for an unlisted symbol or for a symbol already received are
// dropped.
void portfolio_history_arrived(const LabContext& cx, data::ev::History reply) {
    LabState& st = cx.lab_state;
    if (!st.loading) return;
    LabPortfolioLoading& l = *st.loading;
    if (reply.request_id < l.base_id || reply.request_id >= l.base_id + kLabLoadIds) return;
    const auto sym = std::ranges::find_if(l.symbols, [&](const core::Symbol& s) { return s.id == reply.symbol_id; });
    if (sym == l.symbols.end()) return;
    if (std::ranges::any_of(l.received, [&](const engine::PortfolioInput& in) { return in.symbol.id == sym->id; }))
        return;
    engine::PortfolioInput in{*sym, std::move(reply.bars)};
    // A failed reply still counts as received, so one symbol without bars does not hold up the
    // others.
    if (reply.error) in.reply = std::unexpected(std::move(*reply.error));
    l.received.push_back(std::move(in));
    set_lab_status(cx, fmt::format("Loaded {} of {}\u2026", l.received.size(), l.symbols.size()));
    if (l.received.size() < l.symbols.size()) return;
    // Moved out before the reset because `sym` and `l` point into the loading and are not valid
    // after it. From here on the job alone marks the lab as busy.
    LabPortfolioLoading done = std::move(*st.loading);
    st.loading.reset();
    start_lab_thread(cx, LabMode::Portfolio, done.make_body(std::move(done.received)));
}

namespace {

// Starts the run now, or leaves it waiting for other symbols' bars.
void start_lab_run_now(core::StoreWrite can_write, const LabContext& cx) {
    // Comes first because the setup is used, and later saved, below. Saving before the load would
    // write over the user's stored setup.
    read_lab_setup(can_write, cx);
    // Cleared up front so that each early return ends the wait. It is set again below only if a
    // symbol is still loading.
    cx.lab_state.security_wait = false;
    if (auto problem = engine::lab_setup_problem(cx.lab)) {
        set_lab_status(cx, std::move(*problem));
        return;
    }
    const Chart& chart = cx.slot.chart;
    const LabMode mode = cx.lab.mode;
    // Monte Carlo works from the closed trades of the run already shown. It reads no script and no
    // bars, so it skips the checks for other symbols' data and for ticked inputs.
    if (mode == LabMode::MonteCarlo) {
        const engine::StrategyRun* run = lab_shown_run(cx);
        std::vector<double> profits;
        if (run)
            for (const auto& t : run->broker.closed_trades) profits.push_back(t.profit);
        if (profits.empty()) {
            // A strategy its script's error stopped has no trades to replay: its words say why.
            const auto strategy = lab_strategy_source(cx);
            auto failed = strategy ? failed_strategy_text(cx.slot.scripts, strategy->path) : std::nullopt;
            set_lab_status(cx, failed ? std::move(*failed) : std::string(kLabNoTrades));
            return;
        }
        save_lab_setup_now(can_write, cx);
        // The run can't be null here, since without one the list of profits is empty and the
        // function has returned.
        start_lab_thread(cx, mode,
                         engine::monte_carlo_body(std::move(profits), cx.lab.mc, run->broker.props.initial_capital));
        return;
    }
    auto strategy = lab_strategy_source(cx);
    if (!strategy) {
        set_lab_status(cx, strategy.error());
        return;
    }
    const LabSecurityState security = lab_security_state(cx, *strategy);
    // While this is set, lab_frame_step calls this function again from the top, so the run starts
    // by itself once the last symbol is in. A refusal ends the wait.
    cx.lab_state.security_wait = !security.refused && security.waiting;
    if (security.refused) {
        set_lab_status(cx, *security.refused);
        return;
    }
    if (security.waiting) {
        set_lab_status(cx, fmt::format(fmt::runtime(kLabWaitingFor), *security.waiting));
        return;
    }
    // Portfolio runs use the strategy's current inputs and vary nothing, so they leave before the
    // ticked rows are looked at.
    if (mode == LabMode::Portfolio) {
        start_lab_portfolio_loading(can_write, cx, *strategy);
        return;
    }
    const auto& rows = engine::lab_param_rows(cx.lab, *strategy->entry);
    // Only ticked rows are checked, so a bad range on an input that is not varied does not block
    // the run.
    for (const engine::ParamRow& row : rows)
        if (row.on)
            if (auto problem = engine::lab_range_problem(row)) {
                set_lab_status(cx, std::move(*problem));
                return;
            }
    auto params = engine::ticked_params(rows);
    if (params.empty()) {
        set_lab_status(cx, std::string(kLabTickInputs));
        return;
    }
    engine::OptimizeSetup setup;
    setup.method = cx.lab.method;
    setup.trials = cx.lab.trials;
    // Copied here and moved into the source below: the setup and the evaluator must hold the same
    // parameters in the same order, as values are matched to them.
    setup.params = params;
    setup.min_trades = cx.lab.min_trades;
    setup.objective = cx.lab.objective;

    LabScriptSource source = lab_script_source(cx, *strategy);
    // Only the last bar can still be forming. The field stays empty when that bar is complete or
    // the chart has no bars.
    if (!chart.bars.empty() && chart_last_bar_forming(chart, lab_now_ms())) source.forming_bar = chart.bars.back().time;
    source.params = std::move(params);
    // A snapshot, because the chart's own bars may change while the run thread reads these.
    auto bars = std::make_shared<const std::vector<Bar>>(chart.bars);
    save_lab_setup_now(can_write, cx);

    engine::LabBody body =
        [mode, setup = std::move(setup), source = std::move(source), bars,
         wf = engine::WfSetup{cx.lab.in_sample, cx.lab.out_sample, cx.lab.anchored}](
            engine::LabProgress& progress) mutable -> std::expected<engine::LabOutcome, std::string> {
        // Made inside the body so that reading and compiling happen on the run thread. A script
        // error comes back as the job's outcome and reaches the status text from there.
        auto ev = make_lab_evaluator(source);
        if (!ev) return std::unexpected(std::move(ev.error()));
        if (mode == LabMode::WalkForward)
            return engine::walk_forward_body(std::move(setup), wf, bars, engine::lab_broker_run(*ev))(progress);
        return engine::optimize_body(std::move(setup), bars,
                                     engine::report_evaluator(engine::lab_broker_run(*ev)))(progress);
    };
    // The selected row belongs to the results about to be replaced, so it is dropped when a new
    // optimizer run starts.
    if (mode == LabMode::Optimize) cx.lab_state.selected_row.reset();
    start_lab_thread(cx, mode, std::move(body));
}

}  // namespace

void start_lab_run(core::StoreWrite can_write, const LabContext& cx) {
    // lab_frame_step goes past this check on purpose: a run waiting for bars counts as busy and
    // could never be resumed through here.
    if (lab_busy(cx.lab_state)) return;
    start_lab_run_now(can_write, cx);
}

void stop_lab_run(const LabContext& cx) {
    // A running job is only asked to stop. It stays in place, and the lab stays busy, until
    // take_lab_result picks up its last message.
    if (cx.lab_state.job) cx.lab_state.job->progress->stop.store(true);
    if (cx.lab_state.security_wait) {
        cx.lab_state.security_wait = false;
        set_lab_status(cx, std::string(kLabStopped));
    }
    if (cx.lab_state.loading) {
        // Replies still on their way find no loading and are ignored by portfolio_history_arrived.
        cx.lab_state.loading.reset();
        set_lab_status(cx, std::string(kLabStopped));
    }
}

bool take_lab_result(const LabContext& cx) {
    LabState& st = cx.lab_state;
    if (!st.job) return false;
    // Does not block: with no message yet the frame goes on, unless the sender is gone.
    auto done = st.job->done.try_recv();
    if (!done) {
        // A run thread that ended without its message leaves no job behind.
        if (!st.job->done.disconnected()) return false;
        st.job.reset();
        set_lab_status(cx, "Something went wrong in the run.");
        return true;
    }
    // The start time and the stop flag are read before the reset, since both go away with the job.
    const auto elapsed = std::chrono::steady_clock::now() - st.job->started;
    const double seconds = std::max(0.0, std::chrono::duration<double>(elapsed).count());
    const bool stopped = st.job->progress->stopped();
    st.job.reset();
    st.status = engine::lab_status_text(*done, seconds, stopped);
    // The status already tells of the failure, and the earlier results stay on show.
    if (!done->result) return true;
    // Each kind of result replaces only its own slot, so an optimizer result survives a later
    // Monte Carlo run.
    std::visit(
        [&](auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, engine::OptimizeDone>) {
                // The axes are indices into the run's parameters, and old ones may point past a
                // shorter new list. They go back to the first two, and are left alone when there
                // are fewer than two to show.
                if (r.setup.params.size() >= 2) {
                    st.heat_x = 0;
                    st.heat_y = 1;
                }
                st.optimizer = std::move(r);
                ++st.optimizer_generation;
            } else if constexpr (std::is_same_v<R, engine::WfResults>) {
                st.walk_forward = std::move(r);
            } else if constexpr (std::is_same_v<R, engine::McResults>) {
                st.monte_carlo = std::move(r);
            } else {
                st.portfolio = std::move(r.result);
                st.portfolio_failed = std::move(r.couldnt_run);
            }
        },
        *done->result);
    return true;
}

void start_staged_lab_run(core::StoreWrite can_write, const LabContext& cx) {
    // Each early return leaves autostart set, so the start is tried again on the next frame until
    // chart, strategy and trades are ready.
    if (!cx.lab_state.autostart || cx.slot.chart.bars.size() < 301) return;
    auto strategy = lab_strategy_source(cx);
    if (!strategy) return;
    // Monte Carlo replays the strategy's trades: it waits for the chart's run
    // to have some, unless the script's error stopped it, which no more bars
    // mend: the run starts then and tells the script's words.
    const engine::StrategyRun* run = lab_shown_run(cx);
    if (cx.lab.mode == LabMode::MonteCarlo && (!run || run->broker.closed_trades.empty()) &&
        !failed_strategy_text(cx.slot.scripts, strategy->path))
        return;
    // Cleared before the start, so a run that is refused is not started again on every frame.
    cx.lab_state.autostart = false;
    auto& rows = engine::lab_param_rows(cx.lab, *strategy->entry);
    // Ticks the first two rows and unticks the rest, whatever was ticked before. Two varied inputs
    // are what the heat map needs.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].on = i < 2;
    start_lab_run(can_write, cx);
}

void apply_lab_inputs(const LabContext& cx, std::span<const engine::LabParam> params,
                      std::span<const engine::InputValue> values) {
    // Looked up afresh, because the chart may have another strategy by the time a result is
    // applied.
    auto strategy = lab_strategy_source(cx);
    if (!strategy) {
        set_lab_status(cx, strategy.error());
        return;
    }
    // Starts from the inputs now on the chart and replaces the varied ones, pairing params with
    // values, so the user's other settings are kept.
    const series::Inputs inputs = engine::inputs_with_values(strategy->entry->inputs, strategy->inputs, params, values);
    if (!rebuild_study_inputs(cx.slot.chart, strategy->study_id, inputs)) {
        set_lab_status(cx, std::string(kLabStrategyGone));
        return;
    }
    set_lab_status(cx, std::string(kLabApplied));
}

// Joins the name and the mode's label: mode 1 as CSV ends in " walk-forward.csv". Modes above 3
// are read as 3, which keeps the index inside the table.
std::string lab_export_file_name(std::string_view strategy_name, std::uint8_t mode, bool as_json) {
    static constexpr std::string_view kLabels[] = {"optimizer", "walk-forward", "monte carlo", "portfolio"};
    return fmt::format("{} {}.{}", engine::export_name_part(strategy_name), kLabels[std::min<std::uint8_t>(mode, 3)],
                       as_json ? "json" : "csv");
}

void export_lab_results(const LabContext& cx, bool as_json) {
    LabState& st = cx.lab_state;
    // One export at a time: a request made while another is being saved is dropped.
    if (st.export_job) return;
    const engine::StrategyRun* run = lab_shown_run(cx);
    const std::string name = lab_export_file_name(run ? run->name : std::string(), std::uint8_t(cx.lab.mode), as_json);
    // The result is copied so the worker owns what it writes; building the
    // document and writing it both happen there.
    std::function<std::string()> build;
    // Exports the last result of the mode now chosen, and does nothing when that mode has none.
    switch (cx.lab.mode) {
        case LabMode::Optimize:
            if (!st.optimizer) return;
            build = [r = *st.optimizer, as_json] {
                return as_json ? engine::optimizer_json(r.setup, r.outcome) : engine::optimizer_csv(r.setup, r.outcome);
            };
            break;
        case LabMode::WalkForward:
            if (!st.walk_forward) return;
            build = [r = *st.walk_forward, as_json] {
                return as_json ? engine::walk_forward_json(r) : engine::walk_forward_csv(r);
            };
            break;
        case LabMode::MonteCarlo:
            if (!st.monte_carlo) return;
            build = [r = *st.monte_carlo, as_json] {
                return as_json ? engine::monte_carlo_json(r) : engine::monte_carlo_csv(r);
            };
            break;
        case LabMode::Portfolio:
            if (!st.portfolio) return;
            build = [r = *st.portfolio, as_json] {
                return as_json ? engine::portfolio_json(r) : engine::portfolio_csv(r);
            };
            break;
    }
    std::packaged_task<std::string()> task([build = std::move(build), dir = cx.workspace.dir, name] {
        std::string out = engine::save_export_file(dir, name, build());
        wake_window();
        return out;
    });
    // Must be taken before the task is moved into the thread, as the task can't be reached
    // afterwards.
    auto future = task.get_future();
    try {
        base::NamedThread thread("lab-export", std::move(task));
        // Nothing joins the thread; its outcome comes back through the future. A packaged task's
        // future does not wait for the thread when it is destroyed, unlike one from std::async.
        thread.detach();
    } catch (const std::exception&) {
        // No export is stored on this path, so the next request is free to try again.
        set_lab_status(cx, "Couldn't save: no thread could be started.");
        return;
    }
    st.export_job = std::move(future);
    set_lab_status(cx, "Saving\u2026");
}

bool take_lab_export(const LabContext& cx) {
    LabState& st = cx.lab_state;
    if (!st.export_job) return false;
    // A wait of zero only asks whether the export has finished, so the interface is never held up
    // by a slow disk.
    if (st.export_job->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    set_lab_status(cx, st.export_job->get());
    st.export_job.reset();
    return true;
}

float lab_progress_fraction(std::uint64_t done, std::uint64_t total) {
    // The total is 0 until the run thread has added its work. After that 30 of 120 gives 0.25, and
    // a count past the total stays at 1.
    if (total == 0) return 0.0f;
    return std::min(1.0f, float(double(done) / double(total)));
}

bool write_lab_sample(const LabContext& cx) {
    if (!cx.chart_scripts) return false;
    namespace fs = std::filesystem;
    const fs::path& folder = cx.chart_scripts->folder;
    const fs::path file = folder / kLabSamplePath;
    // There already as the user's own file (nothing else at its name counts:
    // a link, a second name of another file, a folder).
    if (base::read_own_file(folder, file, core::kScriptFileMaxBytes)) return true;
    // Written beside its place and renamed, so a failure leaves no half
    // script; anything else at its name is refused in words.
    base::WriteOptions options;
    options.temp_name = file.filename().string() + ".partial";
    options.make_root = true;  // the scripts folder, made on first use
    if (auto written = base::write_own_file(folder, file, kSampleStrategy, options); !written) {
        set_lab_status(cx, "Couldn't write the sample strategy: " + written.error() + ".");
        return false;
    }
    return true;
}

LabMode lab_mode_from_text(std::string_view text) {
    // "Optimize", "Walk-forward", "Monte Carlo", "Portfolio", lowered without "-".
    static constexpr std::string_view kLabels[] = {"optimize", "walkforward", "monte carlo", "portfolio"};
    std::string t;
    for (char c : text)
        if (c != '-') t += char(std::tolower(static_cast<unsigned char>(c)));
    // The first label that begins with the text wins, so "mon" gives Monte Carlo and an empty text
    // Optimize. A text that fits none, such as "heatmap", falls through to Optimize as well.
    for (std::size_t i = 0; i < std::size(kLabels); ++i)
        if (kLabels[i].starts_with(t)) return LabMode(i);
    return LabMode::Optimize;
}

void stage_lab_still(core::StoreWrite can_write, const LabContext& cx, Arrangement& arrangement, BottomTab& shown_tab,
                     std::vector<std::string>& still_scripts, std::string_view text) {
    arrangement.tab = BottomTab::Lab;
    shown_tab = BottomTab::Lab;
    // Loaded before the mode is set, because a load replaces the whole setup and would undo the
    // choice. Later calls change nothing.
    read_lab_setup(can_write, cx);
    cx.lab.mode = lab_mode_from_text(text);
    // lab_mode_from_text has turned this same text into Optimize, the mode whose results the heat
    // map shows.
    cx.lab_state.heat_map = text == "heatmap";
    // The tiles, chart and table of the other run kinds need a taller panel to be seen whole.
    if (cx.lab.mode != LabMode::Optimize) arrangement.panel_h = std::max(arrangement.panel_h, 600.0f);
    cx.lab_state.autostart = true;
    // The sample is used only when no script was named, and is added only if its file is in place.
    if (still_scripts.empty() && write_lab_sample(cx)) still_scripts.emplace_back(kLabSamplePath);
}

base::json::Value lab_summary_json(const LabSetup& lab, const LabState& lab_state) {
    const LabState& st = lab_state;
    engine::LabSummarySource src;
    src.mode = lab.mode;
    src.status = st.status;
    if (st.optimizer) {
        // The source holds pointers into the lab's state and not copies, so it must not outlive
        // this call.
        src.optimizer_setup = &st.optimizer->setup;
        src.optimizer_outcome = &st.optimizer->outcome;
    }
    if (st.walk_forward) src.walk_forward = &*st.walk_forward;
    if (st.monte_carlo) src.monte_carlo = &*st.monte_carlo;
    if (st.portfolio) src.portfolio = &*st.portfolio;
    src.portfolio_errors = st.portfolio_failed;
    base::json::Value item = base::json::Value::object();
    item.set("type", "text");
    item.set("text", engine::lab_summary_text(src));
    base::json::Value content = base::json::Value::array();
    content.push(std::move(item));
    base::json::Value out = base::json::Value::object();
    // The shape is {"content": [{"type": "text", "text": ...}]}, with the whole summary as one
    // text item.
    out.set("content", std::move(content));
    return out;
}

base::Result<void> set_lab_setup(core::StoreWrite can_write, const LabContext& cx, LabSetup setup) {
    // Checked before anything is touched, so a setup with a problem leaves the current one as it
    // was.
    if (auto problem = engine::lab_setup_problem(setup)) return base::fail(std::move(*problem));
    // The stored setup is loaded first even though it is replaced at once. Otherwise the first
    // load would come later and write over the one given here.
    read_lab_setup(can_write, cx);
    cx.lab = std::move(setup);
    // If the save fails, the new setup still holds in memory, and the error goes to both the
    // status and the caller.
    auto saved = engine::save_lab_setup(can_write, cx.workspace, cx.lab);
    if (!saved) set_lab_status(cx, saved.error().message);
    return saved;
}

// The order matters: the setup is loaded before anything reads it, replies come in before new
// starts, and finished work is taken last. A job that has just ended thus still counts as busy for
// the starts of the same frame.
void lab_frame_step(core::StoreWrite can_write, const LabContext& cx) {
    read_lab_setup(can_write, cx);
    // History replies in the lab's range of request ids are the portfolio loading's.
    take_history_replies(cx.hub_state.history_results, HistoryRequester::LabPortfolio,
                         [&](data::ev::History h) { portfolio_history_arrived(cx, std::move(h)); });
    start_staged_lab_run(can_write, cx);
    // The whole start is gone through again, with strategy and setup read anew, so changes made
    // during the wait are taken up.
    if (cx.lab_state.security_wait && !cx.lab_state.job && !cx.lab_state.loading) start_lab_run_now(can_write, cx);
    take_lab_result(cx);
    take_lab_export(cx);
}

}  // namespace orv::app

// The per-frame driver of a chart's scripts.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/scripting/chart_scripts.hpp"
#include "core/scripts_tree.hpp"
#include "pine/run.hpp"
#include "series/display_text.hpp"

namespace orv::app {

namespace fs = std::filesystem;

void append_script_log(std::string& log, std::string_view text) {
    // A text longer than the pane keeps is cut before it is copied.
    text = series::script_log_tail(text);
    log += text;
    log.erase(0, log.size() - series::script_log_tail(log).size());
}

namespace {

bool inputs_differ(const series::Inputs& a, const series::Inputs& b) {
    if (a.values.size() != b.values.size()) return true;
    auto i = a.values.begin();
    auto j = b.values.begin();
    for (; i != a.values.end(); ++i, ++j) {
        if (i->first != j->first || i->second.index() != j->second.index()) return true;
        if (const double* x = std::get_if<double>(&i->second)) {
            if (!(*x == std::get<double>(j->second))) return true;
        } else if (i->second != j->second) {
            return true;
        }
    }
    return false;
}

base::json::Value inputs_json(const series::Inputs& in) {
    base::json::Value o = base::json::Value::object();
    for (const auto& [k, v] : in.values) {
        // A structured binding is captured by name: clang 14 (the fuzz build) cannot capture it otherwise.
        std::visit(
            [&o, &k = k](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, double>)
                    o.set(k, std::isfinite(x) ? base::json::Value(x) : base::json::Value());
                else o.set(k, base::json::Value(x));
            },
            v);
    }
    return o;
}

// Other symbols' bars for the chart's Pine studies.
void run_security(ChartScriptsState& st, Chart& chart, std::vector<ChartScript>& scripts, ChartScriptsFrame& out) {
    std::vector<SecurityWanted> wanted;
    for (auto& s : chart.studies) {
        series::Study* state = s.instance.current_state();
        auto* rt = state ? dynamic_cast<pine::PineRuntime*>(state->as_any()) : nullptr;
        if (!rt || rt->ctx.requests.empty()) continue;
        SecurityWanted w{s.id, {}};
        // Kept as the script wrote them: the runtime looks its bars up by that text.
        for (const auto& r : rt->ctx.requests) w.pairs.push_back({r.ticker, r.count, r.unit});
        // The runtime lists the pairs it ran without; once one's bars are in
        // the store the script runs again over them, as over a new history.
        // Not while a run is under way: the finished state it shows still
        // lists the pair, and starting again each frame would never let it end.
        if (!s.instance.job &&
            std::ranges::any_of(w.pairs, [&](const SecurityKey& k) { return st.security.has_bars(k); })) {
            series::rebuild_study(s.instance, chart.bars.data(), chart.bars.size(), chart.day_flags.data(),
                                  chart.day_flags.size(), chart.tf.count, chart.tf.unit);
            // A study run on this thread has its outputs now; the tester follows this count.
            if (!s.instance.job) ++chart.study_jobs_taken;
        }
        wanted.push_back(std::move(w));
    }
    const bool keep_alive = std::ranges::any_of(scripts, [](const ChartScript& s) { return s.program != nullptr; });
    if (wanted.empty() && !keep_alive && st.security.size() == 0) return;
    const std::int64_t first = chart.bars.empty() ? 0 : chart.bars.front().time;
    const std::int64_t last = chart.bars.empty() ? 0 : chart.bars.back().time;
    auto r = st.security.step(wanted, keep_alive, st.now(), 0);
    for (auto& f : r.fetches) {
        f.count = security_bars_wanted(first, last, f.key.count, f.key.unit);
        out.fetches.push_back(std::move(f));
    }
    for (auto& s : scripts) s.request_error.reset();
    for (const auto& [study, text] : r.refused)
        for (auto& s : scripts)
            if (s.study_id == study) s.request_error = text;
}

void file_check(ChartScriptsState& st, Chart& chart, ChartScript& s, ScriptClock now) {
    if (s.checked_at && now - *s.checked_at <= std::chrono::seconds(1)) {
        refresh_script_status(chart, s);
        return;
    }
    s.checked_at = now;
    const std::optional<fs::file_time_type> modified = core::script_modified_time(st.folder, st.folder / s.path);
    const std::string key =
        script::compile_env_key(script::pine_compile_env(chart.symbol, st.libraries.poll(st.folder)));
    if (modified == s.modified && key == s.env_key) {
        refresh_script_status(chart, s);
        return;
    }
    load_chart_script(st, chart, s);
}

// A worker that stops answering must not make the list grow without end; a
// run no longer listed counts as computed on unknown bars.
constexpr std::size_t kRunsInFlightLimit = 64;

void ask_run(ChartScript& s, const Chart& chart, const series::Inputs& inputs, ScriptClock now) {
    if (s.worker) {
        ++s.request_seq;
        PythonRun run;
        run.inputs = inputs_json(inputs);
        run.seq = s.request_seq;
        run.bars = std::make_shared<const std::vector<series::Bar>>(chart.bars);
        s.worker->requests.send(std::move(run));
        s.sent_seq = s.request_seq;
        if (s.runs_in_flight.size() >= kRunsInFlightLimit) s.runs_in_flight.erase(s.runs_in_flight.begin());
        s.runs_in_flight.emplace_back(s.request_seq, chart.data_version);
    }
    s.requested_revision = chart.data_version;
    s.sent_inputs = inputs;
    s.requested_at = now;
    s.busy = true;
}

// Takes the answered run off the list: the data version it was computed on,
// none when the run is no longer known.
std::optional<std::uint64_t> take_run_revision(ChartScript& s, std::uint64_t seq) {
    std::optional<std::uint64_t> revision;
    auto& runs = s.runs_in_flight;
    const auto answered = std::ranges::find_if(runs, [&](const auto& run) { return run.first > seq; });
    for (auto it = runs.begin(); it != answered; ++it)
        if (it->first == seq) revision = it->second;
    runs.erase(runs.begin(), answered);
    return revision;
}

// False for a result computed on bars from before the chart's replay began
// (or on bars no longer known while a replay runs).
bool result_fits_chart(const Chart& chart, std::optional<std::uint64_t> revision) {
    if (!revision) return !chart.replay || chart.replay->start_revision == 0;
    return !script_result_predates_replay(chart, *revision);
}

void worker_exchange(const ChartScriptsState& st, Chart& chart, ChartScript& s, ScriptClock now,
                     ChartScriptsFrame& out) {
    namespace ev = script::python::python_event;
    // A result from before a replay began is no longer the script's result:
    // the strategy tester must not take its orders.
    if (s.last_output && script_result_predates_replay(chart, s.output_revision)) s.last_output.reset();
    if (s.worker) {
        std::vector<PythonEvent> events;
        while (auto e = s.worker->events.try_recv()) events.push_back(std::move(*e));
        for (auto& e : events) {
            if (auto* d = std::get_if<ev::Described>(&e)) {
                s.error.reset();
                s.kind_text = d->meta.kind;
                s.props = d->meta.props;
                s.description = d->meta;
                // The worker describes the script again whenever its file changed.
                s.source_digest = file_digest(st.folder / s.path).value_or(std::string());
                s.requested_revision.reset();
            } else if (auto* c = std::get_if<ev::Computed>(&e)) {
                if (c->seq == s.sent_seq) s.busy = false;
                const std::optional<std::uint64_t> revision = take_run_revision(s, c->seq);
                if (!result_fits_chart(chart, revision)) continue;
                apply_python_output(chart, s, c->meta, c->out);
                s.output_revision = revision.value_or(0);
            } else if (auto* f = std::get_if<ev::Failed>(&e)) {
                show_python_failure(chart, s, f->text);
            } else if (auto* l = std::get_if<ev::Log>(&e)) {
                append_script_log(s.log, l->text);
            }
        }
        // A worker that could not start or has died sends nothing more: say so
        // rather than staying busy for ever.
        if (events.empty() && s.worker->events.disconnected()) {
            show_python_failure(chart, s, s.error.value_or(std::string(kWorkerGone)));
            s.worker.reset();
        }
    }
    series::Inputs current;
    // A placeholder (no signature yet) has no inputs of the script's.
    if (s.study_id && !s.signature.empty()) {
        if (StudyEntry* st = find_study(chart, *s.study_id)) current = st->instance.inputs;
    } else if (s.pending_restore) {
        current = s.pending_restore->inputs;
    } else if (s.description) {
        // Before the first study: the described defaults, which the study will start with.
        current = python_default_inputs(*s.description);
    }
    const bool changed = !s.sent_inputs || inputs_differ(*s.sent_inputs, current);
    const bool due = !s.requested_at || now - *s.requested_at > std::chrono::milliseconds(500);
    if (chart.bars.empty() || !s.description) {
        if (s.requested_revision != chart.data_version && !due) out.repaint_soon = true;
        return;
    }
    if (changed) return ask_run(s, chart, current, now);
    if (s.requested_revision == chart.data_version) return;
    if (!due) {
        out.repaint_soon = true;
        return;
    }
    if (s.busy) return;
    ask_run(s, chart, current, now);
}

// Why a placeholder no script of the chart took stays one: its script was
// refused (its path leaves the folder), or nothing answers to its id.
std::string placeholder_words(const std::string& id) {
    if (const auto script = core::parse_script_study_id(id))
        return fmt::format(fmt::runtime(kOutsideScriptsFolder), script->path);
    return fmt::format(fmt::runtime(kUnknownStudy), id);
}

// Results of studies stepped off this thread.
void take_study_jobs(Chart& chart) {
    for (StudyEntry& s : chart.studies)
        if (s.instance.job &&
            series::take_study_job(s.instance, chart.bars.data(), chart.bars.size(), chart.day_flags.data(),
                                   chart.day_flags.size(), chart.tf.count, chart.tf.unit))
            ++chart.study_jobs_taken;
}

}  // namespace

ChartScriptsFrame update_chart_scripts(ChartScriptsState& st, Chart& chart, std::vector<ChartScript>& scripts) {
    ChartScriptsFrame out;
    take_study_jobs(chart);
    drop_scripts_taken_off(chart, scripts);
    start_pending_scripts(st, chart, scripts);
    run_security(st, chart, scripts, out);
    chart.script_errors.clear();
    for (const auto& s : scripts)
        if (s.study_id && s.error) chart.script_errors.emplace(*s.study_id, *s.error);
    for (const StudyEntry& s : chart.studies)
        if (s.placeholder && std::ranges::none_of(scripts, [&](const ChartScript& c) { return c.study_id == s.id; }))
            chart.script_errors.emplace(s.id, placeholder_words(s.placeholder->saved.id));
    const ScriptClock now = st.now();
    const std::size_t n = scripts.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (scripts[i].language == ScriptLang::Python) worker_exchange(st, chart, scripts[i], now, out);
        else {
            finish_chart_script_start(st, chart, scripts[i]);
            file_check(st, chart, scripts[i], now);
            out.file_check_due = true;
        }
    }
    return out;
}

}  // namespace orv::app

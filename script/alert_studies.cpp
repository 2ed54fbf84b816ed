/*
 * Keeps one entry per alert in the runtime's script_sessions: a study, the day flags it was
 * computed with, and the revision and generation of the bars it has seen. Readers of plot values
 * and script calls go through alert_study, which compares that entry with the alert and its series
 * and starts a build, steps the study or hands it out. A background build takes the study out of
 * the entry, and its result comes back only when a later alert_study call installs it. Callers
 * therefore have to ask again after a wake; until then they get nothing.
 */
#include "script/alert_studies.hpp"

#include "engine/alerts/alert_plot.hpp"

#include "base/diag.hpp"
#include "base/regular_file.hpp"
#include "base/thread.hpp"
#include "core/markets.hpp"
#include "core/scripts_tree.hpp"
#include "pine/natives/security.hpp"
#include "pine/run.hpp"
#include "script/study.hpp"
#include "script/study_maker.hpp"
#include "series/builtins/catalog.hpp"
#include "series/inputs_doc.hpp"
#include "series/profile.hpp"

#include <algorithm>
#include <exception>
#include <thread>

namespace orv::script {

namespace {

using engine::Alert;
using engine::AlertRuntime;
using engine::AlertStudy;
using engine::AlertStudyBuild;
namespace condition = engine::condition;

// {"values": {...}} (or that object alone in an array); anything else gives
// no values, and the study its defaults.
series::Inputs alert_input_values(const base::json::Value& doc) {
    const base::json::Value* obj = &doc;
    if (doc.is_array()) {
        if (doc.as_array().size() != 1) return {};
        obj = &doc.as_array().front();
    }
    // A second key beside "values" refuses the document: {"values": {"len": 14}} gives len, while
    // the same object with one more member gives no values.
    if (!obj->is_object() || obj->as_object().size() != 1) return {};
    const base::json::Value* values = obj->find("values");
    if (!values || !values->is_object()) return {};
    series::Inputs out;
    for (const auto& [key, v] : values->as_object()) {
        auto read = series::read_input_value(v);
        // One unreadable value discards those already read too, so a study never runs on part of
        // its stored inputs.
        if (!read) return {};
        out.values[key] = std::move(*read);
    }
    return out;
}

std::string read_fail_text(const std::string& path, const base::FileReadError& e) {
    return "Couldn't read " + path + ": " + e.text;
}

// The day flags of bars [from, n), each against the bar before it.
void update_day_flags(std::vector<std::uint8_t>& flags, std::span<const series::Bar> bars, std::size_t from,
                      core::TimeUnit unit, std::string_view zone) {
    series::refresh_day_flags(flags, bars, from, unit, core::find_zone(zone));
}

void compute_whole(AlertStudyBuild& b, std::span<const series::Bar> bars, core::Timeframe tf, std::string_view zone) {
    // Flags left from an earlier history must not survive into this one, so they are refilled from
    // bar 0 before the rebuild reads them.
    b.day_flags.clear();
    update_day_flags(b.day_flags, bars, 0, tf.unit, zone);
    series::rebuild_study(*b.study, bars.data(), bars.size(), b.day_flags.data(), b.day_flags.size(), tf.count,
                          tf.unit);
}

// Looks the id up among the built-ins first and only then reads it as a script. Each refusal
// returns with `error` set and no study, which install turns into a failed entry. start_build then
// runs the study over the bars.
AlertStudyBuild make_study(const engine::StudySpec& spec, const core::Symbol& symbol,
                           const std::filesystem::path& scripts_dir, const PineLibraries& libraries) {
    AlertStudyBuild out;
    const series::Inputs values = alert_input_values(spec.inputs);
    if (const series::BuiltinEntry* entry = series::find_builtin(spec.id)) {
        // Empty values mean either that nothing was stored or that alert_input_values refused the
        // document; both get the built-in's defaults.
        out.study = series::create_study(*entry, values.values.empty() ? series::default_inputs(entry->inputs)
                                                                       : series::resolve_inputs(values, entry->inputs));
        return out;
    }
    const auto script = core::parse_script_study_id(spec.id);
    if (!script) {
        out.error = spec.id + " isn't a script";
        return out;
    }
    const std::string& path = script->path;
    if (script->language == ScriptLang::Python) {
        out.error = std::string(kPythonAlertsNeedApp);
        return out;
    }
    // A stored alert never reads outside the scripts folder, nor through a link.
    if (!core::script_path_inside(scripts_dir, path)) {
        out.error = path + " isn't in the scripts folder";
        return out;
    }
    auto text = base::read_regular_file(scripts_dir / path, core::kScriptFileMaxBytes);
    if (!text) {
        out.error = read_fail_text(path, text.error());
        return out;
    }
    auto made = make_script_study(script->language, *text, path, symbol, libraries, base::json::Value(),
                                  std::make_shared<pine::PublishedBars>());
    if (!made) {
        out.error = std::move(made.error());
        return out;
    }
    // A library can come through make_script_study without an error, yet it has no study to run.
    // The test also covers the dereferences of `entry` below.
    if (made->library || !made->entry) {
        out.error = path + " is a library.";
        return out;
    }
    out.study = series::create_study(*made->entry, series::resolve_inputs(values, made->entry->inputs), made->factory);
    // Shares ownership of the entry the study was created from. It stays null for a built-in,
    // which is how alert_study tells the two apart.
    out.keep = made->entry;
    return out;
}

// Why an alert watches nothing, in the log: the background process has no other place to tell it.
void log_alert_problem(std::int64_t id, std::string_view problem) {
    base::write_log_line("ALERTS", "alert " + std::to_string(id) + ": " + std::string(problem));
}

// A study that could not be made, or whose script stopped on an error, watches
// nothing from then on: the alert fails with the script's words, written once
// to the log.
void fail_study(AlertStudy& entry, std::string error, std::int64_t id) {
    log_alert_problem(id, error);
    // The study goes before `keep`, which holds the script entry it was created from.
    entry.study.reset();
    entry.keep.reset();
    // A set error is what makes the failure last: alert_study starts no build while it is there,
    // until a changed fingerprint resets the entry.
    entry.error = std::move(error);
}

void install(AlertStudy& entry, AlertStudyBuild built, std::int64_t id) {
    // A future can be read only once, and get() has used it by the time this runs, so it is
    // emptied on success and failure alike.
    entry.pending.reset();
    if (built.error.empty() && built.study)
        if (auto failed = series::study_run_error(*built.study)) built.error = std::move(*failed);
    if (!built.error.empty()) {
        fail_study(entry, std::move(built.error), id);
        return;
    }
    entry.study = std::move(built.study);
    entry.keep = std::move(built.keep);
    entry.day_flags = std::move(built.day_flags);
    // These are the numbers of the bars the build ran over, not of the series now. If it started
    // at revision 7 and the series has reached 9, the entry records 7, and alert_study sees the
    // difference and steps the study over the rest.
    entry.revision_seen = built.revision;
    entry.generation_seen = built.generation;
}

// Steps the study over the bars it has not seen (the forming one again).
void step_study(series::StudyInstance& inst, std::vector<std::uint8_t>& flags, std::span<const series::Bar> bars,
                core::Timeframe tf, std::string_view zone) {
    // The flags have to reach the new bars before the study does. With 99 bars computed and 101 in
    // the series, flags 99 and 100 are refreshed first.
    update_day_flags(flags, bars, inst.computed, tf.unit, zone);
    series::compute_study(inst, bars.data(), bars.size(), flags.data(), flags.size(), tf.count, tf.unit);
}

// Make creates a new study, Whole keeps the study object but computes it from bar 0, and Step
// keeps both the study and its day flags.
enum class BuildKind { Make, Whole, Step };

// Makes the study, computes it again from the first bar, or steps it over the
// new bars, over the series as it is now.
void start_build(AlertStudy& entry, const Alert& alert, const engine::AlertSeries& s, const AlertRuntime& rt,
                 const AlertStudyEnv& env, std::int64_t id, BuildKind kind) {
    std::optional<series::StudyInstance> reuse;
    std::shared_ptr<const void> keep;
    // The job takes the study over, so no other thread can use it meanwhile; alert_study returns
    // null until it is installed again. `keep` is shared rather than moved, so the script's entry
    // lives as long as the job needs it.
    if (entry.study && kind != BuildKind::Make) {
        reuse = std::move(entry.study);
        keep = entry.keep;
    }
    // Moving from an optional leaves it engaged with a moved-from study, so it is emptied here for
    // the tests of `entry.study` to hold.
    entry.study.reset();
    // The job captures nothing by reference, because the alert, the series or the whole entry may
    // change or go while it runs on its thread.
    auto job = [spec = *alert.study_spec, symbol = s.symbol, tf = s.timeframe, bars = s.bars, revision = s.revision,
                generation = s.generation, dir = rt.scripts_dir, libraries = env.libraries,
                reuse = std::make_shared<std::optional<series::StudyInstance>>(std::move(reuse)), keep,
                flags = kind == BuildKind::Step ? std::move(entry.day_flags) : std::vector<std::uint8_t>{},
                step = kind == BuildKind::Step]() mutable -> AlertStudyBuild {
        AlertStudyBuild b;
        if (*reuse) {
            b.study = std::move(**reuse);
            b.keep = keep;
        } else {
            b = make_study(spec, symbol, dir, libraries);
        }
        // A step needs a series at least as long as what was computed. With 120 bars computed and
        // only 100 present, the study is computed again from the first bar instead.
        if (b.study && step && b.study->computed <= bars.size()) {
            b.day_flags = std::move(flags);
            step_study(*b.study, b.day_flags, bars, tf, symbol.timezone);
        } else if (b.study) {
            compute_whole(b, bars, tf, symbol.timezone);
        }
        b.revision = revision;
        b.generation = generation;
        return b;
    };
    // Without a background thread the result is installed before this returns, so the caller can
    // test `entry.study` straight away.
    if (!env.background) {
        install(entry, job(), id);
        return;
    }
    auto promise = std::make_shared<std::promise<AlertStudyBuild>>();
    entry.pending = promise->get_future();
    try {
        base::NamedThread("alert-study", [promise, job = std::move(job), wake = env.wake]() mutable {
            try {
                promise->set_value(job());
            } catch (...) {
                // The exception travels through the future: get() in alert_study throws it again
                // and turns it into the entry's error.
                promise->set_exception(std::current_exception());
            }
            // Called after the promise is settled, on failure too, so that whoever is woken finds
            // the future ready.
            if (wake) wake();
        }).detach();
    } catch (const std::exception& e) {
        // No thread will settle this future, so it is dropped; left in place, it would keep the
        // alert from showing the real reason.
        entry.pending.reset();
        entry.error = std::string("Couldn't start the alert's study: ") + e.what();
    }
}

}  // namespace

// A change in any of these parts makes alert_study drop the entry and build anew. The script's
// text is not among them, so editing the file alone gives the same fingerprint. An alert without a
// study gives an empty one.
std::string alert_study_fingerprint(const Alert& alert) {
    if (!alert.study_spec) return {};
    return engine::alert_series_key(alert) + "|" + alert.study_spec->id + "|" +
           base::json::to_compact(alert.study_spec->inputs);
}

// Checks in a fixed order: the fingerprint, a finished build, a replaced history, then new bars;
// the later checks rely on the study the earlier ones left in place. The returned pointer leads
// into the entry in `rt.script_sessions`, so it holds only until that entry is next stepped,
// rebuilt or dropped.
const series::StudyInstance* alert_study(AlertRuntime& rt, const Alert& alert, const AlertStudyEnv& env) {
    if (!alert.study_spec) {
        AlertStudy& entry = rt.script_sessions[alert.id];
        // The test for an empty error keeps the log to one line, though this runs at each
        // evaluation.
        if (entry.error.empty()) fail_study(entry, std::string(kAlertStudyMissing), alert.id);
        return nullptr;
    }
    const auto sit = rt.series.find(engine::alert_series_key(alert));
    if (sit == rt.series.end()) return nullptr;
    const engine::AlertSeries& s = sit->second;
    const std::string fingerprint = alert_study_fingerprint(alert);
    AlertStudy& entry = rt.script_sessions[alert.id];
    if (entry.fingerprint != fingerprint) {
        // This also clears an old error and lets go of a build still running. A future that comes
        // from a promise does not block when destroyed, so that build ends on its own and its
        // result is discarded.
        entry = AlertStudy{};
        entry.fingerprint = fingerprint;
        // The fingerprint is already recorded, so a later call with bars takes the branch below
        // and builds there.
        if (s.bars.empty()) return nullptr;  // made once the series has its history
        start_build(entry, alert, s, rt, env, alert.id, BuildKind::Make);
    } else if (!entry.study && !entry.pending && entry.error.empty()) {
        if (s.bars.empty()) return nullptr;
        start_build(entry, alert, s, rt, env, alert.id, BuildKind::Make);
    }
    if (entry.pending) {
        // A zero wait only polls, so a long compile never blocks the caller.
        if (entry.pending->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return nullptr;
        try {
            install(entry, entry.pending->get(), alert.id);
        } catch (const std::exception& e) {
            AlertStudyBuild failed;
            failed.error = std::string("The alert's study failed: ") + e.what();
            install(entry, std::move(failed), alert.id);
        }
    }
    if (!entry.study) return nullptr;
    // Tested before the revision, because a step would carry on from values computed over the old
    // history. Built in place, the whole computation also brings the revision up to date, and the
    // next test finds nothing to do.
    if (entry.generation_seen != s.generation) {
        // A history replaced as a whole: computed again from the first bar.
        if (s.bars.empty()) return nullptr;
        start_build(entry, alert, s, rt, env, alert.id, BuildKind::Whole);
        if (!entry.study) return nullptr;
    }
    if (entry.revision_seen != s.revision) {
        // A script's step can take long: the window steps it on the worker
        // too, and the alert waits for it.
        if (env.background && entry.keep) {
            start_build(entry, alert, s, rt, env, alert.id, BuildKind::Step);
            return entry.study ? &*entry.study : nullptr;
        }
        step_study(*entry.study, entry.day_flags, s.bars, s.timeframe, s.symbol.timezone);
        entry.revision_seen = s.revision;
        if (auto failed = series::study_run_error(*entry.study)) {
            fail_study(entry, std::move(*failed), alert.id);
            return nullptr;
        }
    }
    return &*entry.study;
}

// Pairs the plot's last value with the alert's fixed value or, without one, the newest close. A
// last plot value of 101.5 and a fixed value of 100 give {101.5, 100, time of the newest bar}.
std::optional<engine::WatchedPair> alert_plot_values(AlertRuntime& rt, const Alert& alert, const AlertStudyEnv& env) {
    const auto* p = std::get_if<condition::Plot>(&alert.condition);
    if (!p) return std::nullopt;
    const series::StudyInstance* study = alert_study(rt, alert, env);
    if (!study) return std::nullopt;
    // at() finds the series, since alert_study returns a study only after finding the same key.
    const engine::AlertSeries& s = rt.series.at(engine::alert_series_key(alert));
    const auto plot = study->entry
                          ? engine::alert_plot_index(*p, study->entry->plots, study->entry->source_digest)
                          : std::expected<std::size_t, engine::PlotLost>(std::unexpected(engine::PlotLost::Missing));
    // Told in the Alerts list while it lasts, and in the log once (the background
    // process has no other place); the study goes on (the script may get its plot back).
    const auto told = rt.watch_problems.find(alert.id);
    AlertStudy& entry = rt.script_sessions[alert.id];
    // Tells the two plot problems from other texts in `watch_problems`, so that a plot found again
    // clears only its own message.
    const auto plot_problem = [](std::string_view why) {
        return why == engine::kAlertPlotMissing || why == engine::kAlertPlotMayHaveChanged;
    };
    if (!plot) {
        const std::string_view why = engine::plot_lost_text(plot.error());
        // A problem already told for this alert stays; the plot's is added only when there is
        // none.
        if (told == rt.watch_problems.end()) rt.watch_problems.emplace(alert.id, why);
        // `plot_missing` remembers the reason last logged. It is cleared once the plot is found,
        // so losing the plot again is logged again.
        if (entry.plot_missing != why) log_alert_problem(alert.id, why);
        entry.plot_missing = why;
        return std::nullopt;
    }
    entry.plot_missing = {};
    if (told != rt.watch_problems.end() && plot_problem(told->second)) rt.watch_problems.erase(told);
    const auto& values = study->outputs.values;
    if (s.bars.empty() || *plot >= values.size() || values[*plot].empty()) return std::nullopt;
    const series::Bar& newest = s.bars.back();
    return engine::WatchedPair{values[*plot].back(), p->value ? *p->value : newest.close, newest.time};
}

std::optional<engine::WatchedPair> alert_feed_values(AlertRuntime& rt, const engine::AlertEntry& entry,
                                                     const AlertStudyEnv& env, std::int64_t now_ms) {
    if (std::holds_alternative<condition::Plot>(entry.alert.condition)) return alert_plot_values(rt, entry.alert, env);
    return engine::alert_entry_price_values(rt, entry, now_ms);
}

std::optional<engine::ScriptCalls> study_alert_calls(const series::StudyInstance& study, std::int64_t bar_time) {
    // A study stepping on another thread has handed its state to the step;
    // one whose script stopped on an error has no calls to go by.
    if (study.job || series::study_run_error(study)) return std::nullopt;
    series::Study* state = study.current_state();
    // A null state gives a null `any`; both casts below then fail and the function returns none.
    series::Study* any = state ? state->as_any() : nullptr;
    engine::ScriptCalls out;
    out.bar_time = bar_time;
    if (auto* pine_rt = dynamic_cast<pine::PineRuntime*>(any)) {
        // Has to run before the loop, which copies the message texts out.
        pine::render_pending_alerts(*pine_rt);
        for (const auto& a : pine_rt->ctx.alerts) out.calls.push_back({a.message, a.bar_time, a.title});
    } else if (auto* box = dynamic_cast<script::InprocStudyBox*>(any)) {
        for (const auto& a : box->study.state.alerts) out.calls.push_back({a.message, a.bar_time, {}});
    } else {
        return std::nullopt;
    }
    return out;
}

std::optional<engine::ScriptCalls> alert_script_calls(AlertRuntime& rt, const Alert& alert, const AlertStudyEnv& env) {
    if (!std::holds_alternative<condition::Script>(alert.condition)) return std::nullopt;
    const series::StudyInstance* study = alert_study(rt, alert, env);
    if (!study) return std::nullopt;
    const engine::AlertSeries& s = rt.series.at(engine::alert_series_key(alert));
    // Without bars there is no open time to give, so 0 stands for it.
    return study_alert_calls(*study, s.bars.empty() ? 0 : s.bars.back().time);
}

void keep_alert_studies(AlertRuntime& rt, std::span<const Alert* const> evaluated) {
    // An entry goes with its study, error and pending build. With an empty `evaluated`, none_of is
    // true for each entry and all of them go.
    std::erase_if(rt.script_sessions, [&](const auto& kv) {
        return std::ranges::none_of(evaluated, [&](const Alert* a) { return a->id == kv.first; });
    });
}

std::string alert_study_error(const AlertRuntime& rt, std::int64_t id) {
    // A problem in `watch_problems` comes before the study's own error, so a lost plot shows
    // although its study is running well.
    if (const auto w = rt.watch_problems.find(id); w != rt.watch_problems.end()) return w->second;
    const auto it = rt.script_sessions.find(id);
    return it == rt.script_sessions.end() ? std::string() : it->second.error;
}

}  // namespace orv::script

#include "app/scripting/chart_scripts.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "app/chart/mod/studies.hpp"
#include "core/scripts_tree.hpp"
#include "script/compile_env.hpp"
#include "core/scripts_tree.hpp"
#include "script/study_maker.hpp"
#include "engine/props.hpp"
#include "base/regular_file.hpp"
#include "pine/natives/security.hpp"
#include "pine/run.hpp"
#include "script/session_start.hpp"
#include "script/study.hpp"
#include "series/display_text.hpp"

namespace orv::app {

namespace fs = std::filesystem;

namespace {

constexpr auto kFileCheckSpacing = std::chrono::seconds(1);
constexpr auto kRunSpacing = std::chrono::milliseconds(500);

std::expected<std::string, std::string> read_text(const fs::path& p) {
    auto text = base::read_regular_file(p, core::kScriptFileMaxBytes);
    if (!text) return std::unexpected(std::move(text.error().text));
    return std::move(*text);
}

std::string read_error_text(std::string_view path, std::string_view reason) {
    return "Couldn't read " + std::string(path) + ": " + std::string(reason);
}

// A script's place on the chart before its study is made, or when it fails,
// where the legend shows its error: the saved study it came back from, if any.
void add_placeholder(Chart& chart, ChartScript& script) {
    SavedStudy saved = script.pending_restore
                           ? *script.pending_restore
                           : SavedStudy{core::make_script_study_id(script.language, script.path), {}, {}, true, 0};
    saved.id = core::make_script_study_id(script.language, script.path);
    script.study_id = add_placeholder_study(chart, std::move(saved), script_placeholder_name(script.path));
}

void set_error(ChartScript& script, std::string text) {
    script.compile_error = text;
    script.error = std::move(text);
}

// Puts a new instance where the record's study was, keeping id, pane, look and
// visibility when the pane kind agrees, and its place in the list always.
void place_study(Chart& chart, ChartScript& script, series::StudyInstance inst, std::optional<SavedStudy> restore) {
    if (script.study_id) {
        StudyEntry* old = find_study(chart, *script.study_id);
        if (old && old->instance.entry && inst.entry &&
            (old->instance.entry->placement == series::Placement::OwnPane) ==
                (inst.entry->placement == series::Placement::OwnPane)) {
            // Until steps off this thread come in, the old outputs show where they fit.
            const series::StudyOutputs& shown = old->instance.outputs;
            if (inst.off_thread && shown.values.size() == inst.outputs.values.size() &&
                shown.fill_flags.size() == inst.outputs.fill_flags.size())
                inst.outputs = shown;
            // The chart keeps id, pane and visibility, and merges the look with the new entry.
            update_script_study(chart, *script.study_id, std::move(inst));
            ++chart.revision;
            return;
        }
        // The study made again is the same study: alerts name it by its key.
        if (old) {
            script.study_id = replace_study(chart, *script.study_id, std::move(inst));
            return;
        }
    }
    if (!restore) restore = SavedStudy{"", {}, inst.entry ? default_study_look(*inst.entry) : StudyLook{}, true, 0};
    script.study_id = add_script_study(chart, std::move(inst), restore);
}

// The input values the script's study is made with, as far as they are known
// before the script's entry: none stands for the entry's defaults.
std::optional<series::Inputs> known_study_inputs(Chart& chart, const ChartScript& script,
                                                 const std::optional<SavedStudy>& restore) {
    if (restore) return restore->inputs;
    if (!script.study_id) return std::nullopt;
    if (StudyEntry* s = find_study(chart, *script.study_id)) return s->instance.inputs;
    return series::Inputs{};
}

series::Inputs study_inputs(Chart& chart, const ChartScript& script, const std::optional<SavedStudy>& restore,
                            const series::BuiltinEntry& entry) {
    auto known = known_study_inputs(chart, script, restore);
    return known ? std::move(*known) : series::default_inputs(entry.inputs);
}

}  // namespace

std::uint64_t add_script_study(Chart& chart, series::StudyInstance inst, const std::optional<SavedStudy>& saved) {
    if (!saved) {
        StudyLook look = inst.entry ? default_study_look(*inst.entry) : StudyLook{};
        return add_study(chart, std::move(inst), std::move(look), std::nullopt, true);
    }
    return add_study(chart, std::move(inst), saved->look, saved->pane, saved->visible, saved->key);
}

void show_python_failure(Chart& chart, ChartScript& script, std::string text) {
    script.busy = false;
    script.error = std::move(text);
    // The tester and the alerts must not take the failed run's orders and values.
    script.last_output.reset();
    StudyEntry* study = script.study_id ? find_study(chart, *script.study_id) : nullptr;
    if (!study) {
        add_placeholder(chart, script);
        return;
    }
    // The last version's values are not this run's: the study keeps its place,
    // look and legend, where the error shows, but draws nothing.
    const std::size_t n = chart.bars.size();
    series::StudyOutputs cleared;
    for (std::size_t i = 0; i < study->instance.outputs.values.size(); ++i) {
        cleared.values.emplace_back(n, std::nan(""));
        cleared.plot_flags.emplace_back(n, std::uint8_t{0});
        cleared.plot_colors.emplace_back(n, series::Rgba{0});
    }
    cleared.bg_colors.assign(n, 0);
    cleared.bar_colors.assign(n, 0);
    series::reset_study_outputs(study->instance, std::move(cleared), n);
    ++chart.revision;
}

namespace {
// The two halves of a load that a session started off the interface thread
// runs a frame or more apart.
bool take_session(Chart& chart, ChartScript& script, script::ScriptResult<script::StartedSession> started,
                  const base::json::Value& overrides, std::shared_ptr<const series::BuiltinEntry>& entry,
                  series::SharedFactory& factory);
void place_loaded(Chart& chart, ChartScript& script, const std::shared_ptr<const series::BuiltinEntry>& entry,
                  const series::SharedFactory& factory, std::shared_ptr<const pine::CompiledScript> program,
                  std::shared_ptr<const series::OffThread> off_thread = nullptr);

// Studies stepped off this thread: made again for new inputs, or over a new
// history, a script may take seconds.
std::shared_ptr<const series::OffThread> off_thread_steps(const ChartScriptsState& st) {
    auto off_thread = std::make_shared<series::OffThread>();
    if (st.repaint) off_thread->done = [repaint = st.repaint] { (*repaint)(); };
    return off_thread;
}

// A made (compiled) script in the record's place, or its error.
void place_made(Chart& chart, ChartScript& script, std::expected<script::ScriptStudy, std::string> made,
                std::shared_ptr<const series::OffThread> off_thread) {
    if (!made || made->library) {
        if (made) script.kind_text = "library";
        set_error(script, made ? std::string(script::kLibraryRefused) : std::move(made.error()));
        if (!script.study_id) add_placeholder(chart, script);
        return;
    }
    script.kind_text = made->strategy ? "strategy" : "indicator";
    // The declaration as written, before the user's overrides: the properties dialog compares against it.
    script.props = std::move(made->declared);
    place_loaded(chart, script, made->entry, made->factory, std::move(made->program), std::move(off_thread));
}
}  // namespace

std::shared_ptr<script::PineStart> start_script_compile(const ChartScriptsState& st, const core::Symbol& symbol,
                                                        ScriptLang lang, std::string source, std::string name,
                                                        base::json::Value overrides, std::function<void()> done) {
    // Pine runtimes read other symbols' bars from the application's store.
    auto compile = [lang, source = std::move(source), name = std::move(name), symbol,
                    libraries = script::pine_compile_env(symbol, st.libraries.current()).libraries,
                    overrides = std::move(overrides), store = st.security.store()](const std::atomic<bool>&) {
        return script::make_script_study(lang, source, name, symbol, libraries, overrides, store);
    };
    return std::make_shared<script::PineStart>(
        "pine-compile", std::move(compile),
        [](std::string text) -> std::expected<script::ScriptStudy, std::string> {
            return std::unexpected(std::move(text));
        },
        std::move(done));
}

void load_chart_script(ChartScriptsState& st, Chart& chart, ChartScript& script) {
    // Loaded again, it would come back with the defaults the user had left behind.
    if (script_taken_off_chart(chart, script)) return;
    const fs::path file = st.folder / script.path;
    const pine::CompileEnv env = script::pine_compile_env(chart.symbol, st.libraries.current());
    script.modified = core::script_modified_time(st.folder, file);
    script.env_key = script::compile_env_key(env);
    script.checked_at = st.now();
    auto text =
        core::script_path_inside(st.folder, script.path)
            ? read_text(file)
            : std::expected<std::string, std::string>(std::unexpected(std::string("outside the scripts folder")));
    if (!text) {
        set_error(script, read_error_text(script.path, text.error()));
        if (!script.study_id) add_placeholder(chart, script);
        return;
    }
    const base::json::Value overrides = st.load_props ? st.load_props(script.path) : base::json::Value();
    std::function<void()> done;
    if (st.repaint) done = [repaint = st.repaint] { (*repaint)(); };
    // Luau, JavaScript and TypeScript run their top level when they start,
    // and a Pine compile may take long too: on a thread of their own, so a
    // slow script never holds the frame.
    if (script.language != ScriptLang::Pine && st.start_off_thread) {
        auto maker = script::script_engine_maker(int(script.language));
        script.starting.reset();
        script.starting = std::make_shared<script::SessionStart>(
            std::move(maker), std::move(*text), script.path, script::script_symbol_info(chart.symbol),
            known_study_inputs(chart, script, script.pending_restore), overrides, std::move(done));
        if (!script.study_id) add_placeholder(chart, script);
        return;
    }
    if (st.start_off_thread) {
        script.compiling.reset();
        script.compiling = start_script_compile(st, chart.symbol, ScriptLang::Pine, std::move(*text), script.path,
                                                overrides, std::move(done));
        if (!script.study_id) add_placeholder(chart, script);
        return;
    }
    place_made(chart, script,
               script::make_script_study(script.language, *text, script.path, chart.symbol, env.libraries, overrides,
                                         st.security.store()),
               nullptr);
}

void finish_chart_script_start(ChartScriptsState& st, Chart& chart, ChartScript& script) {
    if (script.compiling) {
        if (auto made = script.compiling->take()) {
            script.compiling.reset();
            place_made(chart, script, std::move(*made), off_thread_steps(st));
        }
        return;
    }
    if (!script.starting) return;
    auto session = script.starting->take();
    if (!session) return;
    script.starting.reset();
    base::json::Value overrides = st.load_props ? st.load_props(script.path) : base::json::Value();
    std::shared_ptr<const series::BuiltinEntry> entry;
    series::SharedFactory factory;
    if (!take_session(chart, script, std::move(*session), overrides, entry, factory)) return;
    place_loaded(chart, script, entry, factory, nullptr, off_thread_steps(st));
}

namespace {

bool take_session(Chart& chart, ChartScript& script, script::ScriptResult<script::StartedSession> started,
                  const base::json::Value& overrides, std::shared_ptr<const series::BuiltinEntry>& entry,
                  series::SharedFactory& factory) {
    if (!started) {
        set_error(script, started.error().text());
        if (!script.study_id) add_placeholder(chart, script);
        return false;
    }
    script::ScriptSession& session = started->session;
    script.kind_text = session.strategy_options ? "strategy" : "indicator";
    script.props = session.strategy_options ? *session.strategy_options : base::json::Value();
    if (session.strategy_options)
        session.strategy_options = engine::effective_strategy_props(*session.strategy_options, overrides);
    entry = session.study_entry;
    factory = started->first
                  ? script::session_factory(std::move(session), std::move(started->inputs), std::move(started->first))
                  : script::session_factory(std::move(session));
    return true;
}

void place_loaded(Chart& chart, ChartScript& script, const std::shared_ptr<const series::BuiltinEntry>& entry,
                  const series::SharedFactory& factory, std::shared_ptr<const pine::CompiledScript> program,
                  std::shared_ptr<const series::OffThread> off_thread) {
    script.compile_error.reset();
    script.error.reset();
    std::optional<SavedStudy> restore = std::move(script.pending_restore);
    script.pending_restore.reset();
    const series::Inputs inputs = study_inputs(chart, script, restore, *entry);
    auto inst = off_thread ? series::create_off_thread_study(*entry, inputs, factory, std::move(off_thread))
                           : series::create_study(*entry, inputs, factory);
    // The old entry stays alive until its study has been replaced.
    place_study(chart, script, std::move(inst), std::move(restore));
    script.program = std::move(program);
    script.entry = entry;
    refresh_script_status(chart, script);
}

}  // namespace

namespace {
// Its worker, session start or compile is asked to end.
void stop_script(ChartScript& s) {
    s.worker.reset();
    s.starting.reset();
    s.compiling.reset();
}
}  // namespace

void stop_chart_scripts(Chart& chart, std::vector<ChartScript>& scripts) {
    for (ChartScript& s : scripts) stop_script(s);
    for (StudyEntry& s : chart.studies) s.instance.job.reset();
}

void refresh_script_status(Chart& chart, ChartScript& script) {
    if (script.compile_error) {
        script.error = script.compile_error;
        return;
    }
    if (script.language == ScriptLang::Python || !script.study_id) return;
    StudyEntry* s = find_study(chart, *script.study_id);
    if (!s) return;
    series::Study* state = s->instance.current_state();
    series::Study* any = state ? state->as_any() : nullptr;
    script.error = series::study_run_error(s->instance);
    // Every frame asks: only the tail the pane keeps is copied.
    if (auto* rt = dynamic_cast<pine::PineRuntime*>(any)) script.log = series::script_log_text(rt->ctx.logs);
    else if (auto* box = dynamic_cast<script::InprocStudyBox*>(any))
        script.log = series::script_log_text(box->study.state.log_lines);
    if (!script.error && script.request_error) script.error = script.request_error;
}

bool script_taken_off_chart(const Chart& chart, const ChartScript& script) {
    return script.study_id &&
           std::ranges::none_of(chart.studies, [&](const StudyEntry& s) { return s.id == *script.study_id; });
}

void drop_scripts_taken_off(Chart& chart, std::vector<ChartScript>& scripts) {
    std::erase_if(scripts, [&](ChartScript& s) {
        if (!script_taken_off_chart(chart, s)) return false;
        stop_script(s);
        return true;
    });
}

std::optional<std::size_t> start_chart_script(ChartScriptsState& st, Chart& chart, std::vector<ChartScript>& scripts,
                                              std::string_view path, std::optional<SavedStudy> restore,
                                              std::optional<std::uint64_t> place) {
    const auto lang = core::script_lang_from_path(path);
    if (!lang || !core::script_path_inside(st.folder, path)) return std::nullopt;
    ChartScript rec;
    rec.language = *lang;
    rec.path = std::string(path);
    rec.pending_restore = std::move(restore);
    if (place && find_study(chart, *place)) rec.study_id = place;
    if (*lang == ScriptLang::Python) {
        const auto digest = file_digest(st.folder / path);
        // A missing file is the runner's to report; anything else the runner could not read either.
        const bool unreadable = !digest && digest.error().kind != base::FileReadError::Kind::Missing;
        const bool held = !unreadable && python_script_held(st.held, digest, st.trusted_this_run);
        const bool agent_held = digest && std::ranges::find(st.agent_written, *digest) != st.agent_written.end();
        if (unreadable) {
            rec.error = read_error_text(path, digest.error().text);
        } else if (agent_held && !held) {
            rec.error = std::string(kAgentHeldScriptError);
        } else if (held) {
            rec.error = std::string(kHeldScriptError);
            if (st.notice) st.notice(kHeldNoticeTitle, held_notice_body(path));
        } else if (st.start_workers) {
            auto [req_tx, req_rx] = base::make_channel<PythonRun>();
            auto [ev_tx, ev_rx] = base::make_channel<PythonEvent>();
            script::python::start_python_runner(std::move(ev_tx), std::move(req_rx), st.folder / path, st.python_dir,
                                                st.repaint, st.python_times, st.folder);
            rec.worker = ScriptWorker{std::move(req_tx), std::move(ev_rx)};
        }
        // A script that can't run has its place on the chart, where its error
        // shows; one that runs has it while its first run computes.
        if (rec.error) show_python_failure(chart, rec, *rec.error);
        else if (!rec.study_id) add_placeholder(chart, rec);
        scripts.push_back(std::move(rec));
        return scripts.size() - 1;
    }
    scripts.push_back(std::move(rec));
    load_chart_script(st, chart, scripts.back());
    return scripts.size() - 1;
}

void start_pending_scripts(ChartScriptsState& st, Chart& chart, std::vector<ChartScript>& scripts) {
    if (chart.pending_scripts.empty()) return;
    const std::vector<std::uint64_t> pending = std::move(chart.pending_scripts);
    chart.pending_scripts.clear();
    for (const std::uint64_t id : pending) {
        // A placeholder the user took off meanwhile, or already running, starts nothing.
        const StudyEntry* study = find_study(chart, id);
        if (!study || !study->placeholder) continue;
        const auto script = core::parse_script_study_id(study->placeholder->saved.id);
        if (!script) continue;
        // Refused (a path outside the folder), it stays where it was, with words.
        start_chart_script(st, chart, scripts, script->path, study->placeholder->saved, id);
    }
}

void hold_agent_python_script(ChartScriptsState& st, std::string_view path) {
    if (auto digest = file_digest(st.folder / path)) st.agent_written.push_back(std::move(*digest));
}

void trust_python_script(ChartScriptsState& st, Chart& chart, std::vector<ChartScript>& scripts, std::string_view path,
                         const std::function<void(const std::string&)>& write_held) {
    if (auto digest = file_digest(st.folder / path)) {
        std::erase(st.agent_written, *digest);
        if (st.held.unreadable) {
            // The stored list is kept as it is: only this run trusts the script.
            st.trusted_this_run.push_back(*digest);
        } else {
            std::erase(st.held.digests, *digest);
            if (write_held) write_held(python_held_text(st.held.digests));
        }
    }
    auto it = std::ranges::find_if(scripts, [&](const ChartScript& s) { return s.path == path; });
    if (it != scripts.end() && it->worker) return;
    // The new record takes the held one's place on the chart.
    std::optional<SavedStudy> restore;
    std::optional<std::uint64_t> place;
    if (it != scripts.end()) {
        restore = std::move(it->pending_restore);
        place = it->study_id;
        scripts.erase(it);
    }
    start_chart_script(st, chart, scripts, path, std::move(restore), place);
}

}  // namespace orv::app

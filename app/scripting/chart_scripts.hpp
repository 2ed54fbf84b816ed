// The scripts on a chart: starting them, loading them from the scripts folder,
// the per-frame driver that reloads them when their file or environment
// changes, and the exchange with Python scripts' workers.
#pragma once

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_script.hpp"
#include "app/scripting/pywatch.hpp"
#include "script/compile_env.hpp"
#include "script/python/runner.hpp"
#include "app/scripting/python_held.hpp"
#include "app/scripting/security_cache.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

using ScriptClock = std::chrono::steady_clock::time_point;

// Application-wide state of the chart scripts.
struct ChartScriptsState {
    std::filesystem::path folder;      // the scripts folder
    std::filesystem::path python_dir;  // where the Python kit is installed
    SecurityCache security;
    pine::LibraryScanner libraries;
    PythonHeld held;
    std::vector<std::string> trusted_this_run;  // trusted while the held list was unreadable
    // Python an agent put on a chart runs with the user's rights: held, by
    // digest, until the user presses Run, whatever the agent may do.
    std::vector<std::string> agent_written;
    script::python::RepaintCallback repaint;
    // The Python runners' waits and child memory (tests shorten them).
    script::python::RunnerTimes python_times{};
    std::function<ScriptClock()> now = [] { return std::chrono::steady_clock::now(); };
    // The saved strategy-property overrides of a script path (JSON object or null).
    std::function<base::json::Value(std::string_view)> load_props;
    // Posts the held notice (title, body).
    std::function<void(std::string_view, std::string_view)> notice;
    bool start_workers = true;
    // Luau and JavaScript sessions start on a thread of their own and the
    // frame finishes them (finish_chart_script_start); else they start at once.
    bool start_off_thread = false;
    // Until the Python safety notice has been shown once.
    std::unique_ptr<PyWatch> pywatch;
};

// What one frame of a chart asks of the application.
struct ChartScriptsFrame {
    std::vector<SecurityFetch> fetches;  // history requests to send
    bool repaint_soon = false;           // a repaint in 500 ms
    bool file_check_due = false;         // file-backed scripts: a frame again just after a second
};

inline constexpr std::string_view kWorkerGone = "The Python worker stopped. Start the script again.";
// Beside a saved study the chart keeps but cannot run: an id that names no
// script and no built-in, and a script's path that leaves the scripts folder.
inline constexpr std::string_view kUnknownStudy =
    "{} is no built-in indicator and no script. It stays in the layout as it was saved.";
inline constexpr std::string_view kOutsideScriptsFolder = "{} isn't in the scripts folder";

// Adds a record for the script at `path` (relative to the scripts folder) and
// loads it, or starts its worker; nothing for a path outside the folder or of
// no script language. The record's study is the placeholder `place` when
// given (its script's made study takes its place), else one of its own.
// Returns the record's position.
std::optional<std::size_t> start_chart_script(ChartScriptsState& st, Chart& chart, std::vector<ChartScript>& scripts,
                                              std::string_view path, std::optional<SavedStudy> restore = {},
                                              std::optional<std::uint64_t> place = {});
// Starts the scripts the chart's saved state brought in ("pine:", "luau:", ... ids).
void start_pending_scripts(ChartScriptsState& st, Chart& chart, std::vector<ChartScript>& scripts);
// Holds the Python script at `path` (relative to the folder) until the user
// lets it run; for scripts an agent adds.
void hold_agent_python_script(ChartScriptsState& st, std::string_view path);
// Lets a held Python script run; `write_held` stores the list that remains.
void trust_python_script(ChartScriptsState& st, Chart& chart, std::vector<ChartScript>& scripts, std::string_view path,
                         const std::function<void(const std::string&)>& write_held);

// The chart's compile of a script's text, on a thread of its own, with the
// chart's symbol, the folder's libraries and the other-symbol store: the
// chart's loads and the editor's check on save both make it.
std::shared_ptr<script::PineStart> start_script_compile(const ChartScriptsState& st, const core::Symbol& symbol,
                                                        ScriptLang lang, std::string source, std::string name,
                                                        base::json::Value overrides, std::function<void()> done);
// A Python script's run failed (or it can't run): the record takes the words,
// its study draws nothing of an earlier run, and a script with no study yet
// gets a placeholder, where the legend shows the error as for the other
// languages.
void show_python_failure(Chart& chart, ChartScript& script, std::string text);
// Loads one record's script again (file, compile, study on the chart).
void load_chart_script(ChartScriptsState& st, Chart& chart, ChartScript& script);
// Puts a script whose session started off the interface thread on the chart
// once the start has ended; nothing while it runs.
void finish_chart_script_start(ChartScriptsState& st, Chart& chart, ChartScript& script);
// Asks every worker, start and off-thread study of a chart's scripts to end
// (at closing: each stops at its next check instead of running on).
void stop_chart_scripts(Chart& chart, std::vector<ChartScript>& scripts);
// Copies the running study's error and log into the record.
void refresh_script_status(Chart& chart, ChartScript& script);
// Whether the user took the script's study off the chart (the legend's X, the
// object tree, the chart's menu, the agent): its record then only waits to go.
bool script_taken_off_chart(const Chart& chart, const ChartScript& script);
// Lets the records of scripts taken off the chart go, with their workers, so
// that nothing puts them back: not a new symbol, a reload or the editor.
void drop_scripts_taken_off(Chart& chart, std::vector<ChartScript>& scripts);

// One frame for one chart.
ChartScriptsFrame update_chart_scripts(ChartScriptsState& st, Chart& chart, std::vector<ChartScript>& scripts);

// Adds a script's study to the chart with the saved look, pane and visibility
// (the entry's defaults without them); returns its id.
std::uint64_t add_script_study(Chart& chart, series::StudyInstance inst, const std::optional<SavedStudy>& saved);

// Appends to a script's log, keeping what the pane keeps (series::script_log_tail).
void append_script_log(std::string& log, std::string_view text);

// The input values a Python script's description gives by default.
series::Inputs python_default_inputs(const Meta& meta);

// Python: a worker's computed output applied as the record's study.
void apply_python_output(Chart& chart, ChartScript& script, const Meta& meta, const script::python::Output& out);

}  // namespace orv::app

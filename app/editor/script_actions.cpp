/*
 * Carries out the editor's script commands: run, copy a built-in, create a script or folder, and
 * open the script behind a study. They work on the EditorState of the context and report through
 * its status_text. A run is told in two stages. run_script_from_editor sets the text and remembers
 * it in run_told; later calls of follow_run_status replace it with a failure, or move the record
 * to run_said once nothing is pending. Commands that make a file or folder write it first and
 * touch the rest of the editor's state only after that succeeded.
 */
#include "app/editor/script_actions.hpp"
#include "base/regular_file.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/ui/legend.hpp"
#include "app/editor/builtin_sources.hpp"
#include "app/editor/documents.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/languages.hpp"
#include "app/editor/script_paths.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/scripting/chart_scripts_app.hpp"
#include "app/scripting/python_held.hpp"
#include "core/scripts_tree.hpp"
#include "core/workspace.hpp"

#include <fmt/format.h>

#include <array>

namespace orv::app {

namespace {

// Indexed by language number, so the order must stay that of kEditorLanguages: Python, Pine
// Script, Luau, JavaScript, TypeScript.
constexpr std::array<std::string_view, 5> kTemplates{
    "from orvantis import *\n"
    "\n"
    "indicator(\"My indicator\", overlay=True)\n"
    "length = input.int(20, \"Length\")\n"
    "src = input.source(\"close\", \"Source\")\n"
    "\n"
    "def compute(bars):\n"
    "    basis = ta.sma(bars[src], length)\n"
    "    plot(basis, \"Basis\", color=\"#2962FF\", linewidth=2)\n",
    "//@version=6\n"
    "indicator(\"My script\", overlay=true)\n"
    "length = input.int(20, \"Length\")\n"
    "src = input.source(close, \"Source\")\n"
    "basis = ta.sma(src, length)\n"
    "plot(basis, \"Basis\", color=color.blue, linewidth=2)\n",
    "indicator(\"My script\", { overlay = true })\n"
    "local length = input.int(\"Length\", 20, { min = 1 })\n"
    "local src = input.source(\"Source\", \"close\")\n"
    "\n"
    "-- Runs on every bar. Keep values that carry over to the next bar in `state`.\n"
    "function on_bar(bar)\n"
    "  local basis = ta.sma(bar[src], length)\n"
    "  plot(basis, \"Basis\", { color = \"#2962FF\", linewidth = 2 })\n"
    "end\n",
    "indicator(\"My script\", { overlay: true });\n"
    "const length = input.int(\"Length\", 20, { min: 1 });\n"
    "const src = input.source(\"Source\", \"close\");\n"
    "\n"
    "// Runs on every bar. Keep values that carry over to the next bar in `state`.\n"
    "function onBar(bar) {\n"
    "  const basis = ta.sma(bar[src], length);\n"
    "  plot(basis, \"Basis\", { color: \"#2962FF\", linewidth: 2 });\n"
    "}\n",
    "indicator(\"My script\", { overlay: true });\n"
    "const length: number = input.int(\"Length\", 20, { min: 1 });\n"
    "const src: string = input.source(\"Source\", \"close\");\n"
    "\n"
    "// Runs on every bar. Keep values that carry over to the next bar in `state`.\n"
    "function onBar(bar: Record<string, number>): void {\n"
    "  const basis: number = ta.sma(bar[src], length);\n"
    "  plot(basis, \"Basis\", { color: \"#2962FF\", linewidth: 2 });\n"
    "}\n",
};

// The result points into cx.chart_scripts and must not be kept across a change to that list. Null
// means that the script is not on the chart.
const ChartScript* chart_script_of(const EditorContext& cx, std::string_view path) {
    for (const ChartScript& s : cx.chart_scripts)
        if (s.path == path) return &s;
    return nullptr;
}

bool script_on_chart(const EditorContext& cx, std::string_view path) { return chart_script_of(cx, path) != nullptr; }

// Whether the script may still fail on the chart: compiling or starting,
// waiting for bars, stepping over them, or a Python run not answered yet.
bool run_pending(const EditorContext& cx, const ChartScript& s) {
    if (s.compiling || s.starting) return true;
    if (s.worker && (s.busy || !s.runs_in_flight.empty() || !s.last_output)) return true;
    if (cx.chart.bars.empty()) return true;
    // A record without a study id, or whose study is no longer on the chart, has no job to wait
    // for and counts as settled.
    if (s.study_id)
        for (const StudyEntry& st : cx.chart.studies)
            if (st.id == *s.study_id && st.instance.job) return true;
    return false;
}

// Both places get the same text on purpose: follow_run_status compares them to see whether the
// status line still belongs to the run. The copy has to come before the move.
void tell_run(EditorState& e, std::string_view path, std::string text) {
    e.status_text = text;
    e.run_told = std::pair{std::string(path), std::move(text)};
}

bool python_held(const EditorContext& cx, std::string_view path) {
    if (!cx.script_runs || !path.ends_with(".py")) return false;
    const auto& st = *cx.script_runs;
    // The digest is taken from the file on disk, not from the text in the editor.
    return python_script_held(st.held, file_digest(st.folder / path), st.trusted_this_run);
}

}  // namespace

// An unknown number falls back to the Pine Script template, as editor_language does for its row.
std::string_view new_script_template(std::uint8_t lang) { return kTemplates[lang < kTemplates.size() ? lang : 1]; }

void run_script_from_editor(core::StoreWrite can_write, const EditorContext& cx, core::Workspace& workspace) {
    EditorState& e = cx.editor;
    EditorDoc* doc = active_editor_doc(e);
    if (!doc || doc->read_only) return;
    const std::string path = doc->path;
    // Checked before the save and before anything reaches the chart. The first press only stores
    // the path and asks; a second press for the same path trusts it and adds it. Running another
    // held script in between replaces the stored path, so each script needs its own confirmation.
    if (python_held(cx, path)) {
        if (e.pending_trust == path) {
            e.pending_trust.reset();
            trust_chart_python_script(can_write, cx.script_runs, cx.chart, cx.chart_scripts, workspace, path);
            tell_run(e, path, fmt::format("Added {} to the chart.", path));
        } else {
            e.pending_trust = path;
            e.status_text = fmt::format(
                "{} was imported, and Python has full access to this computer. Press Run again if you trust it.", path);
        }
        return;
    }
    // Worked out before the save, because the save may change these same fields. It is true when
    // the file is unreadable or changed on disk and no overwrite is pending for this very path.
    const bool gated = (doc->unreadable || doc->changed_on_disk) && e.pending_overwrite != path;
    if (!save_editor_script(cx) && gated) return;  // the save asks first; its question stands
    // A script already on the chart is not added a second time; this branch only reports.
    if (script_on_chart(cx, path)) {
        tell_run(e, path, fmt::format("Updated {} on the chart.", path));
    } else if (add_chart_script(cx.script_runs, cx.chart, cx.chart_scripts, path)) {
        // On the chart, the record tells its problems: the save's check is not needed.
        doc->checking.reset();
        doc->check_error.reset();
        tell_run(e, path, fmt::format("Added {} to the chart.", path));
    } else {
        // Without a record follow_run_status has nothing to follow, and this message stays until
        // something else replaces it.
        e.run_told.reset();
        e.status_text = fmt::format(fmt::runtime(kRunNotOnChart), path);
    }
}

// Moves the message of the last run on by one step, and may be called at any time. While the run
// is pending it returns with run_told kept, so that a later call looks again.
void follow_run_status(const EditorContext& cx) {
    EditorState& e = cx.editor;
    // "Added … to the chart." is not left standing once the study is gone.
    if (e.run_said && (e.status_text != e.run_said->second || !chart_script_of(cx, e.run_said->first))) {
        // The text is cleared only while it is still the run's own. If another message stands
        // there, just the record goes.
        if (e.status_text == e.run_said->second) e.status_text.clear();
        e.run_said.reset();
    }
    if (!e.run_told) return;
    // Another message took the line: it is not the run's to change any more.
    if (e.status_text != e.run_told->second) {
        e.run_told.reset();
        return;
    }
    // A reference into run_told, so it must not be used once that is moved from or reset.
    const std::string& path = e.run_told->first;
    const ChartScript* s = chart_script_of(cx, path);
    if (!s) {
        e.status_text = fmt::format(fmt::runtime(kRunNotOnChart), path);
    } else if (s->compiling || s->starting || (s->worker && (s->busy || !s->runs_in_flight.empty()))) {
        return;  // the error shown now may be the last version's
    } else if (const std::string* stopped = script_stopped_error(*s)) {
        e.status_text = fmt::format(fmt::runtime(kRunFailedOnChart), path, study_error_line(*stopped));
    } else if (run_pending(cx, *s)) {
        return;
    } else {
        // The run came through: its text stays, and run_said lets later calls clear it when the
        // script leaves the chart.
        e.run_said = std::move(e.run_told);
    }
    // Needed after the move as well, since a moved-from optional still holds a value.
    e.run_told.reset();
}

void copy_builtin_to_scripts(const EditorContext& cx) {
    EditorState& e = cx.editor;
    const EditorDoc* doc = active_editor_doc(e);
    if (!doc) return;
    const auto folder = editor_scripts_folder(cx);
    // A current folder that is not inside the scripts folder is dropped, and the copy goes to the
    // top level.
    if (!inside_scripts_folder(folder, e.current_folder)) e.current_folder.clear();
    const std::string path = free_script_name(folder, e.current_folder, doc->name, ".pine");
    // The write makes the folders it needs, none through a link.
    const std::string text = doc->text;
    if (auto written = write_script_atomically(folder, folder / path, text); !written) {
        e.status_text = fmt::format("Couldn't copy it: {}", written.error());
        return;
    }
    // Opened only once the file is written. The status is set after the opening, so that it is the
    // message left standing.
    open_script_in_editor(cx, path);
    e.status_text = fmt::format("Copied to {}.", path);
}

void create_new_script(const EditorContext& cx, std::uint8_t lang) {
    EditorState& e = cx.editor;
    const auto folder = editor_scripts_folder(cx);
    if (!inside_scripts_folder(folder, e.current_folder)) e.current_folder.clear();
    // The write makes the folders it needs, none through a link.
    const std::string path = free_script_name(folder, e.current_folder, "Untitled", editor_language(lang).extension);
    if (!write_script_atomically(folder, folder / path, new_script_template(lang))) return;
    open_script_in_editor(cx, path);
    // Starts a rename of the new script at once: the pair holds its path and the text to edit,
    // which begins as the file's own name.
    e.rename = std::pair{path, std::string(path_name(path))};
    e.rename_focus = true;
    e.rename_was_active = false;
    e.tree_stale = true;
}

void create_script_folder(const EditorContext& cx, std::string_view parent) {
    EditorState& e = cx.editor;
    const auto folder = editor_scripts_folder(cx);
    // Unlike a new script, which moves to the top level, a folder with a parent outside the
    // scripts folder is refused.
    if (!inside_scripts_folder(folder, parent)) return;
    const std::string path = free_script_name(folder, parent, "New folder", "");
    if (auto made = base::make_own_folder(folder, folder / path); !made) {
        e.status_text = fmt::format("Couldn't make the folder: {}", made.error());
        return;
    }
    // The parent is opened so that the new folder's row, with its name being edited, can be seen.
    // An empty parent is the top level and has nothing to expand.
    if (!parent.empty()) e.expanded_folders.insert(std::string(parent));
    e.scripts_open = true;
    e.rename = std::pair{path, std::string(path_name(path))};
    e.rename_focus = true;
    e.rename_was_active = false;
    e.tree_stale = true;
}

void open_study_script_in_editor(const EditorContext& cx, std::uint64_t study_id) {
    bool found = false;
    // The chart's script records are searched first. Only if none has this study id are the
    // studies themselves asked, where the entry's id tells a script from a built-in.
    for (const ChartScript& s : cx.chart_scripts)
        if (s.study_id == study_id) {
            open_script_in_editor(cx, s.path);
            found = true;
            break;
        }
    if (!found)
        for (const StudyEntry& st : cx.chart.studies) {
            // A study without an entry has no id to go by and is passed over. If nothing matches,
            // no document is opened, yet the editor is still marked ready below.
            if (st.id != study_id || !st.instance.entry) continue;
            const std::string& id = st.instance.entry->id;
            if (const auto script = core::parse_script_study_id(id)) open_script_in_editor(cx, script->path);
            else if (!open_builtin_source(cx.editor, id))
                cx.editor.status_text =
                    fmt::format("The source of {} isn't included.", builtin_display_name(id).value_or(id));
            break;
        }
    // Opened from elsewhere, the editor is shown: that counts as its first showing.
    cx.editor.editor_ready = true;
}

void show_script_in_editor(const EditorContext& cx, std::string_view path) {
    open_script_in_editor(cx, path);
    cx.editor.editor_ready = true;
}

}  // namespace orv::app

// What the editor's panels and file operations work with besides their own
// state: the notices, the active chart and its scripts, where the scripts
// folder is, and the one thing done outside the editor, running a script on
// the chart. The window builds it for each call.
#pragma once

#include "app/editor/editor_state.hpp"
#include "core/store_write.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

struct Chart;
struct ChartScript;
struct ChartScriptsState;
struct NotesState;

struct EditorContext {
    EditorState& editor;
    NotesState& notes;
    // The active chart and its scripts: a script saved in the editor loads again on it.
    Chart& chart;
    std::vector<ChartScript>& chart_scripts;
    // The scripts on charts, once started; their folder is the one in use.
    const std::shared_ptr<ChartScriptsState>& script_runs;
    // The user's own scripts folder and the workspace, for the folder before the scripts started.
    const std::optional<std::filesystem::path>& own_scripts_folder;
    const std::filesystem::path& workspace_dir;
    // Saves the active document and runs it on the chart, as the Run button does.
    std::function<void(core::StoreWrite)> run_script;
    // What uses the script at a path (or a script inside the folder), as a
    // refused rename names it (app/script_uses.hpp); none given: only the
    // active chart's scripts are looked at.
    std::function<std::vector<std::string>(std::string_view)> script_uses = {};
};

}  // namespace orv::app

// What the editor's buttons and menus do with scripts: run one on the chart,
// copy a built-in source, create a script or a folder, show a script or a
// study's script in the editor. Each works over the editor's context; the
// window's forms, which also bring the bottom panel's editor tab forward, are
// the app layer's.
#pragma once

#include "app/editor/editor_context.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

// Saves the active document and puts it on the chart (a held Python script
// after a second Run, which the workspace remembers).
void run_script_from_editor(core::StoreWrite can_write, const EditorContext& cx, core::Workspace& workspace);
// Once a frame: a run's "Added"/"Updated" message, once the chart has
// compiled and run the script, gives way to the failure (the line the legend
// shows) when the script failed or is not on the chart.
void follow_run_status(const EditorContext& cx);
inline constexpr std::string_view kRunNotOnChart = "Couldn't put {} on the chart.";
inline constexpr std::string_view kRunFailedOnChart = "{} failed on the chart: {}";
void copy_builtin_to_scripts(const EditorContext& cx);
void create_new_script(const EditorContext& cx, std::uint8_t lang);
void create_script_folder(const EditorContext& cx, std::string_view parent);
// Opens the script of a study on the chart, or its built-in source; the
// editor counts as shown.
void open_study_script_in_editor(const EditorContext& cx, std::uint64_t study_id);
// Opens a script of the folder; the editor counts as shown.
void show_script_in_editor(const EditorContext& cx, std::string_view path);

// The whole content of a new script of a language.
std::string_view new_script_template(std::uint8_t lang);

}  // namespace orv::app

// What the editor's buttons and menus do with scripts: run one on the chart,
// copy a built-in source, create a script or a folder, show a script or a
// study's script in the editor. Each works over the editor's context; the
// bottom panel's tab, which is the window's, the App entries below set.
#pragma once

#include "app/editor/editor_context.hpp"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

class App;

// Saves the active document and puts it on the chart (a held Python script
// after a second Run, which the workspace remembers).
void run_script_from_editor(const EditorContext& cx, core::Workspace& workspace);
void copy_builtin_to_scripts(const EditorContext& cx);
void create_new_script(const EditorContext& cx, std::uint8_t lang);
void create_script_folder(const EditorContext& cx, std::string_view parent);
// Opens the script of a study on the chart, or its built-in source; the
// editor counts as shown.
void open_study_script_in_editor(const EditorContext& cx, std::uint64_t study_id);
// Opens a script of the folder; the editor counts as shown.
void show_script_in_editor(const EditorContext& cx, std::string_view path);

// Over the window's App, for the callers that hold it (the app layer's, in
// window_actions.cpp): the editor's context, its scripts folder, Run, and the
// two above with the bottom panel opened on the editor's tab, so the user
// sees the script.
EditorContext editor_context(App& app);
std::filesystem::path editor_scripts_folder(App& app);
void run_script_from_editor(App& app);
void open_study_script_in_editor(App& app, std::uint64_t study_id);
void show_script_in_editor(App& app, std::string_view path);

// The whole content of a new script of a language.
std::string_view new_script_template(std::uint8_t lang);

}  // namespace orv::app

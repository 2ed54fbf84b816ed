// What the editor's buttons and menus do with scripts: run one on the chart,
// copy a built-in source, create a script or a folder, show a script or a
// study's script in the editor.
#pragma once

#include "app/editor/editor_context.hpp"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace orv::app {

class App;

// The editor's context over the window's state.
EditorContext editor_context(App& app);
std::filesystem::path editor_scripts_folder(App& app);

void run_script_from_editor(App& app);
void copy_builtin_to_scripts(const EditorContext& cx);
void create_new_script(const EditorContext& cx, std::uint8_t lang);
void create_script_folder(const EditorContext& cx, std::string_view parent);
void open_study_script_in_editor(App& app, std::uint64_t study_id);
// Opens a script of the folder and brings the Script Editor forward: the
// bottom panel opens on the editor's tab, so the user sees the script.
void show_script_in_editor(App& app, std::string_view path);

// The whole content of a new script of a language.
std::string_view new_script_template(std::uint8_t lang);

}  // namespace orv::app

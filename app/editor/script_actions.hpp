// What the editor's buttons and menus do with scripts: run one on the chart,
// copy a built-in source, create a script or a folder, show a script or a
// study's script in the editor.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv::app {

class App;

void run_script_from_editor(App& app);
void copy_builtin_to_scripts(App& app);
void create_new_script(App& app, std::uint8_t lang);
void create_script_folder(App& app, std::string_view parent);
void open_study_script_in_editor(App& app, std::uint64_t study_id);
// Opens a script of the folder and brings the Script Editor forward: the
// bottom panel opens on the editor's tab, so the user sees the script.
void show_script_in_editor(App& app, std::string_view path);

// The whole content of a new script of a language.
std::string_view new_script_template(std::uint8_t lang);

}  // namespace orv::app

// The scripts folder: where it is, a script's language from its name, and the
// walk that lists its script files and folders.
#pragma once

#include "app/chart/mod/chart_script.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

// The folder set in the settings, else "scripts" inside the workspace folder.
std::filesystem::path scripts_folder_path(const std::filesystem::path& workspace_dir,
                                          const std::optional<std::string>& setting);

// By the name's ending: .py, .pine, .luau or .lua, .js, .ts.
std::optional<ScriptLang> chart_script_language(std::string_view path);
// "py", "pine", "luau", "js", "ts" by the language's ordinal.
std::string_view script_language_id(ScriptLang lang);

struct ScriptsWalk {
    std::vector<std::string> files;    // relative, "/" between components
    std::vector<std::string> folders;
};

// Nine levels deep; hidden entries and "__pycache__" are left out, and no
// symbolic link is ever followed or listed, whatever it points at or is
// called, so a link cannot lead the walk (or a script) outside the folder.
ScriptsWalk walk_scripts_folder(const std::filesystem::path& folder);

// True when `rel` names a place inside the folder: relative, no "..", no
// component that is a link.
bool script_path_inside(const std::filesystem::path& folder, std::string_view rel);

}  // namespace orv::app

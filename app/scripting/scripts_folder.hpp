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

// "py", "pine", "luau", "js", "ts" by the language's ordinal.
std::string_view script_language_id(ScriptLang lang);

// Paths relative to the scripts folder, "/" between folder names.
struct ScriptsTree {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// The script files and folders in the order the file system gives them, a
// folder before what it holds. Nine levels are read; hidden entries,
// "__pycache__" and names that are not UTF-8 are left out. A link to a folder
// is neither listed nor entered, so the walk cannot leave the folder; a link
// with a script's name is listed as a file (readers check it with
// `script_path_inside`). Sorted for display by `list_scripts_tree`.
ScriptsTree walk_scripts_folder(const std::filesystem::path& folder);

// True when `rel` names a place inside the folder: relative, no "..", no
// component that is a link.
bool script_path_inside(const std::filesystem::path& folder, std::string_view rel);

}  // namespace orv::app

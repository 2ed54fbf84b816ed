// The scripts folder: where it is, a script's language from its name, and the
// walk that lists its script files and folders.
#pragma once

#include "app/chart/mod/chart_script.hpp"
#include "core/scripts_tree.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

using core::scripts_folder_path;
using core::ScriptsTree;
using core::walk_scripts_folder;

// The scripts folder in use: the user's own when set, else "scripts" in the workspace.
std::filesystem::path scripts_folder_in_use(const std::optional<std::filesystem::path>& own,
                                            const std::filesystem::path& workspace_dir);

// "py", "pine", "luau", "js", "ts" by the language's ordinal.
std::string_view script_language_id(ScriptLang lang);

using core::script_path_inside;

}  // namespace orv::app

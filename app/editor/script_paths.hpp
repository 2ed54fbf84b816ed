// Relative script paths: parent and name, the free name for a new script or
// folder, and re-pointing a path after its folder moved.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

// The text before the last "/", or empty at the top level.
std::string_view path_parent(std::string_view path);
// The text after the last "/".
std::string_view path_name(std::string_view path);
// `folder` + "/" + `name`, or `name` alone for the scripts folder itself.
std::string join_script_path(std::string_view folder, std::string_view name);

// The first free name among stem+ext, "stem 2"+ext, "stem 3"+ext, ... inside
// `sub` of the scripts folder, as a relative path.
std::string free_script_name(const std::filesystem::path& scripts, std::string_view sub, std::string_view stem,
                             std::string_view ext);

// Whether a relative path names a place inside the scripts folder (the empty
// path is the folder itself): no "..", no absolute path, no link on the way.
bool inside_scripts_folder(const std::filesystem::path& scripts, std::string_view rel);

// `to` when `path` equals `from`; `to` + "/" + the rest when it lies inside
// `from`; none otherwise.
std::optional<std::string> rebase_script_path(std::string_view from, std::string_view to, std::string_view path);

}  // namespace orv::app

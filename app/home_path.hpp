// Paths shown to the user with the home folder written as "~".
#pragma once

#include <filesystem>
#include <string>

namespace orv::app {

// "~/Documents/scripts" for a path under the home folder (HOME, else
// USERPROFILE); any other path as it is.
std::string home_relative_path(const std::filesystem::path& path);
// The same against a given home folder (none or empty: the path as it is).
std::string home_relative_path(const std::filesystem::path& path, const char* home);

}  // namespace orv::app

// The one-time Python safety notice: opened at the first quiet moment after
// Python scripts appear in the scripts folder, then never again.
#pragma once

#include "app/scripting/python_watch_state.hpp"

#include <filesystem>
#include <optional>

namespace orv::app {

class App;

// The scripts folder in use: the user's own, else "scripts" in the workspace.
std::filesystem::path current_scripts_folder(const App& app);
// A watch of the folder, seeing Python scripts at once when some are there.
PythonWatch watch_scripts_folder(const std::filesystem::path& folder, const std::filesystem::path& marker);
void check_python_notice(App& app);
// Starts watching the scripts folder for Python scripts, unless the notice was shown.
void start_python_notice_watch(App& app);

}  // namespace orv::app

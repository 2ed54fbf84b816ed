// The rule of the one-time Python safety notice: a watch of the scripts
// folder that leads to it, and the moment it is due. The frame's step opens
// the dialog when the rule says so.
#pragma once

#include "app/scripting/python_watch_state.hpp"

#include <filesystem>
#include <optional>

namespace orv::app {

// A watch of the folder, seeing Python scripts at once when some are there.
// The marker is a kept file inside `marker_root` (its own folder when none is
// named).
PythonWatch watch_scripts_folder(const std::filesystem::path& folder, const std::filesystem::path& marker,
                                 const std::filesystem::path& marker_root = {});

// The watch a window starts with: none once the notice was shown (its marker
// is in the user's config folder), without a config folder, or in a headless
// window or a still picture.
std::optional<PythonWatch> python_notice_watch_at_start(const std::filesystem::path& scripts_folder);

// Takes the folder's news and says whether the notice is due: Python scripts
// were seen and the moment is `quiet` (no dialog open, the first-run screen
// done). When due the marker is written and the watch ends for good. A scripts
// folder other than the watched one restarts the watch there.
bool python_notice_due(std::optional<PythonWatch>& watch, const std::filesystem::path& current_folder, bool quiet);

}  // namespace orv::app

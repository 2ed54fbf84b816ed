// The watch on the scripts folder that leads to the one-time Python safety
// notice: the folder, the marker file that ends the watch for good, and the
// flags shared with the watcher.
#pragma once

#include "app/scripting/pywatch.hpp"

#include <atomic>
#include <filesystem>
#include <memory>

namespace orv::app {

struct PythonWatch {
    std::filesystem::path folder;
    std::filesystem::path marker;
    std::filesystem::path marker_root;  // the folder the marker is kept in from (the user's config folder)
    bool python_seen = false;
    // Raised by the watcher when anything in the folder changes; taken by the frame.
    std::shared_ptr<std::atomic<bool>> folder_changed = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace orv::app

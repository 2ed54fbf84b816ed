// The user's own folders for scripts and snapshots; none: the workspace's.
#pragma once

#include <filesystem>
#include <optional>

namespace orv::app {

struct FolderOverrides {
    std::optional<std::filesystem::path> scripts;
    std::optional<std::filesystem::path> snapshots;
};

}  // namespace orv::app

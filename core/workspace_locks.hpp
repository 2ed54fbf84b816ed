// The two workspace lock files through which the window and the background
// alert process hand the workspace to each other. A lock lives as long as its
// open file, so a crashed holder never leaves a stale lock.
#pragma once

#include "base/clock.hpp"
#include "platform/lock_file.hpp"

#include <filesystem>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core {

inline constexpr std::string_view kAppLockName = "orvantis-app.lock";
inline constexpr std::string_view kAlertsLockName = "orvantis-alerts.lock";

// Opens (creating, never truncating) the lock file; on failure the words
// "couldn't open <file>: <why>" (a link, another user's file, ... are refused).
std::expected<platform::LockFile, std::string> open_lock_file(const std::filesystem::path& folder,
                                                              std::string_view name);
// Whether someone else holds the lock; a file that cannot be opened counts as free.
bool lock_is_held(const std::filesystem::path& folder, std::string_view name);
// Takes the application lock without waiting and then gives a running
// background process up to 1.5 s to let go of the alerts lock. A lock file
// that cannot be opened is said in the log.
std::optional<platform::LockFile> acquire_app_lock(const std::filesystem::path& folder,
                                                   const base::Clock& clock = base::system_clock());

}  // namespace orv::core

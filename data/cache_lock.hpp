// The files through which processes share one bar cache folder: the lock
// file that serialises attaching, recovery and release, one locked open
// marker per attached process, the damage marker, and damaged databases set
// aside under a free "broken" name.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/cache_db.hpp"
#include "platform/lock_file.hpp"

namespace orv::data {

inline constexpr std::string_view kBarsDb = "bars.db";
inline constexpr std::string_view kLockName = "bars.db.lock";
inline constexpr std::string_view kCorruptName = "bars.db.corrupt";
inline constexpr std::string_view kMarkerName = "bars.db.open";
inline constexpr std::string_view kBrokenName = "bars.db.broken";

// The process's open marker: held locked for as long as the cache is attached.
struct OpenMarker {
    std::filesystem::path path;
    platform::LockFile file;
};

// Opens bars.db.lock (created, never truncated) and waits for its lock.
CacheResult<platform::LockFile> lock_bar_cache(const std::filesystem::path& dir);
// The same, giving up after `limit`: none then.
CacheResult<std::optional<platform::LockFile>> lock_bar_cache_for(const std::filesystem::path& dir,
                                                                  std::chrono::milliseconds limit);

// "bars.db.open", or "bars.db.open." and an unsigned 32-bit decimal number.
bool is_open_marker_name(std::string_view name);

struct MarkerScan {
    std::vector<std::filesystem::path> stale;  // markers whose owner has gone
    bool attached_elsewhere = false;           // a marker is still locked
};
CacheResult<MarkerScan> scan_open_markers(const std::filesystem::path& dir);

// Removes whatever stands at a name in the cache folder (a link itself; gone
// already is no failure), the folder held from the workspace, so that one
// swapped for a link after the cache's lock was taken is never removed through.
CacheResult<void> remove_cache_file(const std::filesystem::path& file);

// Moves a damaged bars.db aside and removes its companions and the damage marker.
CacheResult<void> rebuild_bar_cache(const std::filesystem::path& dir, bool attached_elsewhere);

// Writes the damage marker, after calling the corruption hook when set.
CacheResult<void> mark_bar_cache_damaged(const std::filesystem::path& dir);
using CorruptionHook = void (*)();
// Set once, before any cache is opened; later calls are ignored.
void set_corruption_hook(CorruptionHook hook);

// "PRAGMA quick_check(1)" on a plain connection; the first row's text.
CacheResult<std::string> bar_cache_quick_check(const std::filesystem::path& db_path);

// Takes the lock file, deals with damage and stale markers (running the
// integrity check when an earlier run may have ended badly), then creates and
// locks this process's marker and stores it in `marker`.
CacheResult<void> attach_bar_cache(const std::filesystem::path& dir, std::optional<OpenMarker>& marker);

CacheResult<bool> cache_file_exists(const std::filesystem::path& path);

}  // namespace orv::data

// The workspace's two lock files: opening them, probing them, and taking the window's.
#include "core/workspace_locks.hpp"

#include "base/diag.hpp"

#include <chrono>
#include <mutex>
#include <utility>

namespace orv::core {

std::expected<platform::LockFile, std::string> open_lock_file(const std::filesystem::path& folder,
                                                              std::string_view name) {
    const std::filesystem::path path = folder / name;
    auto file = platform::LockFile::open(path);
    if (!file) return std::unexpected("couldn't open " + path.string() + ": " + file.error().message());
    return std::move(*file);
}

bool lock_is_held(const std::filesystem::path& folder, std::string_view name) {
    return platform::lock_is_held(folder / name);
}

namespace {

// Said once while the reason stays the same: an import asks again and again.
void tell_unlockable(const std::string& why) {
    static std::mutex told_mutex;
    static std::string told;
    std::lock_guard hold(told_mutex);
    if (std::exchange(told, why) != why) base::write_log_line("WORKSPACE", "the workspace can't be locked: " + why);
}

}  // namespace

std::optional<platform::LockFile> acquire_app_lock(const std::filesystem::path& folder, const base::Clock& clock) {
    auto file = open_lock_file(folder, kAppLockName);
    if (!file) {
        tell_unlockable(file.error());
        return std::nullopt;
    }
    auto got = file->try_lock();
    if (!got) {
        tell_unlockable((folder / kAppLockName).string() + ": " + got.error().message());
        return std::nullopt;
    }
    if (!*got) return std::nullopt;
    auto start = clock.mono();
    while (lock_is_held(folder, kAlertsLockName)) {
        if (clock.mono() - start >= std::chrono::milliseconds(1500)) break;
        clock.sleep_for(std::chrono::milliseconds(25));
    }
    return std::move(*file);
}

}  // namespace orv::core

#include "core/workspace_locks.hpp"

#include <chrono>

namespace orv::core {

std::optional<platform::LockFile> open_lock_file(const std::filesystem::path& folder, std::string_view name) {
    auto file = platform::LockFile::open(folder / name);
    if (!file) return std::nullopt;
    return std::move(*file);
}

bool lock_is_held(const std::filesystem::path& folder, std::string_view name) {
    return platform::lock_is_held(folder / name);
}

std::optional<platform::LockFile> acquire_app_lock(const std::filesystem::path& folder, const base::Clock& clock) {
    auto file = open_lock_file(folder, kAppLockName);
    if (!file) return std::nullopt;
    auto got = file->try_lock();
    if (!got || !*got) return std::nullopt;
    auto start = clock.mono();
    while (lock_is_held(folder, kAlertsLockName)) {
        if (clock.mono() - start >= std::chrono::milliseconds(1500)) break;
        clock.sleep_for(std::chrono::milliseconds(25));
    }
    return file;
}

}  // namespace orv::core

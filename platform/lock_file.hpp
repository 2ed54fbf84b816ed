// Whole-file exclusive locks owned by an open file.
//
// flock locks belong to the open file description, so two opens of the same
// file conflict even inside one process, and closing the file (or the process
// ending for any reason) releases the lock: a crashed holder never leaves a
// stale lock. fcntl record locks are per process and would not give that.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

namespace orv::platform {

class LockFile {
public:
    // Opens `path` for writing, creating it when missing and never truncating
    // it; refuses a link, a pipe, a folder or another user's file in its place
    // (base::open_own_file). The lock's folder is taken as its caller set it
    // (the workspace folder); the second form holds every folder below `root`.
    static std::expected<LockFile, std::error_code> open(const std::filesystem::path& path);
    static std::expected<LockFile, std::error_code> open(const std::filesystem::path& root,
                                                         const std::filesystem::path& path);

    LockFile(LockFile&& other) noexcept;
    LockFile& operator=(LockFile&& other) noexcept;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    ~LockFile();

    // true when the lock was granted, false when another holder has it.
    std::expected<bool, std::error_code> try_lock();
    // Waits as long as it takes.
    std::expected<void, std::error_code> lock();
    // Waits at most `limit`, polling; false when the limit ran out.
    std::expected<bool, std::error_code> lock_for(std::chrono::milliseconds limit);
    void unlock();
    bool held() const { return held_; }

    std::expected<std::uint64_t, std::error_code> length() const;
    std::expected<void, std::error_code> set_length(std::uint64_t bytes);

    int fd() const { return fd_; }

private:
    explicit LockFile(int fd) : fd_(fd) {}
    int fd_ = -1;
    bool held_ = false;
};

// Whether someone else holds the lock on `path`: takes it and lets go at once.
// A file that cannot be opened (or is refused, as by `LockFile::open`) counts
// as not held.
bool lock_is_held(const std::filesystem::path& path);

}  // namespace orv::platform

#include "platform/lock_file.hpp"

#include "base/regular_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace orv::platform {

namespace {
std::error_code last_error() { return {errno, std::generic_category()}; }
}  // namespace

std::expected<LockFile, std::error_code> LockFile::open(const std::filesystem::path& path) {
    return open(path.parent_path(), path);
}

std::expected<LockFile, std::error_code> LockFile::open(const std::filesystem::path& root,
                                                        const std::filesystem::path& path) {
    // The folder may be one another user can write: what a lock's holder
    // writes into it (a record, a length) must land in a file of its own.
    auto fd = base::open_own_file(root, path, O_WRONLY | O_CREAT, 0644);
    if (!fd) return std::unexpected(fd.error());
    return LockFile(*fd);
}

LockFile::LockFile(LockFile&& other) noexcept : fd_(other.fd_), held_(other.held_) {
    other.fd_ = -1;
    other.held_ = false;
}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        held_ = other.held_;
        other.fd_ = -1;
        other.held_ = false;
    }
    return *this;
}

LockFile::~LockFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<bool, std::error_code> LockFile::try_lock() {
    if (held_) return true;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        return std::unexpected(last_error());
    }
    held_ = true;
    return true;
}

std::expected<void, std::error_code> LockFile::lock() {
    if (held_) return {};
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        return std::unexpected(last_error());
    }
    held_ = true;
    return {};
}

std::expected<bool, std::error_code> LockFile::lock_for(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto got = try_lock();
        if (!got || *got) return got;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void LockFile::unlock() {
    if (!held_) return;
    ::flock(fd_, LOCK_UN);
    held_ = false;
}

std::expected<std::uint64_t, std::error_code> LockFile::length() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(st.st_size);
}

std::expected<void, std::error_code> LockFile::set_length(std::uint64_t bytes) {
    if (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) return std::unexpected(last_error());
    return {};
}

bool lock_is_held(const std::filesystem::path& path) {
    auto file = LockFile::open(path);
    if (!file) return false;
    auto got = file->try_lock();
    if (got && *got) {
        file->unlock();
        return false;
    }
    return true;
}

}  // namespace orv::platform

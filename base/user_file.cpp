#include "base/user_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::base {

namespace {

struct Fd {
    int fd = -1;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::unexpected<UserFileError> refuse(UserFileFault fault, std::string message) {
    return std::unexpected(UserFileError{fault, std::move(message)});
}

std::unexpected<UserFileError> refuse_errno(int err) {
    return refuse(err == ENOENT || err == ENOTDIR ? UserFileFault::Missing : UserFileFault::Unreadable,
                  std::strerror(err));
}

std::string size_text(std::size_t bytes) {
    if (bytes >= (std::size_t(1) << 20) && bytes % (std::size_t(1) << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::expected<std::string, UserFileError> read_user_file(const std::filesystem::path& file, std::size_t max_bytes) {
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer.
    Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (in.fd < 0) {
        const int err = errno;
        if (err == EISDIR) return refuse(UserFileFault::NotAFile, "it is a folder");
        return refuse_errno(err);
    }
    struct stat info {};
    if (::fstat(in.fd, &info) != 0) return refuse_errno(errno);
    if (S_ISDIR(info.st_mode)) return refuse(UserFileFault::NotAFile, "it is a folder");
    if (!S_ISREG(info.st_mode)) return refuse(UserFileFault::NotAFile, "it is not a regular file");
    const std::string too_large = "it is larger than " + size_text(max_bytes);
    if (info.st_size > 0 && std::uintmax_t(info.st_size) > max_bytes) return refuse(UserFileFault::TooLarge, too_large);
    // The size may change while reading (and some files report 0), so the bound holds on the bytes read.
    std::string bytes;
    bytes.resize(std::min<std::size_t>(max_bytes, std::size_t(info.st_size)) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > max_bytes) return refuse(UserFileFault::TooLarge, too_large);
            bytes.resize(std::min(max_bytes + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
        }
        const ssize_t n = ::read(in.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuse_errno(errno);
        if (n == 0) break;
        got += std::size_t(n);
    }
    if (got > max_bytes) return refuse(UserFileFault::TooLarge, too_large);
    bytes.resize(got);
    return bytes;
}

}  // namespace orv::base

#include "base/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace orv::base {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

FileReadError failure(FileReadError::Kind kind, std::string text) { return FileReadError{kind, std::move(text)}; }

}  // namespace

std::expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& file, std::size_t max_bytes) {
    using Kind = FileReadError::Kind;
    // Opened without waiting, then asked what it is: a pipe opens at once and is refused.
    Fd f{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (f.fd < 0) {
        const int err = errno;
        if (err == ENOENT) return std::unexpected(failure(Kind::Missing, std::strerror(err)));
        return std::unexpected(failure(Kind::Failed, std::strerror(err)));
    }
    struct stat info {};
    if (::fstat(f.fd, &info) != 0) return std::unexpected(failure(Kind::Failed, std::strerror(errno)));
    if (S_ISDIR(info.st_mode)) return std::unexpected(failure(Kind::NotRegular, "it is a folder"));
    if (!S_ISREG(info.st_mode)) return std::unexpected(failure(Kind::NotRegular, "it is not a regular file"));
    const auto too_large = [&] {
        return std::unexpected(failure(Kind::TooLarge, "it is larger than " + std::to_string(max_bytes) + " bytes"));
    };
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return too_large();
    // The size can change while it is read: the bound holds for what is read.
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > max_bytes) return too_large();
            bytes.resize(std::min(max_bytes + 1, bytes.size() * 2 + 4096));
        }
        const ssize_t n = ::read(f.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(failure(Kind::Failed, std::strerror(errno)));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > max_bytes) return too_large();
    bytes.resize(got);
    return bytes;
}

bool replace_file(const std::filesystem::path& file, std::string_view bytes) {
    auto aside = file;
    aside += ".tmp" + std::to_string(::getpid());
    std::error_code ec;
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::filesystem::remove(aside, ec);
            return false;
        }
    }
    std::filesystem::rename(aside, file, ec);
    if (!ec) return true;
    std::filesystem::remove(aside, ec);
    return false;
}

}  // namespace orv::base

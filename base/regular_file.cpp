#include "base/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

enum class OwnFileProblem { Link = 1, Folder, NotRegular, OtherOwner };

class OwnFileCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "orv.own_file"; }
    std::string message(int value) const override {
        switch (OwnFileProblem(value)) {
            case OwnFileProblem::Link: return "it is a link, not a file of its own";
            case OwnFileProblem::Folder: return "it is a folder";
            case OwnFileProblem::NotRegular: return "it is not a regular file";
            case OwnFileProblem::OtherOwner: return "it belongs to another user";
        }
        return "it is not a file of its own";
    }
};

std::error_code own_file_problem(OwnFileProblem p) {
    static const OwnFileCategory category;
    return {int(p), category};
}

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

std::expected<int, std::error_code> open_own_file(const std::filesystem::path& file, int flags, mode_t mode) {
    // Not waiting: a pipe put in the file's place opens at once (or not at
    // all) and is refused below.
    // Emptied only once it is known to be the user's own.
    const bool truncate = (flags & O_TRUNC) != 0;
    flags &= ~O_TRUNC;
    int fd;
    do {
        fd = ::open(file.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP) return std::unexpected(own_file_problem(OwnFileProblem::Link));
        if (err == EISDIR) return std::unexpected(own_file_problem(OwnFileProblem::Folder));
        // ENXIO: a pipe no one reads, a socket.
        if (err == ENXIO) return std::unexpected(own_file_problem(OwnFileProblem::NotRegular));
        return std::unexpected(std::error_code(err, std::generic_category()));
    }
    Fd opened{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    if (S_ISDIR(info.st_mode)) return std::unexpected(own_file_problem(OwnFileProblem::Folder));
    if (!S_ISREG(info.st_mode)) return std::unexpected(own_file_problem(OwnFileProblem::NotRegular));
    if (info.st_uid != ::geteuid()) return std::unexpected(own_file_problem(OwnFileProblem::OtherOwner));
    if (truncate && ::ftruncate(fd, 0) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    opened.fd = -1;
    return fd;
}

bool replace_file(const std::filesystem::path& file, std::string_view bytes) {
    auto aside = file;
    aside += ".tmp" + std::to_string(::getpid());
    std::error_code ec;
    {
        // The name beside can be guessed: whatever another user planted there is not written through.
        auto fd = open_own_file(aside, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!fd) return false;
        Fd out{*fd};
        std::string_view left = bytes;
        while (!left.empty()) {
            const ssize_t n = ::write(out.fd, left.data(), left.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                std::filesystem::remove(aside, ec);
                return false;
            }
            left.remove_prefix(std::size_t(n));
        }
    }
    std::filesystem::rename(aside, file, ec);
    if (!ec) return true;
    std::filesystem::remove(aside, ec);
    return false;
}

}  // namespace orv::base

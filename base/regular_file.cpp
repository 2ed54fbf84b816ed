#include "base/regular_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace orv::base {

namespace {

namespace fs = std::filesystem;

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            if (fd >= 0) ::close(fd);
            fd = std::exchange(o.fd, -1);
        }
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

enum class OwnFileProblem {
    Link = 1,
    Folder,
    NotRegular,
    OtherOwner,
    HardLink,
    FolderLink,
    FolderOtherOwner,
    NotFolder,
    Outside
};

class OwnFileCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "orv.own_file"; }
    std::string message(int value) const override {
        switch (OwnFileProblem(value)) {
            case OwnFileProblem::Link: return "it is a link, not a file of its own";
            case OwnFileProblem::Folder: return "it is a folder";
            case OwnFileProblem::NotRegular: return "it is not a regular file";
            case OwnFileProblem::OtherOwner: return "it belongs to another user";
            case OwnFileProblem::HardLink: return "it is a hard link, another name of a file elsewhere";
            case OwnFileProblem::FolderLink: return "a folder on its path is a link, not a folder of its own";
            case OwnFileProblem::FolderOtherOwner: return "a folder on its path belongs to another user";
            case OwnFileProblem::NotFolder: return "a folder on its path is not a folder";
            case OwnFileProblem::Outside: return "it is not inside the folder it belongs in";
        }
        return "it is not a file of its own";
    }
};

std::error_code own_file_problem(OwnFileProblem p) {
    static const OwnFileCategory category;
    return {int(p), category};
}

std::error_code system_error_code(int err) { return {err, std::generic_category()}; }

// What stopped the walk to a kept file: the problem, and the folder it is
// in (relative to the root) when a folder on the path was the problem.
struct Refusal {
    std::error_code code;
    std::string folder;

    bool missing() const { return code == std::errc::no_such_file_or_directory; }
    bool about_folder() const {
        return code.category() == own_file_problem(OwnFileProblem::Link).category() &&
               (code.value() == int(OwnFileProblem::FolderLink) ||
                code.value() == int(OwnFileProblem::FolderOtherOwner) ||
                code.value() == int(OwnFileProblem::NotFolder));
    }
    std::string text() const {
        if (folder.empty() || !about_folder()) return code.message();
        switch (OwnFileProblem(code.value())) {
            case OwnFileProblem::FolderLink: return "the folder " + folder + " is a link, not a folder of its own";
            case OwnFileProblem::FolderOtherOwner: return "the folder " + folder + " belongs to another user";
            default: return folder + " is not a folder";
        }
    }
};

std::unexpected<Refusal> refused(OwnFileProblem p, std::string folder = {}) {
    return std::unexpected(Refusal{own_file_problem(p), std::move(folder)});
}
std::unexpected<Refusal> refused_errno(int err) { return std::unexpected(Refusal{system_error_code(err), {}}); }

// The folder a kept file lies in, held open, and the file's name in it.
struct Held {
    Fd folder;
    std::string name;
};

// The parts of `file` below `root`; empty when it is not inside it.
std::vector<std::string> parts_below(const fs::path& root, const fs::path& file) {
    const fs::path rel = file.lexically_normal().lexically_relative(root.lexically_normal());
    std::vector<std::string> parts;
    for (const fs::path& p : rel) {
        const std::string s = p.string();
        if (s.empty() || s == "." || s == ".." || s == "/") return {};
        parts.push_back(s);
    }
    return parts;
}

int open_folder_at(int at, const char* name) {
    int fd;
    do {
        fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens the root (as the user set it, a link followed) and each folder below
// it without following a link, checking each is the user's own; makes the
// missing ones below the root when `make`, and the root when `make_root`.
std::expected<Held, Refusal> hold_folder_of(const fs::path& root, const fs::path& file, bool make,
                                            bool make_root = false) {
    std::vector<std::string> parts = parts_below(root, file);
    if (parts.empty()) return refused(OwnFileProblem::Outside);
    const std::string root_name = root.empty() ? std::string(".") : root.string();
    Fd at{::open(root_name.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC)};
    if (at.fd < 0 && errno == ENOENT && make_root) {
        std::error_code ec;
        fs::create_directories(root, ec);
        at = Fd{::open(root_name.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC)};
    }
    if (at.fd < 0) return refused_errno(errno);
    std::string shown;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const char* part = parts[i].c_str();
        shown += (shown.empty() ? "" : "/") + parts[i];
        int next = open_folder_at(at.fd, part);
        if (next < 0 && errno == ENOENT && make) {
            if (::mkdirat(at.fd, part, 0777) != 0 && errno != EEXIST) return refused_errno(errno);
            next = open_folder_at(at.fd, part);
        }
        if (next < 0) {
            const int err = errno;
            struct stat st {};
            if (err != ENOENT && ::fstatat(at.fd, part, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISLNK(st.st_mode)) return refused(OwnFileProblem::FolderLink, shown);
                if (!S_ISDIR(st.st_mode)) return refused(OwnFileProblem::NotFolder, shown);
            }
            return refused_errno(err);
        }
        at = Fd{next};
        struct stat st {};
        if (::fstat(at.fd, &st) != 0) return refused_errno(errno);
        if (st.st_uid != ::geteuid()) return refused(OwnFileProblem::FolderOtherOwner, shown);
    }
    return Held{std::move(at), std::move(parts.back())};
}

// What stands at `name` and is no file of the user's own to replace; nothing
// when the name is free or holds such a file.
std::optional<Refusal> not_replaceable(int folder, const std::string& name,
                                       std::optional<struct stat>* seen = nullptr) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return Refusal{system_error_code(errno), {}};
    }
    if (seen) *seen = st;
    if (S_ISLNK(st.st_mode)) return Refusal{own_file_problem(OwnFileProblem::Link), {}};
    if (S_ISDIR(st.st_mode)) return Refusal{own_file_problem(OwnFileProblem::Folder), {}};
    if (!S_ISREG(st.st_mode)) return Refusal{own_file_problem(OwnFileProblem::NotRegular), {}};
    if (st.st_uid != ::geteuid()) return Refusal{own_file_problem(OwnFileProblem::OtherOwner), {}};
    if (st.st_nlink > 1) return Refusal{own_file_problem(OwnFileProblem::HardLink), {}};
    return std::nullopt;
}

// Checks an opened kept file: a regular file of the user's own with no other name.
std::optional<std::error_code> not_own(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return own_file_problem(OwnFileProblem::Folder);
    if (!S_ISREG(info.st_mode)) return own_file_problem(OwnFileProblem::NotRegular);
    if (info.st_uid != ::geteuid()) return own_file_problem(OwnFileProblem::OtherOwner);
    if (info.st_nlink > 1) return own_file_problem(OwnFileProblem::HardLink);
    return std::nullopt;
}

FileReadError failure(FileReadError::Kind kind, std::string text) { return FileReadError{kind, std::move(text)}; }

FileReadError read_refusal(const Refusal& r) {
    using Kind = FileReadError::Kind;
    if (r.missing()) return failure(Kind::Missing, r.code.message());
    if (r.code.category() != own_file_problem(OwnFileProblem::Link).category()) return failure(Kind::Failed, r.text());
    const auto p = OwnFileProblem(r.code.value());
    if (p == OwnFileProblem::Folder || p == OwnFileProblem::NotRegular) return failure(Kind::NotRegular, r.text());
    return failure(Kind::Refused, r.text());
}

// The rest of an opened file, at most `max_bytes` of it.
std::expected<std::string, FileReadError> read_opened(int fd, const struct stat& info, std::size_t max_bytes) {
    using Kind = FileReadError::Kind;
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
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(failure(Kind::Failed, std::strerror(errno)));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > max_bytes) return too_large();
    bytes.resize(got);
    return bytes;
}

std::string random_tag() {
    static std::atomic<std::uint32_t> counter{0};
    std::uint32_t r = 0;
    if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r))
        r = static_cast<std::uint32_t>(::getpid()) * 2654435761u;
    r ^= counter.fetch_add(0x9E3779B9u);
    char out[9];
    std::snprintf(out, sizeof out, "%08x", r);
    return out;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// Renames without replacing anything at `to`; where the file system cannot
// say so in one step, a second name is made and the first taken away.
int rename_no_replace(int from_folder, const char* from, int to_folder, const char* to) {
    if (::renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (::linkat(from_folder, from, to_folder, to, 0) == 0) return ::unlinkat(from_folder, from, 0);
    if (errno != EPERM) return -1;
    // A folder has no second name: checked, then renamed.
    struct stat st {};
    if (::fstatat(to_folder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(from_folder, from, to_folder, to);
}

// Removes what stands at `name` in the folder `at`: a folder with all inside
// it, each folder opened below the one before without following a link.
int remove_tree_at(int at, const char* name, int depth) {
    if (::unlinkat(at, name, 0) == 0) return 0;
    if (errno != EISDIR && errno != EPERM) return -1;
    if (depth > 64) {
        errno = ELOOP;
        return -1;
    }
    const int inside = open_folder_at(at, name);
    if (inside < 0) return -1;
    DIR* dir = ::fdopendir(inside);
    if (!dir) {
        ::close(inside);
        return -1;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    int failed = 0;
    for (const std::string& n : names)
        if (remove_tree_at(::dirfd(dir), n.c_str(), depth + 1) != 0 && errno != ENOENT) failed = errno;
    ::closedir(dir);
    if (failed != 0) {
        errno = failed;
        return -1;
    }
    return ::unlinkat(at, name, AT_REMOVEDIR);
}

// A name of a second attempt: "-" and the eight hex digits `random_tag` makes.
bool tagged(std::string_view rest) {
    return rest.size() == 9 && rest[0] == '-' && std::all_of(rest.begin() + 1, rest.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The names a write of one file goes through: `first`, or `first` and a tag.
bool temp_name_of(std::string_view name, std::string_view first) {
    return name == first || (name.starts_with(first) && tagged(name.substr(first.size())));
}

bool has_temporary_ending(std::string_view name) {
    for (std::string_view ending : kWriteTemporaryEndings)
        if (name.size() > ending.size() && name.ends_with(ending)) return true;
    return false;
}

// A name some write goes through first: a name and one of the endings, perhaps tagged.
bool write_temporary_name(std::string_view name) {
    if (has_temporary_ending(name)) return true;
    return name.size() > 9 && tagged(name.substr(name.size() - 9)) &&
           has_temporary_ending(name.substr(0, name.size() - 9));
}

// The names in an opened folder that `wanted` takes.
template <class Wanted>
std::vector<std::string> names_in(int folder, Wanted&& wanted) {
    std::vector<std::string> names;
    const int listed = ::dup(folder);
    if (listed < 0) return names;
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return names;
    }
    while (const dirent* e = ::readdir(dir))
        if (wanted(std::string_view(e->d_name))) names.emplace_back(e->d_name);
    ::closedir(dir);
    return names;
}

// A write killed between making its temporary file and renaming it leaves
// that file behind. It is taken away only when it is a regular file of the
// user's own with no other name (a link, a pipe, a folder or another user's
// file stays), and only when no write still holds it (a live write holds a
// lock on its temporary file until it is renamed or gone).
bool take_leftover(int folder, const std::string& name) {
    Fd f{::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat info {};
    if (f.fd < 0 || ::fstat(f.fd, &info) != 0 || not_own(info)) return false;
    if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0) return false;
    // Still the file just looked at, not another put at the name meanwhile.
    struct stat now {};
    return ::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == info.st_dev &&
           now.st_ino == info.st_ino && ::unlinkat(folder, name.c_str(), 0) == 0;
}

// The next write of a file takes away what killed writes of it left.
void remove_leftovers(int folder, const std::string& first) {
    for (const std::string& name : names_in(folder, [&](std::string_view n) { return temp_name_of(n, first); }))
        (void)take_leftover(folder, name);
}

// An entry as fstatat tells it, a link not followed.
OwnEntry entry_of(std::string name, const struct stat& st) {
    OwnEntry e;
    e.name = std::move(name);
    if (S_ISREG(st.st_mode)) e.kind = OwnEntry::Kind::File;
    else if (S_ISDIR(st.st_mode)) e.kind = OwnEntry::Kind::Folder;
    else if (S_ISLNK(st.st_mode)) e.kind = OwnEntry::Kind::Link;
    else e.kind = OwnEntry::Kind::Other;
    e.size = static_cast<std::uintmax_t>(st.st_size);
    e.mode = st.st_mode & 07777;
    e.own = st.st_uid == ::geteuid() && (S_ISDIR(st.st_mode) || st.st_nlink <= 1);
    e.device = static_cast<std::uint64_t>(st.st_dev);
    e.inode = static_cast<std::uint64_t>(st.st_ino);
    using namespace std::chrono;
    const sys_time<nanoseconds> sys{seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)};
    e.written = time_point_cast<fs::file_time_type::duration>(file_clock::from_sys(sys));
    return e;
}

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
    return read_opened(f.fd, info, max_bytes);
}

std::expected<std::string, FileReadError> read_own_file(const std::filesystem::path& root,
                                                        const std::filesystem::path& file, std::size_t max_bytes) {
    using Kind = FileReadError::Kind;
    auto held = hold_folder_of(root, file, false);
    if (!held) return std::unexpected(read_refusal(held.error()));
    int fd;
    do {
        fd = ::openat(held->folder.fd, held->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return std::unexpected(failure(Kind::Missing, std::strerror(err)));
        if (err == ELOOP) return std::unexpected(read_refusal(Refusal{own_file_problem(OwnFileProblem::Link), {}}));
        // ENXIO: a socket.
        if (err == ENXIO) return std::unexpected(failure(Kind::NotRegular, "it is not a regular file"));
        return std::unexpected(failure(Kind::Failed, std::strerror(err)));
    }
    Fd f{fd};
    struct stat info {};
    if (::fstat(f.fd, &info) != 0) return std::unexpected(failure(Kind::Failed, std::strerror(errno)));
    if (auto problem = not_own(info)) return std::unexpected(read_refusal(Refusal{*problem, {}}));
    return read_opened(f.fd, info, max_bytes);
}

std::expected<void, std::string> check_own_file(const std::filesystem::path& root, const std::filesystem::path& file) {
    auto held = hold_folder_of(root, file, false);
    if (!held) return std::unexpected(held.error().text());
    if (auto r = not_replaceable(held->folder.fd, held->name)) return std::unexpected(r->text());
    return {};
}

std::expected<int, std::error_code> open_own_file(const std::filesystem::path& root, const std::filesystem::path& file,
                                                  int flags, mode_t mode) {
    auto held = hold_folder_of(root, file, (flags & O_CREAT) != 0);
    if (!held) return std::unexpected(held.error().code);
    // Not waiting: a pipe put in the file's place opens at once (or not at
    // all) and is refused below. Emptied only once it is known to be the
    // user's own.
    const bool truncate = (flags & O_TRUNC) != 0;
    flags &= ~O_TRUNC;
    int fd;
    do {
        fd =
            ::openat(held->folder.fd, held->name.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP) return std::unexpected(own_file_problem(OwnFileProblem::Link));
        if (err == EISDIR) return std::unexpected(own_file_problem(OwnFileProblem::Folder));
        // ENXIO: a pipe no one reads, a socket.
        if (err == ENXIO) return std::unexpected(own_file_problem(OwnFileProblem::NotRegular));
        return std::unexpected(system_error_code(err));
    }
    Fd opened{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(system_error_code(errno));
    if (auto problem = not_own(info)) return std::unexpected(*problem);
    if (truncate && ::ftruncate(fd, 0) != 0) return std::unexpected(system_error_code(errno));
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return opened.release();
}

std::expected<OwnFileWrite, std::string> OwnFileWrite::begin(const std::filesystem::path& root,
                                                             const std::filesystem::path& file,
                                                             const WriteOptions& options) {
    auto held = hold_folder_of(root, file, true, options.make_root);
    if (!held) return std::unexpected(held.error().text());
    std::optional<struct stat> old;
    if (auto r = not_replaceable(held->folder.fd, held->name, &old)) return std::unexpected(r->text());
    if (old && !options.replace) return std::unexpected(std::string(std::strerror(EEXIST)));
    const mode_t mode = options.keep_mode && old ? (old->st_mode & 07777) : options.mode;
    const std::string first = options.temp_name.empty() ? held->name + ".part" : options.temp_name;
    // Else a killed write's leftover would never be known for one at a start.
    if (!has_temporary_ending(first) || first.find('/') != std::string::npos)
        return std::unexpected("the name " + first + " is no name a write goes through first");
    remove_leftovers(held->folder.fd, first);
    OwnFileWrite w;
    for (int attempt = 0; attempt < 16 && w.file_ < 0; ++attempt) {
        // The first name can be guessed: whatever stands there is left alone and another is taken.
        std::string name = attempt == 0 ? first : first + "-" + random_tag();
        int fd;
        do {
            fd = ::openat(held->folder.fd, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST) return std::unexpected(std::string(std::strerror(errno)));
        if (fd < 0) continue;
        // Held until renamed or gone, so that no other write takes it for a
        // leftover; one that did take it away first is left and another made.
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        struct stat made {};
        if (locked != 0 || ::fstat(fd, &made) != 0) {
            const std::string why = std::strerror(errno);
            ::unlinkat(held->folder.fd, name.c_str(), 0);
            ::close(fd);
            return std::unexpected(why);
        }
        if (made.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        w.file_ = fd;
        w.temp_ = std::move(name);
    }
    if (w.file_ < 0) return std::unexpected(std::string(std::strerror(EEXIST)));
    if (options.keep_mode && old) (void)::fchmod(w.file_, mode);
    w.folder_ = held->folder.release();
    w.name_ = std::move(held->name);
    w.replace_ = options.replace;
    w.sync_ = options.sync;
    return w;
}

OwnFileWrite::OwnFileWrite(OwnFileWrite&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      file_(std::exchange(other.file_, -1)),
      name_(std::move(other.name_)),
      temp_(std::exchange(other.temp_, {})),
      replace_(other.replace_),
      sync_(other.sync_) {}

OwnFileWrite& OwnFileWrite::operator=(OwnFileWrite&& other) noexcept {
    if (this != &other) {
        discard();
        folder_ = std::exchange(other.folder_, -1);
        file_ = std::exchange(other.file_, -1);
        name_ = std::move(other.name_);
        temp_ = std::exchange(other.temp_, {});
        replace_ = other.replace_;
        sync_ = other.sync_;
    }
    return *this;
}

OwnFileWrite::~OwnFileWrite() { discard(); }

void OwnFileWrite::discard() {
    if (file_ >= 0) ::close(std::exchange(file_, -1));
    if (folder_ >= 0 && !temp_.empty()) ::unlinkat(folder_, temp_.c_str(), 0);
    temp_.clear();
    if (folder_ >= 0) ::close(std::exchange(folder_, -1));
}

std::expected<void, std::string> OwnFileWrite::write(std::string_view bytes) {
    if (file_ < 0) return std::unexpected(std::string(std::strerror(EBADF)));
    if (!write_all(file_, bytes)) {
        const std::string why = std::strerror(errno);
        discard();
        return std::unexpected(why);
    }
    return {};
}

std::expected<void, std::string> OwnFileWrite::commit() {
    auto fail = [&](std::string why) -> std::expected<void, std::string> {
        discard();
        return std::unexpected(std::move(why));
    };
    if (file_ < 0 || folder_ < 0) return fail(std::strerror(EBADF));
    if (sync_ && ::fsync(file_) != 0) return fail(std::strerror(errno));
    // Looked at again: a link, a pipe or a folder put at the name meanwhile is refused too.
    if (auto r = not_replaceable(folder_, name_)) return fail(r->text());
    // Renamed while still open, so that the lock that marks it as a live write holds until then.
    const int moved = replace_ ? ::renameat(folder_, temp_.c_str(), folder_, name_.c_str())
                               : rename_no_replace(folder_, temp_.c_str(), folder_, name_.c_str());
    if (moved != 0) return fail(std::strerror(errno));
    temp_.clear();
    if (::close(std::exchange(file_, -1)) != 0) return fail(std::strerror(errno));
    // The new name must survive a power cut too.
    if (sync_) (void)::fsync(folder_);
    ::close(std::exchange(folder_, -1));
    return {};
}

std::expected<void, std::string> write_own_file(const std::filesystem::path& root, const std::filesystem::path& file,
                                                std::string_view bytes, const WriteOptions& options) {
    auto w = OwnFileWrite::begin(root, file, options);
    if (!w) return std::unexpected(w.error());
    if (auto written = w->write(bytes); !written) return written;
    return w->commit();
}

std::expected<void, std::string> move_own_file(const std::filesystem::path& root, const std::filesystem::path& file,
                                               std::string_view new_name) {
    const std::string to(new_name);
    if (to.empty() || to.find('/') != std::string::npos || to == "." || to == "..")
        return std::unexpected(own_file_problem(OwnFileProblem::Outside).message());
    return move_own_file_to(root, file, file.parent_path() / to);
}

std::expected<void, std::string> move_own_file_to(const std::filesystem::path& root, const std::filesystem::path& file,
                                                  const std::filesystem::path& to) {
    auto from = hold_folder_of(root, file, false);
    if (!from) return std::unexpected(from.error().text());
    auto into = hold_folder_of(root, to, false);
    if (!into) return std::unexpected(into.error().text());
    if (rename_no_replace(from->folder.fd, from->name.c_str(), into->folder.fd, into->name.c_str()) != 0)
        return std::unexpected(std::string(std::strerror(errno)));
    (void)::fsync(into->folder.fd);
    if (file.parent_path().lexically_normal() != to.parent_path().lexically_normal()) (void)::fsync(from->folder.fd);
    return {};
}

std::expected<void, std::string> remove_own_file(const std::filesystem::path& root, const std::filesystem::path& file,
                                                 bool folder_too) {
    auto held = hold_folder_of(root, file, false);
    if (!held) {
        if (held.error().missing()) return {};
        return std::unexpected(held.error().text());
    }
    if (folder_too) {
        if (remove_tree_at(held->folder.fd, held->name.c_str(), 0) != 0 && errno != ENOENT)
            return std::unexpected(std::string(std::strerror(errno)));
        return {};
    }
    if (::unlinkat(held->folder.fd, held->name.c_str(), 0) != 0 && errno != ENOENT)
        return std::unexpected(errno == EISDIR ? own_file_problem(OwnFileProblem::Folder).message()
                                               : std::string(std::strerror(errno)));
    return {};
}

std::expected<void, std::string> make_own_folder(const std::filesystem::path& root,
                                                 const std::filesystem::path& folder) {
    // Made as the folders of a name inside it.
    auto held = hold_folder_of(root, folder / "-", true, true);
    if (!held) return std::unexpected(held.error().text());
    return {};
}

std::expected<void, std::string> remove_own_empty_folder(const std::filesystem::path& root,
                                                         const std::filesystem::path& folder) {
    auto held = hold_folder_of(root, folder, false);
    if (!held) return std::unexpected(held.error().text());
    if (::unlinkat(held->folder.fd, held->name.c_str(), AT_REMOVEDIR) == 0) return {};
    const int err = errno;
    struct stat st {};
    if (err == ENOTDIR && ::fstatat(held->folder.fd, held->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return std::unexpected(S_ISLNK(st.st_mode) ? own_file_problem(OwnFileProblem::Link).message()
                                                   : std::string("it is not a folder"));
    if (err == ENOTEMPTY || err == EEXIST) return std::unexpected(std::string("it is not empty"));
    return std::unexpected(std::string(std::strerror(err)));
}

std::vector<std::string> remove_write_leftovers(const std::filesystem::path& root,
                                                const std::filesystem::path& folder) {
    // Held as the folder of a name inside it.
    auto held = hold_folder_of(root, folder / "-", false);
    if (!held) return {};
    std::vector<std::string> taken;
    for (const std::string& name : names_in(held->folder.fd, write_temporary_name))
        if (take_leftover(held->folder.fd, name)) taken.push_back(name);
    return taken;
}

}  // namespace orv::base

namespace orv::base {

std::expected<std::vector<OwnEntry>, FileReadError> list_own_folder(const std::filesystem::path& root,
                                                                    const std::filesystem::path& folder,
                                                                    std::size_t max_entries) {
    using Kind = FileReadError::Kind;
    // Held as the folder of a name inside it: the folder itself is opened
    // from the one above without following a link, never waiting on a pipe.
    auto held = hold_folder_of(root, folder / "-", false);
    if (!held) {
        const Refusal& r = held.error();
        // The folder asked for itself: a link, a file or a pipe at its name.
        const std::string asked = folder.lexically_normal().lexically_relative(root.lexically_normal()).string();
        if (r.about_folder() && !r.folder.empty() && r.folder == asked) {
            if (r.code.value() == int(OwnFileProblem::FolderLink))
                return std::unexpected(failure(Kind::Refused, own_file_problem(OwnFileProblem::Link).message()));
            if (r.code.value() == int(OwnFileProblem::NotFolder))
                return std::unexpected(failure(Kind::NotRegular, "it is not a folder"));
        }
        return std::unexpected(read_refusal(r));
    }
    const int listed = ::dup(held->folder.fd);
    if (listed < 0) return std::unexpected(failure(Kind::Failed, std::strerror(errno)));
    DIR* dir = ::fdopendir(listed);
    if (!dir) {
        const int err = errno;
        ::close(listed);
        return std::unexpected(failure(Kind::Failed, std::strerror(err)));
    }
    std::vector<OwnEntry> entries;
    std::optional<FileReadError> failed;
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (entries.size() >= max_entries) {
            failed = failure(Kind::TooLarge, "it holds more than " + std::to_string(max_entries) + " entries");
            break;
        }
        struct stat st {};
        // Gone between the listing and the look: not there.
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.push_back(entry_of(e->d_name, st));
        errno = 0;
    }
    if (!failed && errno != 0) failed = failure(Kind::Failed, std::strerror(errno));
    ::closedir(dir);
    if (failed) return std::unexpected(std::move(*failed));
    return entries;
}

std::expected<OwnEntry, FileReadError> look_at_own_file(const std::filesystem::path& root,
                                                        const std::filesystem::path& file, LinkAtName link) {
    auto held = hold_folder_of(root, file, false);
    if (!held) {
        if (held.error().missing()) return OwnEntry{};
        return std::unexpected(read_refusal(held.error()));
    }
    struct stat st {};
    const int follow = link == LinkAtName::Followed ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(held->folder.fd, held->name.c_str(), &st, follow) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return OwnEntry{.kind = OwnEntry::Kind::Missing, .name = held->name};
        return std::unexpected(failure(FileReadError::Kind::Failed, std::strerror(errno)));
    }
    return entry_of(std::move(held->name), st);
}

std::expected<void, std::string> make_named_folder(const std::filesystem::path& folder,
                                                   const std::filesystem::path& held) {
    if (!held.empty() && !parts_below(held, folder).empty()) return make_own_folder(held, folder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(ec.message());
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return std::unexpected(std::string(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode)) return std::unexpected(std::string("it is not a folder"));
    return {};
}

}  // namespace orv::base

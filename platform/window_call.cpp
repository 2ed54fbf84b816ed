#include "platform/window_call.hpp"

#include "base/regular_file.hpp"
#include "base/thread.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orv::platform {

namespace {

constexpr std::string_view kWindowCall = "raise\n";
constexpr std::string_view kWindowAnswer = "ok\n";

// FNV-1a: the same in every build, so an older and a newer program find each other.
std::uint64_t stable_hash(std::string_view text) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

struct CallFd {
    int fd = -1;
    explicit CallFd(int f) : fd(f) {}
    CallFd(const CallFd&) = delete;
    CallFd& operator=(const CallFd&) = delete;
    ~CallFd() {
        if (fd >= 0) ::close(fd);
    }
};

// The address of a socket file; none when the path is too long for one.
std::optional<socklen_t> file_address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path || path.find('\0') != std::string::npos)
        return std::nullopt;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
}

// Reads until `want` arrived, the peer closed, or `limit` ran out.
bool read_answer(int fd, std::string_view want, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string got;
    while (got.size() < want.size()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char buf[16];
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, want.size() - got.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got.append(buf, std::size_t(n));
    }
    return got == want;
}

bool send_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(std::size_t(n));
    }
    return true;
}

}  // namespace

std::uint32_t current_user_id() { return std::uint32_t(::getuid()); }

std::string window_call_name(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::weakly_canonical(folder, ec);
    if (ec) full = std::filesystem::absolute(folder, ec);
    // The user's id keeps two users' windows on one machine apart.
    return fmt::format("orvantis-window-{}-{:016x}", current_user_id(), stable_hash(full.lexically_normal().string()));
}

std::optional<std::string> private_folder_problem(const struct stat& st, std::uint32_t uid, std::string_view shown) {
    if (S_ISLNK(st.st_mode)) return fmt::format("{} is a link, not a folder of its own", shown);
    if (!S_ISDIR(st.st_mode)) return fmt::format("{} is not a folder", shown);
    if (std::uint32_t(st.st_uid) != uid)
        return fmt::format("{} belongs to another user (user id {})", shown, std::uint32_t(st.st_uid));
    if ((st.st_mode & 0077) != 0 || (st.st_mode & 0700) != 0700)
        return fmt::format("{} is not the user's alone (mode {:04o}, not 0700)", shown, unsigned(st.st_mode & 07777));
    return std::nullopt;
}

std::expected<void, std::string> check_private_folder(const std::filesystem::path& folder, std::uint32_t uid,
                                                      bool make) {
    const std::string shown = folder.string();
    struct stat st {};
    if (::lstat(shown.c_str(), &st) != 0) {
        if (errno != ENOENT || !make) return std::unexpected(fmt::format("{}: {}", shown, std::strerror(errno)));
        // Made open to its owner alone; whatever is found there after is checked as any other.
        if (::mkdir(shown.c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(fmt::format("couldn't make {}: {}", shown, std::strerror(errno)));
        if (::lstat(shown.c_str(), &st) != 0)
            return std::unexpected(fmt::format("{}: {}", shown, std::strerror(errno)));
    }
    if (auto problem = private_folder_problem(st, uid, shown)) return std::unexpected(std::move(*problem));
    return {};
}

std::expected<CallFolder, std::string> window_call_folder(const char* runtime_dir,
                                                          const std::filesystem::path& fallback, bool make_fresh,
                                                          std::uint32_t uid) {
    // Room for the socket's own name after the folder's.
    constexpr std::size_t kMaxFolderLength = sizeof(sockaddr_un::sun_path) - 48;
    // mkdtemp's "-XXXXXX" after the fixed name.
    constexpr std::size_t kFreshSuffix = 7;
    std::string refused;
    if (runtime_dir != nullptr && *runtime_dir != '\0') {
        const std::filesystem::path run(runtime_dir);
        if (!run.is_absolute()) refused = fmt::format("{} is not an absolute path", run.string());
        else if (run.string().size() > kMaxFolderLength) refused = fmt::format("{} is too long a path", run.string());
        else if (auto ok = check_private_folder(run, uid, false); !ok) refused = ok.error();
        else return CallFolder{run};
    }
    const auto told = [&](const std::string& problem) { return refused.empty() ? problem : refused + "; " + problem; };
    if (fallback.string().size() + kFreshSuffix > kMaxFolderLength)
        return std::unexpected(told(fmt::format("{} is too long a path", fallback.string())));
    auto ok = check_private_folder(fallback, uid, true);
    if (ok) return CallFolder{fallback};
    if (!make_fresh) return std::unexpected(told(ok.error()));
    // Another local user (or anything else) holds the fixed name: a folder
    // of a name no one can know beforehand, made private to this user.
    std::string fresh = fallback.string() + "-XXXXXX";
    if (::mkdtemp(fresh.data()) == nullptr)
        return std::unexpected(told(ok.error() + "; couldn't make a folder beside it: " + std::strerror(errno)));
    if (auto made = check_private_folder(fresh, uid, false); !made) {
        ::rmdir(fresh.c_str());
        return std::unexpected(told(ok.error() + "; " + made.error()));
    }
    return CallFolder{fresh, true};
}

WindowCallPlace WindowCallPlace::of_this_process() {
    WindowCallPlace place;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR")) place.runtime_dir = run;
    place.fallback = std::filesystem::path("/tmp") / fmt::format("orvantis-{}", current_user_id());
    return place;
}

std::expected<WindowCallSocket, std::string> window_call_socket(const std::filesystem::path& folder,
                                                                const WindowCallPlace& place, bool make_fresh) {
    auto calls =
        window_call_folder(place.runtime_dir ? place.runtime_dir->c_str() : nullptr, place.fallback, make_fresh);
    if (!calls) return std::unexpected(std::move(calls.error()));
    return WindowCallSocket{(calls->path / window_call_name(folder)).string(), calls->fresh};
}

namespace {
constexpr std::string_view kRecordPrefix = "call ";
constexpr std::size_t kMaxRecord = 4096;
}  // namespace

std::expected<void, std::string> record_window_call(int lock_fd, std::string_view socket) {
    struct stat st {};
    if (::fstat(lock_fd, &st) != 0) return std::unexpected(std::string(std::strerror(errno)));
    // Written only into a file of the user's own, whoever opened the descriptor.
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("the lock file is not a regular file"));
    if (st.st_uid != ::geteuid())
        return std::unexpected(fmt::format("the lock file belongs to another user (user id {})", unsigned(st.st_uid)));
    // What a second start trusts must be the user's alone to write.
    if ((st.st_mode & 022) != 0 && ::fchmod(lock_fd, st.st_mode & 07755) != 0)
        return std::unexpected(fmt::format("couldn't make the lock file the user's alone: {}", std::strerror(errno)));
    const std::string line = std::string(kRecordPrefix) + std::string(socket) + "\n";
    if (::ftruncate(lock_fd, 0) != 0) return std::unexpected(std::string(std::strerror(errno)));
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::pwrite(lock_fd, line.data() + done, line.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::unexpected(std::string(std::strerror(errno)));
        done += std::size_t(n);
    }
    return {};
}

std::optional<std::string> recorded_window_call(const std::filesystem::path& lock_file,
                                                const std::filesystem::path& folder, std::uint32_t uid) {
    // Read as any kept file is: no link on its path, no pipe, no second name of another file.
    auto opened = base::open_own_file(folder, lock_file, O_RDONLY);
    if (!opened) return std::nullopt;
    CallFd fd(*opened);
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint32_t(st.st_uid) != uid || (st.st_mode & 022) != 0)
        return std::nullopt;
    char buf[kMaxRecord];
    const ssize_t n = ::pread(fd.fd, buf, sizeof buf, 0);
    if (n <= 0) return std::nullopt;
    std::string_view text(buf, std::size_t(n));
    if (!text.starts_with(kRecordPrefix) || !text.ends_with('\n')) return std::nullopt;
    text.remove_prefix(kRecordPrefix.size());
    text.remove_suffix(1);
    const std::filesystem::path socket(text);
    if (text.find('\n') != std::string_view::npos || !socket.is_absolute() ||
        socket.filename() != window_call_name(folder) || !check_private_folder(socket.parent_path(), uid, false))
        return std::nullopt;
    return std::string(text);
}

struct WindowCallListener::Shared {
    std::string path;
    dev_t device = 0;  // of the socket file this listener made, removed only while it is still that one
    ino_t inode = 0;
    int listen_fd = -1;
    int wake[2] = {-1, -1};
    std::function<void()> on_call;
    WindowCallOptions options;
    base::NamedThread thread;
    ~Shared() {
        for (const int fd : {listen_fd, wake[0], wake[1]})
            if (fd >= 0) ::close(fd);
        struct stat st {};
        if (inode != 0 && ::lstat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
            ::unlink(path.c_str());
        // Only an empty folder goes.
        if (options.own_folder && !path.empty()) ::rmdir(std::filesystem::path(path).parent_path().c_str());
    }
};

namespace {

// Callers waited for at the same time; a further one pushes out the one that
// has waited longest.
constexpr std::size_t kMaxWaitingCallers = 16;

// A caller accepted but not yet answered.
struct WaitingCaller {
    int fd = -1;
    std::string got;
    std::chrono::steady_clock::time_point deadline;
};

std::optional<std::uint32_t> peer_uid(int fd) {
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || len != sizeof peer) return std::nullopt;
    return std::uint32_t(peer.uid);
}

// Reads what the caller sent so far; true when the caller is done with
// (answered, hung up on, or gone) and its socket can close.
bool read_call(WaitingCaller& c, const std::function<void()>& on_call) {
    for (;;) {
        char buf[16];
        const ssize_t n = ::read(c.fd, buf, std::min(sizeof buf, kWindowCall.size() - c.got.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        if (n <= 0) return true;
        c.got.append(buf, std::size_t(n));
        if (!kWindowCall.starts_with(c.got)) return true;
        if (c.got.size() < kWindowCall.size()) continue;
        if (on_call) on_call();
        (void)send_all(c.fd, kWindowAnswer);
        return true;
    }
}

void serve_calls(WindowCallListener::Shared& s) {
    const std::uint32_t trusted = s.options.trusted_uid.value_or(current_user_id());
    std::vector<WaitingCaller> waiting;
    std::vector<pollfd> polled;
    const auto drop = [&](std::size_t i) {
        ::close(waiting[i].fd);
        waiting.erase(waiting.begin() + std::ptrdiff_t(i));
    };
    for (;;) {
        polled.assign({{s.listen_fd, POLLIN, 0}, {s.wake[0], POLLIN, 0}});
        for (const WaitingCaller& c : waiting) polled.push_back({c.fd, POLLIN, 0});
        int timeout = -1;
        if (!waiting.empty()) {
            const auto first = std::ranges::min(waiting, {}, &WaitingCaller::deadline).deadline;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - std::chrono::steady_clock::now());
            timeout = int(std::clamp<std::int64_t>(left.count(), 0, 60'000));
        }
        const int r = ::poll(polled.data(), nfds_t(polled.size()), timeout);
        if (r < 0 && errno != EINTR) break;
        if (r > 0 && polled[1].revents) break;
        // Callers first (their slots are the ones polled), then new ones.
        for (std::size_t i = waiting.size(); r > 0 && i-- > 0;)
            if (polled[i + 2].revents && read_call(waiting[i], s.on_call)) drop(i);
        if (r > 0 && (polled[0].revents & POLLIN)) {
            for (;;) {
                const int fd = ::accept4(s.listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) break;
                // Another user on this computer may not raise the window.
                if (peer_uid(fd) != trusted) {
                    ::close(fd);
                    continue;
                }
                if (waiting.size() >= kMaxWaitingCallers) drop(0);
                waiting.push_back({fd, {}, std::chrono::steady_clock::now() + s.options.caller_wait});
            }
        }
        const auto now = std::chrono::steady_clock::now();
        for (std::size_t i = waiting.size(); i-- > 0;)
            if (waiting[i].deadline <= now) drop(i);
    }
    for (const WaitingCaller& c : waiting) ::close(c.fd);
}

// Who holds a call socket, as far as a connection to it tells: a user id,
// or none when no one listens on it (`stale`: the file is left from a
// process that ended).
std::optional<std::uint32_t> name_holder(const sockaddr_un& addr, socklen_t len, bool& stale) {
    stale = false;
    CallFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.fd < 0) return std::nullopt;
    if (::connect(fd.fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0) {
        stale = errno == ECONNREFUSED;
        return std::nullopt;
    }
    return peer_uid(fd.fd);
}

}  // namespace

std::expected<WindowCallListener, std::string> WindowCallListener::start(const std::string& name,
                                                                         std::function<void()> on_call,
                                                                         WindowCallOptions options) {
    auto shared = std::make_shared<Shared>();
    shared->on_call = std::move(on_call);
    shared->options = options;
    shared->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (shared->listen_fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    sockaddr_un addr{};
    const auto len = file_address(name, addr);
    if (!len) return std::unexpected(fmt::format("{} is too long a path for a socket", name));
    const auto bind_here = [&] {
        return ::bind(shared->listen_fd, reinterpret_cast<const sockaddr*>(&addr), *len) == 0;
    };
    bool bound = bind_here();
    if (!bound && errno == EADDRINUSE) {
        bool stale = false;
        if (const auto holder = name_holder(addr, *len, stale);
            holder && *holder != options.trusted_uid.value_or(current_user_id()))
            return std::unexpected(
                fmt::format("another user of this computer (user id {}) holds the name it is called by", *holder));
        // Left by a window that crashed: no one answers on it, and only a socket is taken away.
        struct stat st {};
        if (stale && ::lstat(name.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && ::unlink(name.c_str()) == 0)
            bound = bind_here();
        else errno = EADDRINUSE;
    }
    if (!bound) return std::unexpected(fmt::format("{}: {}", name, std::strerror(errno)));
    shared->path = name;
    if (struct stat st{}; ::lstat(name.c_str(), &st) == 0) {
        shared->device = st.st_dev;
        shared->inode = st.st_ino;
    }
    if (::listen(shared->listen_fd, 16) != 0) return std::unexpected(std::string(std::strerror(errno)));
    if (::pipe2(shared->wake, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
    Shared* s = shared.get();  // the thread is joined before Shared goes
    try {
        shared->thread = base::NamedThread("window-calls", [s] { serve_calls(*s); });
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    return WindowCallListener(std::move(shared));
}

WindowCallListener::WindowCallListener(WindowCallListener&&) noexcept = default;

WindowCallListener& WindowCallListener::operator=(WindowCallListener&& o) noexcept {
    if (this != &o) {
        stop();
        shared_ = std::move(o.shared_);
    }
    return *this;
}

WindowCallListener::~WindowCallListener() { stop(); }

void WindowCallListener::stop() {
    if (!shared_) return;
    const char byte = 0;
    while (::write(shared_->wake[1], &byte, 1) < 0 && errno == EINTR) {}
    shared_->thread.join();
    shared_.reset();
}

WindowCall call_window(const std::string& name, std::chrono::milliseconds limit,
                       std::optional<std::uint32_t> trusted_uid) {
    CallFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.fd < 0) return WindowCall::NoListener;
    sockaddr_un addr{};
    const auto len = file_address(name, addr);
    if (!len || ::connect(fd.fd, reinterpret_cast<const sockaddr*>(&addr), *len) != 0) return WindowCall::NoListener;
    // Only a window of this user is trusted to have taken the call.
    if (peer_uid(fd.fd) != trusted_uid.value_or(current_user_id())) return WindowCall::OtherUser;
    return send_all(fd.fd, kWindowCall) && read_answer(fd.fd, kWindowAnswer, limit) ? WindowCall::Answered
                                                                                    : WindowCall::NoAnswer;
}

}  // namespace orv::platform

#include "platform/window_call.hpp"

#include "base/thread.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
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

// An address in the abstract namespace: a leading zero byte, then the name.
socklen_t abstract_address(const std::string& name, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::size_t n = std::min(name.size(), sizeof addr.sun_path - 1);
    std::memcpy(addr.sun_path + 1, name.data(), n);
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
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

std::string window_call_name(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::weakly_canonical(folder, ec);
    if (ec) full = std::filesystem::absolute(folder, ec);
    // The user's id keeps two users' windows on one machine apart.
    return fmt::format("orvantis-window-{}-{:016x}", ::getuid(), stable_hash(full.lexically_normal().string()));
}

struct WindowCallListener::Shared {
    int listen_fd = -1;
    int wake[2] = {-1, -1};
    std::function<void()> on_call;
    base::NamedThread thread;
    ~Shared() {
        for (const int fd : {listen_fd, wake[0], wake[1]})
            if (fd >= 0) ::close(fd);
    }
};

std::expected<WindowCallListener, std::string> WindowCallListener::start(const std::string& name,
                                                                         std::function<void()> on_call) {
    auto shared = std::make_shared<Shared>();
    shared->on_call = std::move(on_call);
    shared->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (shared->listen_fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    sockaddr_un addr{};
    const socklen_t len = abstract_address(name, addr);
    if (::bind(shared->listen_fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0 ||
        ::listen(shared->listen_fd, 4) != 0)
        return std::unexpected(std::string(std::strerror(errno)));
    if (::pipe2(shared->wake, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
    Shared* s = shared.get();  // the thread is joined before Shared goes
    try {
        shared->thread = base::NamedThread("window-calls", [s] {
            for (;;) {
                pollfd p[2] = {{s->listen_fd, POLLIN, 0}, {s->wake[0], POLLIN, 0}};
                const int r = ::poll(p, 2, -1);
                if (r < 0 && errno == EINTR) continue;
                if (r < 0 || p[1].revents) return;
                if (!(p[0].revents & POLLIN)) continue;
                CallFd peer(::accept4(s->listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
                if (peer.fd < 0) continue;
                // A caller that sends nothing is not waited for long.
                if (!read_answer(peer.fd, kWindowCall, std::chrono::seconds(2))) continue;
                if (s->on_call) s->on_call();
                (void)send_all(peer.fd, kWindowAnswer);
            }
        });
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
    while (::write(shared_->wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    shared_->thread.join();
    shared_.reset();
}

bool call_window(const std::string& name, std::chrono::milliseconds limit) {
    CallFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.fd < 0) return false;
    sockaddr_un addr{};
    const socklen_t len = abstract_address(name, addr);
    if (::connect(fd.fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0) return false;
    // Only a window of this user is trusted to have taken the call.
    ucred peer{};
    socklen_t peer_len = sizeof peer;
    if (::getsockopt(fd.fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_len) != 0 || peer.uid != ::getuid()) return false;
    return send_all(fd.fd, kWindowCall) && read_answer(fd.fd, kWindowAnswer, limit);
}

}  // namespace orv::platform

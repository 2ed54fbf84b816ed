#include "platform/stop_signals.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace orv::platform {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_stop_signal{0};
std::atomic<int> g_wake_fd{-1};  // the pipe's writing end, once installed
static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch lock-free atomics");

// Kept for the whole run (never destroyed): the watcher may still read it while the process ends.
struct Watch {
    std::mutex m;
    std::function<void()> on_stop;  // under m
    bool told = false;              // under m
};

Watch& watch() {
    static Watch* const w = new Watch;
    return *w;
}

void on_signal(int signal) {
    const int saved = errno;
    int none = 0;
    g_stop_signal.compare_exchange_strong(none, signal);
    const int fd = g_wake_fd.load();
    const char byte = 1;
    if (fd >= 0) (void)!::write(fd, &byte, 1);  // a full pipe already holds a wake-up
    errno = saved;
}

void watch_signals(int fd) {
    ::pthread_setname_np(::pthread_self(), "stop-signals");
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return;
        char buf[64];
        while (::read(fd, buf, sizeof buf) > 0) {}
        if (g_stop_signal.load() == 0) continue;
        std::function<void()> call;
        {
            std::lock_guard lock(watch().m);
            if (watch().told) continue;
            watch().told = true;
            call = watch().on_stop;
        }
        if (call) call();
    }
}

}  // namespace

std::expected<void, std::string> install_stop_signals(std::function<void()> on_stop) {
    static std::mutex install_mutex;
    std::lock_guard install_lock(install_mutex);
    {
        std::lock_guard lock(watch().m);
        watch().on_stop = std::move(on_stop);
        if (watch().told) return {};
    }
    if (g_wake_fd.load() >= 0) {
        // A signal may have come before the new `on_stop`: the watcher looks again.
        const char byte = 1;
        (void)!::write(g_wake_fd.load(), &byte, 1);
        return {};
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(std::string(std::strerror(errno)));
    try {
        // Not a counted worker: it lives as long as the process and holds nothing.
        std::thread(watch_signals, fds[0]).detach();
    } catch (const std::exception& e) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::unexpected(std::string(e.what()));
    }
    g_wake_fd.store(fds[1]);
    struct sigaction sa {};
    sa.sa_handler = &on_signal;
    ::sigemptyset(&sa.sa_mask);
    // Calls interrupted elsewhere carry on: no other code has to expect EINTR for this.
    sa.sa_flags = SA_RESTART;
    for (const int s : kStopSignals)
        if (::sigaction(s, &sa, nullptr) != 0) return std::unexpected(std::string(std::strerror(errno)));
    // Blocked by whoever started this process, they would never arrive.
    sigset_t set;
    ::sigemptyset(&set);
    for (const int s : kStopSignals) ::sigaddset(&set, s);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return {};
}

int stop_signal() { return g_stop_signal.load(); }

std::string signal_name(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return fmt::format("signal {}", signal);
    }
}

}  // namespace orv::platform

#include "app/window/diagnostics.hpp"

#include "base/clock.hpp"
#include "base/diag.hpp"
#include "base/fault.hpp"
#include "base/regular_file.hpp"
#include "base/thread.hpp"

#include <atomic>
#include <condition_variable>
#include <fmt/format.h>
#include <mutex>

#include <cstdlib>
#include <exception>

namespace orv::app {

void rotate_log(const std::filesystem::path& folder) {
    auto log = folder / kLogName;
    // The log's own size: a link at its name is no log of this program's.
    auto there = base::look_at_own_file(folder, log);
    if (!there || there->kind != base::OwnEntry::Kind::File || there->size <= kLogRotateBytes) return;
    // The last one goes, then this one takes its name: neither through a link.
    if (base::remove_own_file(folder, folder / kOldLogName)) (void)base::move_own_file(folder, log, kOldLogName);
}

std::atomic<std::uint64_t>& frame_started_ms() {
    static std::atomic<std::uint64_t> stamp{0};
    return stamp;
}

std::uint64_t stamp_now() {
    auto elapsed = std::chrono::steady_clock::now() - base::process_start();
    if (elapsed.count() < 0) return 1;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) + 1;
}

namespace {

void panic_log_hook(const std::string& message, const std::string& trace) {
    base::write_log_line("PANIC", fmt::format("thread '{}' panicked: {}\nstack backtrace:\n{}",
                                              base::current_thread_name(), message, trace));
}

// Exceptions that are not our faults and escape everything end the process;
// leave the same kind of entry for them before the runtime aborts.
[[noreturn]] void terminate_log_handler() {
    std::string message = "terminate called";
    if (auto e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (...) {
            message = base::describe_current_exception().message;
        }
    }
    panic_log_hook(message, base::capture_stack_trace(2));
    std::abort();
}

}  // namespace

void install_panic_log_hook() {
    base::set_panic_hook(&panic_log_hook);
    std::set_terminate(&terminate_log_handler);
}

bool StallWatch::check(std::uint64_t stamp, std::uint64_t now) {
    if (stamp == 0 || stamp == reported_) return false;
    std::uint64_t running = now > stamp ? now - stamp : 0;
    if (running < kStallMs) return false;
    reported_ = stamp;
    return true;
}

namespace {
// The stop wakes the watchdog at once, so the program's end does not wait out
// its 500 ms sleep.
std::mutex g_watchdog_m;
std::condition_variable g_watchdog_cv;
bool g_watchdog_stop = false;
}  // namespace

void stop_stall_watchdog() {
    {
        std::lock_guard lock(g_watchdog_m);
        g_watchdog_stop = true;
    }
    g_watchdog_cv.notify_all();
}

void start_stall_watchdog() {
    {
        std::lock_guard lock(g_watchdog_m);
        g_watchdog_stop = false;
    }
    try {
        base::NamedThread watchdog("orvantis-watchdog", [] {
            StallWatch watch;
            for (;;) {
                {
                    std::unique_lock lock(g_watchdog_m);
                    if (g_watchdog_cv.wait_for(lock, std::chrono::milliseconds(500), [] { return g_watchdog_stop; }))
                        return;
                }
                if (watch.check(frame_started_ms().load(std::memory_order_relaxed), stamp_now()))
                    base::write_log_line("UI STALLED", "A frame has been running for over 2s.");
            }
        });
        watchdog.detach();
    } catch (...) {
        // Without the thread the program runs on without stall reports.
    }
}

}  // namespace orv::app

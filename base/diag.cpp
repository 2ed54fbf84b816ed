#include "base/diag.hpp"

#include "base/fault.hpp"
#include "base/regular_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>

namespace orv::base {

namespace {

// The start's time since the steady clock's epoch; 0 until it is marked.
std::atomic<std::chrono::steady_clock::rep> g_start{0};

std::once_flag g_path_once;
std::atomic<const std::filesystem::path*> g_path{nullptr};
// Every path exchange_log_path stored, never freed: a writer may still hold
// the one before. A deque keeps its elements where they are as it grows.
std::mutex g_exchanged_mutex;
std::deque<std::filesystem::path>* g_exchanged = nullptr;

constexpr std::size_t kTrailLines = 30;
std::mutex g_trail_mutex;
std::deque<std::string> g_trail;
bool g_trail_broken = false;  // a fault unwound while the trail was held

std::string local_time_now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

void write_all(int fd, const std::string& s) {
    const char* p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

void mark_process_start() {
    std::chrono::steady_clock::rep unset = 0;
    g_start.compare_exchange_strong(unset, std::chrono::steady_clock::now().time_since_epoch().count());
}

std::chrono::steady_clock::time_point process_start() {
    mark_process_start();
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(g_start.load()));
}

void set_log_path(std::filesystem::path path) {
    std::call_once(g_path_once, [&] { g_path.store(new std::filesystem::path(std::move(path))); });
}

const std::filesystem::path* log_path() { return g_path.load(); }

std::optional<std::filesystem::path> exchange_log_path(std::optional<std::filesystem::path> path) {
    const std::filesystem::path* next = nullptr;
    if (path) {
        std::lock_guard lock(g_exchanged_mutex);
        if (g_exchanged == nullptr) g_exchanged = new std::deque<std::filesystem::path>;
        next = &g_exchanged->emplace_back(std::move(*path));
    }
    const std::filesystem::path* before = g_path.exchange(next);
    if (before == nullptr) return std::nullopt;
    return *before;
}

void note_action(std::string_view text) {
    // Whole milliseconds since the start plus one, so the very first millisecond is not 0.
    auto elapsed = std::chrono::steady_clock::now() - process_start();
    auto ms = elapsed.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    double secs = double(ms + 1) / 1000.0;
    std::string line = fmt::format("{:>8.1f}s  {}", secs, text);
    std::lock_guard lock(g_trail_mutex);
    if (g_trail_broken) return;
    try {
        g_trail.push_back(std::move(line));
        while (g_trail.size() > kTrailLines) g_trail.pop_front();
    } catch (...) {
        g_trail_broken = true;
    }
}

void restart_diagnostics() {
    g_start.store(std::chrono::steady_clock::now().time_since_epoch().count());
    std::lock_guard lock(g_trail_mutex);
    g_trail.clear();
    g_trail_broken = false;
}

std::vector<std::string> recent_actions() {
    std::lock_guard lock(g_trail_mutex);
    if (g_trail_broken) return {};
    return {g_trail.begin(), g_trail.end()};
}

std::string format_log_entry(std::string_view tag, std::string_view text, std::string_view local_time,
                             std::string_view trail) {
    std::string block;
    if (!trail.empty()) block = fmt::format("Recent actions:\n{}\n", trail);
    return fmt::format("==== {} \u00b7 orvantis {} \u00b7 {} ====\n{}\n{}\n", tag, kVersion, local_time, text, block);
}

bool write_log_line(std::string_view tag, std::string_view text) {
    try {
        std::string trail;
        for (const std::string& line : recent_actions()) {
            if (!trail.empty()) trail += '\n';
            trail += line;
        }
        std::string entry = format_log_entry(tag, text, local_time_now(), trail);
        if (::fcntl(2, F_GETFD) != -1) write_all(2, entry);
        if (const auto* p = log_path()) {
            // The workspace folder may be shared: the log is appended to only when it is the user's own file.
            const auto opened = open_own_file(p->parent_path(), *p, O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (!opened) return false;
            const int fd = *opened;
            // One write keeps entries of concurrent writers whole.
            const ssize_t n = ::write(fd, entry.data(), entry.size());
            const bool whole = n == static_cast<ssize_t>(entry.size());
            if (!whole && n > 0) {
                // A full disk took only part of the entry: take it back, so
                // the file holds whole entries; standard error has it all.
                struct stat st {};
                if (::fstat(fd, &st) == 0 && st.st_size >= n) (void)!::ftruncate(fd, st.st_size - n);
            }
            ::close(fd);
            return whole;
        }
        return false;
    } catch (...) {
        // The log must never take the program down.
        return false;
    }
}

}  // namespace orv::base

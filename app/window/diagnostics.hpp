// The diagnostics log's place and size rule, the panic hook that turns every
// panic into a log entry with its stack, and the watchdog that reports an
// interface frame running too long.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace orv::app {

inline constexpr const char* kLogName = "orvantis-diagnostics.log";
inline constexpr const char* kOldLogName = "orvantis-diagnostics.old.log";
inline constexpr std::uintmax_t kLogRotateBytes = 1'048'576;

// Moves an oversized log aside (replacing an older one); failures are ignored.
void rotate_log(const std::filesystem::path& folder);

// FRAME_STARTED_MS: milliseconds since the start plus 1 while a frame runs, 0 otherwise.
std::atomic<std::uint64_t>& frame_started_ms();
// Whole milliseconds since the process start, plus 1.
std::uint64_t stamp_now();

// Logs every panic under "PANIC" with its stack, on the panicking thread.
void install_panic_log_hook();

// The watchdog's memory: a frame is reported once, when it has run 2,001 ms or more.
class StallWatch {
public:
    // True when the frame with this stamp must be reported now.
    bool check(std::uint64_t stamp, std::uint64_t now);

private:
    std::uint64_t reported_ = 0;
};

inline constexpr std::uint64_t kStallMs = 2'001;

// Starts the thread "orvantis-watchdog"; it runs until the process ends.
void start_stall_watchdog();
// Ends the watchdog at exit (within half a second).
void stop_stall_watchdog();

}  // namespace orv::app

// Process-wide diagnostics: the start instant, the diagnostics log and the
// trail of recent actions that every log entry carries.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::base {

inline constexpr std::string_view kVersion = "0.3.4";

// The monotonic instant the program started; the first reader sets it when
// the entry point has not yet.
std::chrono::steady_clock::time_point process_start();
void mark_process_start();

// Set once; later calls are ignored. Unset, entries go to standard error only.
void set_log_path(std::filesystem::path path);
const std::filesystem::path* log_path();
// Points the log at `path` (none: standard error only) whatever was set, and
// gives back what was set. For the tests, which run many in one process: each
// keeps its log in a folder of its own and puts back the one it found
// (tests/support/process_state.hpp). An earlier path stays valid for a writer
// still holding it.
std::optional<std::filesystem::path> exchange_log_path(std::optional<std::filesystem::path> path);

// Adds one line to the in-memory trail of the 30 newest actions.
void note_action(std::string_view text);
// The trail's lines as they stand, oldest first (empty once broken).
std::vector<std::string> recent_actions();
// Starts the trail anew, empty and counting its seconds from now, as at the
// program's start: for the tests' entry point, which runs many tests in one
// process and starts each so (tests/test_main.cpp).
void restart_diagnostics();

// Writes one log entry (time stamp, tag, text, the recent-actions trail) to
// standard error and, once the path is set, appends it to the log file with a
// single write. True when the entry reached the log file whole; an entry the
// file could take only in part (a full disk) is taken back out of it. Never
// throws; callable from any thread.
bool write_log_line(std::string_view tag, std::string_view text);

// The entry text as written, for tests and for callers that show it.
std::string format_log_entry(std::string_view tag, std::string_view text, std::string_view local_time,
                             std::string_view trail);

}  // namespace orv::base

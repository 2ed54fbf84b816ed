// Starting other programs: always with an argument vector, never through a shell.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <system_error>
#include <vector>

namespace orv::platform {

// An unattended run: ORVANTIS_HEADLESS is present, whatever its value (the
// empty one included), and nothing is to reach outside the process (message
// boxes, links, notifications, deliveries).
bool headless();

// Starts `program` (searched on PATH when it has no slash) with `args` in a new
// session, its standard streams on /dev/null, and does not wait for it. The
// child is reaped in the background so it never lingers as a zombie.
std::expected<int, std::error_code> spawn_detached(const std::string& program, const std::vector<std::string>& args);

struct CapturedRun {
    int exit_code = -1;  // -1 when the program was ended by a signal
    std::string output;  // its standard output, cut at the limit
};

// Runs `program` (searched on PATH when it has no slash) with `args` to its
// end, its standard input and error on /dev/null, and keeps its standard
// output (at most `max_output` bytes; the rest is read and dropped). Blocks
// the calling thread. ENOENT when the program does not exist.
std::expected<CapturedRun, std::error_code> run_captured(const std::string& program,
                                                         const std::vector<std::string>& args, std::size_t max_output);

// The path of the running executable.
std::string current_executable();

}  // namespace orv::platform

// Running a helper program to its end and keeping what it prints: always
// with an argument vector, never through a shell. Blocks the calling thread.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <system_error>
#include <vector>

namespace orv::platform {

struct CapturedRun {
    int exit_code = -1;  // -1 when the program was ended by a signal
    std::string output;  // its standard output, cut at the limit
};

// Starts `program` (searched on PATH when it has no slash) with `args`, its
// standard input and error on /dev/null, reads its standard output (at most
// `max_output` bytes are kept, the rest is read and dropped) and waits for
// it. ENOENT when the program does not exist.
std::expected<CapturedRun, std::error_code> run_captured(const std::string& program,
                                                          const std::vector<std::string>& args,
                                                          std::size_t max_output);

}  // namespace orv::platform

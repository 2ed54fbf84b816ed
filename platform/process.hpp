// Starting other programs: always with an argument vector, never through a shell.
#pragma once

#include <expected>
#include <string>
#include <system_error>
#include <vector>

namespace orv::platform {

// Starts `program` (searched on PATH when it has no slash) with `args` in a new
// session, its standard streams on /dev/null, and does not wait for it. The
// child is reaped in the background so it never lingers as a zombie.
std::expected<int, std::error_code> spawn_detached(const std::string& program,
                                                    const std::vector<std::string>& args);

// The path of the running executable.
std::string current_executable();

}  // namespace orv::platform

// Starting a program that shares this process's standard streams, as a new
// window of the program does when it replaces the one that is closing.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace orv::platform {

// Starts `program` with `args` (an argument vector, never a shell), the
// standard streams inherited and the environment without the variables named
// in `drop_env`. The child is not waited for; it is reaped in the background.
std::expected<int, std::error_code> spawn_inheriting(const std::string& program, const std::vector<std::string>& args,
                                                     const std::vector<std::string_view>& drop_env);

}  // namespace orv::platform

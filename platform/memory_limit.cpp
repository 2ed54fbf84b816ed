#include "platform/memory_limit.hpp"

#include <cerrno>
#include <cstring>
#include <sys/resource.h>

namespace orv::platform {

std::expected<void, std::string> limit_child_data(pid_t pid, std::uint64_t bytes) {
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    if (::prlimit(pid, RLIMIT_DATA, &limit, nullptr) != 0) return std::unexpected(std::string(std::strerror(errno)));
    return {};
}

}  // namespace orv::platform

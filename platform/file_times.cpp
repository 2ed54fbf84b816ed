#include "platform/file_times.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace orv::platform {

std::optional<bool> changed_since_made(const std::filesystem::path& file) {
    struct statx st {};
    if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &st) != 0) return std::nullopt;
    if (!(st.stx_mask & STATX_BTIME) || !(st.stx_mask & STATX_MTIME)) return std::nullopt;
    const auto& b = st.stx_btime;
    const auto& m = st.stx_mtime;
    return m.tv_sec > b.tv_sec || (m.tv_sec == b.tv_sec && m.tv_nsec > b.tv_nsec);
}

}  // namespace orv::platform

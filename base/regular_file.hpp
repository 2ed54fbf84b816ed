// Reading a file the user can touch: only a regular file, never more than a
// bound, and never waiting on a named pipe or a device put in its place.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace orv::base {

struct FileReadError {
    enum class Kind { Missing, NotRegular, TooLarge, Failed } kind = Kind::Failed;
    std::string text;  // "it is a folder", "it is not a regular file", "it is larger than <n> bytes", the system's text
};

// The whole file, when it is a regular file (or a link to one) of at most
// `max_bytes` bytes.
std::expected<std::string, FileReadError> read_regular_file(const std::filesystem::path& file, std::size_t max_bytes);

// `bytes` as the whole of `file`: written beside it and renamed over it, so
// that a reader (this program's next start among them) sees the old file or
// the new one, never half of one. False, with nothing left beside it, when
// either step fails.
bool replace_file(const std::filesystem::path& file, std::string_view bytes);

// Opens a file this program keeps for itself (a lock, a record, a log, a
// file written beside another) where another user may be able to write:
// never through a link, never a pipe, device or folder standing in its
// place, never a file another user owns. `flags` are open(2)'s access and
// creation flags; the descriptor is closed on exec. The error's message says
// what stood there ("it is a link", "it belongs to another user", ...).
std::expected<int, std::error_code> open_own_file(const std::filesystem::path& file, int flags, mode_t mode = 0644);

}  // namespace orv::base

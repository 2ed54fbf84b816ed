// Reading a file the user can replace by anything: a folder, a named pipe, a
// device or a huge file ends in a message, never in an abort or a wait.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace orv::base {

enum class UserFileFault {
    Missing,     // nothing is there
    NotAFile,    // a folder, a named pipe, a device, a socket
    TooLarge,    // longer than the caller's bound
    Unreadable,  // the system refused to open or read it
};

struct UserFileError {
    UserFileFault fault = UserFileFault::Unreadable;
    std::string message;  // the reason as the user reads it: "it is a folder", "No such file or directory"
};

// The whole content of `file` when it is a regular file (links followed) of at
// most `max_bytes` bytes. The open never waits, so a named pipe without a
// writer is refused at once, and at most `max_bytes` + 1 bytes are read.
std::expected<std::string, UserFileError> read_user_file(const std::filesystem::path& file, std::size_t max_bytes);

}  // namespace orv::base

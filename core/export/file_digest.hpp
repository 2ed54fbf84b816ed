// The digest a written file keeps with it, for a reader that needs the
// digest before the bytes (a device transfer's header).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core {

// A file's size and SHA-256 (64 lower-case hexadecimal characters).
struct FileDigest {
    std::uint64_t size = 0;
    std::string sha256;
};

// Hashes the file open as `fd` from its start, while what was just written
// is still in memory, and keeps the digest with the file (an extended
// attribute), so that the transfer of it does not read the whole file once
// more first. False when the file cannot be read or keep it; nothing is kept then.
bool remember_file_digest(int fd);
// The same, for a file open to write as `fd` whose whole content is `bytes`,
// just written: hashed from memory.
bool remember_written_digest(int fd, std::string_view bytes);
// The digest kept with the file open as `fd`, while its size and
// modification time are still those it was taken at; none otherwise.
std::optional<FileDigest> remembered_file_digest(int fd);
// Drops the kept digest, so the next reader hashes the file itself.
void forget_file_digest(int fd);

}  // namespace orv::core

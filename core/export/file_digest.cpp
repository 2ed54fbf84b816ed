/*
 * Stores a file's SHA-256 in an extended attribute together with a stamp of its size and
 * modification time, and gives it back only while that stamp still matches. Both remember
 * functions hash, one from memory and one by reading the file, and end in keep_digest;
 * remembered_file_digest compares the stored stamp with a fresh fstat. These three accept regular
 * files only.
 */
#include "core/export/file_digest.hpp"

#include "core/export/digest.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <cerrno>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace orv::core {

namespace {

constexpr char kDigestAttribute[] = "user.orvantis.sha256";

// What the digest is tied to: the size and the modification time to the
// nanosecond. A change that leaves both as they were goes unseen here, which
// is why a transfer's receiver still checks the digest of what it received.
std::string stamp_of(const struct stat& st) {
    // The closing space ends the stamp, so that a prefix check can't take nanoseconds 7 for the
    // start of 70.
    return std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + " ";
}

bool is_hex_digest(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

namespace {

bool keep_digest(int fd, const struct stat& st, const std::string& digest) {
    // An empty digest is how a failed hash arrives, and it is never stored.
    if (digest.empty()) return false;
    const std::string value = stamp_of(st) + digest;
    return ::fsetxattr(fd, kDigestAttribute, value.data(), value.size(), 0) == 0;
}

}  // namespace

bool remember_written_digest(int fd, std::string_view bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) != bytes.size()) return false;
    Sha256 hash;
    hash.update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return keep_digest(fd, st, hash.final_hex());
}

bool remember_file_digest(int fd) {
    struct stat before {};
    if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) return false;
    Sha256 hash;
    std::vector<std::uint8_t> buf(1 << 20);
    std::uint64_t total = 0;
    for (;;) {
        // pread takes its offset from `total`, so the descriptor's own position neither matters
        // nor moves.
        ssize_t k = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(total));
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return false;
        if (k == 0) break;
        hash.update(std::span(buf.data(), static_cast<std::size_t>(k)));
        total += static_cast<std::uint64_t>(k);
    }
    const std::string digest = hash.final_hex();
    struct stat after {};
    // A file that changed while it was read keeps no digest.
    if (::fstat(fd, &after) != 0 || stamp_of(after) != stamp_of(before) ||
        total != static_cast<std::uint64_t>(after.st_size))
        return false;
    // Setting an attribute changes the file's status time but not its modification time, so the
    // stamp stays true.
    return keep_digest(fd, after, digest);
}

std::optional<FileDigest> remembered_file_digest(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    char value[160];
    // A value longer than the buffer makes the call fail, which reads as no digest kept.
    const ssize_t n = ::fgetxattr(fd, kDigestAttribute, value, sizeof value);
    if (n <= 0) return std::nullopt;
    const std::string_view text(value, static_cast<std::size_t>(n));
    const std::string stamp = stamp_of(st);
    if (!text.starts_with(stamp) || !is_hex_digest(text.substr(stamp.size()))) return std::nullopt;
    return FileDigest{static_cast<std::uint64_t>(st.st_size), std::string(text.substr(stamp.size()))};
}

void forget_file_digest(int fd) { (void)::fremovexattr(fd, kDigestAttribute); }

}  // namespace orv::core

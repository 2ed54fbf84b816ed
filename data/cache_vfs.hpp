// Page checksums for the bar cache's files. SQLite keeps none of its own, so a
// few bytes gone wrong inside a page would read back as wrong bars. The bar
// cache opens its files through a thin layer over the default file system
// that stores a checksum in the last 8 bytes of every page of the database
// and of its write-ahead log, and fails the read of a page that no longer
// matches with SQLITE_IOERR_DATA, which the cache treats as a damaged file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv::data {

// Bytes reserved at the end of each page for the checksum. Files whose header
// reserves none (made before checksums) are read and written unchecked.
inline constexpr int kPageChecksumBytes = 8;

// The name to open bar cache files with; registers the layer on first use.
const char* cache_vfs_name();

// The checksum of a page's first `size` bytes, as stored little-endian in the
// page's last 8 bytes.
std::uint64_t page_checksum(const unsigned char* data, std::size_t size);

}  // namespace orv::data

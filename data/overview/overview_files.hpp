// The overview's files in the data folder's "overview" folder, and the age of
// a file. They are kept files of the data folder (base::read_own_file and
// base::write_own_file): replaced whole, so two jobs writing at once or a
// failed write never leave half a file, and never read or written through a
// link in place of the folder or a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::data {

std::filesystem::path overview_folder(const std::filesystem::path& data_folder);
// Milliseconds since the last write of a kept `file` of `data_folder` (looked
// at from it, a link not followed); nothing when unknown, not a regular file
// of the user's own with no other name, or in the future.
std::optional<std::int64_t> file_age_ms(const std::filesystem::path& data_folder, const std::filesystem::path& file,
                                        std::int64_t now_ms);

}  // namespace orv::data

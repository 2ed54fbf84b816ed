// The overview's files in the data folder's "overview" folder: whole-file
// replacement through a temporary file, so two jobs writing at once or a
// failed write never leave half a file, and the age of a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::data {

std::filesystem::path overview_folder(const std::filesystem::path& data_folder);
// Writes a temporary file beside `file` and renames it over `file`; false,
// and `file` untouched, on any failure.
bool replace_file_text(const std::filesystem::path& file, std::string_view text);
// Milliseconds since the last write; nothing when unknown or in the future.
std::optional<std::int64_t> file_age_ms(const std::filesystem::path& file, std::int64_t now_ms);
// The whole file when it is a regular file of at most `max_bytes`.
std::optional<std::string> read_overview_file(const std::filesystem::path& file, std::size_t max_bytes);

}  // namespace orv::data

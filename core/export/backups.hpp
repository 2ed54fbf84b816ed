// Automatic backups of the whole workspace as ordinary export archives in the
// workspace's backups folder: one a day and one before every import.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/db.hpp"

namespace orv::core {

inline constexpr std::size_t daily_backups_kept = 7;
inline constexpr std::size_t import_backups_kept = 5;

// Writes `<prefix><stamp>.orvantis` and deletes the oldest of that prefix beyond `keep`.
// The workspace's "backups" folder.
std::filesystem::path backups_folder(const std::filesystem::path& data_folder);

StorageResult<std::filesystem::path> write_backup(const std::filesystem::path& data_folder, std::string_view prefix,
                                                  std::string_view stamp, std::size_t keep);

// Today's backup when the workspace has a database and none was written today.
// `today` is the local date as "%Y-%m-%d".
void daily_backup_thread(const std::filesystem::path& data_folder, const std::string& today);

// The local date and the local time with milliseconds, as the backup names use them.
std::string local_date_stamp();
std::string local_time_stamp();

}  // namespace orv::core

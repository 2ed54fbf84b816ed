/*
 * Writes an archive of the whole workspace into its backups folder, then removes the oldest ones
 * that share its name prefix. write_backup does both steps and reports failure through its result;
 * daily_backup_thread takes the presence of today's file as the sign that the day is done, and
 * only logs an error. The two stamp functions put the year first and pad each number, so that
 * names sort by date, which the pruning relies on.
 */
#include "core/export/backups.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "base/diag.hpp"
#include "base/regular_file.hpp"
#include "base/text.hpp"
#include "core/export/archive.hpp"

namespace orv::core {

std::filesystem::path backups_folder(const std::filesystem::path& data_folder) { return data_folder / "backups"; }

StorageResult<std::filesystem::path> write_backup(const std::filesystem::path& data_folder, std::string_view prefix,
                                                  std::string_view stamp, std::size_t keep) {
    const std::filesystem::path folder = backups_folder(data_folder);
    // Made and listed from the workspace folder: never through a link in place of backups/.
    if (auto made = base::make_own_folder(data_folder, folder); !made)
        return std::unexpected(StorageError::io(EIO, made.error()));
    const std::filesystem::path path = folder / fmt::format("{}{}.orvantis", prefix, stamp);
    ExportOptions options;
    options.root = data_folder;
    if (auto m = export_workspace(data_folder, all_sections, path, options); !m) return std::unexpected(m.error());

    // Listed only after the export, so the new archive counts toward `keep`; a failed export
    // returns earlier and removes nothing. Files with another prefix are neither counted nor
    // deleted.
    std::vector<std::filesystem::path> candidates;
    auto listed = base::list_own_folder(data_folder, folder);
    if (!listed) return std::unexpected(StorageError::io(EIO, listed.error().text));
    for (const base::OwnEntry& e : *listed) {
        const std::filesystem::path p = folder / e.name;
        if (e.kind == base::OwnEntry::Kind::File && p.extension() == ".orvantis" && base::is_valid_utf8(e.name) &&
            e.name.starts_with(prefix))
            candidates.push_back(p);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    // Removed as any kept file is, the folder held from the workspace folder.
    if (candidates.size() > keep)
        for (std::size_t i = 0; i < candidates.size() - keep; ++i)
            if (auto removed = base::remove_own_file(data_folder, candidates[i]); !removed)
                base::write_log_line(
                    "BACKUP", "couldn't remove the old backup " + candidates[i].string() + ": " + removed.error());
    return path;
}

void daily_backup_thread(const std::filesystem::path& data_folder, const std::string& today) {
    const auto file = backups_folder(data_folder) / ("daily-" + today + ".orvantis");
    // Anything but a clear Missing ends it here: a file already there, some other kind of entry in
    // its place, or a failed look.
    if (auto there = base::look_at_own_file(data_folder, file); !there || there->kind != base::OwnEntry::Kind::Missing)
        return;
    if (auto db = base::look_at_own_file(data_folder, data_folder / workspace_db_name);
        !db || db->kind != base::OwnEntry::Kind::File)
        return;
    if (auto r = write_backup(data_folder, "daily-", today, daily_backups_kept); !r)
        base::write_log_line("BACKUP", "Daily backup failed: " + r.error().text());
}

namespace {
std::tm local_tm(std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}
}  // namespace

std::string local_date_stamp() {
    auto tm = local_tm(std::time(nullptr));
    return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

std::string local_time_stamp() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // One clock reading gives both parts: 1700000000123 ms splits into second 1700000000 and
    // fraction 123, so the two can't disagree.
    auto tm = local_tm(static_cast<std::time_t>(ms / 1000));
    return fmt::format("{:04}-{:02}-{:02}-{:02}{:02}{:02}.{:03}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, ms % 1000);
}

}  // namespace orv::core

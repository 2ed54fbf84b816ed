// Reading one section of the workspace into its export document, and the
// settings, scripts-folder and digest helpers the export and import share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.hpp"
#include "core/export/records.hpp"

namespace orv::core {

struct SectionData {
    std::string document;
    std::uint64_t count = 0;
};

StorageResult<SectionData> read_export_section(Db& db, const std::filesystem::path& data_folder, Section section);

StorageResult<std::optional<std::string>> get_setting_on(Db& db, std::string_view key);
StorageResult<void> put_setting_on(Db& db, std::string_view key, std::string_view value);

// `scripts_dir` when set and not empty, else the scripts folder of the workspace.
StorageResult<std::filesystem::path> scripts_folder_of(Db& db, const std::filesystem::path& data_folder);

// A script file that an export leaves out, and why ("a link").
struct LeftOutScript {
    std::string name;
    std::string why;
    friend bool operator==(const LeftOutScript&, const LeftOutScript&) = default;
};

// The script files under `folder` as relative names with "/" between folders,
// in byte order: regular files only. Script names that are links or anything
// else, and scripts and folders whose names are not UTF-8 (as shown), go to
// `left_out` when given, in byte order.
std::vector<std::string> list_script_files(const std::filesystem::path& folder,
                                           std::vector<LeftOutScript>* left_out = nullptr);

// The workspace's own paper accounts: the list setting, else the legacy single account.
StorageResult<PaperSaved> read_paper_section(Db& db);

// Keys of settings that hold a script's strategy properties begin exactly with this.
inline constexpr std::string_view strategy_props_prefix = "strategy_props:";

}  // namespace orv::core

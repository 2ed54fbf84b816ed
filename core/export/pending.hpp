// The staged import: the staging folder and its files, staging an archive
// while the program runs, and applying it at the next start before the
// workspace opens. The running program never changes the workspace for an import.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.hpp"
#include "core/export/merge.hpp"
#include "core/export/reader.hpp"
#include "core/export/records.hpp"

namespace orv::core {

enum class ImportMode : std::uint8_t { Merge, Replace };
std::span<const std::string_view> variant_names(ImportMode);

struct Staged {
    std::vector<Section> items;
    ImportMode mode = ImportMode::Merge;
    std::string backup;
    bool delivery = false;  // take the file's alert-delivery targets; written only when ticked
};

bool read_json(base::json::Reader& r, Staged& v);
std::string write_staged(const Staged& s);

inline constexpr std::string_view import_folder_name = "orvantis-import";

std::filesystem::path incoming_transfer_path(const std::filesystem::path& data_folder);
std::filesystem::path outgoing_transfer_path(const std::filesystem::path& data_folder);
std::filesystem::path pending_import_path(const std::filesystem::path& data_folder);
std::filesystem::path pending_archive_path(const std::filesystem::path& data_folder);

bool import_is_pending(const std::filesystem::path& data_folder);
// Deletes the device-transfer files; a staged import stays. Every removal
// in the staging folder holds it from the workspace folder
// (base::remove_own_file): a link in its place is never followed.
void remove_transfer_files(const std::filesystem::path& data_folder);
// Deletes the one transfer file: the one received (`incoming`) or the one sent.
void remove_transfer_file(const std::filesystem::path& data_folder, bool incoming);
// At a start, with no import staged: deletes what a staging or an apply that
// was killed left (the archive, the half-written record), and the staging
// folder once empty. Never while this process may be staging.
void remove_unstaged_import(const std::filesystem::path& data_folder);

struct StageChoice {
    std::vector<Section> items;  // in section order
    bool replace = false;
    bool delivery = false;
};

// Proves the archive, writes the before-import backup, copies the archive
// into the staging folder and writes the staged record last.
StorageResult<void> stage_import(const std::filesystem::path& data_folder, const std::filesystem::path& archive,
                                 const StageChoice& choice);

// Applies a staged import once; the outcome is left under `import_result`. A
// chosen section that `loader` refuses fails the import, as in the preview.
void apply_pending_import(const std::filesystem::path& data_folder, SectionLoaderCheck loader);

StorageResult<void> hold_imported_python(Db& tx, const std::vector<ImportedScript>& scripts);
// The names of the scripts that could not be saved, in archive order.
StorageResult<std::vector<std::string>> restore_scripts(const std::filesystem::path& scripts_folder,
                                                        const std::vector<ImportedScript>& scripts, bool replace);
// Whether one piece of a script's path may be written on every computer an export may reach.
bool script_piece_savable(std::string_view piece);
// The same of every piece of a name below the scripts folder ("." pieces aside).
bool script_name_savable(std::string_view name);

}  // namespace orv::core

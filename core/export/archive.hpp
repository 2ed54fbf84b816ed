// The export archive: a ZIP file of the chosen sections, the script files and
// a manifest, written whole to a partial file and moved into place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/db.hpp"
#include "core/export/merge.hpp"
#include "core/export/records.hpp"
#include "core/export/sections.hpp"

namespace orv::core {

inline constexpr std::string_view export_app_version = "0.3.4";

struct Manifest {
    std::uint32_t format = 1;
    std::string app;
    std::int64_t created = 0;
    std::map<std::string, std::uint64_t> items;
    std::uint64_t python = 0;
    friend bool operator==(const Manifest&, const Manifest&) = default;
};

bool read_json(base::json::Reader& r, Manifest& v);
std::string write_manifest(const Manifest& m);

// A read-only connection to the folder's workspace database (created and
// brought up to date first), with the workspace's busy timeout.
StorageResult<Db> open_workspace_in(const std::filesystem::path& data_folder);

struct ExportOptions {
    // A webhook address often carries its secret in its path; an export the
    // user hands on leaves them out unless asked. Backups keep them.
    bool webhooks = true;
    // Filled, when given, with the script files the export could not carry:
    // links, pipes, files larger than a script can be, and names an import
    // cannot save.
    std::vector<LeftOutScript>* left_out = nullptr;
    // The program's own loaders, as the import checks each section with them
    // (none: the records alone are checked).
    SectionLoaderCheck loader = nullptr;
    // The folder the archive is kept in, held from here as every kept file's
    // (the workspace folder, for a backup or an export sent to another
    // device); empty: the folder the destination is in, as the user chose it.
    std::filesystem::path root{};
};

// Writes the archive of `sections`. Everything it will hold is read and held
// to what an import takes (its entries, their names, each section's size and
// records, each script and all of them) before the file is made; what would
// be refused is said then, and nothing is written.
StorageResult<Manifest> export_workspace(const std::filesystem::path& data_folder, std::span<const Section> sections,
                                         const std::filesystem::path& destination, const ExportOptions& options = {});

// The alerts document with every alert's webhook address emptied.
std::string without_webhooks(const std::string& alerts_document);

// Items per section in the workspace now, every section in section order.
StorageResult<std::vector<std::pair<Section, std::uint64_t>>> workspace_section_counts(
    const std::filesystem::path& data_folder);

// The sections an archive holds, with counts above 0, in section order.
std::vector<std::pair<Section, std::uint64_t>> manifest_section_counts(const Manifest& m);

inline constexpr std::string_view kArchiveExtension = ".orvantis";
// Where an export the user named is saved: the name as chosen, with
// ".orvantis" added when it ends otherwise ("report" as "report.orvantis",
// "report.ORVANTIS" as "report.ORVANTIS.orvantis"), so that the file is
// recognised when it is imported.
std::filesystem::path export_archive_path(const std::filesystem::path& chosen);

// The name a file is written under until it is complete: x.orvantis as x.part.
std::filesystem::path partial_path_of(const std::filesystem::path& destination);

}  // namespace orv::core

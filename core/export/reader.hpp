// Reading an export archive: the manifest alone for a look, or everything an
// import needs, with bounded reads so that a hostile file ends in a message.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.hpp"
#include "core/export/archive.hpp"
#include "core/export/records.hpp"
#include "core/scripts_tree.hpp"

namespace orv::core {

struct ImportedScript {
    std::string name;  // below the scripts folder, "/" between folders, as stored
    std::string content;
};

struct ImportArchive {
    Manifest manifest;
    std::vector<ImportedScript> scripts;
    std::map<Section, std::string> sections;
};

// The longest document of each section, in section order.
std::array<std::uint64_t, 11> section_byte_limits();

// What one import may hold at once: the kept bytes of every entry together,
// and what they become while they are read, stay within a few hundred MB.
struct ArchiveLimits {
    std::uint64_t entries = 20'000;
    std::uint64_t bytes = archive_max_bytes;  // uncompressed content of all entries together
    std::uint64_t manifest_bytes = manifest_max_bytes;
    std::array<std::uint64_t, 11> section_bytes = section_byte_limits();
    std::uint64_t script_bytes = kScriptFileMaxBytes;      // one script
    std::uint64_t scripts_bytes = kScriptsFolderMaxBytes;  // all the scripts together
};

StorageResult<Manifest> open_export_archive(const std::filesystem::path& path, const ArchiveLimits& limits = {});
StorageResult<ImportArchive> read_import_archive(const std::filesystem::path& path, const ArchiveLimits& limits = {});

// The non-empty pieces of a script's name between its "/" separators.
std::vector<std::string_view> script_name_pieces(std::string_view name);

// The name as the file system reads it: empty and "." pieces left out.
std::string normalised_entry_name(std::string_view name);

// The name unchanged when an import may write it below the scripts folder.
std::optional<std::string> checked_script_entry_name(std::string_view name);

}  // namespace orv::core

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

// Why an archive's entries are more than an import takes, found entry by
// entry in the archive's order. The import reads the directory through these
// checks, and the export plans its entries through them before it writes, so
// that every archive it writes is one the import takes back whole.
struct EntryRefusal {
    enum class Kind : std::uint8_t {
        Entries,  // more entries than `ArchiveLimits::entries`
        Names,    // their names together longer than a directory of that many entries holds
        Bytes,    // all entries together over `ArchiveLimits::bytes`
        Section,  // one section's document over its bound
        Script,   // one script over `ArchiveLimits::script_bytes`
        Scripts,  // the scripts together over `ArchiveLimits::scripts_bytes`
    };
    Kind kind = Kind::Bytes;
    Section section = Section::Watchlists;  // Section
    std::string script;                     // Script: its name below the scripts folder
    friend bool operator==(const EntryRefusal&, const EntryRefusal&) = default;
};

class EntryBudget {
public:
    explicit EntryBudget(const ArchiveLimits& limits = {});
    // The refusal of one more entry named `name` (as stored) that holds
    // `bytes` uncompressed; nothing when it fits beside the ones before.
    std::optional<EntryRefusal> add(std::string_view name, std::uint64_t bytes);

private:
    ArchiveLimits limits_;
    std::uint64_t entries_ = 0;
    std::uint64_t names_ = 0;  // the central directory's bytes
    std::uint64_t bytes_ = 0;
    std::uint64_t scripts_ = 0;
};

// The import's words for a refusal ("That file is too big to import.").
StorageError import_refusal(const EntryRefusal& refusal);

StorageResult<Manifest> open_export_archive(const std::filesystem::path& path, const ArchiveLimits& limits = {});
StorageResult<ImportArchive> read_import_archive(const std::filesystem::path& path, const ArchiveLimits& limits = {});

// The non-empty pieces of a script's name between its "/" separators.
std::vector<std::string_view> script_name_pieces(std::string_view name);

// The name as the file system reads it: empty and "." pieces left out.
std::string normalised_entry_name(std::string_view name);

// The name unchanged when an import may write it below the scripts folder.
std::optional<std::string> checked_script_entry_name(std::string_view name);

}  // namespace orv::core

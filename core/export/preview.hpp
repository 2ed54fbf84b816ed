// What an archive would bring in, for the import preview: read whole on a
// worker thread (it can take up to the reader's budget), never on the
// interface thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/export/merge.hpp"
#include "core/export/reader.hpp"

namespace orv::core {

struct ImportPreview {
    Manifest manifest;
    std::vector<std::pair<Section, std::uint64_t>> counts;  // sections with items, in section order
    // Sections whose document does not read: they cannot be chosen.
    std::map<Section, std::string> problems;
    // Setups that come in as they are but that this computer will not read:
    // said, and left unticked until the user ticks them.
    std::map<Section, std::string> warnings;
    // Alert-delivery targets the file brings (key, value): shown, and taken only when ticked.
    std::vector<std::pair<std::string, std::string>> delivery;
    // The distinct hosts the file's alerts post webhooks to, in the order first met.
    std::vector<std::string> webhook_hosts;
    std::vector<std::string> scripts;
    // Scripts this computer cannot save under their names.
    std::vector<std::string> unsavable_scripts;
    std::uint64_t python = 0;
};

// `loader` marks what the program's own loaders would refuse (see `section_problem`).
StorageResult<ImportPreview> preview_import(const std::filesystem::path& archive, SectionLoaderCheck loader,
                                            const ArchiveLimits& limits = {});

}  // namespace orv::core

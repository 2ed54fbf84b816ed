// The rows of the explorer's SCRIPTS tree: at every level the folders first
// (each followed by its own rows when expanded), then the script files.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

struct ExplorerRow {
    std::string path;
    std::uint32_t depth = 0;
    bool folder = false;
    std::uint32_t files_under = 0;  // folders: script files anywhere below
    bool expanded = false;
    friend bool operator==(const ExplorerRow&, const ExplorerRow&) = default;
};

void explorer_tree_rows(std::string_view parent, std::uint32_t depth, const std::vector<std::string>& files,
                        const std::vector<std::string>& folders, const std::set<std::string>& expanded,
                        std::vector<ExplorerRow>& rows);

// The flat list a filter gives: every file whose lower-cased path contains it.
std::vector<ExplorerRow> filtered_script_rows(const std::vector<std::string>& files, std::string_view filter);

}  // namespace orv::app

/*
 * Turns flat lists of paths into the rows to draw, either by descending through expanded folders
 * or by matching a filter, keeping the order of the input.
 */
#include "app/editor/explorer_tree.hpp"

#include "app/editor/script_paths.hpp"
#include "base/text.hpp"

namespace orv::app {

void explorer_tree_rows(std::string_view parent, std::uint32_t depth, const std::vector<std::string>& files,
                        const std::vector<std::string>& folders, const std::set<std::string>& expanded,
                        std::vector<ExplorerRow>& rows) {
    for (const std::string& folder : folders) {
        if (path_parent(folder) != parent) continue;
        ExplorerRow row{folder, depth, true, 0, expanded.contains(folder)};
        // The slash keeps folder "a" from counting files in "ab". Files in nested folders count
        // too, even when the folder is closed.
        const std::string prefix = folder + "/";
        for (const std::string& f : files)
            if (f.starts_with(prefix)) ++row.files_under;
        rows.push_back(row);
        if (row.expanded) explorer_tree_rows(folder, depth + 1, files, folders, expanded, rows);
    }
    for (const std::string& f : files)
        if (path_parent(f) == parent) rows.push_back({f, depth, false, 0, false});
}

// The filter must already be lower case, as only the path is converted.
std::vector<ExplorerRow> filtered_script_rows(const std::vector<std::string>& files, std::string_view filter) {
    std::vector<ExplorerRow> rows;
    for (const std::string& f : files)
        if (base::to_lower(f).find(filter) != std::string::npos) rows.push_back({f, 0, false, 0, false});
    return rows;
}

}  // namespace orv::app

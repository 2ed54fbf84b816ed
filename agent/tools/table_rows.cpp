#include "agent/tools/table_rows.hpp"

#include "base/text.hpp"

namespace orv::agent {

bool is_markdown_table_separator(std::string_view line) {
    return line.find('-') != std::string_view::npos && line.find_first_not_of("-:| ") == std::string_view::npos;
}

std::vector<std::vector<std::string>> markdown_table_rows(std::span<const std::string_view> lines) {
    std::vector<std::vector<std::string>> rows;
    for (std::string_view line : lines) {
        if (is_markdown_table_separator(line)) continue;
        std::string_view rest = base::trim(line);
        if (rest.starts_with('|')) rest.remove_prefix(1);
        // "\|" at the end is a bar in the last cell, not the row's closing one.
        if (rest.ends_with('|') && !rest.ends_with("\\|")) rest.remove_suffix(1);
        std::vector<std::string> cells;
        std::string cell;
        bool in_code = false;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            const char c = rest[i];
            if (c == '\\' && i + 1 < rest.size() && rest[i + 1] == '|') {
                cell += '|';
                ++i;
            } else if (c == '|' && !in_code) {
                cells.emplace_back(base::trim(cell));
                cell.clear();
            } else {
                // A lone backtick is a character: only a closed span holds bars.
                if (c == '`' && (in_code || rest.find('`', i + 1) != std::string_view::npos)) in_code = !in_code;
                cell += c;
            }
        }
        cells.emplace_back(base::trim(cell));
        rows.push_back(std::move(cells));
    }
    return rows;
}

}  // namespace orv::agent

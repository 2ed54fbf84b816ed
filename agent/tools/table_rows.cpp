#include "agent/tools/table_rows.hpp"

#include "base/text.hpp"

namespace orv::agent {

namespace {

bool is_separator(std::string_view line) {
    if (line.find('-') == std::string_view::npos) return false;
    return line.find_first_not_of("-:| ") == std::string_view::npos;
}

}  // namespace

std::vector<std::vector<std::string>> markdown_table_rows(const std::vector<std::string_view>& lines) {
    std::vector<std::vector<std::string>> rows;
    for (std::string_view line : lines) {
        if (is_separator(line)) continue;
        std::string_view rest = base::trim(line);
        if (rest.starts_with('|')) rest.remove_prefix(1);
        if (rest.ends_with('|')) rest.remove_suffix(1);
        std::vector<std::string> cells;
        for (;;) {
            const auto bar = rest.find('|');
            cells.emplace_back(base::trim(rest.substr(0, bar)));
            if (bar == std::string_view::npos) break;
            rest.remove_prefix(bar + 1);
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

}  // namespace orv::agent

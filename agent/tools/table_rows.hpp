// The rows of a Markdown table in an agent's answer, as cell texts.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::agent {

// The alignment line under a table's header: at least one "-", and nothing
// but "-", ":", "|" and spaces (a tab makes it an ordinary row).
bool is_markdown_table_separator(std::string_view line);

// One row per line that is not an alignment line, in order. A line is
// trimmed, loses one leading and one trailing "|", and is cut at every other
// "|" into cells, each trimmed; adjacent bars give an empty cell, and every
// row has at least one cell. Two things answers rely on keep a "|" inside a
// cell: "\|" stands for the bar itself, and a bar inside a code span
// (between a backtick and the next one) does not cut.
std::vector<std::vector<std::string>> markdown_table_rows(std::span<const std::string_view> lines);

}  // namespace orv::agent

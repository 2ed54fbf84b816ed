// The rows of a Markdown table in an agent's reply, as cell texts; the
// separator line under the header gives no row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::agent {

std::vector<std::vector<std::string>> markdown_table_rows(const std::vector<std::string_view>& lines);

}  // namespace orv::agent

// The two Pine libraries built into the application. Their sources live in
// assets/pine/ and are embedded here as text.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace orv::pine {

// The source for an exact embedded path ("TradingView/ta/9"), or none.
std::optional<std::string_view> embedded_library_source(std::string_view path);
const std::vector<std::string_view>& embedded_library_paths();

}  // namespace orv::pine

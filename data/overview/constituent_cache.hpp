// The constituent lists as the overview reads them: a cached copy younger
// than a week, else a download of at least 400 rows (kept as the new copy),
// else an older copy, else the list built into the program.
#pragma once

#include "data/constituents.hpp"
#include "data/http.hpp"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::data {

using ConstituentReader = std::vector<Constituent> (*)(std::string_view);

// Never fails; `now_ms` dates the cached copy.
std::vector<Constituent> cached_constituents(const std::filesystem::path& data_folder, std::string_view cache_name,
                                             std::span<const std::string> urls, std::string_view builtin,
                                             ConstituentReader reader, const HttpAgent& agent, std::int64_t now_ms);

}  // namespace orv::data

// The bar cache file: connection settings, schema, bookkeeping values and the
// open sequence every new connection runs before anyone uses it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/timeframe.hpp"
#include "data/cache_db.hpp"

namespace orv::data {

inline constexpr std::string_view kBarsVersionKey = "bars_version";
inline constexpr std::string_view kCleanedKey = "yahoo_now_points";
inline constexpr std::string_view kSymbolListsAtKey = "symbol_lists_at_v2";

// Opens `path` (the folder's bars.db) and runs the open sequence: busy
// timeout, WAL, tables, the `lot` column, the format purge and the one-time
// clean-up. The connection is closed again on any failure.
CacheResult<CacheDb> bar_cache_schema(const std::filesystem::path& path);

CacheResult<std::optional<std::string>> get_cache_meta(CacheDb& db, std::string_view key);
CacheResult<void> set_cache_meta(CacheDb& db, std::string_view key, std::string_view value);

// The series key text of a timeframe: "4h", "1D", "1M".
inline std::string cache_timeframe_text(core::Timeframe tf) { return core::format_timeframe(tf); }

}  // namespace orv::data

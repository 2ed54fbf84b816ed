// The symbol directory: the exchange instruments kept in the bar cache's
// `symbols` table, each row owned by the list (the source) that wrote it.
#pragma once

#include <string_view>
#include <vector>

#include "core/symbol.hpp"
#include "data/bar_cache.hpp"

namespace orv::data {

// Every row, in the order SQLite returns them.
CacheResult<std::vector<core::Symbol>> load_symbol_directory(const BarCacheHandle& cache);

// Replaces all rows of `source` with `symbols` in one transaction; on failure
// the source keeps its previous rows.
CacheResult<void> replace_source_rows(const BarCacheHandle& cache, std::string_view source,
                                      const std::vector<core::Symbol>& symbols);

// One row of "SELECT id, description, kind, currency, tick, tz, lot".
CacheResult<core::Symbol> read_symbol_row(const Statement& row);

// "crypto", "stock", ... and back; an unknown text reads as Stock.
std::string_view asset_class_text(core::AssetClass kind);
core::AssetClass asset_class_of_text(std::string_view text);

}  // namespace orv::data

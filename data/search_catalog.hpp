// The symbol search's local catalogue: the built-in instruments joined with
// the exchange lists kept in the bar cache, sorted by id, one entry per id.
#pragma once

#include <optional>
#include <vector>

#include "core/symbol.hpp"
#include "data/bar_cache.hpp"

namespace orv::data {

// The built-in sources alone, in source order (before sorting and merging).
std::vector<core::Symbol> builtin_search_symbols();

// Never fails: without a cache, or when its symbol table cannot be read, the
// built-in instruments alone. Of several records with one id the earliest
// source's wins, so a directory row never replaces a built-in one.
std::vector<core::Symbol> search_catalog(const std::optional<BarCacheHandle>& cache);

}  // namespace orv::data

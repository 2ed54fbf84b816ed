// Price history kept in the bar cache: the newest bars of a series, storing
// bars of a series in one transaction, and dropping a series.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/timeframe.hpp"
#include "data/bar_cache.hpp"
#include "series/bar.hpp"

namespace orv::data {

// At most `limit` newest bars, oldest first; empty when nothing is stored.
CacheResult<std::vector<series::Bar>> read_latest_bars(const BarCacheHandle& cache, std::string_view symbol,
                                                       core::Timeframe tf, std::int64_t limit);

// Stores the bars, each replacing a stored bar with the same time, all or
// nothing. A bar holding a NaN cannot be stored (the columns refuse NULL) and
// is left out, so one gap in a series does not make the whole series
// uncacheable.
CacheResult<void> write_bars(const BarCacheHandle& cache, std::string_view symbol, core::Timeframe tf,
                             std::span<const series::Bar> bars);

CacheResult<void> delete_bar_series(const BarCacheHandle& cache, std::string_view symbol, core::Timeframe tf);

// Rows of a "t, o, h, l, c, v" query that runs newest first and stops after
// `limit` rows, oldest first.
CacheResult<std::vector<series::Bar>> collect_newest_bar_rows(Statement& rows, std::int64_t limit);

}  // namespace orv::data

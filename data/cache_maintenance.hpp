// Keeping outdated rows out of the cached bars: the purge of rows written by
// an older format, and the one-time clean-up of stale weekly and monthly bars
// and of flat, volume-less intraday points of stock markets.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "data/cache_db.hpp"

namespace orv::data {

// Deletes every cached bar; the symbol directory and meta keep their rows.
CacheResult<void> purge_bar_cache(CacheDb& db);

// One transaction: either the whole clean-up is stored or none of it.
CacheResult<void> clean_bar_cache(CacheDb& db);

// The close instant (ms since 1970 UTC) of the regular session on the local
// date that holds `t`, for the Indian stock market or else the U.S. one;
// none on closed days. Weekends are closed; exchange holidays and early closes
// are not known here.
std::optional<std::int64_t> regular_session_close(bool india, std::int64_t t);

}  // namespace orv::data

// Keeping outdated rows out of the cached bars: the purge of rows written by
// an older format, and the one-time clean-up of stale weekly and monthly bars
// and of flat, volume-less intraday points of stock markets.
#pragma once

#include "data/cache_db.hpp"

namespace orv::data {

// Deletes every cached bar; the symbol directory and meta keep their rows.
CacheResult<void> purge_bar_cache(CacheDb& db);

// Deletes every cached bar as the purge does, then compacts the file and
// empties its write-ahead journal. A failed compaction only matters when it
// finds the file damaged: the bars are gone either way.
CacheResult<void> clear_bar_cache(CacheDb& db);

// One transaction: either the whole clean-up is stored or none of it.
CacheResult<void> clean_bar_cache(CacheDb& db);

// The clean-up's deletions inside the caller's open transaction.
CacheResult<void> clean_bar_cache_rows(CacheDb& db);

}  // namespace orv::data

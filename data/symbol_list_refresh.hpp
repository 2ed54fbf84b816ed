// The check that keeps the exchange symbol lists current: when the stamp of
// the last download is older than the caller allows (or unreadable), the
// download starts on the "symbol-lists" thread. The check never waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/channel.hpp"
#include "base/clock.hpp"
#include "data/bar_cache.hpp"
#include "data/symbol_lists.hpp"

namespace orv::data {

// What the search server lends to every check.
struct SymbolListRefresh {
    bool demo = false;
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
    std::filesystem::path folder;
    base::Sender<SymbolListsDone> done;
    SymbolListFetch fetch;  // where the lists are downloaded from
};

// The stamp as stored: an optional sign and decimal digits within 64 bits.
std::optional<std::int64_t> parse_list_stamp(std::string_view text);

// Whether the stamp read through `cache` is older than `max_age_ms` or
// unreadable; a damaged cache is set aside and rebuilt on the way.
bool symbol_lists_stale(const BarCacheHandle& cache, std::int64_t max_age_ms, const base::Clock& clock);

// Reads the stamp through `cache` (repairing a damaged cache on the way) and
// starts a download when it is stale or unreadable, unless in demo mode or a
// download already runs. Without a cache nothing happens. True when started.
bool refresh_symbol_lists(const SymbolListRefresh& ctx, const std::optional<BarCacheHandle>& cache,
                          std::int64_t max_age_ms, const base::Clock& clock = base::system_clock());

}  // namespace orv::data

// Loading a stretch of bars for a symbol and interval without a chart: the
// bar cache first, the data source for what the cache lacks.
#pragma once

#include "data/source.hpp"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::data {

// `sources` makes the symbol's source (never empty: the hub hands on
// `data_source_for` when it was given none).
Fetched<std::vector<Bar>> load_history(const std::filesystem::path& cache_folder, bool demo, const core::Symbol& symbol,
                                       core::Timeframe tf, std::uint64_t count, const SourceFactory& sources);

// The source interval to fetch in: the asked one when served, else the longest
// served interval that divides it (later in the list wins a tie).
std::optional<core::Timeframe> pick_base_timeframe(core::Timeframe asked, std::span<const core::Timeframe> served);

// Whether the price service's last answer for the symbol was that it has no
// data for it (renamed or delisted): load_history notes every such answer and
// forgets it when a later fetch succeeds.
bool is_missing_at_yahoo(std::string_view symbol_id);

}  // namespace orv::data

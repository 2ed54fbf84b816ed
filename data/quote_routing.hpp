// Which provider quotes a symbol, quotes made from daily bars, the two index
// futures with routing of their own, and the replacement of crypto listings
// that their exchange no longer lists.
#pragma once

#include "data/hub_messages.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::data {

// Whether the symbol's quotes come from Yahoo with the configured providers.
bool uses_yahoo_quotes(const core::Symbol& symbol);
// (price, previous close) from the source's two newest daily bars.
std::optional<std::pair<double, double>> daily_snapshot_quote(const core::Symbol& symbol);
// "ES" or "NQ" for the ids of those index futures (core::kIndexFutures).
std::optional<std::string_view> index_future_spec(std::string_view symbol_id);
// The list with each unlisted crypto symbol replaced by the preferred listing
// of its base asset; one `SymbolDetails` event per replacement.
std::vector<core::Symbol> publish_symbol_details(std::vector<core::Symbol> symbols,
                                                 const std::filesystem::path& cache_folder, bool demo,
                                                 const HubEventSink& sink);

}  // namespace orv::data

// The overview of U.S. and Indian stocks: the constituents with their spark
// quotes, sized by share counts that are derived from Yahoo market caps now
// and then and kept per market in the data folder.
#pragma once

#include "data/constituents.hpp"
#include "data/overview/overview_config.hpp"
#include "data/overview/records.hpp"
#include "data/overview/spark_quotes.hpp"
#include "data/source.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace orv::data {

using SharesMap = std::unordered_map<std::string, double>;

struct SharesCache {
    SharesMap shares;
    std::optional<std::int64_t> age_ms;
};

std::filesystem::path shares_cache_path(const std::filesystem::path& data_folder, OverviewMarket market);
// An unreadable or malformed file reads as an empty map; members whose value
// is not a finite number are passed over.
SharesCache load_shares_cache(const std::filesystem::path& data_folder, OverviewMarket market, std::int64_t now_ms);
// Replaces the file whole; non-finite counts are not written.
void save_shares_cache(const std::filesystem::path& data_folder, OverviewMarket market, const SharesMap& shares);

std::vector<std::string> symbols_missing_from(const std::vector<std::string>& symbols,
                                              const std::set<std::string>& have);

std::optional<OverviewItem> stock_overview_item(const Constituent& c, const std::string& quote_symbol,
                                                const QuoteMap& quotes, OverviewMarket market, const SharesMap& shares,
                                                const std::unordered_map<std::string, std::string>& exchanges,
                                                std::int64_t now_s);

Fetched<OverviewData> yahoo_screener_pages(OverviewMarket market, const std::vector<Constituent>& constituents,
                                           const std::filesystem::path& data_folder, const OverviewConfig& config = {});

}  // namespace orv::data

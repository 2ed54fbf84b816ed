// The crypto overview: the 150 USDT pairs Binance trades most, grouped by
// sector, sized by 24-hour volume, priced from the trading day and given
// period returns from daily closes that are fetched at most hourly per pair.
#pragma once

#include "data/overview/overview_config.hpp"
#include "data/overview/records.hpp"
#include "data/source.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv::data {

struct DailyCloses {
    std::string symbol;
    std::vector<std::int64_t> times;  // Unix seconds
    std::vector<double> closes;       // NaN where unreadable
};

struct DailyClosesEntry {
    std::vector<std::int64_t> times;
    std::vector<double> closes;
    std::int64_t fetched_at = 0;  // wall-clock ms
};
using DailyClosesCache = std::map<std::string, DailyClosesEntry, std::less<>>;

// The names to fetch again: no cache, no entry, or an entry an hour old.
std::vector<std::string> stale_daily_closes(std::span<const std::string> pairs, const DailyClosesCache* cache,
                                            std::int64_t now_ms);

// One daily-closes worker: takes names by the shared counter until none is
// left; a failed request leaves its pair out.
struct DailyClosesWork {
    std::span<const std::string> names;
    std::atomic<std::size_t> next{0};
    std::mutex m;
    std::vector<DailyCloses> results;
};
void binance_daily_closes(DailyClosesWork& work, const OverviewConfig& config);
// The rows of one klines reply.
DailyCloses parse_daily_closes(std::string symbol, const nlohmann::json& reply);

// Empties the process-wide daily-closes cache (tests).
void clear_daily_closes_cache();

// `cache_folder` holds the bar cache whose symbol directory names the coins.
Fetched<OverviewData> overview_assembly(const std::filesystem::path& cache_folder, const OverviewConfig& config = {});

}  // namespace orv::data

// Recent daily prices of many stock and index symbols in one call: Yahoo
// spark requests of 20 symbols, four at a time, behind a process-wide
// 15-second cache that jobs asking for the same symbols share.
#pragma once

#include "data/http.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orv::data {

struct QuoteRow {
    std::optional<double> day_change_pct;  // percent, only when finite
    std::vector<std::int64_t> times;       // Unix seconds as received; 0 where unreadable
    std::vector<double> closes;            // NaN where unreadable
    double price = std::numeric_limits<double>::quiet_NaN();
    double last_close = std::numeric_limits<double>::quiet_NaN();
    double volume = std::numeric_limits<double>::quiet_NaN();  // the day's volume when the reply gives one
};

using QuoteMap = std::map<std::string, QuoteRow, std::less<>>;

// Never fails: symbols that were not fetched or not readable are absent. The
// range ("5d", "2y") goes into the request unchanged.
QuoteMap fetch_spark_quotes(std::span<const std::string> symbols, std::string_view range,
                            const HttpAgent& agent = data_http_agent());

// Empties the cache (tests).
void clear_spark_cache();

// The rows of one spark reply; anything but an object gives none.
QuoteMap parse_spark_reply(const nlohmann::json& reply);

// (price, previous close) of a row: from its day change when allowed and
// usable, else from its closes; nothing when neither gives positive prices.
std::optional<std::pair<double, double>> derive_prev_close(const QuoteRow& row, bool use_day_change);

}  // namespace orv::data

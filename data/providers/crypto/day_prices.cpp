#include "data/providers/crypto/day_prices.hpp"

#include "data/rotating_hosts.hpp"

#include "data/json.hpp"

#include <cmath>

namespace orv::data::crypto {

using nlohmann::json;

void binance_trading_day(const CryptoConfig& config, std::span<const std::string> pairs, DayOpenLastMap& out) {
    if (pairs.empty()) return;
    // ["A","B"] with its brackets and quotes encoded and plain commas, as the
    // exchange's own clients send it; a pair is encoded too, so it can only be a value.
    std::string joined;
    for (const auto& p : pairs) {
        if (!joined.empty()) joined += ',';
        joined += "%22" + url_escape(p) + "%22";
    }
    const std::string path = "/api/v3/ticker/tradingDay?type=MINI&symbols=%5B" + joined + "%5D";
    auto reply = get_rotating_hosts(config.agent, config.rest.binance_spot, binance_spot_index(), path);
    if (!reply || !reply->is_array()) {
        if (pairs.size() > 1) {
            const std::size_t half = pairs.size() / 2;
            binance_trading_day(config, pairs.first(half), out);
            binance_trading_day(config, pairs.subspan(half), out);
        }
        return;
    }
    for (const json& row : *reply) {
        if (!row.is_object()) continue;
        auto symbol = row.find("symbol");
        auto open = row.find("openPrice");
        auto last = row.find("lastPrice");
        if (symbol == row.end() || !symbol->is_string() || open == row.end() || last == row.end()) continue;
        auto o = lenient_number(*open);
        auto l = lenient_number(*last);
        if (o && l && *o > 0 && *l > 0) out[symbol->get<std::string>()] = {*o, *l};
    }
}

DayOpenLastMap fetch_trading_day_prices(std::span<const std::string> pairs, const CryptoConfig& config) {
    DayOpenLastMap out;
    for (std::size_t at = 0; at < pairs.size(); at += 100)
        binance_trading_day(config, pairs.subspan(at, std::min<std::size_t>(100, pairs.size() - at)), out);
    return out;
}

}  // namespace orv::data::crypto

#include "data/providers/crypto/day_prices.hpp"

#include "data/history.hpp"
#include "data/rotating_hosts.hpp"

#include <nlohmann/json.hpp>

namespace orv::data::crypto {

using nlohmann::json;

void binance_trading_day(const CryptoConfig& config, std::span<const std::string> pairs, DayOpenLastMap& out) {
    if (pairs.empty()) return;
    json list = json::array();
    for (const auto& p : pairs) list.push_back(p);
    const std::string path = "/api/v3/ticker/tradingDay?type=MINI&symbols=" + url_escape(list.dump());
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

namespace orv::data {

void day_prices_job(const req::LoadDayPrices& request, bool demo, const HubEventSink& sink,
                    const crypto::CryptoConfig& config) {
    ev::DayPrices event;
    event.request_id = request.request_id;
    event.market = request.market;
    auto map = std::make_shared<DayPriceMap>();
    if (!request.symbol_ids.empty() && !demo) {
        if (request.market == MarketScope::Crypto) {
            for (const auto& [pair, ol] : crypto::fetch_trading_day_prices(request.symbol_ids, config))
                map->prices[pair] = DayPrice{ol.last, (ol.last / ol.open - 1.0) * 100.0, 0, 0, 0, ExtendedPhase::Outside};
            if (map->prices.empty()) event.error = fetch_error_text(FetchError::failed("No prices came this time."));
        } else {
            event.error = "This data isn't available in this version.";
        }
    }
    if (!event.error) event.prices = std::move(map);
    emit_hub_event(sink, std::move(event));
}

}  // namespace orv::data

#include "data/providers/crypto/day_prices.hpp"

#include "data/history.hpp"
#include "data/overview/period_returns.hpp"
#include "data/overview/spark_quotes.hpp"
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

namespace orv::data {

namespace {

// U.S. and Indian tiles from spark quotes: India quotes the full day with its
// own change; the U.S. the regular close, with the extended-hours price beside it.
void stock_day_prices(const req::LoadDayPrices& request, const crypto::CryptoConfig& config, DayPriceMap& out) {
    const std::int64_t now_s = config.clock->now_ms() / 1000;
    const bool us = request.market == MarketScope::Us;
    for (const auto& [ticker, row] : fetch_spark_quotes(request.symbol_ids, "5d", config.agent)) {
        DayPrice p;
        if (us) {
            p.last = row.last_close;
            p.change_pct = period_returns(row.times, row.closes, p.last, std::nullopt, now_s)[0];
            p.ext_price = row.price;
            p.regular_close = row.last_close;
            p.time_ms = now_s * 1000;
            const bool usable =
                std::isfinite(row.price) && row.price > 0 && std::isfinite(row.last_close) && row.last_close > 0;
            p.phase = usable ? core::us_extended_phase(p.time_ms) : ExtendedPhase::Outside;
        } else {
            p.last = row.price;
            p.change_pct = period_returns(row.times, row.closes, p.last, row.day_change_pct, now_s)[0];
        }
        out.prices[ticker] = p;
    }
}

}  // namespace

void day_prices_job(const req::LoadDayPrices& request, bool demo, const HubEventSink& sink,
                    const crypto::CryptoConfig& config) {
    ev::DayPrices event;
    event.request_id = request.request_id;
    event.market = request.market;
    auto map = std::make_shared<DayPriceMap>();
    if (!request.symbol_ids.empty() && !demo) {
        if (request.market == MarketScope::Crypto) {
            for (const auto& [pair, ol] : crypto::fetch_trading_day_prices(request.symbol_ids, config))
                map->prices[pair] =
                    DayPrice{ol.last, (ol.last / ol.open - 1.0) * 100.0, 0, 0, 0, ExtendedPhase::Outside};
            if (map->prices.empty()) event.error = fetch_error_text(FetchError::failed("No prices came this time."));
        } else {
            stock_day_prices(request, config, *map);
            if (map->prices.empty()) event.error = fetch_error_text(FetchError::failed("No prices came this time."));
        }
    }
    if (!event.error) event.prices = std::move(map);
    emit_hub_event(sink, std::move(event));
}

}  // namespace orv::data

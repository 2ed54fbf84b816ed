#include "data/overview/day_prices.hpp"

#include "data/http.hpp"
#include "data/overview/period_returns.hpp"
#include "data/overview/spark_quotes.hpp"
#include "data/providers/crypto/day_prices.hpp"

#include <cmath>
#include <memory>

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

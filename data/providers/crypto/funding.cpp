#include "data/providers/crypto/funding.hpp"

#include "core/symbol_text.hpp"
#include "data/http.hpp"
#include "data/providers/crypto/binance.hpp"
#include "data/providers/crypto/okx.hpp"
#include "data/rotating_hosts.hpp"

#include "data/json.hpp"

namespace orv::data::crypto {

using nlohmann::json;

namespace {

const json* path(const json& v, std::initializer_list<const char*> keys) {
    const json* at = &v;
    for (const char* k : keys) {
        if (!at->is_object()) return nullptr;
        auto it = at->find(k);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return at;
}

const json* first_of(const json* list) {
    if (!list || !list->is_array() || list->empty()) return nullptr;
    return &list->front();
}

std::int64_t lenient_time(const json* v) {
    if (!v) return 0;
    if (auto n = lenient_number(*v)) return saturate_i64(*n);
    return 0;
}

using Answer = std::expected<FundingAnswer, std::string>;

Answer from(const json* rate, std::int64_t next, const char* missing) {
    auto r = rate ? lenient_number(*rate) : std::nullopt;
    if (!r) return std::unexpected(std::string(missing));
    return FundingAnswer{*r, next};
}

}  // namespace

Answer fetch_funding_rate(const core::Symbol& symbol, bool demo, const CryptoConfig& config) {
    if (demo) {
        const std::int64_t now = config.clock->now_ms();
        return FundingAnswer{0.0001, now / 28'800'000 * 28'800'000 + 28'800'000};
    }
    const std::string_view exchange = core::symbol_exchange(symbol.id);
    const std::string ticker = url_escape(bare_ticker(symbol.id));
    if (exchange == "BYBIT") {
        auto reply =
            data_http_get(config.agent, config.rest.bybit + "/v5/market/tickers?category=linear&symbol=" + ticker);
        if (!reply) return std::unexpected(fetch_error_text(reply.error()));
        const json* item = first_of(path(*reply, {"result", "list"}));
        return from(item ? path(*item, {"fundingRate"}) : nullptr,
                    item ? lenient_time(path(*item, {"nextFundingTime"})) : 0, "Bybit: no funding rate");
    }
    if (exchange == "BINANCE") {
        auto reply = get_rotating_hosts(config.agent, config.rest.binance_futures, binance_futures_index(),
                                        "/fapi/v1/premiumIndex?symbol=" + ticker);
        if (!reply) return std::unexpected(fetch_error_text(reply.error()));
        const json* next = path(*reply, {"nextFundingTime"});
        std::int64_t next_ms = 0;
        if (next && next->is_number_integer()) next_ms = json_i64(*next).value_or(0);
        return from(path(*reply, {"lastFundingRate"}), next_ms, "Binance: no funding rate");
    }
    if (exchange == "OKX") {
        auto reply = okx_get(config.agent, config.rest.okx,
                             "/api/v5/public/funding-rate?instId=" + url_escape(okx_inst_id(symbol.id)));
        if (!reply) return std::unexpected(fetch_error_text(reply.error()));
        const json* item = first_of(path(*reply, {"data"}));
        return from(item ? path(*item, {"fundingRate"}) : nullptr,
                    item ? lenient_time(path(*item, {"fundingTime"})) : 0, "OKX: no funding rate");
    }
    return std::unexpected(std::string("No funding rate for this symbol."));
}

}  // namespace orv::data::crypto

namespace orv::data {

void funding_rate_job(const core::Symbol& symbol, bool demo, const HubEventSink& sink,
                      const crypto::CryptoConfig& config) {
    ev::FundingRate event;
    event.symbol_id = symbol.id;
    if (auto a = crypto::fetch_funding_rate(symbol, demo, config)) {
        event.rate = a->rate;
        event.next_funding_ms = a->next_funding_ms;
    } else {
        event.error = std::move(a.error());
    }
    emit_hub_event(sink, std::move(event));
}

}  // namespace orv::data

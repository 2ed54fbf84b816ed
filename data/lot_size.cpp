/*
 * Decides whether a chart's symbol lacks its order-quantity step, and fetches that step from
 * Binance's exchangeInfo endpoint to send it on as an event.
 */
#include "data/lot_size.hpp"

#include "base/percent_encoding.hpp"
#include "core/symbol_text.hpp"
#include "data/exchange_lists.hpp"
#include "data/rotating_hosts.hpp"

#include "data/json.hpp"

namespace orv::data {

bool wants_lot_size(const core::Symbol& symbol, bool demo) {
    // A min_qty of exactly 0.0 stands for "no step known".
    return !demo && symbol.min_qty == 0.0 && symbol.id.starts_with("BINANCE:") && !core::is_perpetual_ticker(symbol.id);
}

void lot_size_job(const HubEventSink& sink, const std::string& ticker, std::uint64_t session_id) {
    HttpAgent agent = data_http_agent();
    auto bases = binance_spot_bases();
    auto reply = get_rotating_hosts(agent, bases, binance_spot_index(),
                                    "/api/v3/exchangeInfo?symbol=" + base::percent_encode(ticker));
    if (!reply || !reply->is_object()) return;
    auto it = reply->find("symbols");
    if (it == reply->end() || !it->is_array() || it->empty()) return;
    // The request names one symbol, so the first entry is the one asked for.
    auto step = parse_binance_filters((*it)[0]);
    if (step && *step > 0.0) emit_hub_event(sink, ev::LotSize{session_id, *step});
}

}  // namespace orv::data

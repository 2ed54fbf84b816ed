// The live side of the Alpaca source: the trades of one ticker from Alpaca's
// market-data stream, folded into the bar of the chart's timeframe.
#include "data/providers/alpaca/bars.hpp"
#include "data/reply_json.hpp"

#include "base/url.hpp"
#include "core/markets.hpp"
#include "core/symbol_text.hpp"
#include "data/providers/bar_grid.hpp"
#include "data/providers/request.hpp"
#include "data/ws_connection.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

namespace orv::data {

using nlohmann::json;

// Text that is not a JSON array, or holds nothing readable, counts as success with no trades. An
// error element ends the reading at once, and trades added before it stay in `trades`.
Fetched<void> read_alpaca_stream_message(std::string_view text, std::vector<AlpacaTrade>& trades) {
    json message = reply_json_or_discarded(text);
    if (!message.is_array()) return {};
    for (const json& e : message) {
        if (!e.is_object()) continue;
        auto type = e.find("T");
        if (type == e.end() || !type->is_string()) continue;
        if (*type == "error") {
            auto msg = e.find("msg");
            std::string what = msg != e.end() && msg->is_string() ? msg->get<std::string>() : "stream error";
            return std::unexpected(FetchError::failed(fmt::format("Alpaca: {}", what)));
        }
        // The capital "T" key names the kind of element. Lower-case "t" is both the kind of a
        // trade and, inside it, the key of its time.
        if (*type != "t") continue;
        auto t = e.find("t");
        auto p = e.find("p");
        auto s = e.find("s");
        // An incomplete trade is skipped rather than reported, so one bad element does not end the
        // stream.
        if (t == e.end() || !t->is_string() || p == e.end() || !p->is_number() || s == e.end() || !s->is_number())
            continue;
        auto ms = rfc3339_to_ms(t->get_ref<const std::string&>());
        if (ms) trades.push_back(AlpacaTrade{*ms, p->get<double>(), s->get<double>()});
    }
    return {};
}

Fetched<void> AlpacaSource::stream(const core::Symbol& symbol, core::Timeframe tf, const StreamSink& sink) const {
    auto seed = latest(symbol, tf, 1);
    if (!seed) return std::unexpected(std::move(seed.error()));
    std::optional<Bar> bar;
    if (!seed->empty()) bar = seed->back();
    // The grid takes its phase from the seed bar here and does not follow later changes to `bar`.
    // Without a seed bar the phase stays 0 and the first trade opens the bar.
    const BarBuilder grid = bar_builder_new(tf.count, tf.unit, core::find_zone(symbol.timezone), bar);

    const auto endpoint = base::url_endpoint(config_.stream_base, 443);
    if (!endpoint) return std::unexpected(FetchError::failed("The Alpaca stream address is not valid."));
    WsOptions options = config_.stream;
    options.clock = &agent_.clock();
    auto conn = connect_websocket(endpoint->host, endpoint->port, config_.sip ? "/v2/sip" : "/v2/iex", options);
    if (!conn) return std::unexpected(std::move(conn.error()));
    const json auth = {{"action", "auth"}, {"key", config_.key_id}, {"secret", config_.secret}};
    const json subscribe = {{"action", "subscribe"}, {"trades", {std::string(core::symbol_ticker(symbol.id))}}};
    // The credentials go out before the subscription. Neither answer is awaited here: a refusal
    // that arrives as an error element ends the stream in the loop below.
    if (!send_ws_text(*conn, auth.dump()) || !send_ws_text(*conn, subscribe.dump()))
        return std::unexpected(FetchError::unreachable());

    WsKeepalive keepalive = WsKeepalive::starting_now(agent_.clock());
    std::vector<AlpacaTrade> trades;
    for (;;) {
        auto read = read_ws_text(*conn, keepalive);
        if (!read) return std::unexpected(std::move(read.error()));
        trades.clear();
        if (read->kind == WsRead::Kind::Text) {
            auto read_trades = read_alpaca_stream_message(read->text, trades);
            if (!read_trades) return std::unexpected(std::move(read_trades.error()));
        }
        bool declined = false;
        // The sink is called even when a read brought no trades, because its return value is how
        // the consumer stops this loop.
        if (trades.empty()) {
            StreamItem idle = StreamItem::idle();
            declined = !sink(idle);
        }
        for (const AlpacaTrade& t : trades) {
            // A trade from an earlier bucket leaves the bar as it is, yet the unchanged bar still
            // goes to the sink.
            fold_live_price(bar, bar_bucket_start(grid, t.time), t.price, t.size);
            if (!bar) continue;
            StreamItem item = StreamItem::update(*bar);
            if (!sink(item)) declined = true;
        }
        if (declined) {
            close_websocket(*conn);
            return {};
        }
    }
}

}  // namespace orv::data

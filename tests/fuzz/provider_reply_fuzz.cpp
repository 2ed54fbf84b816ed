// libFuzzer target: any bytes as a data service's reply, the first byte
// picking the service and the rest being the reply's body: Yahoo's chart,
// quote, spark, mover and news replies, the crypto exchanges' REST replies
// (bars, books, tickers) and stream messages, RSS and Atom feeds, and the
// earnings tables. A reply read whole goes through the reply reader first,
// with its tree budget, as every fetch does; a feed is held to its own size
// and to UTF-8. Each must give what it holds or nothing, never crash or run away.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/json.hpp"

#include "base/text.hpp"
#include "core/markets.hpp"
#include "data/overview/crypto_overview.hpp"
#include "data/overview/feeds.hpp"
#include "data/overview/movers.hpp"
#include "data/overview/spark_quotes.hpp"
#include "data/overview/yahoo_quotes.hpp"
#include "data/providers/chart_events.hpp"
#include "data/providers/crypto/binance.hpp"
#include "data/providers/crypto/bybit.hpp"
#include "data/providers/crypto/coinbase.hpp"
#include "data/providers/crypto/depth.hpp"
#include "data/providers/crypto/kraken.hpp"
#include "data/providers/crypto/okx.hpp"
#include "data/providers/yahoo/chart.hpp"
#include "data/reply_json.hpp"
#include "data/watch_quotes.hpp"

namespace {

using namespace orv::data;
using nlohmann::json;
using orv::core::Timeframe;
using orv::core::TimeUnit;

const json* field(const json& v, const char* key) {
    if (!v.is_object()) return nullptr;
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

void yahoo(const json& reply) {
    (void)read_yahoo_chart(reply, "NASDAQ:AAPL", Timeframe{1, TimeUnit::Hour}, "1h", true);
    (void)read_yahoo_chart(reply, "NSE:RELIANCE", Timeframe{1, TimeUnit::Day}, "1d", false);
    (void)parse_yahoo_chart(reply);
    (void)parse_quote_response(reply);
    (void)parse_spark_reply(reply);
    (void)parse_mover_row(reply);
    if (const json* news = field(reply, "news"); news && news->is_array())
        for (const json& e : *news) (void)parse_yahoo_news(e);
    if (reply.is_array())
        for (const json& e : reply) (void)parse_mover_row(e);
}

void exchanges(const json& reply) {
    namespace cr = crypto;
    if (reply.is_array()) {
        (void)cr::parse_binance_klines(reply);
        (void)cr::parse_coinbase_rows(reply);
        (void)parse_binance_24h_movers(reply);
    }
    (void)parse_daily_closes("BTCUSDT", reply);
    (void)cr::parse_book_sides(reply);
    // Bybit: {"retCode":0,"result":{"list":[...]}} and the book's "b" and "a".
    if (const json* result = field(reply, "result")) {
        if (const json* list = field(*result, "list")) (void)cr::parse_bybit_kline_list(*list);
        if (const json* b = field(*result, "b")) (void)cr::parse_book_levels(*b);
        if (const json* a = field(*result, "a")) (void)cr::parse_book_levels(*a);
        // Kraken: {"result":{"<pair>":[...],"last":...}}.
        if (result->is_object())
            for (auto it = result->begin(); it != result->end(); ++it) {
                if (it.key() == "last") continue;
                if (it->is_array()) (void)cr::parse_kraken_rows(*it);
                (void)cr::parse_book_sides(*it);
                break;
            }
    }
    // OKX: {"code":"0","data":[rows]}, spot and swap volume columns.
    if (const json* data = field(reply, "data"); data && data->is_array()) {
        for (const json& row : *data) {
            (void)cr::parse_okx_candle_row(row, 5);
            (void)cr::parse_okx_candle_row(row, 6);
        }
        if (!data->empty()) (void)cr::parse_book_sides(data->front());
    }
}

void stream_message(std::string_view text) {
    namespace cr = crypto;
    (void)cr::parse_binance_kline_event(text);
    (void)parse_binance_ticker(text);
    (void)cr::parse_bybit_stream_text(text);
    (void)cr::parse_coinbase_match(text);
    json v = reply_json_or_discarded(text);
    if (v.is_discarded()) return;
    (void)cr::parse_okx_ws_candles(v, 5);
    // Kraken's stream: {"channel":"ohlc","data":[...]}.
    if (const json* channel = field(v, "channel"); channel && *channel == "ohlc")
        if (const json* data = field(v, "data"); data && data->is_array()) (void)cr::parse_kraken_ohlc(*data);
}

void feed(std::string_view text) {
    if (text.size() > kFeedBodyLimit) return;
    (void)parse_feed_items(text, "Feed");
    (void)parse_rss_items(text, "Feed");
    (void)parse_atom_entries(text, "Feed");
    const std::string_view head = text.substr(0, 512);
    (void)rfc2822_ms(head);
    (void)decode_html_entities(head);
    (void)headline_key(head);
    (void)headline_mentions(head, "BTC");
}

void earnings(const json& reply) {
    static const auto* zone = orv::core::find_zone("America/New_York");
    (void)parse_visualization_rows(reply, zone);
    (void)parse_nasdaq_earnings(reply, zone);
    if (const json* rows = field(reply, "rows")) {
        (void)parse_visualization_rows(*rows, zone);
        (void)parse_nasdaq_earnings(*rows, zone);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const unsigned kind = data[0] % 5;
    if (kind == 2) {
        stream_message(body);
        return 0;
    }
    if (kind == 3) {
        if (orv::base::is_valid_utf8(body)) feed(body);
        return 0;
    }
    auto reply = parse_reply_json(body);
    if (!reply) return 0;
    if (kind == 0) yahoo(*reply);
    else if (kind == 1) exchanges(*reply);
    else earnings(*reply);
    return 0;
}

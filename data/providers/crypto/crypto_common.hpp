// What the five crypto-exchange sources share: where the exchanges are, the
// lenient readers of their numbers and times, the texts of their failures,
// and the loop that turns a stream's messages into bar updates.
#pragma once

#include "base/clock.hpp"
#include "data/http.hpp"
#include "data/providers/request.hpp"
#include "data/source.hpp"
#include "data/symbol_lists.hpp"
#include "data/ws_connection.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::data::crypto {

struct WsEndpoint {
    std::string host;
    std::uint16_t port = 443;
};

// The exchanges' stream endpoints.
struct StreamHosts {
    // The public market-data stream host first, the spot stream host second.
    std::array<WsEndpoint, 2> binance_spot{{{"data-stream.binance.vision", 443}, {"stream.binance.com", 9443}}};
    WsEndpoint binance_futures{"fstream.binance.com", 443};
    WsEndpoint bybit{"stream.bybit.com", 443};
    WsEndpoint okx{"ws.okx.com", 8443};
    WsEndpoint coinbase{"ws-feed.exchange.coinbase.com", 443};
    WsEndpoint kraken{"ws.kraken.com", 443};

    // Every endpoint at one server (tests).
    static StreamHosts all_at(const std::string& host, std::uint16_t port);
};

// Everything a crypto source reaches the outside with; tests aim it at loopback servers.
struct CryptoConfig {
    HttpAgent agent = data_http_agent();
    ExchangeHosts rest;
    StreamHosts streams;
    WsOptions ws;                                      // the connection's limits (and clock)
    const base::Clock* clock = &base::system_clock();  // wall time and keepalive timing
    int max_pages = kMaxHistoryPages;
};

// Bar times in seconds outside 1900..2200 are damage, and their rows are skipped.
inline constexpr std::int64_t kEarliestBarSeconds = -2'208'988'800;
inline constexpr std::int64_t kLatestBarSeconds = 7'258'118'400;

// A JSON number, or a text that is wholly a decimal float; else nothing.
std::optional<double> lenient_number(const nlohmann::json& v);
// A JSON integer that fits a signed 64-bit number.
std::optional<std::int64_t> json_i64(const nlohmann::json& v);
// Truncated toward zero; NaN gives 0; beyond the range, its nearest end.
std::int64_t saturate_i64(double v);
// ("BTC", "USDT") for "BTCUSDT"; nothing for a ticker of three characters or fewer.
std::optional<std::pair<std::string, std::string>> split_quote(std::string_view ticker);
// "2024-06-10T04:00:00.250Z" (any offset) as ms since 1970 UTC, the fraction truncated to ms.
std::optional<std::int64_t> rfc3339_ms(std::string_view text);
// "%Y-%m-%dT%H:%M:%SZ" in UTC, whole seconds.
std::string rfc3339_utc(std::int64_t ms);
// Every byte but letters, digits and "-._~" as "%XX": outside text never
// changes what a URL or a stream path means.
std::string url_escape(std::string_view text);

// The ticker without one final ".P" (only when it has at least two characters).
std::string strip_perpetual(std::string_view ticker);
// The symbol id's ticker without its ".P".
std::string bare_ticker(std::string_view symbol_id);

// "<Exchange> has no <n><u> bars".
FetchError no_bars(std::string_view exchange, core::Timeframe tf);
// The texts that parse, in order.
std::vector<core::Timeframe> timeframe_list(std::span<const std::string_view> texts);

// Orders the bars by time and keeps the last of each run of equal times.
void keep_one_bar_per_time(std::vector<Bar>& bars);
// Drops the oldest bars until at most `count` remain.
void keep_newest(std::vector<Bar>& bars, std::uint64_t count);
// Pages backwards from `before`: `page(boundary)` gives one request's bars,
// of which those opening before the boundary are kept and put in front; the
// oldest kept bar becomes the next boundary. Stops at `count` bars, an empty
// page or `max_pages` requests; the newest `count` bars are returned.
using BackwardPage = std::function<Fetched<std::vector<Bar>>(std::int64_t boundary)>;
Fetched<std::vector<Bar>> page_backwards(std::int64_t before, std::uint64_t count, int max_pages,
                                         const BackwardPage& page);
// A first page of the newest bars, with older bars from `before` put in front
// when it holds fewer than `count` (a first page of `count` or more stays whole).
using OlderBars = std::function<Fetched<std::vector<Bar>>(std::int64_t before, std::uint64_t count)>;
Fetched<std::vector<Bar>> with_older(Fetched<std::vector<Bar>> first, std::uint64_t count, const OlderBars& older);

// Parses one stream text into bars (none: a message that carries no candle).
using StreamParser = std::function<void(std::string_view text, std::vector<Bar>& out)>;

struct StreamPlan {
    std::optional<std::string> subscribe;    // sent once after connecting
    std::optional<std::string> app_ping;     // an application-level ping text ...
    std::chrono::seconds app_ping_every{0};  // ... sent this often
};

// Reads the connection until the sink declines (success, after a closing
// handshake) or the connection fails (its error). Each read hands the sink
// either every bar of the message, in order (all of them even after a false
// answer), or one Nothing.
Fetched<void> run_bar_stream(WsConnection& connection, const StreamPlan& plan, const StreamParser& parse,
                             const StreamSink& sink, const base::Clock& clock);

}  // namespace orv::data::crypto

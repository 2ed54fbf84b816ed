/*
 * Reads Binance candles for spot and perpetual symbols, as history over HTTP and live over a
 * WebSocket. All history goes through one page request, whose reply is parsed into bars or turned
 * into an error; the three history operations differ in how they move the time limit from page to
 * page and in what they do when the pages run out. Spot and futures share the parsing but have
 * their own hosts and paths. The host indexes are shared by all sources in the process, so a new
 * connection starts from the host last stored there.
 */
#include "data/providers/crypto/binance.hpp"
#include "data/reply_json.hpp"
#include "data/providers/history_row.hpp"

#include "data/rotating_hosts.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

#include <algorithm>

namespace orv::data::crypto {

using core::Timeframe;
using core::TimeUnit;
using nlohmann::json;

namespace {

// Must equal the `limit` written into the path in klines: `since` and `before` take a page with
// fewer bars as the end of the history.
constexpr std::size_t kPage = 1000;

// Reads the first six columns: start time, open, high, low, close and volume. One unreadable value
// drops the whole row, since a bar can't be built in part.
std::optional<Bar> kline_row(const json& row) {
    if (!row.is_array() || row.size() < 6) return std::nullopt;
    auto t = json_i64(row[0]);
    if (!t) return std::nullopt;
    double v[5];
    for (int i = 0; i < 5; ++i) {
        auto n = lenient_number(row[static_cast<std::size_t>(i + 1)]);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    return history_bar(*t, v[0], v[1], v[2], v[3], v[4]);
}

// Used for stream names, which Binance expects with the symbol in lower case. The unsigned char
// parameter matters because std::tolower is undefined for negative values.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

// Keep this list in step with binance_interval_name: a timeframe offered here without a name there
// would fail in each history call and in `stream`.
std::vector<Timeframe> binance_timeframes() {
    static constexpr std::string_view kTexts[] = {"1s", "1m", "3m", "5m",  "15m", "30m", "1h", "2h",
                                                  "4h", "6h", "8h", "12h", "1D",  "3D",  "1W", "1M"};
    return timeframe_list(kTexts);
}

// Letter case carries meaning in these names: "1m" is a minute and "1M" a month, while days and
// weeks are lower case, unlike in the list above.
std::optional<std::string> binance_interval_name(Timeframe tf) {
    const auto c = tf.count;
    switch (tf.unit) {
        case TimeUnit::Second:
            if (c == 1) return "1s";
            break;
        case TimeUnit::Minute:
            if (c == 1 || c == 3 || c == 5 || c == 15 || c == 30) return fmt::format("{}m", c);
            break;
        case TimeUnit::Hour:
            if (c == 1 || c == 2 || c == 4 || c == 6 || c == 8 || c == 12) return fmt::format("{}h", c);
            break;
        case TimeUnit::Day:
            if (c == 1 || c == 3) return fmt::format("{}d", c);
            break;
        case TimeUnit::Week:
            if (c == 1) return "1w";
            break;
        case TimeUnit::Month:
            if (c == 1) return "1M";
            break;
    }
    return std::nullopt;
}

std::vector<Bar> parse_binance_klines(const json& rows) {
    std::vector<Bar> out;
    if (!rows.is_array()) return out;
    out.reserve(rows.size());
    for (const json& row : rows)
        if (auto b = kline_row(row)) out.push_back(*b);
    return out;
}

std::optional<Bar> parse_binance_kline_event(std::string_view text) {
    json v = reply_json_or_discarded(text);
    if (!v.is_object()) return std::nullopt;
    // The candle sits in the "k" object of the event. Messages without one give nothing and are
    // ignored by the stream's parser.
    auto k = v.find("k");
    if (k == v.end() || !k->is_object()) return std::nullopt;
    auto field = [&](const char* name) -> const json* {
        auto it = k->find(name);
        return it == k->end() ? nullptr : &*it;
    };
    const json* t = field("t");
    if (!t) return std::nullopt;
    auto time = json_i64(*t);
    if (!time) return std::nullopt;
    double v5[5];
    const char* names[5] = {"o", "h", "l", "c", "v"};
    for (int i = 0; i < 5; ++i) {
        const json* f = field(names[i]);
        auto n = f ? lenient_number(*f) : std::nullopt;
        if (!n) return std::nullopt;
        v5[i] = *n;
    }
    return history_bar(*time, v5[0], v5[1], v5[2], v5[3], v5[4]);
}

std::atomic<unsigned>& binance_futures_index() {
    static std::atomic<unsigned> index{0};
    return index;
}

std::atomic<unsigned>& binance_stream_index() {
    static std::atomic<unsigned> index{0};
    return index;
}

Fetched<WsConnection> binance_ws_connect(const CryptoConfig& config, std::string_view path) {
    // Masking with 1 keeps the index at 0 or 1, and the exclusive-or below picks the other host: 0
    // gives 1, and 1 gives 0. Relaxed ordering is enough because the index is just a hint for
    // where to start; no other data depends on it. When both hosts fail, the second one's error is
    // returned.
    const unsigned s = binance_stream_index().load(std::memory_order_relaxed) & 1u;
    const auto& hosts = config.streams.binance_spot;
    if (auto c = connect_websocket(hosts[s].host, hosts[s].port, path, config.ws)) {
        binance_stream_index().store(s, std::memory_order_relaxed);
        return c;
    }
    const unsigned other = s ^ 1u;
    auto c = connect_websocket(hosts[other].host, hosts[other].port, path, config.ws);
    if (c) binance_stream_index().store(other, std::memory_order_relaxed);
    return c;
}

BinanceSource::BinanceSource(bool perpetual, CryptoConfig config) : perpetual_(perpetual), config_(std::move(config)) {
    // Reads the clock from the member, as the parameter has been moved from by now. The connection
    // and run_bar_stream then share one clock.
    config_.ws.clock = config_.clock;
}

std::vector<Timeframe> BinanceSource::timeframes() const { return binance_timeframes(); }

Fetched<std::vector<Bar>> BinanceSource::klines(std::string_view symbol_id, Timeframe tf,
                                                std::string_view suffix) const {
    auto interval = binance_interval_name(tf);
    if (!interval) return std::unexpected(no_bars("Binance", tf));
    const std::string path =
        fmt::format("{}/klines?symbol={}&interval={}&limit=1000{}", perpetual_ ? "/fapi/v1" : "/api/v3",
                    url_escape(bare_ticker(symbol_id)), *interval, suffix);
    auto reply = perpetual_
                     ? get_rotating_hosts(config_.agent, config_.rest.binance_futures, binance_futures_index(), path)
                     : get_rotating_hosts(config_.agent, config_.rest.binance_spot, binance_spot_index(), path);
    if (!reply) return std::unexpected(reply.error());
    if (reply->is_array()) {
        auto bars = parse_binance_klines(*reply);
        keep_one_bar_per_time(bars);
        return bars;
    }
    // Binance reports a refusal as an object with a "msg" text, where a good reply is an array.
    if (reply->is_object()) {
        auto msg = reply->find("msg");
        if (msg != reply->end() && msg->is_string())
            return std::unexpected(FetchError::failed("Binance: " + msg->get<std::string>()));
    }
    return std::unexpected(FetchError::failed("Binance: unexpected reply"));
}

Fetched<std::vector<Bar>> BinanceSource::latest(const core::Symbol& s, Timeframe tf, std::uint64_t count) const {
    auto bars = klines(s.id, tf, "");
    if (!bars) return bars;
    // The first page always asks for 1000 bars, and a smaller count does not shorten it. For a
    // count of 2500, a full first page leaves 1500 to ask of `before`. The loop ends when nothing
    // older comes back.
    while (!bars->empty() && bars->size() < count) {
        auto older = before(s, tf, bars->front().time, count - bars->size());
        if (!older) return older;
        if (older->empty()) break;
        older->insert(older->end(), bars->begin(), bars->end());
        *bars = std::move(*older);
    }
    return bars;
}

Fetched<std::vector<Bar>> BinanceSource::since(const core::Symbol& s, Timeframe tf, std::int64_t t_ms) const {
    std::int64_t start = t_ms;
    std::vector<Bar> acc;
    for (int page_no = 0;; ++page_no) {
        // Running out of pages is an error here, because pages run from old to new and a partial
        // result would lack the newest bars. `before` walks the other way and returns what it has.
        if (page_no == config_.max_pages) return std::unexpected(FetchError::failed(too_much_history_text("Binance")));
        auto page = klines(s.id, tf, fmt::format("&startTime={}", start));
        if (!page) return page;
        // Bars before the start are a server ignoring it; they are never kept twice.
        std::erase_if(*page, [&](const Bar& b) { return b.time < start; });
        if (!page->empty()) {
            // One millisecond past the last bar, so the next page does not begin with that bar
            // again.
            start = page->back().time + 1;
            acc.insert(acc.end(), page->begin(), page->end());
        }
        if (page->size() < kPage) return acc;
    }
}

Fetched<std::vector<Bar>> BinanceSource::before(const core::Symbol& s, Timeframe tf, std::int64_t t_ms,
                                                std::uint64_t count) const {
    std::vector<Bar> acc;
    // The end time is inclusive at Binance, while `before` must exclude `t_ms` itself: 60000 asks
    // for bars up to 59999.
    std::int64_t end = t_ms - 1;
    for (int page_no = 0; acc.size() < count && page_no < config_.max_pages; ++page_no) {
        auto page = klines(s.id, tf, fmt::format("&endTime={}", end));
        if (!page) return page;
        // Counted before the filter below, so the full-page test looks at what the server sent and
        // not at what was kept.
        const std::size_t got = page->size();
        // A server that ignores the end time sends the same bars again: only
        // older ones count, and a page without any ends the walk.
        std::erase_if(*page, [&](const Bar& b) { return b.time > end; });
        if (page->empty()) break;
        end = page->front().time - 1;
        // The older page goes in front, which keeps `acc` oldest first.
        page->insert(page->end(), acc.begin(), acc.end());
        acc = std::move(*page);
        if (got != kPage) break;
    }
    // Whole pages can overshoot: two full pages for a count of 1500 give 2000 bars, and the oldest
    // 500 are cut.
    keep_newest(acc, count);
    return acc;
}

Fetched<void> BinanceSource::stream(const core::Symbol& s, Timeframe tf, const StreamSink& sink) const {
    auto interval = binance_interval_name(tf);
    if (!interval) return std::unexpected(no_bars("Binance", tf));
    // The ticker is lowered before it is escaped, and the interval is left alone so that "1M"
    // stays a month. BTCUSDT at four hours gives "btcusdt@kline_4h". This name in the path selects
    // the stream.
    const std::string name = url_escape(lower(bare_ticker(s.id))) + "@kline_" + *interval;
    auto connection = perpetual_
                          ? connect_websocket(config_.streams.binance_futures.host,
                                              config_.streams.binance_futures.port, "/market/ws/" + name, config_.ws)
                          : binance_ws_connect(config_, "/ws/" + name);
    if (!connection) return std::unexpected(connection.error());
    const StreamParser parse = [](std::string_view text, std::vector<Bar>& out) {
        if (auto b = parse_binance_kline_event(text)) out.push_back(*b);
    };
    return run_bar_stream(*connection, StreamPlan{}, parse, sink, *config_.clock);
}

}  // namespace orv::data::crypto

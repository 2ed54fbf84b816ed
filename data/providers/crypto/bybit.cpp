/*
 * Asks Bybit for klines over REST and hands its kline stream to the shared stream loop, for either
 * spot pairs or linear perpetuals. The history calls all end in kline, which turns a reply into
 * bars with the oldest first; latest, since and before differ in the time range they put into its
 * suffix and in how they join pages. Streaming builds a topic from the same interval code and
 * ticker, and its parser reduces each text to the bars it carries.
 */
#include "data/providers/json_walk.hpp"
#include "data/reply_json.hpp"
#include "data/providers/history_row.hpp"
#include "data/providers/crypto/bybit.hpp"
#include "data/providers/json_walk.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

#include <algorithm>

namespace orv::data::crypto {

using core::Timeframe;
using core::TimeUnit;
using nlohmann::json;

namespace {

using json_walk::member;

// Window of one since-request: room for 1000 bars however long the months.
std::int64_t window_ms(Timeframe tf) { return std::max<std::int64_t>(core::longest_bar_ms(tf) * 1000, 1); }

}  // namespace

std::vector<Timeframe> okx_bybit_timeframes() {
    // These are the same intervals that bybit_interval_name accepts, so a change to one list needs
    // the same change to the other.
    static constexpr std::string_view kTexts[] = {"1m", "3m", "5m",  "15m", "30m", "1h", "2h",
                                                  "4h", "6h", "12h", "1D",  "1W",  "1M"};
    return timeframe_list(kTexts);
}

// Hours are sent as minutes, so 4 hours gives "240". The unit matters as well as the length: a
// count of 60 in minutes gives nothing, while 1 hour gives "60".
std::optional<std::string> bybit_interval_name(Timeframe tf) {
    const auto c = tf.count;
    switch (tf.unit) {
        case TimeUnit::Minute:
            if (c == 1 || c == 3 || c == 5 || c == 15 || c == 30) return std::to_string(c);
            break;
        case TimeUnit::Hour:
            if (c == 1 || c == 2 || c == 4 || c == 6 || c == 12) return std::to_string(c * 60);
            break;
        case TimeUnit::Day:
            if (c == 1) return "D";
            break;
        case TimeUnit::Week:
            if (c == 1) return "W";
            break;
        case TimeUnit::Month:
            if (c == 1) return "M";
            break;
        case TimeUnit::Second: break;
    }
    return std::nullopt;
}

// A row is read by position as open time in ms, open, high, low, close and volume, and further
// columns are ignored. A row that is too short, has an unreadable field or is refused by
// history_bar is skipped without failing the rest.
std::vector<Bar> parse_bybit_kline_list(const json& list) {
    std::vector<Bar> out;
    if (!list.is_array()) return out;
    for (const json& row : list) {
        if (!row.is_array() || row.size() < 6) continue;
        double v[6];
        bool ok = true;
        // The loop ends at the first unreadable field and leaves the rest of v unset, so ok has to
        // be tested before v is used.
        for (std::size_t i = 0; i < 6 && ok; ++i) {
            auto n = lenient_number(row[i]);
            ok = n.has_value();
            if (ok) v[i] = *n;
        }
        if (!ok) continue;
        // The time went through a double like the prices. Present-day milliseconds, about 1.7e12,
        // are exact there, and saturate_i64 keeps a NaN or huge value from reaching an undefined
        // cast.
        if (auto b = history_bar(saturate_i64(v[0]), v[1], v[2], v[3], v[4], v[5])) out.push_back(*b);
    }
    return out;
}

std::vector<Bar> parse_bybit_ws_kline(const json& data) {
    std::vector<Bar> out;
    if (!data.is_array()) return out;
    for (const json& item : data) {
        const json* start = member(item, "start");
        // Unlike the REST rows, the start time must be a JSON integer here; a time sent as text
        // drops the item.
        auto t = start ? json_i64(*start) : std::nullopt;
        if (!t) continue;
        double v[5];
        const char* names[5] = {"open", "high", "low", "close", "volume"};
        bool ok = true;
        for (int i = 0; i < 5 && ok; ++i) {
            const json* f = member(item, names[i]);
            auto n = f ? lenient_number(*f) : std::nullopt;
            ok = n.has_value();
            if (ok) v[i] = *n;
        }
        if (!ok) continue;
        if (auto b = history_bar(*t, v[0], v[1], v[2], v[3], v[4])) out.push_back(*b);
    }
    return out;
}

std::vector<Bar> parse_bybit_stream_text(std::string_view text) {
    json v = reply_json_or_discarded(text);
    const json* topic = member(v, "topic");
    const json* data = member(v, "data");
    // The string test must come before get_ref, which throws on another type. Only the "kline."
    // prefix is compared, not the symbol or interval, because stream subscribes to a single topic
    // per connection.
    if (!topic || !topic->is_string() || !topic->get_ref<const std::string&>().starts_with("kline.") || !data ||
        !data->is_array())
        return {};
    return parse_bybit_ws_kline(*data);
}

BybitSource::BybitSource(bool perpetual, CryptoConfig config) : perpetual_(perpetual), config_(std::move(config)) {
    // One clock serves both the connection and the paging; a clock the caller had put into ws is
    // replaced.
    config_.ws.clock = config_.clock;
}

std::vector<Timeframe> BybitSource::timeframes() const { return okx_bybit_timeframes(); }

// Bybit reports its own failures in the body, so a reply counts only when retCode is the integer
// 0. Otherwise the error carries retMsg when that is a text, or a general message.
Fetched<std::vector<Bar>> BybitSource::kline(std::string_view symbol_id, Timeframe tf, std::string_view suffix) const {
    auto code = bybit_interval_name(tf);
    if (!code) return std::unexpected(no_bars("Bybit", tf));
    // The limit of 1000 matches the 1000 bars that window_ms allows for. The suffix is added
    // unescaped, so callers must pass text that is ready for a URL.
    const std::string url =
        fmt::format("{}/v5/market/kline?category={}&symbol={}&interval={}&limit=1000{}", config_.rest.bybit,
                    perpetual_ ? "linear" : "spot", url_escape(bare_ticker(symbol_id)), *code, suffix);
    auto reply = data_http_get(config_.agent, url);
    if (!reply) return std::unexpected(reply.error());
    const json* ret = member(*reply, "retCode");
    const bool ok = ret && ret->is_number_integer() && ret->get<std::int64_t>() == 0;
    if (!ok) {
        const json* msg = member(*reply, "retMsg");
        if (reply->is_object() && msg && msg->is_string())
            return std::unexpected(FetchError::failed("Bybit: " + msg->get<std::string>()));
        return std::unexpected(FetchError::failed("Bybit: unexpected reply"));
    }
    const json* result = member(*reply, "result");
    const json* list = result ? member(*result, "list") : nullptr;
    // A successful reply without a list counts as no bars, not as a failure.
    if (!list) return std::vector<Bar>{};
    auto bars = parse_bybit_kline_list(*list);
    // The list arrives newest first. page_backwards and with_older take the front bar as the
    // oldest, and since keeps only rising times, so all three depend on this reversal.
    std::reverse(bars.begin(), bars.end());
    return bars;
}

Fetched<std::vector<Bar>> BybitSource::latest(const core::Symbol& s, Timeframe tf, std::uint64_t count) const {
    // The count is not sent with the first request. If 1500 bars are wanted and 1000 arrive,
    // before is asked for the 500 that precede the oldest of them.
    return with_older(kline(s.id, tf, ""), count, [&](std::int64_t t, std::uint64_t n) { return before(s, tf, t, n); });
}

Fetched<std::vector<Bar>> BybitSource::since(const core::Symbol& s, Timeframe tf, std::int64_t t_ms) const {
    // Checked here as well as in kline, because a start time in the future makes no request and
    // would otherwise hide an unsupported interval.
    if (!bybit_interval_name(tf)) return std::unexpected(no_bars("Bybit", tf));
    const std::int64_t window = window_ms(tf);
    const std::int64_t now = config_.clock->now_ms();
    // The loop below makes one request more than this quotient: a span of 2.5 windows gives 2 and
    // takes 3 requests. Refusing at max_pages therefore keeps the requests within that number.
    if (t_ms <= now && (now - t_ms) / window >= config_.max_pages)
        return std::unexpected(FetchError::failed(too_much_history_text("Bybit")));
    std::vector<Bar> acc;
    for (std::int64_t start = t_ms; start <= now; start += window) {
        // The end is inclusive, so 1 ms is taken off to keep a bar that opens on the border out of
        // two windows.
        auto page = kline(s.id, tf, fmt::format("&start={}&end={}", start, start + window - 1));
        if (!page) return page;
        // Keeps the result strictly rising even if a page repeats a bar or reaches back before its
        // window.
        for (const Bar& b : *page)
            if (b.time >= start && (acc.empty() || b.time > acc.back().time)) acc.push_back(b);
    }
    return acc;
}

Fetched<std::vector<Bar>> BybitSource::before(const core::Symbol& s, Timeframe tf, std::int64_t t_ms,
                                              std::uint64_t count) const {
    if (count == 0) return std::vector<Bar>{};
    // With the inclusive end at boundary - 1, a bar opening exactly at t_ms is left out.
    return page_backwards(t_ms, count, config_.max_pages,
                          [&](std::int64_t boundary) { return kline(s.id, tf, fmt::format("&end={}", boundary - 1)); });
}

Fetched<void> BybitSource::stream(const core::Symbol& s, Timeframe tf, const StreamSink& sink) const {
    auto code = bybit_interval_name(tf);
    if (!code) return std::unexpected(no_bars("Bybit", tf));
    json request = json::object();
    // For 1 hour bars of BTCUSDT the topic is "kline.60.BTCUSDT". It is the same for spot and
    // perpetual; the path given to connect_websocket selects the market.
    request["args"] = json::array({"kline." + *code + "." + bare_ticker(s.id)});
    request["op"] = "subscribe";
    auto connection = connect_websocket(config_.streams.bybit.host, config_.streams.bybit.port,
                                        perpetual_ ? "/v5/public/linear" : "/v5/public/spot", config_.ws);
    if (!connection) return std::unexpected(connection.error());
    StreamPlan plan{request.dump(), std::string(R"({"op":"ping"})"), std::chrono::seconds(20)};
    const StreamParser parse = [](std::string_view text, std::vector<Bar>& out) {
        out = parse_bybit_stream_text(text);
    };
    return run_bar_stream(*connection, plan, parse, sink, *config_.clock);
}

}  // namespace orv::data::crypto

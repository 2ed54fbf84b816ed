/*
 * Loads Coinbase candles over REST and builds the live bar itself from single trades. Every
 * history call ends in candles, which fetches one time range and sorts it; since walks forward in
 * windows of 300 bars, while before and latest page backwards. The stream first loads the newest
 * candle as a seed, then passes each trade through TradeFolder, so live updates carry on from that
 * candle. The folder holds the state of one stream and has to live as long as the stream loop
 * runs.
 */
#include "data/providers/crypto/coinbase.hpp"
#include "data/reply_json.hpp"
#include "data/providers/history_row.hpp"

#include "core/symbol_text.hpp"
#include "data/resample.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

#include <algorithm>
#include <cmath>

namespace orv::data::crypto {

using core::Timeframe;
using core::TimeUnit;
using nlohmann::json;

namespace {

std::int64_t bar_ms(Timeframe tf) { return tf.length_ms(); }

// Division rounded down, where C++ rounds toward zero. For -1 / 60000 the plain quotient is 0, but
// the remainder and the differing signs lower it to -1, so a time just before the origin falls
// into the bucket before it.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Units of fixed length, whose buckets are plain arithmetic; days and longer go through the
// calendar instead.
bool intraday(TimeUnit u) { return u == TimeUnit::Second || u == TimeUnit::Minute || u == TimeUnit::Hour; }

}  // namespace

std::string coinbase_product_id(std::string_view symbol_id) {
    std::string_view ticker = core::symbol_ticker(symbol_id);
    if (ticker.find('-') != std::string_view::npos) return std::string(ticker);
    // A ticker that cannot be split is sent unchanged, which leaves it to the exchange to reject
    // it.
    if (auto split = split_quote(ticker)) return split->first + "-" + split->second;
    return std::string(ticker);
}

std::optional<std::int64_t> coinbase_granularity(Timeframe tf) {
    if (tf.unit == TimeUnit::Minute && (tf.count == 1 || tf.count == 5 || tf.count == 15)) return tf.count * 60;
    if (tf.unit == TimeUnit::Hour && (tf.count == 1 || tf.count == 6)) return tf.count * 3600;
    if (tf.unit == TimeUnit::Day && tf.count == 1) return 86'400;
    return std::nullopt;
}

// The columns are time in seconds, low, high, open, close and volume. That is why v is handed to
// history_bar out of order: v[2] is the open, v[1] the high and v[0] the low.
std::vector<Bar> parse_coinbase_rows(const json& rows) {
    std::vector<Bar> out;
    if (!rows.is_array()) return out;
    for (const json& row : rows) {
        if (!row.is_array() || row.size() < 6) continue;
        auto t = json_i64(row[0]);
        // The range is tested in seconds, before the multiplication by 1000, so that product
        // cannot overflow.
        if (!t || *t < kEarliestBarSeconds || *t > kLatestBarSeconds) continue;
        double v[5];
        bool ok = true;
        for (std::size_t i = 0; i < 5 && ok; ++i) {
            auto n = lenient_number(row[i + 1]);
            ok = n.has_value();
            if (ok) v[i] = *n;
        }
        if (!ok) continue;
        if (auto b = history_bar(*t * 1000, v[2], v[1], v[0], v[3], v[4])) out.push_back(*b);
    }
    return out;
}

std::optional<Trade> parse_coinbase_match(std::string_view text) {
    json v = reply_json_or_discarded(text);
    if (!v.is_object()) return std::nullopt;
    auto type = v.find("type");
    if (type == v.end() || !type->is_string()) return std::nullopt;
    const auto& kind = type->get_ref<const std::string&>();
    // A last_match, sent when the subscription starts, is treated just like a live match.
    if (kind != "match" && kind != "last_match") return std::nullopt;
    auto time = v.find("time");
    if (time == v.end() || !time->is_string()) return std::nullopt;
    auto t = rfc3339_ms(time->get_ref<const std::string&>());
    auto price = v.find("price");
    auto size = v.find("size");
    // The iterators must be checked before they are dereferenced below. A message lacking a
    // readable time, price or size gives no trade at all.
    if (!t || price == v.end() || size == v.end()) return std::nullopt;
    auto p = lenient_number(*price);
    auto q = lenient_number(*size);
    if (!p || !q) return std::nullopt;
    return Trade{*t, *p, *q};
}

TradeFolder::TradeFolder(Timeframe tf, std::optional<Bar> seed) : tf_(tf) {
    if (intraday(tf.unit)) {
        len_ = std::max<std::int64_t>(tf.length_ms(), 1);
        // The phase of the seed within one bucket. A 6 hour seed that opened at 04:00 UTC gives 4
        // hours, so buckets open at 04:00, 10:00, 16:00 and 22:00. Adding len_ before the second
        // remainder keeps the phase from being negative for times before 1970.
        if (seed) offset_ = ((seed->time % len_) + len_) % len_;
    }
    if (seed) {
        bar_ = *seed;
        has_bar_ = true;
    }
}

// With that 4 hour phase, a trade at 11:30 is 7.5 hours past it, which holds one whole bucket, so
// the bar opens at 10:00. For calendar units len_ is 0, and the time is first cut to UTC midnight.
std::int64_t TradeFolder::bucket(std::int64_t t) const {
    if (len_ > 0) return offset_ + len_ * floor_div(t - offset_, len_);
    const std::int64_t day_start = floor_div(t, 86'400'000) * 86'400'000;
    return timeframe_bucket_start(day_start, tf_.count, tf_.unit);
}

// The returned reference points at the folder's own bar, which the next call may overwrite, so a
// caller that keeps it must copy it.
const Bar& TradeFolder::fold(const Trade& t) {
    const std::int64_t b = bucket(t.time);
    if (!has_bar_ || b > bar_.time) {
        // The first trade of a later bucket replaces the bar. Buckets without trades are passed
        // over, so no empty bars are made for them.
        bar_ = Bar{b, t.price, t.price, t.price, t.price, t.size};
        has_bar_ = true;
    } else if (b == bar_.time) {
        if (!std::isnan(t.price)) {
            bar_.high = std::max(bar_.high, t.price);
            bar_.low = std::min(bar_.low, t.price);
        }
        bar_.close = t.price;
        // The volume grows from that of the seed: a seed of 10 and a trade of 0.5 give 10.5.
        bar_.volume += t.size;
    }
    return bar_;
}

CoinbaseSource::CoinbaseSource(CryptoConfig config) : config_(std::move(config)) { config_.ws.clock = config_.clock; }

std::vector<Timeframe> CoinbaseSource::timeframes() const {
    // Must name the same intervals that coinbase_granularity accepts.
    static constexpr std::string_view kTexts[] = {"1m", "5m", "15m", "1h", "6h", "1D"};
    return timeframe_list(kTexts);
}

Fetched<std::vector<Bar>> CoinbaseSource::candles(std::string_view symbol_id, Timeframe tf, std::int64_t start_ms,
                                                  std::int64_t end_ms) const {
    auto granularity = coinbase_granularity(tf);
    if (!granularity) return std::unexpected(no_bars("Coinbase", tf));
    // Times are cut to whole seconds. A 1 minute window from 0 to 17,999,999 ms ends at 04:59:59,
    // so it leaves the bar at 05:00:00 to the next window.
    const std::string url = fmt::format("{}/products/{}/candles?granularity={}&start={}&end={}", config_.rest.coinbase,
                                        url_escape(coinbase_product_id(symbol_id)), *granularity, rfc3339_utc(start_ms),
                                        rfc3339_utc(end_ms));
    auto reply = data_http_get(config_.agent, url);
    if (!reply) return std::unexpected(reply.error());
    // Candles come as a bare array, while an object signals an error and may explain it in
    // "message".
    if (reply->is_array()) {
        auto bars = parse_coinbase_rows(*reply);
        // The paging code takes the front bar as the oldest, so the order of the reply must not
        // leak out.
        std::stable_sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.time < b.time; });
        return bars;
    }
    if (reply->is_object()) {
        auto msg = reply->find("message");
        if (msg != reply->end() && msg->is_string())
            return std::unexpected(FetchError::failed("Coinbase: " + msg->get<std::string>()));
    }
    return std::unexpected(FetchError::failed("Coinbase: unexpected reply"));
}

Fetched<std::vector<Bar>> CoinbaseSource::latest(const core::Symbol& s, Timeframe tf, std::uint64_t count) const {
    // The boundary is exclusive, so 1 ms is added to let in a bar that opens exactly now.
    return before(s, tf, config_.clock->now_ms() + 1, count);
}

Fetched<std::vector<Bar>> CoinbaseSource::since(const core::Symbol& s, Timeframe tf, std::int64_t t_ms) const {
    if (!coinbase_granularity(tf)) return std::unexpected(no_bars("Coinbase", tf));
    const std::int64_t span = std::max<std::int64_t>(300 * bar_ms(tf), 1);
    const std::int64_t now = config_.clock->now_ms();
    // For 1 minute bars a span is 5 hours. Going back 12 hours gives a quotient of 2 and takes 3
    // requests, so it is refused when max_pages is 2.
    if (t_ms <= now && (now - t_ms) / span >= config_.max_pages)
        return std::unexpected(FetchError::failed(too_much_history_text("Coinbase")));
    std::vector<Bar> out;
    for (std::int64_t start = t_ms; start <= now; start += span) {
        auto page = candles(s.id, tf, start, start + span - 1);
        if (!page) return page;
        // Drops repeated bars and those before the window, which keeps the times strictly rising.
        for (const Bar& b : *page)
            if (b.time >= start && (out.empty() || b.time > out.back().time)) out.push_back(b);
    }
    return out;
}

Fetched<std::vector<Bar>> CoinbaseSource::before(const core::Symbol& s, Timeframe tf, std::int64_t t_ms,
                                                 std::uint64_t count) const {
    if (count == 0) return std::vector<Bar>{};
    // Both ends of the range are inclusive, so a reach of 299 bar lengths can hold 300 openings.
    const std::int64_t back = 299 * bar_ms(tf);
    return page_backwards(t_ms, count, config_.max_pages,
                          [&](std::int64_t boundary) { return candles(s.id, tf, boundary - 1 - back, boundary - 1); });
}

Fetched<void> CoinbaseSource::stream(const core::Symbol& s, Timeframe tf, const StreamSink& sink) const {
    // The seed is loaded before connecting. An unsupported interval also fails here, with the
    // error from candles. Without any candle the folder starts from the first trade, with no
    // phase.
    auto seed = before(s, tf, config_.clock->now_ms() + 1, 1);
    if (!seed) return std::unexpected(seed.error());
    TradeFolder folder(tf, seed->empty() ? std::nullopt : std::optional<Bar>(seed->back()));
    json request = json::object();
    request["channels"] = json::array({"matches"});
    request["product_ids"] = json::array({coinbase_product_id(s.id)});
    request["type"] = "subscribe";
    auto connection = connect_websocket(config_.streams.coinbase.host, config_.streams.coinbase.port, "/", config_.ws);
    if (!connection) return std::unexpected(connection.error());
    StreamPlan plan{request.dump(), std::nullopt, std::chrono::seconds(0)};
    // Capturing the folder by reference works because run_bar_stream returns only when the stream
    // has ended. Each trade yields one bar, copied into out.
    const StreamParser parse = [&folder](std::string_view text, std::vector<Bar>& out) {
        if (auto trade = parse_coinbase_match(text)) out.push_back(folder.fold(*trade));
    };
    return run_bar_stream(*connection, plan, parse, sink, *config_.clock);
}

}  // namespace orv::data::crypto

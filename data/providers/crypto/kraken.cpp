#include "data/providers/crypto/kraken.hpp"
#include "data/reply_json.hpp"
#include "data/providers/history_row.hpp"

#include "core/symbol_text.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

namespace orv::data::crypto {

using core::Timeframe;
using core::TimeUnit;
using nlohmann::json;

KrakenPairs kraken_pair_names(std::string_view symbol_id) {
    std::string_view ticker = core::symbol_ticker(symbol_id);
    std::string base(ticker), quote;
    if (auto split = split_quote(ticker)) {
        base = split->first;
        quote = split->second;
    }
    return {(base == "BTC" ? std::string("XBT") : base) + quote, base + "/" + quote};
}

std::optional<int> kraken_interval(Timeframe tf) {
    const auto c = tf.count;
    switch (tf.unit) {
        case TimeUnit::Minute:
            if (c == 1 || c == 5 || c == 15 || c == 30) return static_cast<int>(c);
            break;
        case TimeUnit::Hour:
            if (c == 1 || c == 4) return static_cast<int>(c * 60);
            break;
        case TimeUnit::Day:
            if (c == 1) return 1440;
            break;
        case TimeUnit::Week:
            if (c == 1) return 10080;
            break;
        default: break;
    }
    return std::nullopt;
}

std::vector<Bar> parse_kraken_rows(const json& rows) {
    std::vector<Bar> out;
    if (!rows.is_array()) return out;
    for (const json& row : rows) {
        if (!row.is_array() || row.size() < 7) continue;
        auto t = json_i64(row[0]);
        if (!t || *t < kEarliestBarSeconds || *t > kLatestBarSeconds) continue;
        auto o = lenient_number(row[1]), h = lenient_number(row[2]), l = lenient_number(row[3]),
             c = lenient_number(row[4]), v = lenient_number(row[6]);
        if (!o || !h || !l || !c || !v) continue;
        if (auto b = history_bar(*t * 1000, *o, *h, *l, *c, *v)) out.push_back(*b);
    }
    return out;
}

std::vector<Bar> parse_kraken_ohlc(const json& items) {
    std::vector<Bar> out;
    if (!items.is_array()) return out;
    for (const json& item : items) {
        if (!item.is_object()) continue;
        auto begin = item.find("interval_begin");
        if (begin == item.end() || !begin->is_string()) continue;
        auto t = rfc3339_ms(begin->get_ref<const std::string&>());
        if (!t) continue;
        double v[5];
        const char* names[5] = {"open", "high", "low", "close", "volume"};
        bool ok = true;
        for (int i = 0; i < 5 && ok; ++i) {
            auto f = item.find(names[i]);
            auto n = f == item.end() ? std::nullopt : lenient_number(*f);
            ok = n.has_value();
            if (ok) v[i] = *n;
        }
        if (!ok) continue;
        if (auto b = history_bar(*t, v[0], v[1], v[2], v[3], v[4])) out.push_back(*b);
    }
    return out;
}

std::string kraken_gap_text() {
    return "Kraken: only its most recent bars are available, so the bars since the last stored one can't all be "
           "loaded. Open the chart again to start from the newest bars.";
}

KrakenSource::KrakenSource(CryptoConfig config) : config_(std::move(config)) { config_.ws.clock = config_.clock; }

std::vector<Timeframe> KrakenSource::timeframes() const {
    static constexpr std::string_view kTexts[] = {"1m", "5m", "15m", "30m", "1h", "4h", "1D", "1W"};
    return timeframe_list(kTexts);
}

Fetched<std::vector<Bar>> KrakenSource::ohlc(std::string_view symbol_id, Timeframe tf,
                                             std::optional<std::int64_t> since_ms) const {
    auto interval = kraken_interval(tf);
    if (!interval) return std::unexpected(no_bars("Kraken", tf));
    std::string url = fmt::format("{}/0/public/OHLC?pair={}&interval={}", config_.rest.kraken,
                                  url_escape(kraken_pair_names(symbol_id).rest), *interval);
    if (since_ms) url += fmt::format("&since={}", (*since_ms - 1) / 1000);
    auto reply = data_http_get(config_.agent, url);
    if (!reply) return std::unexpected(reply.error());
    if (reply->is_object()) {
        auto error = reply->find("error");
        if (error != reply->end() && error->is_array() && !error->empty()) {
            const json& first = error->front();
            return std::unexpected(
                FetchError::failed("Kraken: " + (first.is_string() ? first.get<std::string>() : std::string("error"))));
        }
        auto result = reply->find("result");
        if (result != reply->end() && result->is_object()) {
            for (auto it = result->begin(); it != result->end(); ++it) {  // keys in sorted order
                if (it.key() == "last") continue;
                return it->is_array() ? parse_kraken_rows(*it) : std::vector<Bar>{};
            }
            return std::vector<Bar>{};
        }
    }
    return std::unexpected(FetchError::failed("Kraken: unexpected reply"));
}

Fetched<std::vector<Bar>> KrakenSource::latest(const core::Symbol& s, Timeframe tf, std::uint64_t count) const {
    auto bars = ohlc(s.id, tf, std::nullopt);
    if (bars) keep_newest(*bars, count);
    return bars;
}

Fetched<std::vector<Bar>> KrakenSource::since(const core::Symbol& s, Timeframe tf, std::int64_t t_ms) const {
    auto bars = ohlc(s.id, tf, t_ms);
    if (!bars) return bars;
    // One reply is all Kraken gives; when it begins a whole bar after the
    // asked start, the bars in between are lost and must not look complete.
    if (!bars->empty() && bars->front().time - t_ms >= tf.length_ms())
        return std::unexpected(FetchError::failed(kraken_gap_text()));
    std::erase_if(*bars, [&](const Bar& b) { return b.time < t_ms; });
    return bars;
}

Fetched<std::vector<Bar>> KrakenSource::before(const core::Symbol&, Timeframe, std::int64_t, std::uint64_t) const {
    return std::vector<Bar>{};
}

Fetched<void> KrakenSource::stream(const core::Symbol& s, Timeframe tf, const StreamSink& sink) const {
    auto interval = kraken_interval(tf);
    if (!interval) return std::unexpected(no_bars("Kraken", tf));
    json request = json::object();
    request["method"] = "subscribe";
    request["params"] =
        json{{"channel", "ohlc"}, {"interval", *interval}, {"symbol", json::array({kraken_pair_names(s.id).ws})}};
    auto connection = connect_websocket(config_.streams.kraken.host, config_.streams.kraken.port, "/v2", config_.ws);
    if (!connection) return std::unexpected(connection.error());
    StreamPlan plan{request.dump(), std::string(R"({"method":"ping"})"), std::chrono::seconds(30)};
    const StreamParser parse = [](std::string_view text, std::vector<Bar>& out) {
        json v = reply_json_or_discarded(text);
        if (!v.is_object()) return;
        auto channel = v.find("channel");
        auto data = v.find("data");
        if (channel == v.end() || *channel != "ohlc" || data == v.end() || !data->is_array()) return;
        out = parse_kraken_ohlc(*data);
    };
    return run_bar_stream(*connection, plan, parse, sink, *config_.clock);
}

}  // namespace orv::data::crypto

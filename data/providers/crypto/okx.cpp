#include "data/providers/crypto/okx.hpp"
#include "data/reply_json.hpp"
#include "data/providers/history_row.hpp"

#include "core/symbol_text.hpp"
#include "data/providers/crypto/bybit.hpp"
#include "data/rotating_hosts.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

#include <algorithm>

namespace orv::data::crypto {

using core::Timeframe;
using core::TimeUnit;
using nlohmann::json;

namespace {

std::size_t volume_column(std::string_view symbol_id) { return core::is_perpetual_ticker(symbol_id) ? 6 : 5; }

}  // namespace

std::optional<std::string> okx_bar_code(Timeframe tf) {
    const auto c = tf.count;
    switch (tf.unit) {
        case TimeUnit::Minute:
            if (c == 1 || c == 3 || c == 5 || c == 15 || c == 30) return fmt::format("{}m", c);
            break;
        case TimeUnit::Hour:
            if (c == 1 || c == 2 || c == 4) return fmt::format("{}H", c);
            if (c == 6 || c == 12) return fmt::format("{}Hutc", c);
            break;
        case TimeUnit::Day:
            if (c == 1) return "1Dutc";
            break;
        case TimeUnit::Week:
            if (c == 1) return "1Wutc";
            break;
        case TimeUnit::Month:
            if (c == 1) return "1Mutc";
            break;
        case TimeUnit::Second: break;
    }
    return std::nullopt;
}

std::string okx_inst_id(std::string_view symbol_id) {
    std::string_view ticker = core::symbol_ticker(symbol_id);
    std::string suffix;
    if (ticker.ends_with(".P")) {
        ticker.remove_suffix(2);
        suffix = "-SWAP";
    }
    if (ticker.find('-') != std::string_view::npos) return std::string(ticker) + suffix;
    if (auto split = split_quote(ticker)) return split->first + "-" + split->second + suffix;
    return std::string(ticker) + suffix;
}

std::optional<Bar> parse_okx_candle_row(const json& row, std::size_t volume_column) {
    if (!row.is_array() || row.empty() || row.size() < 5 || row.size() <= volume_column) return std::nullopt;
    auto t = lenient_number(row[0]);
    auto o = lenient_number(row[1]);
    auto h = lenient_number(row[2]);
    auto l = lenient_number(row[3]);
    auto c = lenient_number(row[4]);
    auto v = lenient_number(row[volume_column]);
    if (!t || !o || !h || !l || !c || !v) return std::nullopt;
    return history_bar(saturate_i64(*t), *o, *h, *l, *c, *v);
}

std::vector<Bar> parse_okx_ws_candles(const json& message, std::size_t volume_column) {
    std::vector<Bar> out;
    if (!message.is_object()) return out;
    auto arg = message.find("arg");
    if (arg == message.end() || !arg->is_object()) return out;
    auto channel = arg->find("channel");
    if (channel == arg->end() || !channel->is_string()) return out;
    const auto& name = channel->get_ref<const std::string&>();
    if (name.size() < 6 || !name.starts_with("candle")) return out;
    auto data = message.find("data");
    if (data == message.end() || !data->is_array()) return out;
    for (const json& row : *data)
        if (auto b = parse_okx_candle_row(row, volume_column)) out.push_back(*b);
    return out;
}

OkxSource::OkxSource(CryptoConfig config) : config_(std::move(config)) { config_.ws.clock = config_.clock; }

std::vector<Timeframe> OkxSource::timeframes() const { return okx_bybit_timeframes(); }

Fetched<std::vector<Bar>> OkxSource::candles(std::string_view symbol_id, Timeframe tf, bool history,
                                             std::int64_t after_ms) const {
    auto code = okx_bar_code(tf);
    if (!code) return std::unexpected(no_bars("OKX", tf));
    const std::string inst = url_escape(okx_inst_id(symbol_id));
    const std::string path = history ? fmt::format("/api/v5/market/history-candles?instId={}&bar={}&limit=100&after={}",
                                                   inst, *code, after_ms)
                                     : fmt::format("/api/v5/market/candles?instId={}&bar={}&limit=300", inst, *code);
    auto value = okx_get(config_.agent, config_.rest.okx, path);
    if (!value) return std::unexpected(value.error());
    if (value->is_object()) {
        auto code_it = value->find("code");
        if (code_it != value->end() && code_it->is_string() && code_it->get_ref<const std::string&>() == "0") {
            std::vector<Bar> bars;
            auto data = value->find("data");
            if (data == value->end() || !data->is_array()) return bars;
            const std::size_t column = volume_column(symbol_id);
            for (const json& row : *data)
                if (auto b = parse_okx_candle_row(row, column)) bars.push_back(*b);
            std::reverse(bars.begin(), bars.end());
            return bars;
        }
        auto msg = value->find("msg");
        if (msg != value->end() && msg->is_string())
            return std::unexpected(FetchError::failed("OKX: " + msg->get<std::string>()));
    }
    return std::unexpected(FetchError::failed("OKX: unexpected reply"));
}

Fetched<std::vector<Bar>> OkxSource::latest(const core::Symbol& s, Timeframe tf, std::uint64_t count) const {
    return with_older(candles(s.id, tf, false, 0), count,
                      [&](std::int64_t t, std::uint64_t n) { return before(s, tf, t, n); });
}

Fetched<std::vector<Bar>> OkxSource::since(const core::Symbol& s, Timeframe tf, std::int64_t t_ms) const {
    auto bars = candles(s.id, tf, false, 0);
    if (!bars || bars->empty()) return bars;
    for (int page_no = 0; t_ms < bars->front().time; ++page_no) {
        if (page_no == config_.max_pages) return std::unexpected(FetchError::failed(too_much_history_text("OKX")));
        auto page = candles(s.id, tf, true, bars->front().time);
        if (!page) return page;
        if (page->empty()) break;
        page->insert(page->end(), bars->begin(), bars->end());
        *bars = std::move(*page);
    }
    std::erase_if(*bars, [&](const Bar& b) { return b.time < t_ms; });
    return bars;
}

Fetched<std::vector<Bar>> OkxSource::before(const core::Symbol& s, Timeframe tf, std::int64_t t_ms,
                                            std::uint64_t count) const {
    if (count == 0) return std::vector<Bar>{};
    return page_backwards(t_ms, count, config_.max_pages,
                          [&](std::int64_t boundary) { return candles(s.id, tf, true, boundary); });
}

Fetched<void> OkxSource::stream(const core::Symbol& s, Timeframe tf, const StreamSink& sink) const {
    auto code = okx_bar_code(tf);
    if (!code) return std::unexpected(no_bars("OKX", tf));
    json request = json::object();
    request["args"] = json::array({json{{"channel", "candle" + *code}, {"instId", okx_inst_id(s.id)}}});
    request["op"] = "subscribe";
    const std::size_t column = volume_column(s.id);
    auto connection =
        connect_websocket(config_.streams.okx.host, config_.streams.okx.port, "/ws/v5/business", config_.ws);
    if (!connection) return std::unexpected(connection.error());
    StreamPlan plan{request.dump(), std::string("ping"), std::chrono::seconds(20)};
    const StreamParser parse = [column](std::string_view text, std::vector<Bar>& out) {
        json v = reply_json_or_discarded(text);
        if (!v.is_discarded()) out = parse_okx_ws_candles(v, column);
    };
    return run_bar_stream(*connection, plan, parse, sink, *config_.clock);
}

}  // namespace orv::data::crypto

// OANDA's candles: the instrument and granularity of a chart, and its history in pages.
#include "data/providers/oanda/oanda.hpp"
#include "data/providers/history_row.hpp"

#include "core/symbol_text.hpp"
#include "data/providers/hosts.hpp"
#include "data/providers/json_lenient.hpp"
#include "data/providers/request.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

#include <algorithm>

namespace orv::data {

using core::Timeframe;
using core::TimeUnit;
using nlohmann::json;

namespace {
constexpr std::uint64_t kOandaPage = 5'000;
}

OandaSource::OandaSource(OandaConfig config, HttpAgent agent) : config_(std::move(config)), agent_(std::move(agent)) {
    if (config_.rest_base.empty() || config_.stream_base.empty()) {
        ProviderHosts hosts = provider_hosts();
        if (config_.rest_base.empty()) config_.rest_base = config_.live ? hosts.oanda_live : hosts.oanda_practice;
        if (config_.stream_base.empty())
            config_.stream_base = config_.live ? hosts.oanda_live_stream : hosts.oanda_practice_stream;
    }
}

std::string oanda_instrument(std::string_view id) {
    std::string_view t = core::symbol_ticker(id);
    if (t.find('_') != std::string_view::npos) return std::string(t);
    if (t.size() == 6) {
        // Never cut a multi-byte character in two.
        if ((static_cast<unsigned char>(t[3]) & 0xC0) == 0x80) return std::string(t);
        return fmt::format("{}_{}", t.substr(0, 3), t.substr(3));
    }
    if (auto split = split_quote_currency(t)) return fmt::format("{}_{}", split->first, split->second);
    return std::string(t);
}

std::optional<std::string_view> oanda_granularity(Timeframe tf) {
    const std::uint32_t c = tf.count;
    switch (tf.unit) {
        case TimeUnit::Second:
            if (c == 5) return "S5";
            if (c == 10) return "S10";
            if (c == 15) return "S15";
            if (c == 30) return "S30";
            break;
        case TimeUnit::Minute:
            if (c == 1) return "M1";
            if (c == 2) return "M2";
            if (c == 4) return "M4";
            if (c == 5) return "M5";
            if (c == 10) return "M10";
            if (c == 15) return "M15";
            if (c == 30) return "M30";
            break;
        case TimeUnit::Hour:
            if (c == 1) return "H1";
            if (c == 2) return "H2";
            if (c == 3) return "H3";
            if (c == 4) return "H4";
            if (c == 6) return "H6";
            if (c == 8) return "H8";
            if (c == 12) return "H12";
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
    }
    return std::nullopt;
}

std::optional<Bar> parse_oanda_candle(const json& e) {
    if (!e.is_object()) return std::nullopt;
    auto time = e.find("time");
    auto mid = e.find("mid");
    if (time == e.end() || !time->is_string() || mid == e.end() || !mid->is_object()) return std::nullopt;
    auto t = rfc3339_to_ms(time->get_ref<const std::string&>());
    if (!t) return std::nullopt;
    double p[4];
    const char* keys[4] = {"o", "h", "l", "c"};
    for (int i = 0; i < 4; ++i) {
        auto it = mid->find(keys[i]);
        if (it == mid->end()) return std::nullopt;
        auto v = json_f64_lenient(*it);
        if (!v) return std::nullopt;
        p[i] = *v;
    }
    auto volume = e.find("volume");
    double v = volume != e.end() && volume->is_number() ? volume->get<double>() : 0.0;
    return history_bar(*t, p[0], p[1], p[2], p[3], v);
}

std::vector<Timeframe> OandaSource::timeframes() const {
    return parse_timeframe_list(
        {"5s", "15s", "30s", "1m", "5m", "15m", "30m", "1h", "2h", "4h", "6h", "8h", "12h", "1D", "1W", "1M"});
}

Fetched<std::vector<Bar>> OandaSource::candles(const core::Symbol& symbol, Timeframe tf,
                                               std::string_view suffix) const {
    auto g = oanda_granularity(tf);
    if (!g) return std::unexpected(no_bars_error("OANDA", tf));
    std::string url = fmt::format(
        "{}/v3/instruments/{}/"
        "candles?granularity={}&price=M&dailyAlignment=0&alignmentTimezone=UTC&weeklyAlignment=Monday{}",
        config_.rest_base, percent_encode(oanda_instrument(symbol.id)), *g, suffix);
    const HeaderPair headers[] = {{"Authorization", "Bearer " + config_.token}};
    auto reply = provider_json_get(agent_, url, headers);
    if (!reply) return std::unexpected(std::move(reply.error()));
    std::vector<Bar> out;
    if (!reply->is_object()) return out;
    auto err = reply->find("errorMessage");
    if (err != reply->end() && err->is_string())
        return std::unexpected(FetchError::failed(fmt::format("OANDA: {}", err->get<std::string>())));
    auto list = reply->find("candles");
    if (list == reply->end() || !list->is_array()) return out;
    out.reserve(list->size());
    for (const json& e : *list)
        if (auto b = parse_oanda_candle(e)) out.push_back(*b);
    return out;
}

Fetched<std::vector<Bar>> OandaSource::latest(const core::Symbol& symbol, Timeframe tf, std::uint64_t count) const {
    return candles(symbol, tf, fmt::format("&count={}", std::clamp<std::uint64_t>(count, 1, kOandaPage)));
}

Fetched<std::vector<Bar>> OandaSource::since(const core::Symbol& symbol, Timeframe tf, std::int64_t t_ms) const {
    std::vector<Bar> out;
    std::int64_t from = t_ms;
    for (;;) {
        auto page = candles(symbol, tf, fmt::format("&from={}&count={}", format_rfc3339_utc(from), kOandaPage));
        if (!page) return std::unexpected(std::move(page.error()));
        const std::size_t before_page = out.size();
        for (const Bar& b : *page)
            if (out.empty() || b.time > out.back().time) out.push_back(b);
        // A full page that adds nothing new would ask for the same page again.
        if (out.empty() || page->size() < kOandaPage || out.size() == before_page) break;
        from = out.back().time + 1;
    }
    return out;
}

Fetched<std::vector<Bar>> OandaSource::before(const core::Symbol& symbol, Timeframe tf, std::int64_t t_ms,
                                              std::uint64_t count) const {
    std::vector<Bar> out;
    if (count == 0) return out;
    std::int64_t end = t_ms;
    while (out.size() < count) {
        auto page = candles(symbol, tf,
                            fmt::format("&to={}&count={}", format_rfc3339_utc(end + 999), std::min(count, kOandaPage)));
        if (!page) return std::unexpected(std::move(page.error()));
        std::vector<Bar> taken;
        for (const Bar& b : *page)
            if (b.time < end) taken.push_back(b);
        if (taken.empty()) break;
        end = taken.front().time;
        out.insert(out.begin(), taken.begin(), taken.end());
    }
    if (out.size() > count) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(count));
    return out;
}

}  // namespace orv::data

#include "data/providers/ibkr/ibkr.hpp"
#include "data/providers/history_row.hpp"

#include "base/text.hpp"
#include "core/markets.hpp"
#include "core/symbol_text.hpp"
#include "data/providers/bar_grid.hpp"
#include "data/providers/json_walk.hpp"
#include "data/providers/request.hpp"

#include <date/date.h>
#include <fmt/format.h>
#include "data/json.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace orv::data {

using core::Timeframe;
using core::TimeUnit;
using nlohmann::json;

namespace {

std::mutex g_conid_lock;
std::map<std::string, std::string, std::less<>> g_conids;

constexpr std::string_view kNoGateway =
    "Can't reach the IBKR gateway. Start the Client Portal gateway and log in, then try again.";

std::optional<std::string> conid_text(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 1e16) return fmt::format("{:.1f}", d);
        return fmt::format("{}", d);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Bar> ibkr_history_row(const json& row, bool daily, const date::time_zone* zone) {
    if (!row.is_object()) return std::nullopt;
    auto t = json_walk::int64_of(json_walk::member(&row, "t"));
    if (!t) return std::nullopt;
    const std::int64_t ms = *t;
    if (ms < -2'208'988'800'000 || ms > 7'258'118'400'000) return std::nullopt;
    double p[4];
    const char* keys[4] = {"o", "h", "l", "c"};
    for (int i = 0; i < 4; ++i) {
        auto it = row.find(keys[i]);
        if (it == row.end() || !it->is_number()) return std::nullopt;
        p[i] = it->get<double>();
    }
    auto v = row.find("v");
    double volume = v != row.end() && v->is_number() ? v->get<double>() : 0.0;
    return history_bar(daily ? local_day_stamp(ms, zone) : ms, p[0], p[1], p[2], p[3], volume);
}

std::optional<IbkrSnapshot> read_ibkr_snapshot(const json& reply) {
    if (!reply.is_array() || reply.empty() || !reply[0].is_object()) return std::nullopt;
    auto f = reply[0].find("31");
    if (f == reply[0].end() || !f->is_string()) return std::nullopt;
    std::string_view s = f->get_ref<const std::string&>();
    while (!s.empty() && (s.front() == 'C' || s.front() == 'H')) s.remove_prefix(1);
    const auto price = base::parse_number(s);
    if (!price) return std::nullopt;
    // Field 87, the day's volume: the raw number where the reply has it.
    const json& o = reply[0];
    double volume = 0.0;
    if (auto raw = o.find("87_raw"); raw != o.end() && raw->is_number()) {
        volume = raw->get<double>();
    } else if (auto v = o.find("87"); v != o.end()) {
        if (v->is_number()) volume = v->get<double>();
        else if (v->is_string()) volume = base::parse_number(v->get_ref<const std::string&>()).value_or(0.0);
    }
    return IbkrSnapshot{*price, volume};
}

void clear_ibkr_conid_cache() {
    std::lock_guard lock(g_conid_lock);
    g_conids.clear();
}

std::optional<std::string> ibkr_bar_size(Timeframe tf) {
    const std::uint32_t c = tf.count;
    switch (tf.unit) {
        case TimeUnit::Minute:
            if (c == 1 || c == 2 || c == 3 || c == 5 || c == 10 || c == 15 || c == 30) return fmt::format("{}min", c);
            break;
        case TimeUnit::Hour:
            if (c == 1 || c == 2 || c == 3 || c == 4 || c == 8) return fmt::format("{}h", c);
            break;
        case TimeUnit::Day:
            if (c == 1) return "1d";
            break;
        case TimeUnit::Week:
            if (c == 1) return "1w";
            break;
        case TimeUnit::Month:
            if (c == 1) return "1m";
            break;
        case TimeUnit::Second: break;
    }
    return std::nullopt;
}

std::string ibkr_period(Timeframe tf, std::uint64_t count) {
    const std::int64_t n = static_cast<std::int64_t>(std::clamp<std::uint64_t>(count, 1, 1000));
    const std::int64_t c = tf.count;
    std::int64_t w = 0;
    switch (tf.unit) {
        case TimeUnit::Second:
        case TimeUnit::Minute:
        case TimeUnit::Hour: w = std::max<std::int64_t>(n * c * core::unit_ms(tf.unit) / 86'400'000, 1) * 4; break;
        case TimeUnit::Day: w = std::max<std::int64_t>(n * c, 1) * 7 / 5; break;
        case TimeUnit::Week: w = std::max<std::int64_t>(n * c * 7, 1) * 7 / 5; break;
        case TimeUnit::Month: w = std::max<std::int64_t>(n * 30, 1) * 7 / 5; break;
    }
    if (w <= 30) return fmt::format("{}d", w);
    if (w <= 365) return fmt::format("{}m", w / 30 + 1);
    return fmt::format("{}y", std::min<std::int64_t>(w / 365, 14) + 1);
}

std::vector<Timeframe> IbkrSource::timeframes() const {
    return parse_timeframe_list({"1m", "2m", "3m", "5m", "15m", "30m", "1h", "2h", "4h", "1D", "1W", "1M"});
}

Fetched<json> IbkrSource::get(std::string_view path) const {
    auto reply = data_http_get(agent_, url_ + "/v1/api" + std::string(path));
    if (!reply && reply.error().kind == FetchError::Kind::Unreachable)
        return std::unexpected(FetchError::failed(std::string(kNoGateway)));
    return reply;
}

Fetched<std::string> IbkrSource::conid(const core::Symbol& symbol) const {
    {
        std::lock_guard lock(g_conid_lock);
        if (auto it = g_conids.find(symbol.id); it != g_conids.end()) return it->second;
    }
    const std::string_view ticker = core::symbol_ticker(symbol.id);
    auto reply = get(fmt::format("/iserver/secdef/search?symbol={}&secType=STK", percent_encode(ticker)));
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (reply->is_array()) {
        for (const json& e : *reply) {
            if (!e.is_object()) continue;
            auto it = e.find("conid");
            if (it == e.end()) continue;
            if (auto id = conid_text(*it)) {
                std::lock_guard lock(g_conid_lock);
                g_conids.insert_or_assign(symbol.id, *id);
                return *id;
            }
        }
    }
    return std::unexpected(FetchError::failed(fmt::format("IBKR doesn't know {}.", ticker)));
}

Fetched<std::vector<Bar>> IbkrSource::history(const core::Symbol& symbol, Timeframe tf, std::uint64_t count,
                                              std::optional<std::int64_t> end_ms) const {
    auto bar = ibkr_bar_size(tf);
    if (!bar) return std::unexpected(no_bars_error("IBKR", tf));
    auto id = conid(symbol);
    if (!id) return std::unexpected(std::move(id.error()));
    std::string path = fmt::format("/iserver/marketdata/history?conid={}&period={}&bar={}&outsideRth=false",
                                   percent_encode(*id), ibkr_period(tf, count), *bar);
    if (end_ms) {
        auto tp = date::sys_seconds(std::chrono::seconds(*end_ms >= 0 ? *end_ms / 1000 : -((-*end_ms + 999) / 1000)));
        path += "&startTime=" + date::format("%Y%m%d-%H:%M:%S", tp);
    }
    const date::time_zone* zone = core::find_zone(symbol.timezone);
    auto reply = get(path);
    if (!reply) return std::unexpected(std::move(reply.error()));
    std::vector<Bar> out;
    if (!reply->is_object()) return out;
    auto err = reply->find("error");
    if (err != reply->end() && err->is_string())
        return std::unexpected(FetchError::failed(fmt::format("IBKR: {}", err->get<std::string>())));
    auto data = reply->find("data");
    if (data == reply->end() || !data->is_array()) return out;
    const bool daily = !intraday_unit(tf.unit);
    for (const json& row : *data)
        if (auto b = ibkr_history_row(row, daily, zone)) out.push_back(*b);
    std::stable_sort(out.begin(), out.end(), [](const Bar& a, const Bar& b) { return a.time < b.time; });
    return out;
}

Fetched<std::vector<Bar>> IbkrSource::latest(const core::Symbol& symbol, Timeframe tf, std::uint64_t count) const {
    auto bars = history(symbol, tf, count, std::nullopt);
    if (!bars) return bars;
    if (bars->size() > count) bars->erase(bars->begin(), bars->end() - static_cast<std::ptrdiff_t>(count));
    return bars;
}

Fetched<std::vector<Bar>> IbkrSource::since(const core::Symbol& symbol, Timeframe tf, std::int64_t t_ms) const {
    const std::int64_t len = tf.unit == TimeUnit::Month ? 86'400'000 : tf.length_ms();
    const std::int64_t k = len > 0 ? (agent_.clock().now_ms() - t_ms) / len : 0;
    const std::int64_t n = std::min<std::int64_t>(k + 2 >= 2 ? k + 2 : 1, 1000);
    auto bars = history(symbol, tf, static_cast<std::uint64_t>(n), std::nullopt);
    if (!bars) return bars;
    std::erase_if(*bars, [&](const Bar& b) { return b.time < t_ms; });
    return bars;
}

Fetched<std::vector<Bar>> IbkrSource::before(const core::Symbol& symbol, Timeframe tf, std::int64_t t_ms,
                                             std::uint64_t count) const {
    auto bars = history(symbol, tf, count, t_ms - 1);
    if (!bars) return bars;
    std::erase_if(*bars, [&](const Bar& b) { return b.time >= t_ms; });
    if (bars->size() > count) bars->erase(bars->begin(), bars->end() - static_cast<std::ptrdiff_t>(count));
    return bars;
}

Fetched<void> IbkrSource::stream(const core::Symbol& symbol, Timeframe tf, const StreamSink& sink) const {
    auto id = conid(symbol);
    if (!id) return std::unexpected(std::move(id.error()));
    auto seed = history(symbol, tf, 1, std::nullopt);
    if (!seed) return std::unexpected(std::move(seed.error()));
    std::optional<Bar> bar;
    if (!seed->empty()) bar = seed->back();
    const BarBuilder grid = bar_builder_new(tf.count, tf.unit, core::find_zone(symbol.timezone), bar);
    const std::string path = fmt::format("/iserver/marketdata/snapshot?conids={}&fields=31,87", percent_encode(*id));
    const base::Clock& clock = agent_.clock();
    std::optional<std::chrono::steady_clock::time_point> last_poll;
    std::optional<double> previous_volume;
    for (;;) {
        bool handed = false;
        if (!last_poll || clock.mono() - *last_poll >= std::chrono::seconds(1)) {
            last_poll = clock.mono();
            auto reply = get(path);
            if (!reply) return std::unexpected(std::move(reply.error()));
            if (auto snapshot = read_ibkr_snapshot(*reply)) {
                const double volume = snapshot->volume;
                const double step = previous_volume && volume - *previous_volume > 0 ? volume - *previous_volume : 0.0;
                fold_live_price(bar, bar_bucket_start(grid, clock.now_ms()), snapshot->price, step);
                if (bar) {
                    StreamItem item = StreamItem::update(*bar);
                    if (!sink(item)) return {};
                    handed = true;
                }
                previous_volume = volume;
            }
        }
        if (handed) continue;
        if (!idle_tick(clock, std::chrono::milliseconds(100), sink)) return {};
    }
}

}  // namespace orv::data

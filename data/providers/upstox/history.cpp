// Upstox candle history: the historical and intraday candle requests, and the
// history operations walking back (or forward) in windows Upstox accepts.
#include "data/providers/upstox/upstox.hpp"
#include "data/providers/history_row.hpp"

#include "core/markets.hpp"
#include "data/providers/hosts.hpp"
#include "data/providers/json_lenient.hpp"
#include "data/providers/request.hpp"

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>
#include "data/json.hpp"

#include <algorithm>

namespace orv::data {

using core::Timeframe;
using core::TimeUnit;
using nlohmann::json;

namespace {

constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kYear2000 = 946'684'800'000;

const date::time_zone* kolkata() { return core::zone_or_utc("Asia/Kolkata"); }

std::int64_t upstox_window_ms(Timeframe tf) {
    switch (tf.unit) {
        case TimeUnit::Minute: return tf.count <= 15 ? 28 * kDay : 88 * kDay;
        case TimeUnit::Hour: return 88 * kDay;
        case TimeUnit::Day: return 3'600 * kDay;
        default: return 36'500 * kDay;
    }
}

struct PathUnit {
    std::string_view unit;
    std::uint32_t interval;
};

std::optional<PathUnit> path_unit(Timeframe tf) {
    switch (tf.unit) {
        case TimeUnit::Minute:
            if (tf.count >= 1 && tf.count <= 300) return PathUnit{"minutes", tf.count};
            break;
        case TimeUnit::Hour:
            if (tf.count >= 1 && tf.count <= 5) return PathUnit{"hours", tf.count};
            break;
        case TimeUnit::Day:
            if (tf.count == 1) return PathUnit{"days", 1};
            break;
        case TimeUnit::Week:
            if (tf.count == 1) return PathUnit{"weeks", 1};
            break;
        case TimeUnit::Month:
            if (tf.count == 1) return PathUnit{"months", 1};
            break;
        case TimeUnit::Second: break;
    }
    return std::nullopt;
}

std::optional<double> price_of(const json& v) { return json_f64_lenient(v); }

void sort_unique(std::vector<Bar>& bars) {
    std::stable_sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.time < b.time; });
    bars.erase(std::unique(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.time == b.time; }),
               bars.end());
}

}  // namespace

std::string upstox_date_text(std::int64_t ms) {
    auto days = local_day_stamp(ms, kolkata()) / kDay;
    return date::format("%Y-%m-%d", date::sys_days(date::days(days)));
}

Fetched<std::vector<Bar>> parse_upstox_candles(const json& reply, bool daily) {
    auto status = reply.is_object() ? reply.find("status") : reply.end();
    if (!reply.is_object() || status == reply.end() || !status->is_string() ||
        status->get_ref<const std::string&>() != "success") {
        std::string text = "unexpected reply";
        if (reply.is_object()) {
            auto errors = reply.find("errors");
            if (errors != reply.end() && errors->is_array() && !errors->empty() && (*errors)[0].is_object()) {
                auto msg = (*errors)[0].find("message");
                if (msg != (*errors)[0].end() && msg->is_string()) text = msg->get<std::string>();
            }
        }
        return std::unexpected(FetchError::failed(fmt::format("Upstox: {}", text)));
    }
    std::vector<Bar> out;
    auto data = reply.find("data");
    if (data == reply.end() || !data->is_object()) return out;
    auto candles = data->find("candles");
    if (candles == data->end() || !candles->is_array()) return out;
    out.reserve(candles->size());
    for (const json& row : *candles) {
        if (!row.is_array() || row.size() < 6 || !row[0].is_string()) continue;
        auto t = rfc3339_to_ms(row[0].get_ref<const std::string&>());
        if (!t) continue;
        auto o = price_of(row[1]), h = price_of(row[2]), l = price_of(row[3]), c = price_of(row[4]);
        if (!o || !h || !l || !c) continue;
        if (auto b = history_bar(daily ? local_day_stamp(*t, kolkata()) : *t, *o, *h, *l, *c,
                                 json_f64_lenient(row[5]).value_or(0.0)))
            out.push_back(*b);
    }
    sort_unique(out);
    return out;
}

UpstoxSource::UpstoxSource(UpstoxConfig config, HttpAgent agent)
    : config_(std::move(config)), agent_(std::move(agent)) {
    ProviderHosts hosts = provider_hosts();
    if (config_.api_base.empty()) config_.api_base = hosts.upstox_api;
    if (config_.lists_base.empty()) config_.lists_base = hosts.upstox_lists;
}

std::vector<Timeframe> UpstoxSource::timeframes() const {
    return parse_timeframe_list({"1m", "3m", "5m", "15m", "30m", "1h", "2h", "4h", "1D", "1W", "1M"});
}

Fetched<json> UpstoxSource::get_json(const std::string& url) const {
    const HeaderPair headers[] = {{"Authorization", "Bearer " + config_.token}, {"Accept", "application/json"}};
    return provider_json_get(agent_, url, headers);
}

Fetched<std::vector<Bar>> UpstoxSource::candles(const std::string& key, Timeframe tf, std::int64_t from_ms,
                                                std::int64_t to_ms) const {
    auto pu = path_unit(tf);
    if (!pu) return std::unexpected(no_bars_error("Upstox", tf));
    auto reply = get_json(fmt::format("{}/v3/historical-candle/{}/{}/{}/{}/{}", config_.api_base, percent_encode(key),
                                      pu->unit, pu->interval, upstox_date_text(to_ms), upstox_date_text(from_ms)));
    if (!reply) return std::unexpected(std::move(reply.error()));
    return parse_upstox_candles(*reply, !intraday_unit(tf.unit));
}

Fetched<std::vector<Bar>> UpstoxSource::intraday(const std::string& key, Timeframe tf) const {
    if ((tf.unit == TimeUnit::Week || tf.unit == TimeUnit::Month) && tf.count == 1) return std::vector<Bar>{};
    auto pu = path_unit(tf);
    if (!pu || tf.unit == TimeUnit::Week || tf.unit == TimeUnit::Month)
        return std::unexpected(no_bars_error("Upstox", tf));
    auto reply = get_json(fmt::format("{}/v3/historical-candle/intraday/{}/{}/{}", config_.api_base,
                                      percent_encode(key), pu->unit, pu->interval));
    if (!reply) return std::unexpected(std::move(reply.error()));
    return parse_upstox_candles(*reply, !intraday_unit(tf.unit));
}

Fetched<std::vector<Bar>> UpstoxSource::history(const std::string& key, Timeframe tf, std::int64_t end_ms,
                                                std::uint64_t count) const {
    std::vector<Bar> list;
    int empty_windows = 0;
    std::int64_t to = end_ms;
    const std::int64_t window = upstox_window_ms(tf);
    while (list.size() < count && empty_windows <= 3) {
        to -= 1;
        if (to <= kYear2000) break;
        const std::int64_t from = to - window;
        auto got = candles(key, tf, from, to);
        if (!got) return got;
        std::vector<Bar> taken;
        for (const Bar& b : *got)
            if (b.time < end_ms) taken.push_back(b);
        if (taken.empty()) {
            ++empty_windows;
        } else {
            const std::int64_t oldest = taken.front().time;
            std::erase_if(list, [&](const Bar& b) {
                return b.time >= oldest &&
                       std::any_of(taken.begin(), taken.end(), [&](const Bar& t) { return t.time == b.time; });
            });
            list.insert(list.begin(), taken.begin(), taken.end());
            empty_windows = 0;
        }
        to = from;
    }
    sort_unique(list);
    if (list.size() > count) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(count));
    return list;
}

Fetched<std::vector<Bar>> UpstoxSource::latest_by_key(const std::string& key, Timeframe tf, std::uint64_t count) const {
    auto today = intraday(key, tf);
    std::vector<Bar> day = today ? std::move(*today) : std::vector<Bar>{};
    const std::int64_t end = day.empty() ? agent_.clock().now_ms() + 1 : day.front().time;
    const std::uint64_t want = count > day.size() ? count - day.size() : 1;
    auto hist = history(key, tf, end, std::max<std::uint64_t>(want, 1));
    if (!hist) return hist;
    hist->insert(hist->end(), day.begin(), day.end());
    return hist;
}

Fetched<std::vector<Bar>> UpstoxSource::latest(const core::Symbol& symbol, Timeframe tf, std::uint64_t count) const {
    auto key = instrument_key(symbol.id);
    if (!key) return std::unexpected(std::move(key.error()));
    return latest_by_key(*key, tf, count);
}

Fetched<std::vector<Bar>> UpstoxSource::before(const core::Symbol& symbol, Timeframe tf, std::int64_t t_ms,
                                               std::uint64_t count) const {
    auto key = instrument_key(symbol.id);
    if (!key) return std::unexpected(std::move(key.error()));
    return history(*key, tf, t_ms, count);
}

Fetched<std::vector<Bar>> UpstoxSource::since(const core::Symbol& symbol, Timeframe tf, std::int64_t t_ms) const {
    auto key = instrument_key(symbol.id);
    if (!key) return std::unexpected(std::move(key.error()));
    const std::int64_t now = agent_.clock().now_ms();
    const std::int64_t window = upstox_window_ms(tf);
    std::vector<Bar> out;
    int pages = 0;
    for (std::int64_t start = t_ms; start <= now; start += window) {
        if (++pages > config_.max_pages) return std::unexpected(FetchError::failed(too_much_history_text("Upstox")));
        auto got = candles(*key, tf, start, start + window - 1);
        if (!got) return got;
        for (const Bar& b : *got)
            if (b.time >= start && (out.empty() || b.time > out.back().time)) out.push_back(b);
    }
    if (auto today = intraday(*key, tf)) {
        for (const Bar& b : *today)
            if (out.empty() || b.time > out.back().time) out.push_back(b);
    }
    std::erase_if(out, [&](const Bar& b) { return b.time < t_ms; });
    return out;
}

}  // namespace orv::data

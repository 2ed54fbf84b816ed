/*
 * Fetches stock bars from Alpaca and returns them oldest first. latest, since and before differ
 * only in the query text they append and in how they treat the page; the request, error handling,
 * parsing and sorting are all in AlpacaSource::bars. since follows page tokens, while the other
 * two make a single request for the newest bars of their range.
 */
#include "data/providers/alpaca/bars.hpp"
#include "data/providers/history_row.hpp"

#include "core/markets.hpp"
#include "core/symbol_text.hpp"
#include "data/providers/request.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

#include <algorithm>

namespace orv::data {

using core::Timeframe;
using core::TimeUnit;
using nlohmann::json;

namespace {

// Explicit lower bound for latest and before, which ask for newest-first order and have no start
// time of their own.
constexpr std::string_view kEarliest = "2016-01-01T00:00:00Z";

}  // namespace

// A count outside the listed ranges is not converted to a larger unit: 90 minutes gives nullopt,
// not an hour and a half. bars then returns an error without sending a request.
std::optional<std::string> alpaca_timeframe(Timeframe tf) {
    const std::uint32_t c = tf.count;
    switch (tf.unit) {
        case TimeUnit::Minute:
            if (c >= 1 && c <= 59) return fmt::format("{}Min", c);
            break;
        case TimeUnit::Hour:
            if (c >= 1 && c <= 23) return fmt::format("{}Hour", c);
            break;
        case TimeUnit::Day:
            if (c == 1) return "1Day";
            break;
        case TimeUnit::Week:
            if (c == 1) return "1Week";
            break;
        case TimeUnit::Month:
            if (c == 1 || c == 2 || c == 3 || c == 4 || c == 6 || c == 12) return fmt::format("{}Month", c);
            break;
        case TimeUnit::Second: break;
    }
    return std::nullopt;
}

// One missing or non-numeric field rejects the whole bar, so no bar is made up from partial
// values.
std::optional<Bar> parse_alpaca_bar(const json& e, bool daily, const date::time_zone* zone) {
    if (!e.is_object()) return std::nullopt;
    auto t = e.find("t");
    if (t == e.end() || !t->is_string()) return std::nullopt;
    double v[5];
    const char* keys[5] = {"o", "h", "l", "c", "v"};
    for (int i = 0; i < 5; ++i) {
        auto it = e.find(keys[i]);
        if (it == e.end() || !it->is_number()) return std::nullopt;
        v[i] = it->get<double>();
    }
    auto ms = rfc3339_to_ms(t->get_ref<const std::string&>());
    if (!ms) return std::nullopt;
    // Daily bars are stamped by the local day in zone; others keep the received instant.
    std::int64_t time = daily ? local_day_stamp(*ms, zone) : *ms;
    return history_bar(time, v[0], v[1], v[2], v[3], v[4]);
}

// A narrower list than alpaca_timeframe accepts, which also takes 2 minutes or 3 months, for
// example.
std::vector<Timeframe> AlpacaSource::timeframes() const {
    return parse_timeframe_list({"1m", "5m", "15m", "30m", "1h", "4h", "1D", "1W", "1M"});
}

// extra is appended to the URL as it stands, so it must start with "&" and its values must already
// be encoded.
Fetched<AlpacaPage> AlpacaSource::bars(const core::Symbol& symbol, Timeframe tf, std::string_view extra) const {
    auto text = alpaca_timeframe(tf);
    if (!text) return std::unexpected(no_bars_error("Alpaca", tf));
    // The ticker is outside input: encoded so it can only ever name one path segment.
    std::string url =
        fmt::format("{}/v2/stocks/{}/bars?timeframe={}&adjustment=split&feed={}&limit=10000{}", config_.rest_base,
                    percent_encode(core::symbol_ticker(symbol.id)), *text, config_.sip ? "sip" : "iex", extra);
    const HeaderPair headers[] = {{"APCA-API-KEY-ID", config_.key_id}, {"APCA-API-SECRET-KEY", config_.secret}};
    auto reply = provider_json_get(agent_, url, headers);
    if (!reply) return std::unexpected(std::move(reply.error()));
    // An object with a text "message" counts as an error, even if it holds bars as well.
    if (reply->is_object()) {
        auto msg = reply->find("message");
        if (msg != reply->end() && msg->is_string())
            return std::unexpected(FetchError::failed(fmt::format("Alpaca: {}", msg->get<std::string>())));
    }
    AlpacaPage page;
    const date::time_zone* zone = core::find_zone(symbol.timezone);
    // Week and month bars take the daily path too, not just those of one day.
    const bool daily = !intraday_unit(tf.unit);
    if (reply->is_object()) {
        auto list = reply->find("bars");
        if (list != reply->end() && list->is_array()) {
            page.bars.reserve(list->size());
            for (const json& e : *list)
                if (auto b = parse_alpaca_bar(e, daily, zone)) page.bars.push_back(*b);
        }
        auto token = reply->find("next_page_token");
        if (token != reply->end() && token->is_string()) page.next_page_token = token->get<std::string>();
    }
    // Replies requested with sort=desc arrive newest first; this puts them in ascending order for
    // the callers. Bars with equal times keep their order from the reply.
    std::stable_sort(page.bars.begin(), page.bars.end(), [](const Bar& a, const Bar& b) { return a.time < b.time; });
    return page;
}

// One page only: a count above 10,000 is cut to that, and next_page_token is ignored.
Fetched<std::vector<Bar>> AlpacaSource::latest(const core::Symbol& symbol, Timeframe tf, std::uint64_t count) const {
    auto page = bars(symbol, tf,
                     fmt::format("&start={}&sort=desc&limit={}", kEarliest, std::min<std::uint64_t>(count, 10'000)));
    if (!page) return std::unexpected(std::move(page.error()));
    return std::move(page->bars);
}

// Pages are requested in ascending order, so appending them keeps the whole result sorted. An
// error on a later page discards the bars already gathered.
Fetched<std::vector<Bar>> AlpacaSource::since(const core::Symbol& symbol, Timeframe tf, std::int64_t t_ms) const {
    const std::string start = format_rfc3339_utc(t_ms);
    std::vector<Bar> out;
    std::optional<std::string> token;
    for (;;) {
        std::string extra = fmt::format("&start={}&sort=asc", start);
        if (token) extra += "&page_token=" + percent_encode(*token);
        auto page = bars(symbol, tf, extra);
        if (!page) return std::unexpected(std::move(page.error()));
        out.insert(out.end(), page->bars.begin(), page->bars.end());
        // The cap is checked after a full page is appended, so the result can exceed
        // kAlpacaMaxSinceBars by part of a page. When it stops the loop, the bars left out are the
        // newest ones.
        if (!page->next_page_token || out.size() >= kAlpacaMaxSinceBars) break;
        token = std::move(page->next_page_token);
    }
    return out;
}

Fetched<std::vector<Bar>> AlpacaSource::before(const core::Symbol& symbol, Timeframe tf, std::int64_t t_ms,
                                               std::uint64_t count) const {
    // The end is one second before t_ms: for 1,700,000,000,000 it is 1,699,999,999,000.
    auto page = bars(symbol, tf,
                     fmt::format("&start={}&end={}&sort=desc&limit={}", kEarliest, format_rfc3339_utc(t_ms - 1'000),
                                 std::min<std::uint64_t>(count, 10'000)));
    if (!page) return std::unexpected(std::move(page.error()));
    // Needed besides the end parameter because a daily bar's time is recomputed after the reply
    // and need not equal the time the server filtered on. The result may hold fewer than count
    // bars.
    std::erase_if(page->bars, [&](const Bar& b) { return b.time >= t_ms; });
    return std::move(page->bars);
}

}  // namespace orv::data

/*
 * Holds the helpers the exchange sources build on: conversions of numbers, times and tickers, the
 * joining of history pages, and the stream loop. Paging works through callbacks, so a source
 * supplies a single request and these functions decide how often to call it and how to join the
 * results. They rely on each page being sorted with the oldest bar first. The stream loop likewise
 * takes its messages and parser from the source and runs on the caller's thread until it ends.
 */
#include "data/providers/crypto/crypto_common.hpp"

#include "core/symbol_text.hpp"
#include "data/providers/json_lenient.hpp"
#include "data/providers/json_walk.hpp"
#include "data/providers/request.hpp"

#include <date/date.h>
#include <fmt/format.h>
#include "data/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orv::data::crypto {

StreamHosts StreamHosts::all_at(const std::string& host, std::uint16_t port) {
    StreamHosts s;
    s.binance_spot = {{{host, port}, {host, port}}};
    s.binance_futures = s.bybit = s.okx = s.coinbase = s.kraken = {host, port};
    return s;
}

std::optional<double> lenient_number(const nlohmann::json& v) { return json_f64_lenient(v); }

std::optional<std::int64_t> json_i64(const nlohmann::json& v) { return json_walk::int64_of(&v); }

// Casting a NaN or an out-of-range double to an integer is undefined in C++, so those cases are
// settled before the cast.
std::int64_t saturate_i64(double v) {
    if (std::isnan(v)) return 0;
    // The constant is 2^63, one more than the largest result. That largest value has no exact
    // double, so the comparison has to include equality.
    if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::optional<std::pair<std::string, std::string>> split_quote(std::string_view t) {
    auto split = split_quote_currency(t);
    if (!split) return std::nullopt;
    return std::pair{std::string(split->first), std::string(split->second)};
}

std::optional<std::int64_t> rfc3339_ms(std::string_view s) { return rfc3339_to_ms(s); }

std::string rfc3339_utc(std::int64_t ms) {
    // Seconds and days are both rounded down, so times before 1970 come out right. For -1 ms, secs
    // is -1, days is -1 and rest is 86,399, which gives 1969-12-31T23:59:59Z.
    const std::int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const std::int64_t days = secs >= 0 ? secs / 86'400 : -((-secs + 86'399) / 86'400);
    const std::int64_t rest = secs - days * 86'400;
    const date::year_month_day ymd{date::sys_days{date::days{days}}};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), rest / 3600,
                       rest / 60 % 60, rest % 60);
}

std::string url_escape(std::string_view text) { return percent_encode(text); }

std::string strip_perpetual(std::string_view ticker) {
    if (core::is_perpetual_ticker(ticker)) ticker.remove_suffix(2);
    return std::string(ticker);
}

std::string bare_ticker(std::string_view symbol_id) { return strip_perpetual(core::symbol_ticker(symbol_id)); }

FetchError no_bars(std::string_view exchange, core::Timeframe tf) { return no_bars_error(exchange, tf); }

std::vector<core::Timeframe> timeframe_list(std::span<const std::string_view> texts) {
    std::vector<core::Timeframe> out;
    for (auto t : texts)
        if (auto tf = core::parse_timeframe_text(t)) out.push_back(*tf);
    return out;
}

void keep_one_bar_per_time(std::vector<Bar>& bars) {
    // The sort must be stable: among equal times, the last one given has to stay last to be the
    // one kept.
    std::stable_sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.time < b.time; });
    auto last_of_run = [](const Bar& a, const Bar& b) { return a.time == b.time; };
    // std::unique keeps the first of a run; reversed, the first is the last.
    auto kept = std::unique(bars.rbegin(), bars.rend(), last_of_run);
    // Working in reverse gathers the kept bars at the back, and base() points at the first of
    // them. For times 1, 1, 2 it points at the second bar, and only the first is erased.
    bars.erase(bars.begin(), kept.base());
}

void keep_newest(std::vector<Bar>& bars, std::uint64_t count) {
    // The size test also keeps end() - count from reaching before the beginning when count is
    // large.
    if (bars.size() > count) bars.erase(bars.begin(), bars.end() - static_cast<std::ptrdiff_t>(count));
}

// If 1500 bars are wanted and pages hold 1000, two requests gather 2000 and the oldest 500 are
// dropped. An error on any page discards what was gathered so far.
Fetched<std::vector<Bar>> page_backwards(std::int64_t before, std::uint64_t count, int max_pages,
                                         const BackwardPage& page) {
    std::vector<Bar> gathered;
    std::int64_t boundary = before;
    for (int page_no = 0; gathered.size() < count && page_no < max_pages; ++page_no) {
        auto bars = page(boundary);
        if (!bars) return bars;
        // Removing bars at or after the boundary prevents duplicates and makes each new boundary
        // earlier than the last, so every further request makes progress.
        std::erase_if(*bars, [&](const Bar& b) { return b.time >= boundary; });
        if (bars->empty()) break;
        boundary = bars->front().time;
        bars->insert(bars->end(), gathered.begin(), gathered.end());
        gathered = std::move(*bars);
    }
    keep_newest(gathered, count);
    return gathered;
}

Fetched<std::vector<Bar>> with_older(Fetched<std::vector<Bar>> first, std::uint64_t count, const OlderBars& older) {
    // An empty first page has no oldest bar to continue from, so it is returned as it is.
    if (!first || first->empty() || first->size() >= count) return first;
    auto bars = older(first->front().time, count - first->size());
    // A failure of the older request fails the whole call, even though the first page was read.
    if (!bars) return bars;
    bars->insert(bars->end(), first->begin(), first->end());
    return bars;
}

Fetched<void> run_bar_stream(WsConnection& connection, const StreamPlan& plan, const StreamParser& parse,
                             const StreamSink& sink, const base::Clock& clock) {
    if (plan.subscribe && !send_ws_text(connection, *plan.subscribe)) return std::unexpected(FetchError::unreachable());
    WsKeepalive keepalive = WsKeepalive::starting_now(clock);
    auto last_ping = clock.mono();
    std::vector<Bar> bars;
    for (;;) {
        // The ping is checked once per turn, before the read, so it can be late by as long as a
        // read lasts. The elapsed time is cut to whole seconds: 19.9 s counts as 19 and does not
        // yet meet an interval of 20.
        if (plan.app_ping &&
            std::chrono::duration_cast<std::chrono::seconds>(clock.mono() - last_ping) >= plan.app_ping_every) {
            if (!send_ws_text(connection, *plan.app_ping)) return std::unexpected(FetchError::unreachable());
            last_ping = clock.mono();
        }
        auto r = read_ws_text(connection, keepalive);
        if (!r) return std::unexpected(r.error());
        // The buffer is reused, and a parser may append to it or leave it alone, so old bars must
        // be cleared first or they would be sent again.
        bars.clear();
        if (r->kind == WsRead::Kind::Text) parse(r->text, bars);
        bool go_on = true;
        if (bars.empty()) {
            // Calling the sink without a bar gives it the chance to stop a stream that is quiet.
            StreamItem nothing = StreamItem::idle();
            go_on = sink(nothing);
        } else {
            for (const Bar& b : bars) {
                StreamItem item = StreamItem::update(b);
                // The sink call stands first in the condition; the other way round, a false answer
                // would skip the remaining bars.
                go_on = sink(item) && go_on;
            }
        }
        if (!go_on) {
            close_websocket(connection);
            return {};
        }
    }
}

}  // namespace orv::data::crypto

// The live side of the Yahoo source: Yahoo has no push feed for us, so the
// chart is polled every 30 s; Indian intraday charts, whose Yahoo bars lag,
// also get a live bar built from the quote.
#include "data/providers/yahoo/chart.hpp"

#include "core/calendar.hpp"
#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "core/symbol_text.hpp"
#include "data/providers/bar_grid.hpp"
#include "data/providers/request.hpp"

#include <algorithm>
#include <cmath>

namespace orv::data {

using core::TimeUnit;

namespace {

constexpr auto kPollEvery = std::chrono::seconds(30);
constexpr auto kTick = std::chrono::milliseconds(250);
// Ten minutes; an older quote makes no bar and ends the one being built.
constexpr std::int64_t kQuoteMaxAgeMs = 600'000;

// Starts two bars back, so the first poll covers the previous bar as well as the current one: a
// 5-minute chart starts 600,000 ms before now. Months have no fixed length and use two days.
std::int64_t cursor_start(core::Timeframe tf, std::int64_t now) {
    if (tf.unit == TimeUnit::Month) return now - 172'800'000;
    return now - 2 * std::int64_t(tf.count) * core::unit_ms(tf.unit);
}

// The live bar carried from poll to poll. volume_base holds the quote's volume when the bucket was
// first seen.
struct QuoteBar {
    bool present = false;
    std::int64_t bucket = 0;
    double open = 0, high = 0, low = 0, volume_base = 0;
};

// The bar the quote makes, or nothing when this poll has none to send.
std::optional<Bar> quote_bar(QuoteBar& live, const YahooChart& chart, core::Timeframe tf, std::int64_t now) {
    const YahooMeta& m = chart.meta;
    if (!m.regular_market_price || !std::isfinite(*m.regular_market_price) || !(*m.regular_market_price > 0) ||
        !m.regular_market_time)
        return std::nullopt;
    const double price = *m.regular_market_price;
    const std::int64_t q = *m.regular_market_time * 1000;
    if (now - q > kQuoteMaxAgeMs) {
        live.present = false;
        return std::nullopt;
    }
    const date::time_zone* zone = core::market_time_zone(core::Market::India);
    bool counts = core::market_session_state(core::Market::India, q).kind == core::SessionState::Kind::Open;
    // A quote from outside the open session still counts when its own day in India is a weekend
    // day or a holiday; on an ordinary day it is dropped.
    if (!counts) {
        auto day = core::market_day_of_instant(zone, q);
        counts = day && (core::weekday_of(*day) >= 6 || core::is_market_holiday(core::Market::India, *day));
    }
    if (!counts) return std::nullopt;
    const double volume = m.volume.value_or(0.0);
    const std::int64_t bucket = bar_bucket_start(bar_builder_new(tf.count, tf.unit, zone, std::nullopt), q);
    // A 5-minute quote from 10:07 belongs to the 10:05 bucket, so a chart bar starting at 10:05 or
    // later wins over it.
    if (!chart.bars.empty() && chart.bars.back().time >= bucket) {
        live.present = false;  // the chart data already covers the quote
        return std::nullopt;
    }
    if (live.present && live.bucket == bucket) {
        live.high = std::max(live.high, price);
        live.low = std::min(live.low, price);
    } else {
        live = QuoteBar{true, bucket, price, price, price, volume};
    }
    live.present = true;
    // Prices 100, 103, 101 with volumes 1,000, 1,200, 1,400 give open 100, high 103, low 100,
    // close 101 and volume 400. A volume that falls below its base gives 0.
    return Bar{bucket, live.open, live.high, live.low, price, std::max(volume - live.volume_base, 0.0)};
}

}  // namespace

Fetched<void> YahooSource::stream(const core::Symbol& symbol, core::Timeframe tf, const StreamSink& sink) const {
    const base::Clock& clock = agent_.clock();
    const std::string_view ex = core::symbol_exchange(symbol.id);
    const bool indian_intraday = core::is_indian_exchange(ex) && intraday_unit(tf.unit);
    // Counting from now puts the first request 30 s after the start, not at once.
    auto last_poll = clock.mono();
    std::int64_t cursor = cursor_start(tf, clock.now_ms());
    QuoteBar live;
    for (;;) {
        if (clock.mono() - last_poll >= kPollEvery) {
            last_poll = clock.mono();
            auto chart = fetch_since(symbol, tf, cursor);
            if (!chart) return std::unexpected(std::move(chart.error()));
            for (const Bar& b : chart->bars) {
                StreamItem item = StreamItem::update(b);
                if (!sink(item)) return {};
            }
            // Moves to the start of the last bar, not past it, so the next request asks again for
            // the bar still forming. An empty reply leaves the cursor alone.
            if (!chart->bars.empty()) cursor = chart->bars.back().time;
            if (indian_intraday) {
                // Comes after the chart's bars because quote_bar gives a bar just when its bucket
                // is later than the last of them, which keeps times in order within a poll.
                if (auto bar = quote_bar(live, *chart, tf, clock.now_ms())) {
                    StreamItem item = StreamItem::update(*bar);
                    if (!sink(item)) return {};
                }
            }
        }
        if (!idle_tick(clock, kTick, sink)) return {};
    }
}

}  // namespace orv::data

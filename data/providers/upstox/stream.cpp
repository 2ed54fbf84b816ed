// The live side of the Upstox source: the quote is polled once a second and
// its last price and day volume are folded into the bar being formed.
#include "data/providers/upstox/upstox.hpp"

#include "core/markets.hpp"
#include "data/providers/bar_grid.hpp"
#include "data/providers/json_lenient.hpp"
#include "data/providers/request.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

namespace orv::data {

using nlohmann::json;

// A quote without a readable price is no quote, while a missing volume just counts as 0.
std::optional<UpstoxQuote> read_upstox_quote(const json& reply) {
    // The members are named by Upstox's own symbol text; the first one is ours.
    const json* quote = nullptr;
    // The tests run left to right, so begin() is reached only on an object that has members.
    if (auto data = reply.find("data");
        reply.is_object() && data != reply.end() && data->is_object() && !data->empty() && data->begin()->is_object())
        quote = &*data->begin();
    if (quote == nullptr) return std::nullopt;
    std::optional<double> price;
    if (auto lp = quote->find("last_price"); lp != quote->end()) price = json_f64_lenient(*lp);
    if (!price) return std::nullopt;
    double volume = 0.0;
    if (auto v = quote->find("volume"); v != quote->end()) volume = json_f64_lenient(*v).value_or(0.0);
    return UpstoxQuote{*price, volume};
}

// Returns success when the sink or the idle tick asks to stop, and an error when the key, the seed
// or a poll fails.
Fetched<void> UpstoxSource::stream(const core::Symbol& symbol, core::Timeframe tf, const StreamSink& sink) const {
    auto key = instrument_key(symbol.id);
    if (!key) return std::unexpected(std::move(key.error()));
    // The latest bar is the starting point, so live prices continue it instead of opening an empty
    // one.
    auto seed = latest_by_key(*key, tf, 1);
    if (!seed) return std::unexpected(std::move(seed.error()));
    std::optional<Bar> bar;
    if (!seed->empty()) bar = seed->back();
    const BarBuilder grid = bar_builder_new(tf.count, tf.unit, core::zone_or_utc("Asia/Kolkata"), bar);
    const std::string url =
        fmt::format("{}/v2/market-quote/quotes?instrument_key={}", config_.api_base, percent_encode(*key));
    const base::Clock& clock = agent_.clock();
    // Empty at first, so the first poll goes out at once.
    std::optional<std::chrono::steady_clock::time_point> next_poll;
    std::optional<double> previous_volume;
    for (;;) {
        if (next_poll && clock.mono() < *next_poll) {
            if (!idle_tick(clock, std::chrono::milliseconds(100), sink)) return {};
            continue;
        }
        // Set before the request, so its duration counts: a reply that takes 0.3 s leaves 0.7 s to
        // wait.
        next_poll = clock.mono() + std::chrono::seconds(1);
        auto reply = get_json(url);
        if (!reply) return std::unexpected(std::move(reply.error()));
        const auto quote = read_upstox_quote(*reply);
        if (!quote) return std::unexpected(FetchError::failed("Upstox: no quote for this symbol."));
        const double price = quote->price;
        const double volume = quote->volume;
        // The quote carries the day's running total, so the bar gets only the growth: 1000 then
        // 1040 adds 40. The first poll has nothing to compare with and a falling total adds 0.
        const double step = previous_volume && volume - *previous_volume > 0 ? volume - *previous_volume : 0.0;
        fold_live_price(bar, bar_bucket_start(grid, clock.now_ms()), price, step);
        if (bar) {
            StreamItem item = StreamItem::update(*bar);
            if (!sink(item)) return {};
        }
        previous_volume = volume;
    }
}

}  // namespace orv::data

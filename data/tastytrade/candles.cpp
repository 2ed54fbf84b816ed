/*
 * Maps chart timeframes to the service's candle periods, builds the candle symbol to subscribe to,
 * and fetches history over a connection of its own. A history job clamps the range to the period's
 * lookback, takes a connection slot, gets the candle symbol and quote token, subscribes on channel
 * 3, and reads until the first complete snapshot. The symbol builder is shared with the live
 * charts and fills the context's contract cache on the way.
 */
#include "data/tastytrade/candles.hpp"

#include "core/symbol_text.hpp"
#include "data/quote_routing.hpp"
#include "data/tastytrade/feed.hpp"
#include "data/tastytrade/lookups.hpp"
#include "data/tastytrade/quotes.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orv::data::tastytrade {

using core::TimeUnit;
using nlohmann::json;

namespace {
// Text and days of lookback per timeframe. Both the search and the offered list read this table,
// so a new row is enough to offer a period.
constexpr CandlePeriod kPeriods[] = {
    {{1, TimeUnit::Minute}, "m", 43},    {{5, TimeUnit::Minute}, "5m", 90}, {{15, TimeUnit::Minute}, "15m", 90},
    {{30, TimeUnit::Minute}, "30m", 90}, {{1, TimeUnit::Hour}, "h", 285},
};
}  // namespace

Fetched<CandlePeriod> candle_period(core::Timeframe tf) {
    for (const auto& p : kPeriods)
        if (p.timeframe == tf) return p;
    return std::unexpected(
        FetchError::failed(fmt::format("tastytrade has no {} candles.", core::format_timeframe(tf))));
}

std::vector<core::Timeframe> tastytrade_timeframes() {
    std::vector<core::Timeframe> out;
    for (const auto& p : kPeriods) out.push_back(p.timeframe);
    return out;
}

std::int64_t window_start(const CandlePeriod& p, std::int64_t now_ms) {
    // The cast comes before the multiplication because even 43 days, 3,715,200,000 ms, don't fit a
    // 32-bit int.
    return now_ms - static_cast<std::int64_t>(p.lookback_days) * 86'400'000;
}

Fetched<std::string> candle_subscription_symbol(TastytradeChartContext& ctx, const core::Symbol& symbol,
                                                core::Timeframe tf) {
    if (auto root = index_future_spec(symbol.id)) {
        // Held across the look-up, so charts of the same root that start together make one
        // request. A failed look-up isn't stored and is tried again next time.
        std::lock_guard lock(ctx.contracts_lock);
        std::shared_ptr<const std::string> streamer;
        if (auto it = ctx.contracts.find(std::string(*root)); it != ctx.contracts.end()) {
            streamer = it->second;
        } else {
            auto contract = tastytrade_futures_lookup(*ctx.client, *root);
            if (!contract) return std::unexpected(contract.error());
            streamer = std::make_shared<const std::string>(contract->streamer_symbol);
            ctx.contracts.emplace(*root, streamer);
        }
        auto period = candle_period(tf);
        if (!period) return std::unexpected(period.error());
        // Doubled braces are literal: streamer "X" with period "5m" gives "X{=5m}".
        return fmt::format("{}{{={}}}", *streamer, period->text);
    }
    if (symbol.kind == core::AssetClass::Stock || symbol.kind == core::AssetClass::Fund) {
        auto streamer = tastytrade_equity_lookup(*ctx.client, core::symbol_ticker(symbol.id));
        if (!streamer) return std::unexpected(streamer.error());
        auto period = candle_period(tf);
        if (!period) return std::unexpected(period.error());
        // With extended hours off, "X" gives "X{=5m,tho=true}" for five minutes and
        // "X{=h,a=s,tho=true}" for an hour; with them on, an hour gives just "X{=h}".
        const std::string_view attributes =
            ctx.extended_hours ? "" : (tf.unit == TimeUnit::Hour ? ",a=s,tho=true" : ",tho=true");
        return fmt::format("{}{{={}{}}}", *streamer, period->text, attributes);
    }
    return std::unexpected(FetchError::failed("Tastytrade charts support U.S. equities, ETFs, and ES and NQ futures."));
}

Fetched<std::vector<Bar>> tastytrade_history_job(TastytradeChartContext& ctx, const core::Symbol& symbol,
                                                 core::Timeframe tf, std::int64_t from, std::int64_t to) {
    auto period = candle_period(tf);
    if (!period) return std::unexpected(period.error());
    const base::Clock& clock = ctx.ws.clock ? *ctx.ws.clock : base::system_clock();
    const std::int64_t start = std::max(from, window_start(*period, clock.now_ms()));
    // An empty range, or one that ends before the lookback begins, is answered without using a
    // connection.
    if (start >= to) return std::vector<Bar>{};
    if (!ctx.count->try_take(5)) return std::unexpected(FetchError::service_failed(std::string(kConnectionLimitText)));
    DxlinkSlot slot(*ctx.count);
    auto candle_symbol = candle_subscription_symbol(ctx, symbol, tf);
    if (!candle_symbol) return std::unexpected(candle_symbol.error());
    auto token = tastytrade_quote_token(*ctx.client);
    if (!token) return std::unexpected(token.error());
    auto connection = dxlink_connect(token->dxlink_url, ctx.ws);
    if (!connection) return std::unexpected(connection.error());
    DxlinkConnection& c = *connection;

    // Collected in a lambda so that each return inside it, error or bars, still reaches the
    // dxlink_close call below.
    auto collect = [&]() -> Dx<std::vector<Bar>> {
        auto open = dxlink_open_feed(c, token->token, [] { return true; });
        if (!open) return std::unexpected(open.error());
        if (auto s = feed_setup_message(c, 3, *candle_symbol, start); !s)
            return std::unexpected(DxlinkError::of(s.error()));
        CandleLayout layout;
        CandleSnapshot snapshot;
        std::vector<CandleEvent> events;
        // One limit for the whole snapshot, not renewed by messages. An empty read falls back to
        // this test.
        const auto deadline = clock.mono() + std::chrono::seconds(10);
        while (clock.mono() < deadline) {
            auto m = dxlink_read_feed_message(c);
            if (!m) return std::unexpected(m.error());
            if (!*m) continue;
            const json& msg = **m;
            auto ch = msg.find("channel");
            auto type = msg.find("type");
            if (ch == msg.end() || *ch != 3 || type == msg.end() || !type->is_string()) continue;
            if (*type == "FEED_CONFIG") {
                auto l = read_feed_config(msg, layout);
                if (!l) return std::unexpected(DxlinkError::of(l.error()));
                layout = *l;
            } else if (*type == "FEED_DATA") {
                // Rows can't be decoded until a FEED_CONFIG has set the layout, so data that comes
                // first is an error.
                if (layout.kind == CandleLayout::Kind::Unset)
                    return std::unexpected(DxlinkError::of(unexpected_message()));
                events.clear();
                auto data = msg.find("data");
                if (auto p = parse_feed_data(layout, data == msg.end() ? json() : *data, *candle_symbol, events); !p)
                    return std::unexpected(DxlinkError::of(p.error()));
                for (const auto& e : events) {
                    auto batch = apply_candle_event(snapshot, e, start);
                    if (!batch) return std::unexpected(DxlinkError::of(batch.error()));
                    // No batch yet means the snapshot is still incomplete. The first batch that
                    // isn't an update ends the job, even if it holds no bars.
                    if (!*batch || (*batch)->kind == CandleBatch::Kind::Update) continue;
                    std::vector<Bar> bars;
                    // The subscription has a start but no end, so bars at or after `to` are cut
                    // here.
                    for (const Bar& b : (*batch)->bars)
                        if (b.time < to) bars.push_back(b);
                    return bars;
                }
            }
        }
        return std::unexpected(
            DxlinkError::of(FetchError::service_failed("tastytrade DXLink did not finish sending candle history.")));
    };
    auto outcome = collect();
    dxlink_close(c);
    if (outcome) return std::move(*outcome);
    if (outcome.error().token_refused) {
        // Otherwise the cache would hand the refused token to later calls until its expiry.
        tastytrade_forget_quote_token(*ctx.client, token->token);
        return std::unexpected(FetchError::failed(std::string(kRefusedText)));
    }
    return std::unexpected(outcome.error().error);
}

}  // namespace orv::data::tastytrade

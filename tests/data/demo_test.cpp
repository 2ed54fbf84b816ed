#include "data/demo.hpp"

#include "base/thread.hpp"
#include "data/history.hpp"
#include "data/overview/movers.hpp"
#include "data/overview/overview_job.hpp"
#include "data/providers/crypto/depth.hpp"
#include "data/watch_quotes.hpp"
#include "data/watch_quotes_batch.hpp"
#include "data/source.hpp"

#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "series/civil_date.hpp"
#include "tests/support/demo_clock.hpp"
#include "tests/support/paced_clock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace orv::data {
namespace {

using core::Symbol;
using core::Timeframe;
using core::TimeUnit;

constexpr std::int64_t kNow = 1'765'000'123'456;  // a fixed instant in December 2025

Symbol sym(std::string id, double tick = 0.01) {
    Symbol s;
    s.id = std::move(id);
    s.tick_size = tick;
    return s;
}

// The window of every unit, on the tick, each bar's wicks around its body,
// times rising to the forming bar.
TEST(DemoSource, WindowsTicksAndWicks) {
    struct Case {
        const char* id;
        double tick;
        Timeframe tf;
        double start;
        std::size_t n;
    } cases[] = {
        {"NASDAQ:AAPL", 0.01, {1, TimeUnit::Day}, 180.0, 5000},
        {"BINANCE:BTCUSDT", 0.01, {1, TimeUnit::Hour}, 60000.0, 20000},
        {"NSE:NIFTY", 0.05, {1, TimeUnit::Week}, 22000.0, 1000},
        {"FX:EURUSD", 0.00001, {3, TimeUnit::Month}, 1.08, 250},
        {"BINANCE:ETHUSDT", 0.01, {15, TimeUnit::Minute}, 3000.0, 20000},
        {"X:BT", 0.01, {1, TimeUnit::Second}, 180.0, 20000},
    };
    for (auto& c : cases) {
        auto bars = demo_bars(sym(c.id, c.tick), c.tf, kNow);
        ASSERT_EQ(bars.size(), c.n) << c.id;
        // The walk wanders around the start price, never off to nothing or to the moon.
        EXPECT_GT(bars.front().open, c.start / 20) << c.id;
        EXPECT_LT(bars.front().open, c.start * 20) << c.id;
        EXPECT_LE(bars.back().time, kNow);
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const Bar& b = bars[i];
            if (i > 0) {
                ASSERT_LT(bars[i - 1].time, b.time) << c.id;
            }
            ASSERT_LE(b.low, std::min(b.open, b.close)) << c.id;
            ASSERT_GE(b.high, std::max(b.open, b.close)) << c.id;
            ASSERT_GT(b.low, 0.0) << c.id;
            for (double v : {b.open, b.high, b.low, b.close})
                ASSERT_NEAR(std::round(v / c.tick) * c.tick, v, 1e-9 * v) << c.id;
            ASSERT_EQ(b.volume, std::round(b.volume)) << c.id;
        }
    }
    // A tick of a hundredth is written as the decimal it is.
    for (const Bar& b : demo_series(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, 200, kNow))
        ASSERT_EQ(b.close, std::round(b.close * 100) / 100);
}

TEST(DemoSource, ZeroCountTimeframeIsRefusedNotDividedBy) {
    DemoSource src([] { return kNow; }, [](int) {});
    const Symbol s = sym("NASDAQ:AAPL");
    for (TimeUnit unit : {TimeUnit::Second, TimeUnit::Minute, TimeUnit::Day}) {
        const Timeframe tf{0, unit};
        EXPECT_TRUE(demo_bars(s, tf, kNow).empty());
        EXPECT_FALSE(src.latest(s, tf, 10));
        EXPECT_FALSE(src.since(s, tf, 0));
        EXPECT_FALSE(src.before(s, tf, kNow, 10));
        EXPECT_FALSE(src.stream(s, tf, [](StreamItem&) { return false; }));
    }
}

// Within one bar period only the forming bar moves; later the bars stay
// where they were in time and a new one joins the end.
TEST(DemoSource, TheHistoryStaysWhereItIsInTime) {
    for (const char* id : {"NASDAQ:AAPL", "BINANCE:BTCUSDT"}) {
        auto s = sym(id);
        Timeframe tf{1, TimeUnit::Hour};
        const std::int64_t monday = kNow + 2 * 86'400'000LL + 9 * 3'600'000LL;  // 9:48 in New York
        auto a = demo_bars(s, tf, monday);
        auto b = demo_bars(s, tf, monday + 1000);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i + 1 < a.size(); ++i) ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(Bar)), 0) << id;
        EXPECT_EQ(b.back().close, demo_live_price(s, monday + 1000));
        auto c = demo_bars(s, tf, monday + 3'600'000);
        ASSERT_EQ(c.size(), a.size());
        // One bar later: the oldest went, the rest are where they were.
        ASSERT_GT(c.back().time, a.back().time) << id;
        for (std::size_t i = 0; i + 2 < a.size(); ++i) ASSERT_EQ(std::memcmp(&a[i + 1], &c[i], sizeof(Bar)), 0) << id;
    }
}

TEST(DemoSource, ZeroTickUsesTinyTickAndBeforeEdges) {
    DemoSource src([] { return kNow; }, [](int) {});
    auto s = sym("NASDAQ:MSFT", 0.0);
    Timeframe tf{1, TimeUnit::Day};
    auto all = demo_bars(s, tf, kNow);
    EXPECT_NE(all[10].close, std::round(all[10].close * 100) / 100);  // not rounded to cents
    EXPECT_TRUE(src.before(s, tf, all.front().time - 1, 10)->empty());
    auto newest = *src.before(s, tf, kNow + 10 * 86'400'000LL, 3);
    ASSERT_EQ(newest.size(), 3u);
    EXPECT_EQ(newest.back().time, all.back().time);
    auto mid = *src.before(s, tf, all[100].time, 5);
    ASSERT_EQ(mid.size(), 5u);
    EXPECT_EQ(mid.back().time, all[99].time);
    auto since = *src.since(s, tf, all[4990].time);
    EXPECT_EQ(since.size(), 10u);
    EXPECT_EQ(src.latest(s, tf, 7)->size(), 7u);
}

TEST(DemoSource, StreamUpdatesUntilSinkStops) {
    std::int64_t now = kNow;
    DemoSource src([&] { return now; }, [&](int ms) { now += ms; });
    auto s = sym("BINANCE:BTCUSDT");
    Timeframe tf{1, TimeUnit::Minute};
    std::vector<Bar> seen;
    std::vector<std::int64_t> at;
    auto r = src.stream(s, tf, [&](StreamItem& item) {
        if (item.kind == StreamItem::Kind::Pause) return true;  // not taken: the source sleeps
        EXPECT_EQ(item.kind, StreamItem::Kind::Update);
        seen.push_back(item.bar);
        at.push_back(now);
        return seen.size() < 300;
    });
    EXPECT_TRUE(r);
    ASSERT_EQ(seen.size(), 300u);  // about 150 s of updates: the minute rolled over
    EXPECT_GT(seen.back().time, seen.front().time);
    int rollovers = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (i + 1 < seen.size() && seen[i + 1].time != seen[i].time) {
            // The ended bar closes at the price of its end, where the new one opens.
            ++rollovers;
            EXPECT_EQ(seen[i].close, demo_live_price(s, seen[i + 1].time));
            EXPECT_EQ(seen[i + 1].open, seen[i].close);
        } else {
            EXPECT_EQ(seen[i].close, demo_live_price(s, at[i])) << i;
        }
        EXPECT_LE(seen[i].low, seen[i].close);
        EXPECT_GE(seen[i].high, seen[i].close);
    }
    EXPECT_GE(rollovers, 2);
}

// Between updates the stream offers its sink the pause: a sink that waits for
// its own stop takes it (the source then does not sleep), and one stopped
// during it ends the stream at once.
TEST(DemoSource, TheSinkMayTakeThePauseBetweenUpdates) {
    struct Case {
        bool take;
        bool stop_in_pause;
        int updates;  // before the stream ended
        int sleeps;   // the source's own
    };
    const Case cases[] = {{false, false, 3, 3}, {true, false, 3, 0}, {true, true, 0, 0}};
    for (const auto& c : cases) {
        std::int64_t now = kNow;
        int sleeps = 0;
        DemoSource src([&] { return now; },
                       [&](int ms) {
                           ++sleeps;
                           now += ms;
                       });
        int updates = 0;
        auto r = src.stream(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, [&](StreamItem& item) {
            if (item.kind == StreamItem::Kind::Pause) {
                EXPECT_EQ(item.instant, 500 - now % 500);  // to the price's next step
                if (c.take) {
                    now += item.instant;
                    item.flag = 1;
                }
                return !c.stop_in_pause;
            }
            return ++updates < 3;
        });
        EXPECT_TRUE(r);
        EXPECT_EQ(updates, c.updates) << c.take << c.stop_in_pause;
        EXPECT_EQ(sleeps, c.sleeps) << c.take << c.stop_in_pause;
    }
}

TEST(DemoSource, EarningsAndUnavailable) {
    auto rows = demo_earnings("NASDAQ:AAPL", kNow);
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_FALSE(rows.back().actual);
    EXPECT_GT(rows.back().date, kNow);
    EXPECT_TRUE(rows.front().actual);
    EXPECT_EQ(demo_earnings("NASDAQ:AAPL", kNow), rows);

    UnavailableSource u("Kraken: unexpected reply");
    auto r = u.latest(sym("X:Y"), {1, TimeUnit::Day}, 5);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), FetchError::failed("Kraken: unexpected reply"));
    auto q = demo_quote(sym("NASDAQ:AAPL"), kNow);
    auto d = demo_bars(sym("NASDAQ:AAPL"), {1, TimeUnit::Day}, kNow);
    EXPECT_EQ(q.first, d.back().close);
    EXPECT_EQ(q.second, d[d.size() - 2].close);
}

// Every interval of a symbol ends at its one price, the daily quote with it;
// where trading never stops each bar opens at the price of its start.
TEST(DemoSource, EveryIntervalEndsAtTheSymbolsOnePrice) {
    const Timeframe intervals[] = {{1, TimeUnit::Minute}, {5, TimeUnit::Minute}, {1, TimeUnit::Hour},
                                   {4, TimeUnit::Hour},   {1, TimeUnit::Day},    {1, TimeUnit::Week},
                                   {1, TimeUnit::Month}};
    const std::int64_t monday = kNow + 2 * 86'400'000LL + 15 * 3'600'000LL;
    for (std::int64_t now : {kNow, monday})
        for (const char* id : {"BINANCE:ETHUSDT", "NASDAQ:AAPL", "NASDAQ:NVDA"})
            for (const Timeframe tf : intervals) {
                const auto bars = demo_bars(sym(id), tf, now);
                ASSERT_GE(bars.size(), 2u);
                EXPECT_EQ(bars.back().close, demo_live_price(sym(id), now)) << id << " " << tf.count;
                if (!std::string_view(id).starts_with("BINANCE:")) continue;
                EXPECT_EQ(bars.back().open, demo_live_price(sym(id), bars.back().time)) << id << " " << tf.count;
                EXPECT_EQ(bars.back().open, bars[bars.size() - 2].close) << id << " " << tf.count;
            }
    const auto [last, prev] = demo_quote(sym("NASDAQ:AAPL"), monday);
    EXPECT_EQ(last, demo_live_price(sym("NASDAQ:AAPL"), monday));
    const auto days = demo_series(sym("NASDAQ:AAPL"), {1, TimeUnit::Day}, 2, monday);
    EXPECT_EQ(prev, days.front().close);
    EXPECT_EQ(days.front().time + 3 * 86'400'000LL, days.back().time);  // Friday, then Monday
}

// The price is the same at the same instant, moves a little from one half
// second to the next, and wanders over a day like a traded price.
TEST(DemoSource, TheLivePriceMovesLittleAtATime) {
    const std::int64_t monday = kNow + 2 * 86'400'000LL;
    for (const char* id : {"BINANCE:BTCUSDT", "NASDAQ:MSFT", "NASDAQ:GOOGL"}) {
        const Symbol s = sym(id);
        const double start = demo_live_price(s, monday);
        EXPECT_EQ(start, demo_live_price(sym(id), monday));
        double low = start, high = start, prev = start;
        const core::Market market = core::market_of_symbol(s);
        for (std::int64_t t = monday; t < monday + 86'400'000; t += 500) {
            const double p = demo_live_price(s, t);
            // A session opens where the walk has gone overnight.
            if (core::market_session_state(market, t - 500).kind == core::SessionState::Kind::Open) {
                ASSERT_LT(std::fabs(p / prev - 1.0), 0.002) << id << " at " << t;
            }
            low = std::min(low, p);
            high = std::max(high, p);
            prev = p;
        }
        EXPECT_GT(high / low, 1.002) << id;
        EXPECT_LT(high / low, 1.5) << id;
    }
}

Symbol market_sym(const char* id, core::AssetClass kind, double tick) {
    Symbol s = sym(id, tick);
    s.kind = kind;
    return s;
}

// Symbols of every kind of calendar: around the clock, U.S. hours, a lunch
// break, a European day, India, and currency hours from Sunday evening.
std::vector<Symbol> calendar_symbols() {
    using A = core::AssetClass;
    return {market_sym("BINANCE:BTCUSDT", A::Crypto, 0.01), market_sym("NASDAQ:NVDA", A::Stock, 0.01),
            market_sym("TVC:NI225", A::Index, 0.01),        market_sym("XETR:SAP", A::Stock, 0.01),
            market_sym("NSE:RELIANCE", A::Stock, 0.05),     market_sym("FX:EURUSD", A::Forex, 0.00001)};
}

// The fine bars folded over each coarse bar's span (from its time to the next
// coarse bar's, or by trading day for days): open, high, low, close, volume.
void expect_coarse_is_aggregate(const Symbol& s, Timeframe fine_tf, Timeframe coarse_tf, std::int64_t now) {
    const auto fine = demo_bars(s, fine_tf, now);
    const auto coarse = demo_bars(s, coarse_tf, now);
    ASSERT_FALSE(fine.empty());
    ASSERT_FALSE(coarse.empty());
    const core::Market market = core::market_of_symbol(s);
    const bool by_day = coarse_tf.unit == TimeUnit::Day && core::is_intraday(fine_tf.unit);
    auto owner = [&](std::size_t j) -> std::int64_t {
        // The daily bar a fine bar belongs to is its trading day's.
        return *core::session_start_of(market, fine[j].time);
    };
    std::size_t j = 0, compared = 0;
    for (std::size_t i = 0; i < coarse.size(); ++i) {
        const Bar& c = coarse[i];
        if (c.time < fine.front().time) continue;
        const std::int64_t next = i + 1 < coarse.size() ? coarse[i + 1].time : std::numeric_limits<std::int64_t>::max();
        auto inside = [&](std::size_t k) { return by_day ? owner(k) == c.time : fine[k].time < next; };
        while (j < fine.size() && (by_day ? owner(j) < c.time : fine[j].time < c.time)) ++j;
        ASSERT_LT(j, fine.size()) << s.id << " " << c.time;
        Bar agg = fine[j];
        agg.time = c.time;
        for (++j; j < fine.size() && inside(j); ++j) {
            agg.high = std::max(agg.high, fine[j].high);
            agg.low = std::min(agg.low, fine[j].low);
            agg.close = fine[j].close;
            agg.volume += fine[j].volume;
        }
        ASSERT_EQ(std::memcmp(&agg, &c, sizeof(Bar)), 0)
            << s.id << " " << core::format_timeframe(coarse_tf) << " at " << c.time << ": " << c.open << " " << c.high
            << " " << c.low << " " << c.close << " " << c.volume << " against " << agg.open << " " << agg.high << " "
            << agg.low << " " << agg.close << " " << agg.volume;
        ++compared;
    }
    EXPECT_GT(compared, 1u) << s.id << " " << core::format_timeframe(coarse_tf);
}

// One symbol has one history: every interval's bar is the exact fold of a
// finer interval's bars over its span, so a year's start reads the same on
// the daily and the monthly chart and a day's high the same on 5m and 1h.
TEST(DemoOneHistory, ACoarseBarIsTheFoldOfTheFinerBars) {
    const std::pair<const char*, const char*> pairs[] = {
        {"1m", "5m"}, {"5m", "15m"}, {"15m", "1h"}, {"5m", "1h"}, {"1h", "4h"}, {"1m", "1h"},
        {"1h", "1D"}, {"4h", "1D"},  {"1D", "1W"},  {"1D", "1M"}, {"1D", "3M"}, {"5s", "1m"},
    };
    const std::int64_t monday = kNow + 2 * 86'400'000LL + 15 * 3'600'000LL;
    for (const Symbol& s : calendar_symbols())
        for (const auto& [fine, coarse] : pairs) {
            const Timeframe f = *core::parse_timeframe_text(fine), c = *core::parse_timeframe_text(coarse);
            // A currency's trading day runs from the evening before: no calendar day to fold by.
            if (core::market_of_symbol(s) == core::Market::FuturesFx && c.unit == TimeUnit::Day) continue;
            for (std::int64_t now : {kNow, monday}) expect_coarse_is_aggregate(s, f, c, now);
        }
    // The two closes before 1 January 2025 of Bitcoin: the daily one and the monthly one.
    const Symbol btc = calendar_symbols().front();
    const auto days = demo_bars(btc, {1, TimeUnit::Day}, kNow);
    const auto months = demo_bars(btc, {1, TimeUnit::Month}, kNow);
    const std::int64_t new_year = 1'735'689'600'000;  // 2025-01-01T00:00Z
    auto close_before = [&](const std::vector<Bar>& bars) {
        auto it = std::lower_bound(bars.begin(), bars.end(), new_year,
                                   [](const Bar& b, std::int64_t t) { return b.time < t; });
        return std::prev(it)->close;
    };
    EXPECT_EQ(close_before(days), close_before(months));
}

// No stock bar outside its exchange's session: intraday bars open while the
// market is open, daily bars fall on trading days.
TEST(DemoOneHistory, StockBarsKeepToTheirSessions) {
    for (const Symbol& s : calendar_symbols()) {
        const core::Market m = core::market_of_symbol(s);
        for (const char* text : {"1m", "15m", "1h", "4h"}) {
            const Timeframe tf = *core::parse_timeframe_text(text);
            for (const Bar& b : demo_bars(s, tf, kNow))
                ASSERT_EQ(core::market_session_state(m, b.time).kind, core::SessionState::Kind::Open)
                    << s.id << " " << text << " at " << b.time;
        }
        if (m == core::Market::Crypto || m == core::Market::FuturesFx) continue;
        for (const Bar& b : demo_bars(s, {1, TimeUnit::Day}, kNow)) {
            const auto date = core::market_day_of_instant(nullptr, b.time);
            ASSERT_TRUE(date && core::session_of_date(m, *date)) << s.id << " on " << b.time;
        }
    }
    // NVDA has no hour of a Saturday.
    for (const Bar& b : demo_bars(calendar_symbols()[1], {1, TimeUnit::Hour}, kNow))
        ASSERT_LT(series::weekday_monday0(series::floor_days(b.time)), 5u) << b.time;
}

// The live price is the newest close of every interval at every instant:
// during a session, over a lunch break, at night and over a weekend.
TEST(DemoOneHistory, TheLivePriceIsTheNewestClose) {
    const std::int64_t monday = kNow + 2 * 86'400'000LL;
    const std::int64_t instants[] = {kNow, monday + 3 * 3'600'000LL, monday + 9 * 3'600'000LL + 1'234,
                                     monday + 15 * 3'600'000LL + 499, monday + 20 * 3'600'000LL};
    for (const Symbol& s : calendar_symbols())
        for (std::int64_t t : instants) {
            const double price = demo_live_price(s, t);
            EXPECT_EQ(demo_quote(s, t).first, price) << s.id << " at " << t;
            for (const char* text : {"1m", "5m", "1h", "4h", "1D", "1W", "1M"}) {
                const auto bars = demo_series(s, *core::parse_timeframe_text(text), 3, t);
                ASSERT_FALSE(bars.empty()) << s.id;
                EXPECT_EQ(bars.back().close, price) << s.id << " " << text << " at " << t;
            }
        }
}

// Older pages are the window's own bars, and the window ends where it ends.
TEST(DemoOneHistory, PagesBackAreTheWindowsBars) {
    for (const Symbol& s : calendar_symbols())
        for (const char* text : {"1m", "1h", "1D"}) {
            const Timeframe tf = *core::parse_timeframe_text(text);
            const auto all = demo_bars(s, tf, kNow);
            const std::size_t k = all.size() / 2;
            const auto page = demo_bars_before(s, tf, all[k].time, 300, kNow);
            ASSERT_EQ(page.size(), 300u) << s.id << " " << text;
            for (std::size_t i = 0; i < page.size(); ++i)
                ASSERT_EQ(std::memcmp(&page[i], &all[k - 300 + i], sizeof(Bar)), 0) << s.id << " " << text << " " << i;
            const auto first = demo_bars_before(s, tf, all[5].time, 300, kNow);
            ASSERT_EQ(first.size(), 5u) << s.id << " " << text;
            EXPECT_EQ(first.front().time, all.front().time);
        }
}

// What the demo's views show of one symbol at one instant.
struct ShownPrices {
    std::vector<std::pair<std::string, double>> views;  // (view, price)
};

// The first quote of every symbol from a demo quote watch on `clock`: what
// the watchlist rows and the onboarding cards show.
std::map<std::string, double> demo_watch_quotes(const std::vector<Symbol>& symbols, const base::Clock& clock) {
    auto [tx, rx] = base::make_channel<HubEvent>();
    QuoteWatchState watch;
    watch.symbols = symbols;
    watch.watchlist_count = symbols.size();
    QuoteWatchConfig config;
    config.crypto.clock = &clock;
    config.slice = std::chrono::milliseconds(10);
    spawn_quote_watch(watch, true, HubEventSink{std::move(tx), nullptr, nullptr}, nullptr, false, config);
    std::map<std::string, double> out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (out.size() < symbols.size() && std::chrono::steady_clock::now() < until) {
        for (auto& e : drain_hub_events(rx))
            if (auto* q = std::get_if<ev::Quote>(&e)) out.try_emplace(q->symbol_id, q->last);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (watch.running) {
        watch.running->gate->close();
        watch.running->control.send(SessionControl{SessionControl::Kind::Stop, 0});
    }
    EXPECT_TRUE(base::wait_for_detached_threads(std::chrono::minutes(1)));
    return out;
}

// A user judges the demo by one symbol showing one price everywhere: every
// chart interval, the live chart, the symbol search, the hotlists, the market
// overview and its map, the watchlist and the onboarding cards, the order
// book and the screener's bars.
// Every view as its readers on `clock` show it (the quote watch's on
// `watch_clock`), against the symbol's one price at `at`.
void expect_one_price_in_every_view(const base::Clock& clock, const base::Clock& watch_clock, std::int64_t at) {
    struct Case {
        const char* id;
        core::AssetClass kind;
        MarketScope market;
        MoverMarket movers;
    };
    const Case cases[] = {
        {"BINANCE:ETHUSDT", core::AssetClass::Crypto, MarketScope::Crypto, MoverMarket::Crypto},
        {"NASDAQ:AAPL", core::AssetClass::Stock, MarketScope::Us, MoverMarket::Us},
        {"NASDAQ:NVDA", core::AssetClass::Stock, MarketScope::Us, MoverMarket::Us},
        {"NASDAQ:MSFT", core::AssetClass::Stock, MarketScope::Us, MoverMarket::Us},
        {"NASDAQ:GOOGL", core::AssetClass::Stock, MarketScope::Us, MoverMarket::Us},
    };
    std::vector<Symbol> symbols;
    for (const Case& c : cases) {
        Symbol s = sym(c.id);
        s.kind = c.kind;
        symbols.push_back(s);
    }
    OverviewConfig overview_config;
    overview_config.clock = &clock;
    crypto::CryptoConfig crypto_config;
    crypto_config.clock = &clock;

    auto [peek_tx, peek_rx] = base::make_channel<HubEvent>();
    QuoteBatchConfig peek_config;
    peek_config.crypto = crypto_config;
    quote_batch_job(symbols, 1, true, HubEventSink{std::move(peek_tx), nullptr, nullptr}, peek_config);
    std::map<std::string, double> searched;
    for (auto& e : drain_hub_events(peek_rx))
        for (const auto& row : std::get<ev::PeekedQuotes>(e).rows) searched[row.symbol_id] = row.last;
    const std::map<std::string, double> watched = demo_watch_quotes(symbols, watch_clock);

    // A source on the wall clock is the one the program makes: of no clock.
    std::function<std::int64_t()> source_now;
    if (&clock != &base::system_clock()) source_now = [&] { return clock.now_ms(); };
    DemoSource source(source_now, [](int) {});
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        const Symbol& s = symbols[k];
        ShownPrices shown;
        for (const char* text : {"1m", "15m", "1h", "4h", "1D", "1W", "1M"}) {
            const Timeframe tf = *core::parse_timeframe_text(text);
            auto bars = source.latest(s, tf, 300);
            ASSERT_TRUE(bars && !bars->empty()) << c.id << " " << text;
            shown.views.emplace_back(std::string("chart ") + text, bars->back().close);
        }
        (void)source.stream(s, {1, TimeUnit::Minute}, [&](StreamItem& item) {
            if (item.kind == StreamItem::Kind::Pause) {
                item.flag = 1;  // taken at once: the clock stands
                return true;
            }
            shown.views.emplace_back("live chart", item.bar.close);
            return false;
        });
        if (auto it = searched.find(c.id); it != searched.end()) shown.views.emplace_back("search", it->second);
        if (auto it = watched.find(c.id); it != watched.end()) shown.views.emplace_back("watchlist", it->second);
        auto movers = load_movers(c.movers, MoverList::Gainers, true, overview_config);
        ASSERT_TRUE(movers);
        for (const MoverRow& row : movers->rows)
            if (row.symbol.id == c.id) shown.views.emplace_back("hotlist", row.price);
        auto overview = load_market_overview(c.market, {}, true, overview_config);
        ASSERT_TRUE(overview);
        for (const OverviewItem& item : overview->items)
            if (item.symbol->id == c.id) shown.views.emplace_back("overview", item.price);
        auto [book_tx, book_rx] = base::make_channel<HubEvent>();
        // The window's last price may be stale or missing (100): the book still sits on the one price.
        depth_job(req::LoadOrderBook{s, 7, 100.0}, true, HubEventSink{std::move(book_tx), nullptr, nullptr},
                  crypto_config);
        for (auto& e : drain_hub_events(book_rx)) {
            const auto& book = std::get<ev::OrderBook>(e).book;
            ASSERT_TRUE(book && !book->bids.empty() && !book->asks.empty()) << c.id;
            shown.views.emplace_back("order book", (book->bids.front().price + book->asks.front().price) / 2.0);
        }
        const SourceFactory demo_sources = [&](const Symbol&, bool) -> SourcePtr {
            return std::make_shared<DemoSource>(source_now, [](int) {});
        };
        auto screened = load_history({}, true, s, *core::parse_timeframe_text("1D"), 250, demo_sources);
        ASSERT_TRUE(screened && !screened->empty());
        shown.views.emplace_back("screener", screened->back().close);

        ASSERT_EQ(shown.views.size(), 14u) << c.id << ": a view did not show the symbol:" << [&] {
            std::string seen;
            for (const auto& v : shown.views) seen += " " + v.first;
            return seen;
        }();
        const double one = demo_live_price(s, at);
        for (const auto& [view, price] : shown.views) EXPECT_NEAR(price, one, 1e-9 * one) << c.id << " in " << view;
    }
}

TEST(DemoOnePrice, EveryViewShowsTheSymbolsOnePrice) {
    const base::ManualClock clock{kNow};
    // The watch's own clock: its waits move it on.
    const orv::test::PacedClock watch_clock{kNow};
    expect_one_price_in_every_view(clock, watch_clock, kNow);
}

// Every view that reads the wall clock reads the demo at the demo clock's
// instant instead, when one is set: the tests' (so what they see of the demo
// is the same on every run), which stands still here.
TEST(DemoOnePrice, ViewsOnTheWallClockShowTheDemoClocksPrice) {
    ASSERT_EQ(demo_now_ms(), orv::test::kDemoInstantMs);
    expect_one_price_in_every_view(base::system_clock(), base::system_clock(), orv::test::kDemoInstantMs);
}

// A clock a reader was given stays its own; the wall clock is the demo
// clock's only while one is set.
TEST(DemoOnePrice, OnlyTheWallClockGivesWayToTheDemoClock) {
    const base::ManualClock own{kNow};
    const base::ManualClock demo{kNow + 86'400'000};
    const auto wall = [] { return base::system_clock().now_ms(); };
    struct Case {
        const char* what;
        const base::Clock* set;
        const base::Clock& reader;
        std::int64_t want;  // 0: the wall clock's time
    };
    const Case cases[] = {
        {"a clock of its own, with a demo clock", &demo, own, kNow},
        {"the wall clock, with a demo clock", &demo, base::system_clock(), kNow + 86'400'000},
        {"a clock of its own, with none", nullptr, own, kNow},
        {"the wall clock, with none", nullptr, base::system_clock(), 0},
    };
    for (const Case& c : cases) {
        set_demo_clock(c.set);
        const std::int64_t before = wall();
        const std::int64_t got = demo_now_ms(c.reader);
        const std::int64_t after = wall();
        if (c.want != 0) EXPECT_EQ(got, c.want) << c.what;
        else EXPECT_TRUE(got >= before && got <= after) << c.what;
    }
    set_demo_clock(&orv::test::demo_clock());
}

}  // namespace
}  // namespace orv::data

namespace orv::data {
namespace {

TEST(Earnings, FinishSortsMergesAndCompletes) {
    constexpr std::int64_t D = 86'400'000;
    std::vector<EarningsRow> in = {
        {std::nullopt, 1.0, std::nullopt, 20 * D},
        {1.2, std::nullopt, std::nullopt, 24 * D},  // 4 days later: merged, takes actual and date
        {std::nullopt, 2.0, std::nullopt, 100 * D},
        {2.5, 2.0, 7.0, 105 * D},           // exactly 5 days: merged
        {3.0, 0.0, std::nullopt, 200 * D},  // zero estimate: no surprise
        {1.0, 1.0, std::nullopt, 10 * D},
    };
    auto out = finish_earnings_rows(in);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], (EarningsRow{1.0, 1.0, 0.0, 10 * D}));
    EXPECT_EQ(out[1], (EarningsRow{1.2, 1.0, (1.2 - 1.0) / 1.0 * 100.0, 24 * D}));
    EXPECT_EQ(out[2], (EarningsRow{2.5, 2.0, 7.0, 105 * D}));
    EXPECT_EQ(out[3], (EarningsRow{3.0, 0.0, std::nullopt, 200 * D}));
}

}  // namespace
}  // namespace orv::data

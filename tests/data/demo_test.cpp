#include "data/demo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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

TEST(DemoSource, StartPricesAndCounts) {
    struct Case { const char* id; double tick; Timeframe tf; double open; std::size_t n; } cases[] = {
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
        EXPECT_NEAR(bars.front().open, c.open, c.tick / 2) << c.id;
        std::int64_t e = c.tf.unit == TimeUnit::Month ? 2'592'000'000 : c.tf.length_ms();
        EXPECT_EQ(bars.back().time % e, 0) << c.id;
        EXPECT_LE(bars.back().time, kNow);
        EXPECT_GT(bars.back().time + e, kNow);
        for (auto& b : bars) {
            ASSERT_LE(b.low, std::min(b.open, b.close) + c.tick / 2) << c.id;
            ASSERT_GE(b.high, std::max(b.open, b.close) - c.tick / 2) << c.id;
            ASSERT_NEAR(std::round(b.close / c.tick) * c.tick, b.close, 1e-9 * b.close) << c.id;
        }
    }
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

TEST(DemoSource, SameHistoryEveryCallAndShiftedAfterRollover) {
    auto s = sym("NASDAQ:AAPL");
    Timeframe tf{1, TimeUnit::Hour};
    auto a = demo_bars(s, tf, kNow);
    auto b = demo_bars(s, tf, kNow + 1000);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(std::memcmp(&a[i], &b[i], sizeof(Bar)), 0);
    auto c = demo_bars(s, tf, kNow + 3'600'000);
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(c[i].time, a[i].time + 3'600'000);
        ASSERT_EQ(c[i].close, a[i].close);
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
    auto r = src.stream(s, tf, [&](StreamItem& item) {
        if (item.kind == StreamItem::Kind::Pause) return true;  // not taken: the source sleeps
        EXPECT_EQ(item.kind, StreamItem::Kind::Update);
        seen.push_back(item.bar);
        return seen.size() < 300;
    });
    EXPECT_TRUE(r);
    ASSERT_EQ(seen.size(), 300u);  // 150 s of updates: the minute rolled over
    EXPECT_GT(seen.back().time, seen.front().time);
    for (std::size_t i = 1; i < seen.size(); ++i)
        if (seen[i].time != seen[i - 1].time) {
            EXPECT_EQ(seen[i].open, seen[i - 1].close);
        }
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
        DemoSource src([&] { return now; }, [&](int ms) {
            ++sleeps;
            now += ms;
        });
        int updates = 0;
        auto r = src.stream(sym("BINANCE:BTCUSDT"), {1, TimeUnit::Minute}, [&](StreamItem& item) {
            if (item.kind == StreamItem::Kind::Pause) {
                EXPECT_EQ(item.instant, 500);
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

TEST(DemoSource, QuotesOnAChartsIntervalMatchThatChart) {
    constexpr std::int64_t kDay = 86'400'000;
    const std::int64_t today = kNow - kNow % kDay;
    const Timeframe intervals[] = {{1, TimeUnit::Minute}, {1, TimeUnit::Hour}, {4, TimeUnit::Hour},
                                   {1, TimeUnit::Day}, {1, TimeUnit::Week}};
    for (const Timeframe tf : intervals) {
        const auto bars = demo_bars(sym("BINANCE:BTCUSDT"), tf, kNow);
        ASSERT_GE(bars.size(), 2u);
        const auto [last, prev] = demo_quote_on(sym("BINANCE:BTCUSDT"), tf, kNow);
        EXPECT_EQ(last, bars.back().close) << tf.count;
        // The previous close: the last bar from before today, or the one before the newest.
        double want = bars[bars.size() - 2].close;
        for (const auto& b : bars)
            if (b.time < today && &b != &bars.back()) want = b.close;
        EXPECT_EQ(prev, want) << tf.count;
    }
    EXPECT_EQ(demo_quote_on(sym("NASDAQ:AAPL"), {1, TimeUnit::Day}, kNow), demo_quote(sym("NASDAQ:AAPL"), kNow));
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
        {2.5, 2.0, 7.0, 105 * D},                   // exactly 5 days: merged
        {3.0, 0.0, std::nullopt, 200 * D},          // zero estimate: no surprise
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

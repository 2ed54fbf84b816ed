// A chart session's rules worked out again from their own text: how many base
// bars a first load and a page ask for (over generated pairs of intervals),
// where a refresh starts, what a page of older bars asks the source for, and
// which symbols are sent their dividends and earnings.
#include "data/bar_cache.hpp"
#include "data/cached_bars.hpp"
#include "data/chart_session.hpp"
#include "tests/data/fake_source.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

namespace orv::data {
namespace {

using core::Timeframe;
using core::TimeUnit;

// The model: unit lengths as the rule states them; a month is never measured.
std::int64_t unit_length(TimeUnit u) {
    switch (u) {
        case TimeUnit::Second: return 1'000;
        case TimeUnit::Minute: return 60'000;
        case TimeUnit::Hour: return 3'600'000;
        case TimeUnit::Day: return 86'400'000;
        case TimeUnit::Week: return 604'800'000;
        case TimeUnit::Month: break;
    }
    return 0;
}

// `same` for the same interval, `cap` when either is in months or the base
// has no count, else the whole number of base bars in one chart bar (at
// least one) times `per`, at most `cap`.
std::uint64_t model_count(Timeframe chart, Timeframe base, std::int64_t per, std::int64_t same, std::int64_t cap) {
    if (chart.count == base.count && chart.unit == base.unit) return std::uint64_t(same);
    if (chart.unit == TimeUnit::Month || base.unit == TimeUnit::Month || base.count == 0) return std::uint64_t(cap);
    const std::int64_t ratio =
        (std::int64_t(chart.count) * unit_length(chart.unit)) / (std::int64_t(base.count) * unit_length(base.unit));
    return std::uint64_t(std::min(std::max<std::int64_t>(ratio, 1) * per, cap));
}

rc::Gen<Timeframe> gen_timeframe() {
    return rc::gen::apply(
        [](std::uint32_t count, int unit) {
            return Timeframe{count, TimeUnit(unit)};
        },
        rc::gen::inRange<std::uint32_t>(0, 40), rc::gen::inRange(int(TimeUnit::Second), int(TimeUnit::Month) + 1));
}

RC_GTEST_PROP(ChartSessionRules, LoadCountsAndPageSizesFollowTheirRule, ()) {
    const Timeframe chart = *gen_timeframe();
    // Half the cases share the unit, so equal intervals and ratios of one come often.
    Timeframe base = *gen_timeframe();
    if (*rc::gen::arbitrary<bool>()) base.unit = chart.unit;
    RC_ASSERT(load_count(chart, base) == model_count(chart, base, 2'500, 5'000, 40'000));
    RC_ASSERT(page_size(chart, base) == model_count(chart, base, 1'250, 5'000, 20'000));
}

// The edges the generated pairs must not miss, one row each.
TEST(ChartSessionRules, MonthsAndEmptyCountsTakeTheCap) {
    struct Row {
        Timeframe chart, base;
        std::uint64_t load, page;
    };
    const Row rows[] = {
        {{1, TimeUnit::Month}, {1, TimeUnit::Week}, 40'000, 20'000},
        {{2, TimeUnit::Week}, {1, TimeUnit::Month}, 40'000, 20'000},
        {{1, TimeUnit::Day}, {0, TimeUnit::Hour}, 40'000, 20'000},
        {{1, TimeUnit::Month}, {1, TimeUnit::Month}, 5'000, 5'000},
        {{3, TimeUnit::Month}, {1, TimeUnit::Month}, 40'000, 20'000},
        {{1, TimeUnit::Week}, {1, TimeUnit::Day}, 17'500, 8'750},
        {{1, TimeUnit::Minute}, {1, TimeUnit::Hour}, 2'500, 1'250},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(load_count(r.chart, r.base), r.load) << r.chart.count << " " << int(r.chart.unit);
        EXPECT_EQ(page_size(r.chart, r.base), r.page) << r.chart.count << " " << int(r.chart.unit);
    }
}

using namespace std::chrono_literals;
using test::bar;

core::Symbol symbol_of(const char* id, core::AssetClass kind) {
    core::Symbol s;
    s.id = id;
    s.kind = kind;
    return s;
}

// Runs a whole session on `fake` until `until` holds, then closes it; what it sent.
template <class Until>
std::vector<HubEvent> run_session(bool demo, const core::Symbol& symbol, const std::shared_ptr<test::FakeSource>& fake,
                                  const base::Clock& clock, Until until) {
    auto [etx, erx] = base::make_channel<HubEvent>();
    HubContext ctx{demo, HubEventSink{etx, nullptr, nullptr}, {}, &clock, [&](const core::Symbol&, bool) -> SourcePtr {
                       return fake;
                   }};
    auto gate = std::make_shared<SessionGate>();
    auto [ctl_tx, ctl_rx] = base::make_channel<SessionControl>();
    std::thread job([&, rx = std::move(ctl_rx)]() mutable {
        chart_load_job(ctx, 1, ChartSpec{symbol, {1, TimeUnit::Minute}, false, false}, {}, gate, std::move(rx));
    });
    EXPECT_TRUE(orv::test::wait_until(until, orv::test::kHangDeadline, 1ms));
    gate->close();
    job.join();
    return drain_hub_events(erx);
}

// After a lost stream the load step asks for what came since the open of the
// third-newest bar held, or of the oldest when fewer than three are held.
TEST(ChartSessionRules, ARefreshAsksFromTheThirdNewestBar) {
    struct Row {
        int held;
        int from;  // the bar whose open the refresh asks from
    };
    for (const Row r : {Row{10, 7}, Row{4, 1}, Row{3, 0}, Row{2, 0}, Row{1, 0}}) {
        base::ManualClock clock(1'000'000);
        auto fake = std::make_shared<test::FakeSource>();
        fake->served = {{1, TimeUnit::Minute}};
        for (int i = 0; i < r.held; ++i) fake->bars.push_back(bar(1'000'000 - (r.held - i) * 60'000, 10 + i));
        fake->streams.push_back({{}, FetchError::failed("dropped"), 0ms, false});
        run_session(true, symbol_of("CUSTOM:X", core::AssetClass::Index), fake, clock,
                    [&] { return fake->since_calls >= 1; });
        EXPECT_EQ(fake->last_instant, fake->bars[std::size_t(r.from)].time) << r.held << " bars held";
    }
}

// Dividends and splits for stocks and funds of the exchanges that publish
// them; earnings for their stocks alone. The demo has dividends for every
// stock, none for a fund, and earnings for whatever asks.
TEST(ChartSessionRules, OnlyStocksAndFundsOfTheReportingExchangesGetEvents) {
    using core::AssetClass;
    struct Row {
        const char* id;
        AssetClass kind;
        bool events, earnings;
    };
    const Row rows[] = {
        {"NASDAQ:AAPL", AssetClass::Stock, true, true},   {"NYSE:IBM", AssetClass::Stock, true, true},
        {"AMEX:XYZ", AssetClass::Stock, true, true},      {"NSE:INFY", AssetClass::Stock, true, true},
        {"BSE:TCS", AssetClass::Stock, true, true},       {"YAHOO:VOD.L", AssetClass::Stock, true, true},
        {"LSE:VOD", AssetClass::Stock, false, false},     {"NYSE:SPY", AssetClass::Fund, false, false},
        {"YAHOO:^GSPC", AssetClass::Index, false, false}, {"NASDAQ:QQQX", AssetClass::Crypto, false, false},
    };
    for (const Row& r : rows) {
        base::ManualClock clock(1'000'000'000'000);
        auto fake = std::make_shared<test::FakeSource>();
        fake->served = {{1, TimeUnit::Minute}};
        fake->bars = {bar(clock.now_ms() - 60'000, 10)};
        const auto got =
            run_session(true, symbol_of(r.id, r.kind), fake, clock, [&] { return fake->stream_calls >= 1; });
        const ev::ChartEvents* events = nullptr;
        for (const HubEvent& e : got)
            if (const auto* p = std::get_if<ev::ChartEvents>(&e)) events = p;
        EXPECT_EQ(events != nullptr, r.events) << r.id;
        if (events) {
            EXPECT_EQ(!events->events.earnings.empty(), r.earnings) << r.id;
        }
    }
}

// A page of older bars takes what the cache holds before the oldest bar
// shown and asks the source only for the rest of the page; a cache that
// holds a whole page answers alone and leaves the history open.
TEST(ChartSessionRules, APageAsksTheSourceOnlyForWhatTheCacheLacks) {
    constexpr std::int64_t kStart = 1'000'000'000'000;
    for (const std::uint64_t cached : {std::uint64_t(10), std::uint64_t(5'000)}) {
        orv::test::TempDir dir;
        BarCacheRegistry registry;
        auto handle = registry.open(dir.path() / "cache");
        ASSERT_TRUE(handle.has_value());
        std::vector<Bar> rows;
        for (std::uint64_t i = 0; i < cached; ++i) rows.push_back(bar(kStart + std::int64_t(i) * 60'000, 10));
        ASSERT_TRUE(write_bars(*handle, "TEST:X", {1, TimeUnit::Minute}, rows).has_value());

        auto fake = std::make_shared<test::FakeSource>();
        fake->bars = {bar(kStart - 60'000, 9)};
        ChartSession s;
        auto [etx, erx] = base::make_channel<HubEvent>();
        s.sink = HubEventSink{etx, nullptr, nullptr};
        s.gate = std::make_shared<SessionGate>();
        auto [ctl_tx, ctl_rx] = base::make_channel<SessionControl>();
        s.control = std::move(ctl_rx);
        s.timeframe = s.base_timeframe = {1, TimeUnit::Minute};
        s.source = fake;
        s.cache = *handle;
        s.cache_key = "TEST:X";
        s.bars = {bar(kStart + std::int64_t(cached) * 60'000, 11)};
        ctl_tx.send({SessionControl::Kind::Older, 42});
        EXPECT_TRUE(poll_chart_session(s));
        if (cached < 5'000) {
            EXPECT_EQ(fake->before_calls, 1) << cached;
            EXPECT_EQ(fake->last_count, 5'000 - cached) << cached;
            EXPECT_EQ(fake->last_instant, kStart) << cached;
            EXPECT_EQ(s.bars.size(), cached + 2) << cached;
        } else {
            EXPECT_EQ(fake->before_calls, 0) << cached;
            EXPECT_EQ(s.bars.size(), cached + 1) << cached;
        }
        EXPECT_FALSE(s.exhausted) << cached;
        bool answered = false;
        for (const HubEvent& e : drain_hub_events(erx)) {
            if (const auto* sent = std::get_if<ev::ChartBars>(&e)) {
                EXPECT_FALSE(sent->exhausted) << cached;
            }
            if (const auto* done = std::get_if<ev::OlderBarsDone>(&e)) answered = !done->error;
        }
        EXPECT_TRUE(answered) << cached;
    }
}

// The cache is read only while the session holds no bars, and an empty read
// sends nothing: a cached session that loads, loses its stream and refreshes
// sends its bars twice, once for each load step, never an empty set.
TEST(ChartSessionRules, TheCacheIsReadOnlyWhileTheSessionHoldsNoBars) {
    orv::test::TempDir dir;
    base::ManualClock clock(1'000'000'000'000);
    auto fake = std::make_shared<test::FakeSource>();
    fake->served = {{1, TimeUnit::Minute}};
    for (int i = 0; i < 5; ++i) fake->bars.push_back(bar(clock.now_ms() - (5 - i) * 60'000, 10 + i));
    fake->streams.push_back({{}, FetchError::failed("dropped"), 0ms, false});
    auto [etx, erx] = base::make_channel<HubEvent>();
    HubContext ctx{false, HubEventSink{etx, nullptr, nullptr}, dir.path(), &clock,
                   [&](const core::Symbol&, bool) -> SourcePtr { return fake; }};
    auto gate = std::make_shared<SessionGate>();
    auto [ctl_tx, ctl_rx] = base::make_channel<SessionControl>();
    std::thread job([&, rx = std::move(ctl_rx)]() mutable {
        chart_load_job(ctx, 1,
                       ChartSpec{symbol_of("TEST:X", core::AssetClass::Index), {1, TimeUnit::Minute}, false, false}, {},
                       gate, std::move(rx));
    });
    // The second stream begins after the second load step has sent its bars.
    EXPECT_TRUE(orv::test::wait_until([&] { return fake->stream_calls >= 2; }, orv::test::kHangDeadline, 1ms));
    gate->close();
    job.join();
    int sent = 0;
    for (const HubEvent& e : drain_hub_events(erx)) {
        if (const auto* bars = std::get_if<ev::ChartBars>(&e)) {
            ++sent;
            EXPECT_EQ(bars->bars.size(), 5u) << "set " << sent;
        }
    }
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(fake->latest_calls, 1);
    EXPECT_EQ(fake->since_calls, 1);
}

// A source whose refresh answers as scripted, whatever it holds.
class ScriptedRefresh : public test::FakeSource {
public:
    Fetched<std::vector<Bar>> refresh;
    Fetched<std::vector<Bar>> since(const core::Symbol&, core::Timeframe, std::int64_t t) const override {
        ++since_calls;
        last_instant = t;
        return refresh;
    }
};

// The refresh after a lost stream: a newest bar more than a first load's
// count of bars old reloads the series; otherwise the bars since are
// fetched, and a close among them more than 2 % from the one held for the
// same time (both above 0, the newest bar held left out, a session of fewer
// than two bars not checked) means the series held is stale and is loaded
// again.
TEST(ChartSessionRules, ARefreshReloadsAnOldOrStaleSeries) {
    struct Fetch {
        int held;  // the time of this held bar
        double close;
        std::int64_t shift = 0;  // added to that time
    };
    struct Row {
        const char* name;
        std::vector<double> held;  // closes, a minute apart
        int minutes_ago;           // of the newest held bar, when the stream is lost
        std::optional<std::vector<Fetch>> fetched;
        int latest_calls;
    };
    const std::vector<Row> rows = {
        {"nothing changed", {100, 100, 100, 100, 100}, 1, std::vector<Fetch>{{2, 100}, {3, 100}, {4, 100}}, 1},
        {"a held close 3 % off", {100, 100, 100, 100, 100}, 1, std::vector<Fetch>{{2, 103}}, 2},
        {"a held close 3 % down", {100, 100, 100, 100, 100}, 1, std::vector<Fetch>{{2, 97}}, 2},
        {"a held close 1 % off", {100, 100, 100, 100, 100}, 1, std::vector<Fetch>{{2, 101}}, 1},
        {"the second newest 3 % off", {100, 100, 100, 100, 100}, 1, std::vector<Fetch>{{3, 103}}, 2},
        {"the oldest 3 % off", {100, 100, 100, 100, 100}, 1, std::vector<Fetch>{{0, 103}}, 2},
        {"the newest bar half again", {100, 100, 100, 100, 100}, 1, std::vector<Fetch>{{4, 150}}, 1},
        {"a bar between the held times", {100, 100, 100, 100, 100}, 1, std::vector<Fetch>{{2, 50, 30'000}}, 1},
        {"a fetched close of 0", {100, 100, 100, 100, 100}, 1, std::vector<Fetch>{{2, 0}}, 1},
        {"a held close of 0", {100, 0, 100, 100, 100}, 1, std::vector<Fetch>{{1, 50}}, 1},
        {"two bars held, the older 10 % off", {100, 100}, 1, std::vector<Fetch>{{0, 110}}, 2},
        {"one bar held", {100}, 1, std::vector<Fetch>{{0, 200}}, 1},
        {"nothing fetched", {100, 100, 100}, 1, std::vector<Fetch>{}, 1},
        {"the refresh fails", {100, 100, 100}, 1, std::nullopt, 1},
        {"the newest bar a first load's count old", {100, 100, 100}, 5'000, std::vector<Fetch>{}, 1},
        {"one bar older than that", {100, 100, 100}, 5'001, std::vector<Fetch>{}, 2},
    };
    for (const Row& r : rows) {
        base::ManualClock clock(1'000'000'000'000);
        auto fake = std::make_shared<ScriptedRefresh>();
        fake->served = {{1, TimeUnit::Minute}};
        const int n = int(r.held.size());
        auto time_of = [&](int i) { return clock.now_ms() - std::int64_t(r.minutes_ago + n - 1 - i) * 60'000; };
        for (int i = 0; i < n; ++i) fake->bars.push_back(bar(time_of(i), r.held[std::size_t(i)]));
        if (r.fetched) {
            std::vector<Bar> answer;
            for (const Fetch& f : *r.fetched) answer.push_back(bar(time_of(f.held) + f.shift, f.close));
            fake->refresh = answer;
        } else {
            fake->refresh = std::unexpected(FetchError::failed("busy"));
        }
        fake->streams.push_back({{}, FetchError::failed("dropped"), 0ms, false});
        run_session(true, symbol_of("CUSTOM:X", core::AssetClass::Index), fake, clock,
                    [&] { return fake->stream_calls >= 2; });
        EXPECT_EQ(fake->latest_calls, r.latest_calls) << r.name;
        EXPECT_EQ(fake->since_calls, r.latest_calls == 2 && r.minutes_ago > 1 ? 0 : 1) << r.name;
    }
}

// Which charts the tastytrade stream serves, with a client and live data
// allowed: intraday charts of stocks and funds of the U.S. exchanges, and
// every chart of the TASTYTRADE exchange.
TEST(ChartSessionRules, TastytradeServesUnitedStatesSharesIntraday) {
    using core::AssetClass;
    struct Row {
        const char* id;
        AssetClass kind;
        bool routed;
    };
    const Row rows[] = {
        {"NASDAQ:AAPL", AssetClass::Stock, true},  {"NYSE:SPY", AssetClass::Fund, true},
        {"AMEX:GLD", AssetClass::Fund, true},      {"NYSE:^NYA", AssetClass::Index, false},
        {"NASDAQ:BTC", AssetClass::Crypto, false}, {"LSE:VOD", AssetClass::Stock, false},
        {"NSE:INFY", AssetClass::Stock, false},    {"TASTYTRADE:XYZ", AssetClass::Crypto, true},
    };
    for (const Row& r : rows) {
        const ChartSpec spec{symbol_of(r.id, r.kind), {5, TimeUnit::Minute}, false, true};
        EXPECT_EQ(chart_uses_tastytrade(spec, true, false), r.routed) << r.id;
    }
}

// A session driven straight through its sink: one minute bars, UTC.
struct SinkSession {
    ChartSession s;
    base::Receiver<HubEvent> events;
    base::Sender<SessionControl> control;
    bool first_update = false, stopped = false;

    SinkSession() {
        auto [etx, erx] = base::make_channel<HubEvent>();
        s.sink = HubEventSink{etx, nullptr, nullptr};
        events = std::move(erx);
        s.gate = std::make_shared<SessionGate>();
        auto [ctl_tx, ctl_rx] = base::make_channel<SessionControl>();
        control = std::move(ctl_tx);
        s.control = std::move(ctl_rx);
        s.timeframe = s.base_timeframe = {1, TimeUnit::Minute};
    }
    std::vector<HubEvent> send(const Bar& u) {
        StreamItem item = StreamItem::update(u);
        EXPECT_TRUE(apply_live_candles(s, first_update, stopped, item));
        return drain_hub_events(events);
    }
};

// A tastytrade update of the forming bar is a live bar, not a revision of the
// history: the chart is sent the bar, not the whole set again.
TEST(ChartSessionRules, ATastytradeUpdateOfTheFormingBarIsALiveBar) {
    SinkSession t;
    t.s.tastytrade = true;
    t.s.bars = {bar(60'000, 10), bar(120'000, 11)};
    const auto got = t.send(bar(120'000, 12));
    std::vector<Bar> live;
    bool history = false;
    for (const HubEvent& e : got) {
        if (const auto* l = std::get_if<ev::LiveBar>(&e)) live.push_back(l->bar);
        history = history || std::holds_alternative<ev::ChartBars>(e);
    }
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].close, 12);
    EXPECT_FALSE(history);
    ASSERT_EQ(t.s.bars.size(), 2u);
    EXPECT_EQ(t.s.bars.back().close, 12);
}

// On a five-minute chart of one-minute bars the live bar is the forming
// five-minute bar: the open of its first minute, the extremes and volume of
// all its minutes, the close of the newest.
TEST(ChartSessionRules, ALiveBarOfALongerChartIsItsWholeFormingBar) {
    SinkSession t;
    t.s.timeframe = {5, TimeUnit::Minute};
    constexpr std::int64_t kDay = 1'000 * 86'400'000LL;
    for (int i = 0; i < 7; ++i) {
        const double p = 100 + i;
        t.s.bars.push_back(Bar{kDay + i * 60'000, p, p + 2 + (i == 5 ? 10 : 0), p - 1 - (i == 6 ? 20 : 0), p + 0.5, 1});
    }
    const auto got = t.send(Bar{kDay + 7 * 60'000, 107, 108, 106, 107.25, 4});
    std::vector<Bar> live;
    for (const HubEvent& e : got)
        if (const auto* l = std::get_if<ev::LiveBar>(&e)) live.push_back(l->bar);
    ASSERT_EQ(live.size(), 1u);
    // Minutes 5, 6 and 7 make the bar that began at minute 5.
    EXPECT_EQ(live[0].time, kDay + 5 * 60'000);
    EXPECT_EQ(live[0].open, 105);
    EXPECT_EQ(live[0].high, 117);
    EXPECT_EQ(live[0].low, 85);
    EXPECT_EQ(live[0].close, 107.25);
    EXPECT_EQ(live[0].volume, 6);
}

// A source that pauses on the wall clock, for longer than any test waits.
class WallPausingSource : public test::FakeSource {
public:
    Fetched<void> stream(const core::Symbol&, core::Timeframe, const StreamSink& sink) const override {
        ++stream_calls;
        for (;;) {
            StreamItem pause = StreamItem::pause(3'600'000, &base::system_clock());
            if (!sink(pause)) return {};
        }
    }
};

// While a source pauses on the wall clock the session still answers a page
// asked for (here: nothing to page from yet), and a Stop ends it.
TEST(ChartSessionRules, AWallClockPauseServesPagesAndEndsAtAStop) {
    base::ManualClock clock(1'000'000'000'000);
    auto fake = std::make_shared<WallPausingSource>();
    fake->served = {{1, TimeUnit::Minute}};
    auto [etx, erx] = base::make_channel<HubEvent>();
    HubContext ctx{true, HubEventSink{etx, nullptr, nullptr}, {}, &clock, [&](const core::Symbol&, bool) -> SourcePtr {
                       return fake;
                   }};
    auto gate = std::make_shared<SessionGate>();
    auto [ctl_tx, ctl_rx] = base::make_channel<SessionControl>();
    std::atomic<bool> ended{false};
    std::thread job([&, rx = std::move(ctl_rx)]() mutable {
        chart_load_job(ctx, 1, ChartSpec{symbol_of("CUSTOM:X", core::AssetClass::Index), {1, TimeUnit::Minute}}, {},
                       gate, std::move(rx));
        ended = true;
    });
    ASSERT_TRUE(orv::test::wait_until([&] { return fake->stream_calls >= 1; }));
    ctl_tx.send({SessionControl::Kind::More, 0});
    ctl_tx.send({SessionControl::Kind::Older, 42});
    std::vector<HubEvent> got;
    bool answered = false;
    EXPECT_TRUE(orv::test::wait_until([&] {
        for (HubEvent& e : drain_hub_events(erx)) {
            if (const auto* done = std::get_if<ev::OlderBarsDone>(&e))
                answered = done->error == "The chart has no history to load from yet.";
            got.push_back(std::move(e));
        }
        return answered;
    }));
    EXPECT_FALSE(ended.load());
    ctl_tx.send({SessionControl::Kind::Stop, 0});
    EXPECT_TRUE(orv::test::wait_until([&] { return ended.load(); }));
    // Should the Stop have gone unheard, the closed gate and channel end the wait.
    gate->close();
    { const auto dropped = std::move(ctl_tx); }
    job.join();
}

// A tastytrade history batch replaces the held bars from its cut point on:
// the open of its first bar when it comes with the flag (a later one than
// the newest held marks the stream past the last bar), else the cut time;
// a flagged empty batch changes nothing; a first batch keeps at most a first
// load's count of bars. The chart is sent the set only when it changed.
TEST(ChartSessionRules, ATastytradeBatchReplacesTheBarsFromItsCut) {
    auto at = [](int minute, double close) { return bar(std::int64_t(minute) * 60'000, close); };
    struct Row {
        const char* name;
        std::vector<Bar> held;
        bool flag;
        std::int64_t cut;
        std::vector<Bar> list;
        std::vector<Bar> after;
        bool past_last, sent;
    };
    const std::vector<Bar> held = {at(1, 1), at(2, 2), at(3, 3), at(4, 4)};
    std::vector<Bar> long_list;
    for (int i = 0; i < 5'003; ++i) long_list.push_back(at(i + 1, i));
    const std::vector<Bar> newest_kept(long_list.end() - 5'000, long_list.end());
    const std::vector<Row> rows = {
        {"flagged and empty", held, true, 0, {}, held, true, false},
        {"flagged from a held bar",
         held,
         true,
         0,
         {at(3, 30), at(4, 40), at(5, 50)},
         {at(1, 1), at(2, 2), at(3, 30), at(4, 40), at(5, 50)},
         false,
         true},
        {"flagged from the newest held bar",
         held,
         true,
         0,
         {at(4, 41)},
         {at(1, 1), at(2, 2), at(3, 3), at(4, 41)},
         false,
         true},
        {"flagged from after the newest",
         held,
         true,
         0,
         {at(5, 5), at(6, 6)},
         {at(1, 1), at(2, 2), at(3, 3), at(4, 4), at(5, 5), at(6, 6)},
         true,
         true},
        {"cut at a held bar, nothing new", held, false, 3 * 60'000, {}, {at(1, 1), at(2, 2)}, false, true},
        {"cut between held bars", held, false, 3 * 60'000 - 1, {at(3, 7)}, {at(1, 1), at(2, 2), at(3, 7)}, false, true},
        {"cut after every held bar, nothing new", held, false, 9 * 60'000, {}, held, false, false},
        {"a first batch longer than a first load", {}, false, 0, long_list, newest_kept, false, true},
    };
    for (const Row& r : rows) {
        SinkSession t;
        t.s.tastytrade = true;
        t.s.source = std::make_shared<test::FakeSource>();
        t.s.bars = r.held;
        StreamItem item;
        item.kind = StreamItem::Kind::Batch;
        item.flag = r.flag ? 1 : 0;
        item.instant = r.cut;
        item.bars = r.list;
        EXPECT_TRUE(apply_live_candles(t.s, t.first_update, t.stopped, item)) << r.name;
        bool sent = false;
        for (const HubEvent& e : drain_hub_events(t.events)) sent = sent || std::holds_alternative<ev::ChartBars>(e);
        ASSERT_EQ(t.s.bars.size(), r.after.size()) << r.name;
        for (std::size_t i = 0; i < r.after.size(); ++i) {
            EXPECT_EQ(t.s.bars[i].time, r.after[i].time) << r.name << " bar " << i;
            EXPECT_EQ(t.s.bars[i].close, r.after[i].close) << r.name << " bar " << i;
        }
        EXPECT_EQ(t.s.live.past_last, r.past_last) << r.name;
        EXPECT_EQ(sent, r.sent) << r.name;
    }
}

// Bars are cached only for sessions of real data: not in the demo, not for a
// custom symbol (an id of at least seven bytes beginning "CUSTOM:").
TEST(ChartSessionRules, OnlyRealDataIsCached) {
    struct Row {
        bool demo;
        const char* id;
        bool cached;
    };
    for (const Row r : {Row{true, "TEST:Y", false}, Row{false, "CUSTOM:", false}, Row{false, "CUSTOM:X", false},
                        Row{false, "TEST:Z", true}, Row{false, "EXCHANGE:XYZ", true}}) {
        orv::test::TempDir dir;
        base::ManualClock clock(1'000'000'000'000);
        auto fake = std::make_shared<test::FakeSource>();
        fake->served = {{1, TimeUnit::Minute}};
        fake->bars = {bar(clock.now_ms() - 120'000, 10), bar(clock.now_ms() - 60'000, 11)};
        auto [etx, erx] = base::make_channel<HubEvent>();
        HubContext ctx{r.demo, HubEventSink{etx, nullptr, nullptr}, dir.path(), &clock,
                       [&](const core::Symbol&, bool) -> SourcePtr { return fake; }};
        auto gate = std::make_shared<SessionGate>();
        auto [ctl_tx, ctl_rx] = base::make_channel<SessionControl>();
        std::thread job([&, rx = std::move(ctl_rx)]() mutable {
            chart_load_job(ctx, 1, ChartSpec{symbol_of(r.id, core::AssetClass::Index), {1, TimeUnit::Minute}}, {}, gate,
                           std::move(rx));
        });
        EXPECT_TRUE(orv::test::wait_until([&] { return fake->stream_calls >= 1; }, orv::test::kHangDeadline, 1ms));
        gate->close();
        job.join();
        auto cache = bar_cache_for(dir.path());
        ASSERT_TRUE(cache.has_value()) << r.id;
        const auto held = read_latest_bars(*cache, r.id, {1, TimeUnit::Minute}, 10);
        ASSERT_TRUE(held.has_value()) << r.id;
        EXPECT_EQ(held->size(), r.cached ? 2u : 0u) << r.demo << " " << r.id;
    }
}

}  // namespace
}  // namespace orv::data

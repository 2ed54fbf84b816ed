// Which route a chart session takes to its data and how it starts it: the
// Yahoo extended-hours route (against a loopback Yahoo), the symbol a routed
// tastytrade chart streams, and where a tastytrade stream's history begins.
#include "data/chart_session.hpp"
#include "tests/data/fake_source.hpp"
#include "tests/data/provider_fixture.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv::data::chart_routes {
namespace {

using namespace std::chrono_literals;
using core::AssetClass;
using core::Timeframe;
using core::TimeUnit;

core::Symbol symbol_of(const char* id, AssetClass kind, const char* zone = "America/New_York") {
    core::Symbol s;
    s.id = id;
    s.kind = kind;
    s.timezone = zone;
    return s;
}

// A tastytrade chart source that notes each stream's start and symbol, and
// how often the session made one.
class RecordingTastytrade : public test::FakeSource {
public:
    struct Start {
        std::int64_t at;
        core::Symbol symbol;
    };
    Fetched<void> stream_from(const core::Symbol& s, Timeframe tf, std::int64_t start_ms,
                              const StreamSink& sink) const override {
        {
            std::lock_guard lock(noted_);
            starts_.push_back({start_ms, s});
        }
        return stream(s, tf, sink);
    }
    std::vector<Start> taken() const {
        std::lock_guard lock(noted_);
        return starts_;
    }

private:
    // Not the fake's own lock: its idle stream holds that one.
    mutable std::mutex noted_;
    mutable std::vector<Start> starts_;
};

class ChartRoutes : public ProviderTest {};

// The Yahoo source with pre- and post-market bars serves only intraday charts
// of U.S. symbols that take Yahoo's quotes, when extended hours are asked for;
// every other chart gets the provider's source.
TEST_F(ChartRoutes, ExtendedHoursGoToYahooOnlyForUnitedStatesIntradayCharts) {
    struct Row {
        const char* id;
        AssetClass kind;
        Timeframe tf;
        bool extended;
        bool yahoo;
    };
    const Row rows[] = {
        {"NASDAQ:AAPL", AssetClass::Stock, {5, TimeUnit::Minute}, true, true},
        {"NYSE:SPY", AssetClass::Fund, {1, TimeUnit::Hour}, true, true},
        {"NASDAQ:AAPL", AssetClass::Stock, {1, TimeUnit::Day}, true, false},
        {"NASDAQ:AAPL", AssetClass::Stock, {5, TimeUnit::Minute}, false, false},
        {"LSE:VOD", AssetClass::Stock, {5, TimeUnit::Minute}, true, false},
        {"BINANCE:BTCUSDT", AssetClass::Crypto, {5, TimeUnit::Minute}, true, false},
    };
    for (const Row& r : rows) {
        server.clear_requests();
        test::TempDir dir;
        auto fake = std::make_shared<test::FakeSource>();
        auto [etx, erx] = base::make_channel<HubEvent>();
        HubContext ctx{false, HubEventSink{etx, nullptr, nullptr}, dir.path(), &clock,
                       [&](const core::Symbol&, bool) -> SourcePtr { return fake; }};
        auto gate = std::make_shared<SessionGate>();
        auto [ctl_tx, ctl_rx] = base::make_channel<SessionControl>();
        const ChartSpec spec{symbol_of(r.id, r.kind), r.tf, r.extended, false};
        std::thread job(
            [&, rx = std::move(ctl_rx)]() mutable { chart_load_job(ctx, 1, spec, {}, gate, std::move(rx)); });
        // A request for bars, not the dividends and splits every U.S. share is asked for.
        auto bar_requests = [&] {
            std::vector<test::RecordedRequest> out;
            for (const auto& q : server.requests())
                if (q.path().starts_with("/v8/finance/chart/") &&
                    q.query().find("includePrePost=") != std::string::npos)
                    out.push_back(q);
            return out;
        };
        auto asked_yahoo = [&] { return !bar_requests().empty(); };
        EXPECT_TRUE(orv::test::wait_until([&] { return fake->latest_calls > 0 || asked_yahoo(); })) << r.id;
        gate->close();
        // A pause on the wall clock ends at the Stop.
        ctl_tx.send({SessionControl::Kind::Stop, 0});
        job.join();
        EXPECT_EQ(asked_yahoo(), r.yahoo) << r.id << " " << r.tf.count << " " << r.extended;
        EXPECT_EQ(fake->latest_calls > 0, !r.yahoo) << r.id << " " << r.tf.count << " " << r.extended;
        for (const auto& q : bar_requests())
            EXPECT_NE(q.query().find("includePrePost=true"), std::string::npos) << q.target;
    }
}

// Runs a tastytrade session on `fake` until it has started `streams` streams.
std::vector<RecordingTastytrade::Start> tastytrade_starts(const std::shared_ptr<RecordingTastytrade>& fake,
                                                          const base::Clock& clock, Timeframe chart,
                                                          std::size_t streams) {
    auto [etx, erx] = base::make_channel<HubEvent>();
    HubContext ctx{false, HubEventSink{etx, nullptr, nullptr}, {}, &clock, {}};
    TastytradeInfo tastytrade{true, false, [fake](bool) -> SourcePtr { return fake; }};
    auto gate = std::make_shared<SessionGate>();
    auto [ctl_tx, ctl_rx] = base::make_channel<SessionControl>();
    const ChartSpec spec{symbol_of("TASTYTRADE:XYZ", AssetClass::Stock), chart, false, true};
    std::thread job(
        [&, rx = std::move(ctl_rx)]() mutable { chart_load_job(ctx, 1, spec, tastytrade, gate, std::move(rx)); });
    EXPECT_TRUE(orv::test::wait_until([&] { return fake->taken().size() >= streams; }));
    gate->close();
    ctl_tx.send({SessionControl::Kind::Stop, 0});
    job.join();
    return fake->taken();
}

// Without bars the first stream asks for five times a first load's bars (at
// most 10,000 of them before the five) and a week more, a month bar counted
// as a day whatever its count, never before the earliest time there is.
TEST(ChartSessionRoutes, AFirstTastytradeStreamReachesBackFiveLoadsAndAWeek) {
    constexpr std::int64_t kNow = 1'700'000'000'000, kWeek = 604'800'000, kDay = 86'400'000;
    constexpr std::int64_t kMinute = 60'000;
    struct Row {
        Timeframe chart, base;
        std::int64_t start;
    };
    const Row rows[] = {
        {{1, TimeUnit::Minute}, {1, TimeUnit::Minute}, kNow - (25'000 * kMinute + kWeek)},
        {{3, TimeUnit::Minute}, {1, TimeUnit::Minute}, kNow - (37'500 * kMinute + kWeek)},
        {{5, TimeUnit::Minute}, {1, TimeUnit::Minute}, kNow - (50'000 * kMinute + kWeek)},
        {{4, TimeUnit::Hour}, {1, TimeUnit::Minute}, kNow - (50'000 * kMinute + kWeek)},
        {{1, TimeUnit::Day}, {1, TimeUnit::Day}, kNow - (25'000 * kDay + kWeek)},
        {{1, TimeUnit::Week}, {1, TimeUnit::Day}, kNow - (50'000 * kDay + kWeek)},
        {{1, TimeUnit::Month}, {1, TimeUnit::Month}, kNow - (25'000 * kDay + kWeek)},
        {{2, TimeUnit::Month}, {2, TimeUnit::Month}, kNow - (25'000 * kDay + kWeek)},
        {{6, TimeUnit::Month}, {2, TimeUnit::Month}, kNow - (50'000 * kDay + kWeek)},
        {{100'000'000, TimeUnit::Week}, {100'000'000, TimeUnit::Week}, std::numeric_limits<std::int64_t>::min()},
    };
    for (const Row& r : rows) {
        base::ManualClock clock(kNow);
        auto fake = std::make_shared<RecordingTastytrade>();
        fake->served = {r.base};
        const auto starts = tastytrade_starts(fake, clock, r.chart, 1);
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts[0].at, r.start) << r.chart.count << " " << int(r.chart.unit);
    }
}

// After a lost stream the next one starts at the third-newest bar held, or
// at the oldest when fewer than three are held, so the bars that were still
// forming come again.
TEST(ChartSessionRoutes, AReconnectedTastytradeStreamStartsAtTheThirdNewestBar) {
    constexpr std::int64_t kNow = 1'700'000'020'000;
    for (int held = 1; held <= 5; ++held) {
        base::ManualClock clock(kNow);
        auto fake = std::make_shared<RecordingTastytrade>();
        fake->served = {{1, TimeUnit::Minute}};
        test::FakeSource::StreamScript first;
        for (int i = held; i >= 1; --i) first.updates.push_back(test::bar(kNow - i * 60'000, 10 + i));
        first.end_error = FetchError::failed("dropped");
        fake->streams.push_back(first);
        const auto starts = tastytrade_starts(fake, clock, {1, TimeUnit::Minute}, 2);
        ASSERT_GE(starts.size(), 2u) << held;
        const int third_newest = std::min(held, 3);
        EXPECT_EQ(starts[1].at, kNow - third_newest * 60'000) << held << " bars held";
    }
}

// A routed chart of a U.S. share streams the tastytrade symbol of its ticker
// in New York time; a tastytrade id and an index future keep their ids, the
// future as a future. The source is made with the chart's extended hours.
TEST(ChartSessionRoutes, ARoutedChartStreamsItsTastytradeSymbol) {
    struct Row {
        const char* id;
        AssetClass kind;
        bool extended, sandbox;
        const char* streamed;
        AssetClass streamed_kind;
        std::uint8_t opened;
    };
    const Row rows[] = {
        {"NASDAQ:AAPL", AssetClass::Stock, false, false, "TASTYTRADE:AAPL", AssetClass::Stock, 1},
        {"NYSE:SPY", AssetClass::Fund, true, true, "TASTYTRADE:SPY", AssetClass::Fund, 0},
        {"TASTYTRADE:XYZ", AssetClass::Stock, false, false, "TASTYTRADE:XYZ", AssetClass::Stock, 1},
        {"CME:ES1!", AssetClass::Index, false, false, "CME:ES1!", AssetClass::Futures, 1},
    };
    for (const Row& r : rows) {
        base::ManualClock clock(1'700'000'000'000);
        auto fake = std::make_shared<RecordingTastytrade>();
        fake->served = {{1, TimeUnit::Minute}};
        std::mutex m;
        std::vector<bool> made_with;
        auto [etx, erx] = base::make_channel<HubEvent>();
        HubContext ctx{false, HubEventSink{etx, nullptr, nullptr}, {}, &clock, {}};
        TastytradeInfo tastytrade{true, r.sandbox, [fake, &m, &made_with](bool extended) -> SourcePtr {
                                      std::lock_guard lock(m);
                                      made_with.push_back(extended);
                                      return fake;
                                  }};
        const ChartSpec spec{symbol_of(r.id, r.kind, "Europe/London"), {5, TimeUnit::Minute}, r.extended, true};
        auto handle = spawn_chart_session(ctx, 7, spec, std::move(tastytrade));
        ASSERT_TRUE(handle) << r.id;
        EXPECT_TRUE(orv::test::wait_until([&] { return !fake->taken().empty(); })) << r.id;
        handle->gate->close();
        handle->control.send({SessionControl::Kind::Stop, 0});
        // The session thread holds the source until it ends; the test's
        // clock and lists must outlive it.
        EXPECT_TRUE(orv::test::wait_until([&] { return fake.use_count() == 1; })) << r.id;
        const auto starts = fake->taken();
        ASSERT_FALSE(starts.empty()) << r.id;
        EXPECT_EQ(starts[0].symbol.id, r.streamed);
        EXPECT_EQ(starts[0].symbol.kind, r.streamed_kind) << r.id;
        EXPECT_EQ(starts[0].symbol.timezone, "America/New_York") << r.id;
        {
            std::lock_guard lock(m);
            EXPECT_EQ(made_with, std::vector<bool>{r.extended}) << r.id;
        }
        std::optional<std::uint8_t> opened;
        for (const HubEvent& e : drain_hub_events(erx))
            if (const auto* o = std::get_if<ev::ChartOpened>(&e); o && o->session_id == 7) opened = o->tastytrade;
        EXPECT_EQ(opened, r.opened) << r.id;
    }
}

}  // namespace
}  // namespace orv::data::chart_routes

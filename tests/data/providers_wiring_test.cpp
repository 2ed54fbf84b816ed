#include "data/chart_session.hpp"
#include "data/credentials.hpp"
#include "data/hub.hpp"
#include "data/providers/fundamentals.hpp"
#include "data/providers/yahoo/session.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "tests/data/provider_fixture.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::data {
namespace {

using namespace std::chrono_literals;
using test::fixture_reply;
using test::Reply;

// Runs one chart session until it sends its corporate events (or the hang deadline passes), then stops it.
std::vector<HubEvent> run_chart_until_events(HubContext ctx, const core::Symbol& s) {
    auto [etx, erx] = base::make_channel<HubEvent>();
    ctx.sink = HubEventSink{etx, nullptr, nullptr};
    auto gate = std::make_shared<SessionGate>();
    auto [ctl_tx, ctl_rx] = base::make_channel<SessionControl>();
    std::thread job([&, rx = std::move(ctl_rx)]() mutable {
        chart_load_job(ctx, 9, ChartSpec{s, *core::parse_timeframe_text("1D"), false, false}, {}, gate, std::move(rx));
    });
    std::vector<HubEvent> got;
    const auto until = std::chrono::steady_clock::now() + orv::test::kHangDeadline;
    while (events_of<ev::ChartEvents>(got).empty() && std::chrono::steady_clock::now() < until) {
        auto more = drain_hub_events(erx);
        got.insert(got.end(), more.begin(), more.end());
        std::this_thread::sleep_for(10ms);
    }
    gate->close();
    job.join();
    return got;
}

class ChartWiring : public ProviderTest {
protected:
    void SetUp() override {
        ProviderTest::SetUp();
        store_credentials({});
        yahoo_session_clear();
    }
    void TearDown() override {
        yahoo_session_clear();
        ProviderTest::TearDown();
    }
};

// A stock chart outside demo mode loads from Yahoo, then gets its dividends and splits.
TEST_F(ChartWiring, AYahooChartLoadsWithItsEvents) {
    server.route("/v8/finance/chart/XYZ", fixture_reply("providers/yahoo/chart_daily_split.http"));
    server.set_default(Reply::status_only(500));  // the earnings sources are down
    test::TempDir cache;
    auto got = run_chart_until_events(HubContext{false, {}, cache.path(), &base::system_clock()}, symbol("NYSE:XYZ"));

    auto bars = events_of<ev::ChartBars>(got);
    ASSERT_FALSE(bars.empty());
    ASSERT_EQ(bars.back().bars.size(), 5u);
    EXPECT_DOUBLE_EQ(bars.back().bars[0].close, 50.25) << "the split jump is repaired";
    auto events = events_of<ev::ChartEvents>(got);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].events.dividends.size(), 1u);
    EXPECT_EQ(events[0].events.splits.size(), 1u);
    EXPECT_TRUE(events[0].events.earnings.empty());
    for (const auto& st : events_of<ev::ChartStatus>(got)) EXPECT_NE(st.code, ev::ChartStatus::Error) << *st.text;
    bool asked_events = false;
    for (const auto& r : server.requests())
        asked_events = asked_events || r.query().find("events=div%7Csplit") != std::string::npos;
    EXPECT_TRUE(asked_events);
}

// In demo mode nothing leaves the machine, earnings included.
TEST_F(ChartWiring, DemoModeAsksNobody) {
    auto got = run_chart_until_events(HubContext{true, {}, {}, &base::system_clock()}, symbol("NASDAQ:AAPL"));
    EXPECT_FALSE(events_of<ev::ChartEvents>(got).empty());
    EXPECT_EQ(server.request_count(), 0u);
}

// The hub hands fundamentals requests to its "data-fundamentals" worker.
TEST(HubFundamentals, RequestsAreAnsweredByTheWorker) {
    auto [req_tx, req_rx] = base::make_channel<HubRequest>();
    auto [etx, erx] = base::make_channel<HubEvent>();
    std::thread hub([rx = std::move(req_rx), sink = HubEventSink{etx, nullptr, nullptr}]() mutable {
        run_hub_loop({}, true, std::move(rx), std::move(sink), std::nullopt);
    });
    core::Symbol s;
    s.id = "NASDAQ:AAPL";
    s.currency = "USD";
    req_tx.send(req::LoadFundamentals{s, 41});
    std::vector<ev::Fundamentals> got;
    const auto until = std::chrono::steady_clock::now() + orv::test::kHangDeadline;
    while (got.empty() && std::chrono::steady_clock::now() < until) {
        got = events_of<ev::Fundamentals>(drain_hub_events(erx));
        std::this_thread::sleep_for(5ms);
    }
    req_tx = {};
    hub.join();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].request_id, 41u);
    ASSERT_TRUE(got[0].data);
    EXPECT_EQ(got[0].data->currency, "USD");
}

}  // namespace
}  // namespace orv::data

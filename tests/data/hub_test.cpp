#include "data/chart_session.hpp"
#include "data/builder.hpp"
#include "data/history.hpp"
#include "data/http.hpp"
#include "data/hub.hpp"
#include "data/reconnect_backoff.hpp"
#include "tests/data/fake_source.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/standing_clock.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace orv::data {
namespace {

using namespace std::chrono_literals;
using core::Timeframe;
using core::TimeUnit;
using test::bar;

core::Symbol hub_symbol(const char* id) {
    core::Symbol s;
    s.id = id;
    return s;
}

// Collects events until `done` says enough (or the hang deadline passes).
template <class Done>
std::vector<HubEvent> collect(base::Receiver<HubEvent>& rx, Done done) {
    std::vector<HubEvent> got;
    auto until = std::chrono::steady_clock::now() + orv::test::kHangDeadline;
    while (std::chrono::steady_clock::now() < until && !done(got)) {
        std::optional<HubEvent> e;
        if (rx.recv_for(10ms, e) == base::RecvStatus::Value) got.push_back(std::move(*e));
    }
    return got;
}

template <class T>
std::vector<T> of(const std::vector<HubEvent>& events) {
    std::vector<T> out;
    for (auto& e : events)
        if (auto* p = std::get_if<T>(&e)) out.push_back(*p);
    return out;
}

TEST(HubSink, GateAndGoneReceiverDropEvents) {
    auto [tx, rx] = base::make_channel<HubEvent>();
    int repaints = 0;
    HubEventSink sink{tx, std::make_shared<std::function<void()>>([&] { ++repaints; }),
                      std::make_shared<SessionGate>()};
    emit_hub_event(sink, ev::ChartReset{1});
    sink.gate->close();
    emit_hub_event(sink, ev::ChartReset{2});
    auto got = drain_hub_events(rx);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(repaints, 1);
    EXPECT_TRUE(drain_hub_events(rx).empty());
    { auto drop = std::move(rx); }
    sink.gate = nullptr;
    emit_hub_event(sink, ev::ChartReset{3});
    EXPECT_EQ(repaints, 1);
}

class Hub : public ::testing::Test {
protected:
    void SetUp() override {
        fake = std::make_shared<test::FakeSource>();
        auto [rtx, rrx] = base::make_channel<HubRequest>();
        auto [etx, erx] = base::make_channel<HubEvent>();
        requests = std::move(rtx);
        events = std::move(erx);
        HubEventSink sink{std::move(etx), std::make_shared<std::function<void()>>([] {}), nullptr};
        thread = std::thread([this, rx = std::move(rrx), sink = std::move(sink)]() mutable {
            run_hub_loop(dir.path(), true, std::move(rx), std::move(sink), std::nullopt,
                         [this](const core::Symbol&, bool) { return fake; });
        });
    }
    void TearDown() override {
        requests = {};
        thread.join();
    }
    std::shared_ptr<test::FakeSource> fake;
    test::TempDir dir;
    base::Sender<HubRequest> requests;
    base::Receiver<HubEvent> events;
    std::thread thread;
};

TEST_F(Hub, OlderBarsForAMissingSessionAnswerAtOnce) {
    requests.send(req::LoadOlderBars{77, 1234});
    auto got = collect(events, [](auto& g) { return !g.empty(); });
    auto done = of<ev::OlderBarsDone>(got);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].error, "The chart's data session closed.");
    EXPECT_EQ(done[0].session_id, 77u);
    EXPECT_EQ(done[0].before_ms, 1234);
}

TEST_F(Hub, HistoryRequestIsAnsweredByAWorker) {
    fake->served = {{1, TimeUnit::Day}};
    fake->bars = {bar(0, 1), bar(86'400'000, 2), bar(2 * 86'400'000, 3)};
    requests.send(req::LoadHistory{hub_symbol("NASDAQ:AAPL"), {1, TimeUnit::Day}, 9, 2});
    auto got = collect(events, [](auto& g) { return !g.empty(); });
    auto h = of<ev::History>(got);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_FALSE(h[0].is_error());
    EXPECT_EQ(h[0].request_id, 9u);
    ASSERT_EQ(h[0].bars.size(), 2u);
    EXPECT_EQ(h[0].bars.back().close, 3.0);
}

TEST_F(Hub, ChartSessionLoadsStreamsAndReopeningSilencesTheOldOne) {
    fake->served = {{1, TimeUnit::Minute}};
    fake->bars = {bar(60'000, 1), bar(120'000, 2)};
    fake->streams.push_back({{bar(180'000, 3), bar(180'000, 4)}, std::nullopt, {}, true});
    requests.send(req::OpenChart{hub_symbol("NASDAQ:AAPL"), {1, TimeUnit::Minute}, 5, false, true});
    auto got = collect(events, [](auto& g) { return of<ev::LiveBar>(g).size() >= 2; });
    ASSERT_FALSE(of<ev::ChartOpened>(got).empty());
    EXPECT_EQ(of<ev::ChartOpened>(got)[0].tastytrade, 255);
    auto bars = of<ev::ChartBars>(got);
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars.back().bars.size(), 2u);
    auto live = of<ev::LiveBar>(got);
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[1].bar.close, 4.0);
    auto statuses = of<ev::ChartStatus>(got);
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].code, ev::ChartStatus::Loading);

    requests.send(req::CloseChart{5});
    requests.send(req::LoadOlderBars{5, 1});
    auto after = collect(events, [](auto& g) { return !of<ev::OlderBarsDone>(g).empty(); });
    EXPECT_TRUE(of<ev::LiveBar>(after).empty());
    ASSERT_FALSE(of<ev::OlderBarsDone>(after).empty());
    EXPECT_EQ(of<ev::OlderBarsDone>(after)[0].error, "The chart's data session closed.");
}

TEST(ChartSession, ReconnectWaitsGrowAndPagesComeFromTheSource) {
    base::ManualClock clock(1'000'000);
    auto fake = std::make_shared<test::FakeSource>();
    fake->served = {{1, TimeUnit::Minute}};
    for (int i = 0; i < 10; ++i) fake->bars.push_back(bar(1'000'000 - (10 - i) * 60'000, i));
    std::vector<std::int64_t> stream_starts;
    for (int i = 0; i < 5; ++i) fake->streams.push_back({{}, FetchError::failed("dropped"), 0ms, false});
    auto [etx, erx] = base::make_channel<HubEvent>();
    HubContext ctx{false, HubEventSink{etx, nullptr, nullptr}, {}, &clock, [&](const core::Symbol&, bool) -> SourcePtr {
                       return fake;
                   }};
    auto gate = std::make_shared<SessionGate>();
    auto [ctl_tx, ctl_rx] = base::make_channel<SessionControl>();
    ctl_tx.send({SessionControl::Kind::Older, 42});
    std::thread job([&, rx = std::move(ctl_rx)]() mutable {
        chart_load_job(ctx, 1, ChartSpec{hub_symbol("CUSTOM:X"), {1, TimeUnit::Minute}, false, false}, {}, gate,
                       std::move(rx));
    });
    // Five failed streams, then one that stays: the manual clock moves by the five reconnect waits.
    EXPECT_TRUE(orv::test::wait_until([&] { return fake->stream_calls >= 6; }, orv::test::kHangDeadline, 1ms));
    auto t_at_fifth = clock.mono();
    gate->close();
    job.join();
    auto got = drain_hub_events(erx);
    ReconnectBackoff backoff;
    std::chrono::seconds waited{0};
    for (int i = 0; i < 5; ++i) waited += backoff.after_attempt({});
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(t_at_fifth.time_since_epoch()), waited);
    auto warnings = of<ev::ChartStatus>(got);
    bool reconnecting = std::any_of(warnings.begin(), warnings.end(), [](auto& s) {
        return s.code == ev::ChartStatus::Warning && s.text == "dropped Reconnecting\u2026";
    });
    EXPECT_TRUE(reconnecting);
    // The Older asked before any bars were loaded was answered right away.
    auto older = of<ev::OlderBarsDone>(got);
    ASSERT_FALSE(older.empty());
    EXPECT_EQ(older[0].error, "The chart has no history to load from yet.");
}

// Each reconnect that fails as the one before leaves the chart as it is: the
// session tells it nothing, so the window has nothing to draw anew. A try
// that fails for another reason is told.
TEST(ChartSession, RepeatedFailuresAreToldOnce) {
    const std::string offline = fetch_error_text(FetchError::unreachable());
    const std::string r = " Reconnecting\u2026";
    struct Case {
        const char* name;
        FetchError load;                  // every load and reload fails so
        std::vector<FetchError> streams;  // then each stream, in turn
        std::vector<std::pair<std::uint64_t, std::string>> told;
    };
    const Case cases[] = {
        {"no connection at every try",
         FetchError::unreachable(),
         std::vector<FetchError>(6, FetchError::unreachable()),
         {{ev::ChartStatus::Loading, ""}, {ev::ChartStatus::Error, offline}, {ev::ChartStatus::Warning, offline + r}}},
        {"the stream's reason changes",
         FetchError::failed("busy"),
         {FetchError::failed("busy"), FetchError::failed("busy"), FetchError::failed("gone"),
          FetchError::failed("gone")},
         {{ev::ChartStatus::Loading, ""},
          {ev::ChartStatus::Error, "busy"},
          {ev::ChartStatus::Warning, "busy" + r},
          {ev::ChartStatus::Warning, "gone" + r},
          {ev::ChartStatus::Error, "busy"},
          {ev::ChartStatus::Warning, "gone" + r},
          {ev::ChartStatus::Error, "busy"}}},
    };
    for (const Case& c : cases) {
        base::ManualClock clock(1'000'000);
        auto fake = std::make_shared<test::FakeSource>();
        fake->served = {{1, TimeUnit::Minute}};
        fake->fail = c.load;
        for (const FetchError& e : c.streams) fake->streams.push_back({{}, e, 0ms, false});
        auto [etx, erx] = base::make_channel<HubEvent>();
        HubContext ctx{
            false, HubEventSink{etx, nullptr, nullptr}, {}, &clock, [&](const core::Symbol&, bool) -> SourcePtr {
                return fake;
            }};
        auto gate = std::make_shared<SessionGate>();
        auto [ctl_tx, ctl_rx] = base::make_channel<SessionControl>();
        std::thread job([&, rx = std::move(ctl_rx)]() mutable {
            chart_load_job(ctx, 1, ChartSpec{hub_symbol("CUSTOM:X"), {1, TimeUnit::Minute}, false, false}, {}, gate,
                           std::move(rx));
        });
        // Every scripted stream ran, and the one after them stays open.
        const int runs = int(c.streams.size()) + 1;
        EXPECT_TRUE(orv::test::wait_until([&] { return fake->stream_calls >= runs; }, orv::test::kHangDeadline, 1ms))
            << c.name;
        gate->close();
        job.join();
        std::vector<std::pair<std::uint64_t, std::string>> told;
        for (const ev::ChartStatus& st : of<ev::ChartStatus>(drain_hub_events(erx)))
            told.emplace_back(st.code, st.text.value_or(""));
        EXPECT_EQ(told, c.told) << c.name;
    }
}

// Closing a chart ends whatever wait its session is in at once: the clock
// never moves and a sleep not ended by the stop outlasts the test.
TEST(ChartSession, ClosingEndsAWaitAtOnce) {
    struct Case {
        const char* name;
        bool pausing;  // else the stream fails and the session waits to reconnect
    };
    const Case cases[] = {{"the reconnect wait", false}, {"a source's pause", true}};
    for (const Case& c : cases) {
        const orv::test::StandingClock clock;
        std::shared_ptr<test::FakeSource> fake =
            c.pausing ? std::make_shared<test::PausingSource>(clock) : std::make_shared<test::FakeSource>();
        fake->served = {{1, TimeUnit::Minute}};
        fake->bars = {bar(clock.now_ms() - 60'000, 1)};
        fake->streams.push_back({{}, FetchError::failed("dropped"), 0ms, false});
        auto [etx, erx] = base::make_channel<HubEvent>();
        HubContext ctx{
            false, HubEventSink{etx, nullptr, nullptr}, {}, &clock, [&](const core::Symbol&, bool) -> SourcePtr {
                return fake;
            }};
        auto gate = std::make_shared<SessionGate>();
        auto [ctl_tx, ctl_rx] = base::make_channel<SessionControl>();
        std::atomic<bool> ended{false};
        std::thread job([&, rx = std::move(ctl_rx)]() mutable {
            chart_load_job(ctx, 1, ChartSpec{hub_symbol("CUSTOM:X"), {1, TimeUnit::Minute}, false, false}, {}, gate,
                           std::move(rx));
            ended = true;
        });
        ASSERT_TRUE(orv::test::wait_until([&] { return clock.sleeps() >= 1; })) << c.name;
        gate->close();
        EXPECT_TRUE(orv::test::wait_until([&] { return ended.load(); })) << c.name;
        job.join();
        EXPECT_EQ(fake->stream_calls, 1) << c.name;
    }
}

// A source that waits by itself (an expression's, on its components) asks for
// the session's stop: closing the chart then ends that wait too.
TEST(ChartSession, HandsASourceItsStop) {
    ChartSession s;
    s.gate = std::make_shared<SessionGate>();
    auto [ctl_tx, ctl_rx] = base::make_channel<SessionControl>();
    s.control = std::move(ctl_rx);
    bool first_update = false;
    bool stopped = false;
    StreamItem ask = StreamItem::ask_stop();
    EXPECT_TRUE(apply_live_candles(s, first_update, stopped, ask));
    EXPECT_EQ(ask.flag, 1);
    EXPECT_TRUE(ask.stop.stop_possible());
    EXPECT_FALSE(ask.stop.stop_requested());
    s.gate->close();
    EXPECT_TRUE(ask.stop.stop_requested());
    StreamItem late = StreamItem::ask_stop();
    EXPECT_FALSE(apply_live_candles(s, first_update, stopped, late));
    EXPECT_TRUE(stopped);
}

// A tastytrade stream revises older bars in place: one sent again as it is
// held (a NaN field included) sends no new history, one that differs does.
TEST(ChartSession, AnOlderBarSentAgainUnchangedSendsNoHistory) {
    constexpr std::int64_t t0 = 1'000'000 - 600'000;
    auto updates_of = [&](std::optional<Bar> revised) {
        std::vector<Bar> u;
        for (int i = 0; i < 5; ++i) u.push_back(bar(t0 + i * 60'000, 10 + i));
        u[2].volume = std::nan("");
        if (revised) u.push_back(*revised);
        u.push_back(bar(t0 + 5 * 60'000, 20));  // the newest last: seen, everything before it was handled
        return u;
    };
    auto histories_sent = [&](std::optional<Bar> revised) {
        base::ManualClock clock(1'000'000);
        auto fake = std::make_shared<test::FakeSource>();
        fake->served = {{1, TimeUnit::Minute}};
        fake->streams.push_back({updates_of(revised), std::nullopt, 0ms, true});
        auto [etx, erx] = base::make_channel<HubEvent>();
        HubContext ctx{
            false, HubEventSink{etx, nullptr, nullptr}, {}, &clock, [&](const core::Symbol&, bool) -> SourcePtr {
                return fake;
            }};
        auto gate = std::make_shared<SessionGate>();
        auto [ctl_tx, ctl_rx] = base::make_channel<SessionControl>();
        TastytradeInfo tasty{true, false, [&](bool) -> SourcePtr { return fake; }};
        std::thread job([&, rx = std::move(ctl_rx)]() mutable {
            chart_load_job(ctx, 1, ChartSpec{hub_symbol("TASTYTRADE:SPY"), {1, TimeUnit::Minute}, false, false}, tasty,
                           gate, std::move(rx));
        });
        auto got = collect(erx, [&](const std::vector<HubEvent>& g) {
            for (const auto& live : of<ev::LiveBar>(g))
                if (live.bar.time == t0 + 5 * 60'000) return true;
            return false;
        });
        gate->close();
        job.join();
        EXPECT_FALSE(of<ev::LiveBar>(got).empty()) << "the stream's newest bar never came";
        return of<ev::ChartBars>(got).size();
    };
    const std::size_t plain = histories_sent(std::nullopt);
    Bar same = bar(t0 + 2 * 60'000, 12);
    same.volume = std::nan("");
    EXPECT_EQ(histories_sent(same), plain) << "an older bar sent again as it is";
    Bar changed = same;
    changed.close = 13;
    EXPECT_EQ(histories_sent(changed), plain + 1) << "an older bar revised";
}

TEST(ChartSession, LoadCountsAndPageSizes) {
    using TU = TimeUnit;
    EXPECT_EQ(load_count({1, TU::Minute}, {1, TU::Minute}), 5000u);
    EXPECT_EQ(load_count({4, TU::Hour}, {1, TU::Hour}), 10000u);
    EXPECT_EQ(load_count({1, TU::Day}, {1, TU::Minute}), 40000u);
    EXPECT_EQ(page_size({4, TU::Hour}, {1, TU::Hour}), 5000u);
    EXPECT_EQ(page_size({1, TU::Month}, {1, TU::Day}), 20000u);
    ChartSpec spec{hub_symbol("NASDAQ:AAPL"), {5, TU::Minute}, false, true};
    EXPECT_TRUE(chart_uses_tastytrade(spec, true, false));
    EXPECT_FALSE(chart_uses_tastytrade(spec, true, true));
    spec.timeframe = {1, TU::Day};
    EXPECT_FALSE(chart_uses_tastytrade(spec, true, false));
    spec.symbol = hub_symbol("YAHOO:ES=F");
    spec.timeframe = {1, TU::Minute};
    EXPECT_TRUE(chart_uses_tastytrade(spec, true, false));
    EXPECT_FALSE(chart_uses_tastytrade(spec, false, false));
    spec.symbol = hub_symbol("TASTYTRADE:SPY");
    EXPECT_TRUE(chart_uses_tastytrade(spec, false, false));
}

}  // namespace
}  // namespace orv::data

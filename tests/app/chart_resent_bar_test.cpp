// A feed that sends its last bar again unchanged: the chart takes it as no
// new data (its studies are not stepped, the tester's runs not rebuilt, the
// scripts not asked again), and a bar with any one field changed still is.
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/hub_events.hpp"
#include "app/hub_events_state.hpp"
#include "app/strategy/tester.hpp"
#include "pine/compile.hpp"
#include "pine/run.hpp"
#include "series/bar_compare.hpp"
#include "tests/app/chart_test_util.hpp"
#include "tests/support/hang.hpp"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <memory>

namespace orv::app {
namespace {

namespace ev = data::ev;
using series::Bar;
using test::kT0;

constexpr std::int64_t kResendHour = 3'600'000;
constexpr std::uint64_t kResendSession = 9;
// Long after the fixture's bars: the last one is closed, whatever the wall clock says.
constexpr std::int64_t kResendNow = kT0 + 1'000 * kResendHour;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Another NaN: a feed may send any of them, and each is as unknown as the other.
const double kOtherNaN = std::bit_cast<double>(std::uint64_t{0x7ff8'0000'0000'0123});

// A chart with a built-in study and a Pine strategy that steps off the
// interface thread, fed through the hub's router as the window feeds it.
struct ResendRig {
    Chart chart = new_chart(kResendSession, test::symbol_of("BINANCE:BTCUSDT"), 1, core::TimeUnit::Hour);
    HubEventsState hub;
    StrategyTesterState tester;
    std::unique_ptr<series::BuiltinEntry> entry;
    std::shared_ptr<const pine::CompiledScript> script;

    explicit ResendRig(const Bar& last) {
        auto compiled = pine::compile_script(
            "//@version=5\nstrategy(\"Swing\")\n"
            "if bar_index % 2 == 0\n"
            "    strategy.entry(\"L\", strategy.long)\n"
            "else\n"
            "    strategy.close(\"L\")\n"
            "plot(close + volume)\n",
            "swing", pine::CompileEnv{});
        EXPECT_TRUE(compiled) << (compiled ? "" : compiled.error().message);
        if (!compiled) return;
        entry = std::move(compiled->study);
        script = compiled->script;
        add_study(chart, test::study_of("sma"), {}, std::nullopt, true);
        StudyEntry s;
        s.id = 77;
        s.instance = series::create_off_thread_study(*entry, {}, pine::pine_study_factory(script),
                                                     std::make_shared<const series::OffThread>());
        chart.studies.push_back(std::move(s));
        std::vector<Bar> bars = test::hourly(kT0, {100, 101, 103, 102, 104, 106, 105, 107});
        bars.back() = last;
        send(ev::ChartBars{std::move(bars), kResendSession, false});
        take_jobs();
        rebuilt_runs();
    }

    void send(data::HubEvent e) {
        HubTargets t{{&chart}, &hub, false, kResendNow, std::chrono::steady_clock::now()};
        route_hub_event(t, std::move(e));
    }
    series::StudyInstance& strategy() { return chart.studies.back().instance; }
    // The strategy's steps off the frame, taken in as the frame takes them
    // (each one counted where the tester reads it); how many there were.
    std::size_t take_jobs() {
        std::size_t taken = 0;
        for (int i = 0; i < 8 && strategy().job; ++i) {
            EXPECT_TRUE(orv::test::wait_until([&] {
                return series::take_study_job(strategy(), chart.bars.data(), chart.bars.size(), chart.day_flags.data(),
                                              chart.day_flags.size(), chart.tf.count, chart.tf.unit);
            }));
            ++chart.study_jobs_taken;
            ++taken;
        }
        return taken;
    }
    // Whether the tester made its runs again (it keeps them while nothing it
    // follows changed, so a cleared list stays cleared).
    bool rebuilt_runs() {
        tester.runs.clear();
        run_script_strategy(chart, tester, {}, TesterContext{kResendNow, {}});
        return !tester.runs.empty();
    }
    std::vector<double> sma() const { return chart.studies.front().instance.outputs.values[0]; }
};

Bar resend_base(double volume = 12) { return Bar{kT0 + 7 * kResendHour, 105, 108, 104, 107, volume}; }

bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(ChartResentBar, TheSameBarAgainIsNoNewDataAndAnyChangedFieldIs) {
    struct Case {
        const char* what;
        Bar held;  // the last bar of the history
        Bar sent;  // sent again, then changed
    };
    auto with = [](Bar b, double Bar::*field, double v) {
        b.*field = v;
        return b;
    };
    const Bar b = resend_base();
    const Bar nan_volume = resend_base(kNaN);
    Bar later = b;
    later.time += kResendHour;
    const Case cases[] = {
        {"open", b, with(b, &Bar::open, 105.5)},
        {"high", b, with(b, &Bar::high, 109)},
        {"low", b, with(b, &Bar::low, 103)},
        {"close", b, with(b, &Bar::close, 107.25)},
        {"volume", b, with(b, &Bar::volume, 13)},
        {"the volume turns NaN", b, with(b, &Bar::volume, kNaN)},
        {"a NaN volume turns into a number", nan_volume, with(nan_volume, &Bar::volume, 12)},
        {"a NaN close turns into a number", with(b, &Bar::close, kNaN), b},
        {"a zero volume turns into minus zero", with(b, &Bar::volume, 0.0), with(b, &Bar::volume, -0.0)},
        {"the next bar", b, later},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResendRig rig(c.held);
        ASSERT_TRUE(rig.script);
        ASSERT_FALSE(rig.tester.runs.empty()) << "the strategy has a run";
        const std::uint64_t version = rig.chart.data_version;
        const std::uint64_t jobs = rig.chart.study_jobs_taken;
        const auto price_changed = rig.chart.last_price_changed_at;
        const std::vector<double> sma = rig.sma();
        // The held bar again, and again with another NaN where it holds one.
        Bar again = c.held;
        if (std::isnan(again.volume)) again.volume = kOtherNaN;
        if (std::isnan(again.close)) again.close = kOtherNaN;
        for (int i = 0; i < 5; ++i) {
            rig.send(ev::LiveBar{i % 2 ? again : c.held, kResendSession});
            EXPECT_FALSE(rig.strategy().job) << "the strategy is stepped again on resend " << i;
        }
        EXPECT_EQ(rig.take_jobs(), 0u);
        EXPECT_EQ(rig.chart.data_version, version);
        EXPECT_EQ(rig.chart.study_jobs_taken, jobs);
        EXPECT_FALSE(rig.rebuilt_runs());
        EXPECT_EQ(rig.chart.last_price_changed_at, price_changed);
        EXPECT_TRUE(same_values(rig.sma(), sma));
        EXPECT_TRUE(series::same_bar(rig.chart.raw_bars.back(), c.held));

        // One field changed: the chart takes it and computes again.
        rig.send(ev::LiveBar{c.sent, kResendSession});
        EXPECT_EQ(rig.chart.data_version, version + 1);
        EXPECT_GE(rig.take_jobs(), 1u);
        EXPECT_GT(rig.chart.study_jobs_taken, jobs);
        EXPECT_TRUE(rig.rebuilt_runs());
        EXPECT_TRUE(series::same_bar(rig.chart.raw_bars.back(), c.sent));
        EXPECT_TRUE(series::same_bar(rig.chart.bars.back(), c.sent));
        ASSERT_TRUE(rig.chart.last_price);
        EXPECT_TRUE(series::same_bar(*rig.chart.last_price, c.sent));
        EXPECT_EQ(rig.sma().size(), rig.chart.bars.size());
    }
}

// A reconnect's backfill arrives as a whole history: the same bars again
// change nothing, though what it says of older bars is taken; one bar changed
// anywhere is a new history.
TEST(ChartResentBar, AHistoryOfTheSameBarsIsNoNewData) {
    ResendRig rig(resend_base(kNaN));
    ASSERT_TRUE(rig.script);
    const std::vector<Bar> held = rig.chart.raw_bars;
    const std::uint64_t version = rig.chart.data_version;
    const std::vector<double> sma = rig.sma();
    rig.chart.right_bar = 3.0;  // scrolled back
    rig.chart.older_history_requested = true;
    std::vector<Bar> again = held;
    again.back().volume = kOtherNaN;
    rig.send(ev::ChartBars{again, kResendSession, true});
    EXPECT_EQ(rig.chart.data_version, version);
    EXPECT_FALSE(rig.strategy().job);
    EXPECT_FALSE(rig.rebuilt_runs());
    EXPECT_TRUE(same_values(rig.sma(), sma));
    EXPECT_EQ(rig.chart.right_bar, 3.0);
    EXPECT_TRUE(rig.chart.no_older_history);
    EXPECT_FALSE(rig.chart.older_history_requested);

    std::vector<Bar> changed = held;
    changed[2].low -= 1;
    rig.send(ev::ChartBars{changed, kResendSession, true});
    EXPECT_EQ(rig.chart.data_version, version + 1);
    EXPECT_GE(rig.take_jobs(), 1u);
    EXPECT_TRUE(rig.rebuilt_runs());
    EXPECT_TRUE(series::same_bars(rig.chart.raw_bars, changed));
}

// While a replay holds the shown bars back, a resent bar leaves the set-aside
// bars as they are and a changed one still reaches them; a compare takes a
// changed last bar as well.
TEST(ChartResentBar, ReplayAndComparesStillTakeAChangedBar) {
    ResendRig rig(resend_base());
    ASSERT_TRUE(rig.script);
    ReplayState replay;
    replay.full_bars = rig.chart.raw_bars;
    replay.cursor = 4;
    rig.chart.replay = replay;
    const std::uint64_t version = rig.chart.data_version;
    rig.send(ev::LiveBar{resend_base(), kResendSession});
    EXPECT_TRUE(series::same_bars(rig.chart.replay->full_bars, replay.full_bars));
    Bar moved = resend_base();
    moved.close = 106;
    rig.send(ev::LiveBar{moved, kResendSession});
    EXPECT_TRUE(series::same_bar(rig.chart.replay->full_bars.back(), moved));
    EXPECT_EQ(rig.chart.data_version, version);

    std::vector<ChartCompare> compares(1);
    compares[0].request_id = 3;
    apply_compare_data_event(compares, ev::ChartBars{{resend_base()}, 3, false});
    apply_compare_data_event(compares, ev::LiveBar{resend_base(), 3});
    apply_compare_data_event(compares, ev::LiveBar{moved, 3});
    ASSERT_EQ(compares[0].bars.size(), 1u);
    EXPECT_TRUE(series::same_bar(compares[0].bars.back(), moved));
}

// The oracle: the bars' bytes compared with every NaN made one NaN.
bool same_bytes_but_nans(Bar a, Bar b) {
    for (Bar* x : {&a, &b})
        for (double Bar::*f : {&Bar::open, &Bar::high, &Bar::low, &Bar::close, &Bar::volume})
            if (std::isnan(x->*f)) x->*f = kNaN;
    return std::memcmp(&a, &b, sizeof(Bar)) == 0;
}

rc::Gen<double> bar_field() {
    return rc::gen::oneOf(
        rc::gen::element(0.0, -0.0, 1.0, 100.5, kNaN, kOtherNaN, -kNaN, std::numeric_limits<double>::infinity()),
        rc::gen::arbitrary<double>());
}

// Every field of the sent bar is the held one's or another value: the chart
// counts it as new data exactly when some field differs (NaN-aware bits), and
// then holds the sent bar as it came.
RC_GTEST_PROP(ChartResentBar, ABarIsNewDataExactlyWhenSomeFieldDiffers, ()) {
    const Bar held{kT0 + 2 * kResendHour, *bar_field(), *bar_field(), *bar_field(), *bar_field(), *bar_field()};
    Bar sent = held;
    for (double Bar::*f : {&Bar::open, &Bar::high, &Bar::low, &Bar::close, &Bar::volume})
        if (*rc::gen::arbitrary<bool>()) {
            // Near the held value as often as away from it: its sign turned, another NaN.
            const double x = held.*f;
            sent.*f = *rc::gen::oneOf(rc::gen::just(-x), rc::gen::just(kOtherNaN), bar_field());
        }
    if (*rc::gen::weightedElement<int>({{8, 0}, {1, 1}})) sent.time += kResendHour;
    Chart c = new_chart(kResendSession, test::symbol_of("BINANCE:BTCUSDT"), 1, core::TimeUnit::Hour);
    add_study(c, test::study_of("sma"), {}, std::nullopt, true);
    std::vector<Bar> bars = test::hourly(kT0, {100, 101, 102});
    bars.back() = held;
    apply_chart_data_event(c, ev::ChartBars{bars, kResendSession, false});
    const std::uint64_t version = c.data_version;
    apply_chart_data_event(c, ev::LiveBar{sent, kResendSession});
    const bool same = same_bytes_but_nans(held, sent);
    RC_ASSERT(series::same_bar(held, sent) == same);
    RC_ASSERT((c.data_version != version) == !same);
    RC_ASSERT(std::memcmp(&c.raw_bars.back(), same ? &held : &sent, sizeof(Bar)) == 0);
    RC_ASSERT(c.studies[0].instance.outputs.values[0].size() == c.bars.size());
}

}  // namespace
}  // namespace orv::app

// A script alert whose study runs on the active chart as its own copy would
// run it is served by the chart's study: the script is not computed twice,
// no series of its own is opened, and nothing wakes the window for it. Its
// firings are those its own copy gives over the same bars, and when the
// chart's study goes the alert goes back to a copy of its own without a
// firing missed or repeated.
#include "app/alerts/alerts.hpp"
#include "app/active_symbol.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/frame.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/window_actions.hpp"
#include "base/channel.hpp"
#include "base/thread.hpp"
#include "core/timeframe.hpp"
#include "core/workspace.hpp"
#include "data/hub_messages.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "engine/alerts/alert_series.hpp"
#include "script/alert_studies.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/store_write.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orv::app {
namespace {

using engine::Alert;
using engine::AlertFreq;
using testing_util::AppHarness;
namespace condition = engine::condition;

// Both kinds of call: a titled alertcondition and a plain alert() whose
// words carry the bar's close.
constexpr std::string_view kScript =
    "//@version=6\n"
    "indicator(\"Calls\", overlay = true)\n"
    "alertcondition(close > open, \"Up\", \"up bar\")\n"
    "if close > close[1]\n"
    "    alert(\"rise to \" + str.tostring(close))\n"
    "plot(close)\n";

// What the source sends after the history: the forming bar's new close, or a
// new bar opened at the close before.
struct Tick {
    bool new_bar = false;
    double close = 0;
};

std::vector<Tick> ticks() {
    std::vector<Tick> out;
    // Up and down within bars, rises across them, a bar that closes below
    // where it rose: every kind of call comes and goes.
    const double closes[] = {101, 99, 103, 104, 100, 98, 102, 105, 101, 97, 96, 99, 106, 103, 107, 104};
    for (std::size_t i = 0; i < std::size(closes); ++i) out.push_back({i % 3 == 0, closes[i]});
    return out;
}

struct ServedScriptAlerts : ::testing::Test {
    AppHarness h;
    App& app = *h.app;
    Chart& chart = app.active_slot.chart;
    std::optional<base::Receiver<data::HubRequest>> requests;
    std::optional<base::Sender<data::HubEvent>> events;
    std::vector<series::Bar> sent;           // what the source has sent so far
    std::set<std::uint64_t> alert_sessions;  // the sessions alerts opened
    std::int64_t bar_ms = 0;
    std::mutex woken_mutex;
    std::map<std::string, int> woken;  // the window's wakes by the thread that asked

    ServedScriptAlerts() {
        app.frame_body = &app_frame_update;
        // The source is this test: the hub's place is taken by channels it holds.
        auto [req_tx, req_rx] = base::make_channel<data::HubRequest>();
        auto [ev_tx, ev_rx] = base::make_channel<data::HubEvent>();
        app.hub = data::HubHandles{std::move(req_tx), std::move(ev_rx)};
        requests.emplace(std::move(req_rx));
        events.emplace(std::move(ev_tx));
        app.demo_mode = false;
        app.chart_scripts->repaint = std::make_shared<const std::function<void()>>([this] {
            std::lock_guard lock(woken_mutex);
            ++woken[std::string(base::current_thread_name())];
        });
        bar_ms = chart.tf.length_ms();
        std::filesystem::create_directories(app.chart_scripts->folder);
        std::ofstream(app.chart_scripts->folder / "calls.pine") << kScript;
    }

    std::string wakes_text() {
        std::lock_guard lock(woken_mutex);
        std::string out;
        for (const auto& [thread, n] : woken) out += thread + " " + std::to_string(n) + "; ";
        return out;
    }
    int wakes_by(std::string_view thread) {
        std::lock_guard lock(woken_mutex);
        const auto it = woken.find(std::string(thread));
        return it == woken.end() ? 0 : it->second;
    }

    // The hub's side: an alert's new session gets the bars sent so far.
    void answer_requests() {
        while (auto r = requests->try_recv()) {
            if (auto* open = std::get_if<data::req::OpenChart>(&*r)) {
                // The chart's own session too, after a change of symbol.
                if (open->session_id != chart.request_id) alert_sessions.insert(open->session_id);
                events->send(data::ev::ChartBars{sent, open->session_id, true});
            } else if (auto* close = std::get_if<data::req::CloseChart>(&*r)) {
                alert_sessions.erase(close->session_id);
            }
        }
    }

    bool study_idle() const {
        const StudyEntry* s = study();
        return !s || (s->instance.job == nullptr && s->instance.state != nullptr);
    }
    const StudyEntry* study() const {
        const auto it = std::ranges::find_if(chart.studies, [](const StudyEntry& s) {
            return s.instance.entry && s.instance.entry->id == "pine:calls.pine";
        });
        return it == chart.studies.end() ? nullptr : &*it;
    }
    // Every active alert the chart does not serve has its own study stepped
    // over the newest bar.
    bool copies_idle() {
        engine::AlertRuntime& rt = app.alerts.runtime;
        const Chart* open[] = {&chart};
        for (const engine::AlertEntry& e : rt.alerts) {
            if (!e.alert.active || served_by_chart(e.alert, chart, open)) continue;
            const auto s = rt.series.find(engine::alert_series_key(e.alert));
            if (s == rt.series.end() || s->second.bars.empty() || !same_bar(s->second.bars.back(), sent.back()))
                return false;
            const auto st = rt.script_sessions.find(e.alert.id);
            if (st == rt.script_sessions.end() || st->second.pending || !st->second.study ||
                st->second.revision_seen != s->second.revision)
                return false;
        }
        return true;
    }
    void fire_as_own_copies(const std::function<void(std::uint64_t study)>& hand_over);
    static bool same_bar(const series::Bar& a, const series::Bar& b) { return a.time == b.time && a.close == b.close; }

    // Frames until the chart, its study and every alert's own study hold the
    // newest bar, then a few more for the alert pass.
    void settle() {
        ASSERT_TRUE(test::wait_until([&] {
            answer_requests();
            h.frames.app_frame(app);
            return !chart.bars.empty() && same_bar(chart.bars.back(), sent.back()) && study_idle() && copies_idle();
        })) << "the bars never settled";
        for (int i = 0; i < 3; ++i) {
            answer_requests();
            h.frames.app_frame(app);
        }
    }

    void send_history(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const double close = 100.0 + double((i * 7) % 11);
            const double open = sent.empty() ? close : sent.back().close;
            sent.push_back(series::Bar{std::int64_t(i + 1) * bar_ms, open, std::max(open, close) + 1,
                                       std::min(open, close) - 1, close, 10.0});
        }
        events->send(data::ev::ChartBars{sent, chart.request_id, true});
        for (std::uint64_t id : alert_sessions) events->send(data::ev::ChartBars{sent, id, true});
        settle();
    }

    void send_tick(const Tick& t) {
        if (t.new_bar) {
            const series::Bar& last = sent.back();
            sent.push_back(series::Bar{last.time + bar_ms, last.close, last.close, last.close, last.close, 1.0});
        }
        series::Bar& b = sent.back();
        b.close = t.close;
        b.high = std::max(b.high, t.close);
        b.low = std::min(b.low, t.close);
        events->send(data::ev::LiveBar{b, chart.request_id});
        for (std::uint64_t id : alert_sessions) events->send(data::ev::LiveBar{b, id});
        settle();
    }

    // The alert as the dialog makes it from the chart's study.
    Alert script_alert(std::optional<std::string> title, AlertFreq freq) {
        const StudyEntry* s = study();
        EXPECT_TRUE(s);
        Alert a;
        a.symbol = chart.symbol.id;
        a.tf = core::format_timeframe(chart.tf);
        a.freq = freq;
        a.condition = condition::Script{s ? s->id : 0, "Calls", std::move(title), s ? s->key : std::string()};
        refresh_alert_spec(alerts_context(app), a);
        return a;
    }
};

// The same alert run by a runtime of its own over the same bars, as the
// background process runs it: what it fires after each change is the answer.
struct OwnCopy {
    test::TempDir dir;
    core::Workspace ws = *core::load_workspace(dir.path());
    engine::AlertRuntime rt;
    script::AlertStudyEnv env{.libraries = {}, .background = false, .wake = {}};

    OwnCopy(const Alert& alert, const std::filesystem::path& scripts) {
        rt.scripts_dir = scripts;
        Alert a = alert;
        a.id = 0;
        EXPECT_TRUE(engine::alert_to_json(store_write_for_tests(), rt, ws, a));
    }
    std::vector<std::string> pass(const std::vector<series::Bar>& bars, bool whole) {
        engine::AlertSeries& s = rt.series[engine::alert_series_key(rt.alerts[0].alert)];
        s.key = engine::alert_series_key(rt.alerts[0].alert);
        s.symbol = *rt.alerts[0].alert.sym;
        s.timeframe = *core::parse_timeframe_text(rt.alerts[0].alert.tf);
        s.bars = bars;
        ++s.revision;
        if (whole) ++s.generation;
        auto values = [&](const engine::AlertEntry&) { return std::optional<engine::WatchedPair>(); };
        auto calls = [&](const Alert& a) { return script::alert_script_calls(rt, a, env); };
        std::vector<std::string> out;
        for (const engine::Fired& f : engine::alert_pass(
                 store_write_for_tests(), rt, ws, 0, values, [](const Alert&) { return 1.0; }, calls))
            out.push_back(f.message);
        return out;
    }
};

// Alerts of every kind of call and trigger, served by the chart's study,
// then by copies of their own once `hand_over` took the study from them,
// fire after each change of the bars what a copy of their own fires.
void ServedScriptAlerts::fire_as_own_copies(const std::function<void(std::uint64_t study)>& hand_over) {
    struct Case {
        std::optional<std::string> title;  // none: any alert() call
        AlertFreq freq;
    };
    const Case cases[] = {
        {std::nullopt, AlertFreq::OncePerBar},
        {std::nullopt, AlertFreq::OncePerBarClose},
        {std::nullopt, AlertFreq::EveryTime},
        {std::string("Up"), AlertFreq::OncePerBar},
        {std::string("Up"), AlertFreq::OncePerBarClose},
        {std::string("Up"), AlertFreq::EveryTime},
    };
    send_history(60);
    ASSERT_TRUE(add_chart_script(app, "calls.pine"));
    ASSERT_TRUE(testing_util::chart_scripts_settle(app));
    settle();
    ASSERT_TRUE(study());
    const std::uint64_t study_id = study()->id;
    const std::vector<Tick> feed = ticks();
    const std::size_t hand_over_at = feed.size() / 2;
    std::vector<std::int64_t> ids;
    std::vector<std::unique_ptr<OwnCopy>> copies;
    for (const Case& c : cases) {
        Alert a = script_alert(c.title, c.freq);
        ASSERT_TRUE(a.study_spec && a.sym);
        ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), app.alerts.runtime, app.workspace, a));
        ids.push_back(app.alerts.runtime.alerts.back().alert.id);
        copies.push_back(std::make_unique<OwnCopy>(app.alerts.runtime.alerts.back().alert, app.chart_scripts->folder));
        (void)copies.back()->pass(sent, true);  // its first evaluation primes, as the window's does
    }
    settle();
    std::map<std::int64_t, std::vector<std::string>> window, own;
    std::size_t seen = app.alerts.runtime.log.size();
    ASSERT_EQ(seen, 0u) << "the calls already made only prime";
    for (std::size_t step = 0; step < feed.size(); ++step) {
        if (step == hand_over_at) {
            hand_over(study_id);
            answer_requests();
        }
        send_tick(feed[step]);
        const engine::AlertRuntime& rt = app.alerts.runtime;
        if (step < hand_over_at) {
            EXPECT_TRUE(rt.series.empty()) << "served by the chart, an alert opens no series of its own";
            EXPECT_TRUE(rt.script_sessions.empty()) << "served by the chart, an alert runs no copy of the script";
        } else {
            EXPECT_EQ(rt.script_sessions.size(), std::size(cases)) << "each alert runs its own copy now";
        }
        // What the window fired in this step, oldest first.
        for (std::size_t i = rt.log.size() - seen; i-- > 0;) window[rt.log[i].alert_id].push_back(rt.log[i].message);
        seen = rt.log.size();
        for (std::size_t k = 0; k < copies.size(); ++k)
            for (std::string& m : copies[k]->pass(sent, false)) own[ids[k]].push_back(std::move(m));
        for (std::size_t k = 0; k < copies.size(); ++k)
            ASSERT_EQ(window[ids[k]], own[ids[k]]) << "alert " << k << " after step " << step;
    }
    for (std::size_t k = 0; k < copies.size(); ++k)
        EXPECT_FALSE(own[ids[k]].empty()) << "alert " << k << " never fired: the feed tells nothing";
}

TEST_F(ServedScriptAlerts, FireAsTheirOwnCopiesWouldAndHandOverWhenTheStudyIsRemoved) {
    fire_as_own_copies([&](std::uint64_t study_id) {
        remove_study(chart, study_id);
        ++chart.revision;
    });
}

TEST_F(ServedScriptAlerts, FireAsTheirOwnCopiesWouldAndHandOverWhenTheChartShowsAnotherSymbol) {
    fire_as_own_copies([&](std::uint64_t) {
        core::Symbol other = chart.symbol;
        other.id += "X";
        set_chart_symbol(store_write_for_tests(), app, std::move(other));
    });
}

// Counted over the ticks the source sends, not over time: with the alert on
// the chart's study, the window is woken for each tick exactly as often as
// without the alert (the chart's study stepping), and never by an alert's
// own copy of the script.
TEST_F(ServedScriptAlerts, AnAlertServedByTheChartWakesTheWindowNoMoreThanItsStudyDoes) {
    send_history(60);
    ASSERT_TRUE(add_chart_script(app, "calls.pine"));
    ASSERT_TRUE(testing_util::chart_scripts_settle(app));
    settle();
    const std::vector<Tick> feed = ticks();
    auto wakes_over = [&](std::span<const Tick> part) {
        const int before = wakes_by("study-job") + wakes_by("alert-study");
        for (const Tick& t : part) send_tick(t);
        return wakes_by("study-job") + wakes_by("alert-study") - before;
    };
    const std::size_t half = feed.size() / 2;
    const int without = wakes_over(std::span(feed).first(half));
    ASSERT_GT(without, 0) << "the chart's study never woke the window";
    for (const auto& [title, freq] : {std::pair{std::optional<std::string>(), AlertFreq::OncePerBar},
                                      std::pair{std::optional<std::string>("Up"), AlertFreq::EveryTime}}) {
        Alert a = script_alert(title, freq);
        ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), app.alerts.runtime, app.workspace, a));
    }
    settle();
    const int alert_study_before = wakes_by("alert-study");
    const std::size_t fired_before = app.alerts.runtime.log.size();
    const int with = wakes_over(std::span(feed).subspan(half, half));
    EXPECT_GT(app.alerts.runtime.log.size(), fired_before) << "the alerts never fired: the feed tells nothing";
    EXPECT_EQ(wakes_by("alert-study") - alert_study_before, 0) << "an alert's own copy of the script woke the window";
    EXPECT_EQ(with, without) << "the alerts cost the window wakes of their own: " << wakes_text();
}

// The chart's study serves a script alert only where it is what the alert's
// own copy would be; a study with other inputs, another symbol record or
// interval, or bars the source did not send as they are, does not.
TEST_F(ServedScriptAlerts, OnlyTheStudyTheAlertsOwnCopyWouldBeServesIt) {
    send_history(30);
    ASSERT_TRUE(add_chart_script(app, "calls.pine"));
    ASSERT_TRUE(testing_util::chart_scripts_settle(app));
    const Alert a = script_alert(std::nullopt, AlertFreq::OncePerBar);
    ASSERT_TRUE(a.study_spec && a.sym);
    const Chart* open[] = {&chart};
    ASSERT_TRUE(served_by_chart(a, chart, open)) << "the study the alert was made on serves it";
    struct Case {
        const char* what;
        std::function<void(Alert&, Chart&)> change;
    };
    const Case cases[] = {
        {"other inputs",
         [](Alert& x, Chart&) {
             base::json::Value values = base::json::Value::object();
             values.set("nosuchinput", base::json::Value(std::int64_t(3)));
             base::json::Value inputs = base::json::Value::object();
             inputs.set("values", std::move(values));
             x.study_spec->inputs = std::move(inputs);
         }},
        {"another script", [](Alert& x, Chart&) { x.study_spec->id = "pine:other.pine"; }},
        {"another interval", [](Alert& x, Chart&) { x.tf = x.tf == "1D" ? "1h" : "1D"; }},
        {"another symbol record", [](Alert& x, Chart&) { x.sym->tick_size *= 10; }},
        {"no symbol record", [](Alert& x, Chart&) { x.sym.reset(); }},
        {"another study key", [](Alert& x, Chart&) { std::get<condition::Script>(x.condition).study_key = "gone"; }},
        {"a Heikin Ashi chart", [](Alert&, Chart& c) { c.style.kind = ChartType::HeikinAshi; }},
        {"extended hours", [](Alert&, Chart& c) { c.ext = true; }},
        {"dividend-adjusted bars", [](Alert&, Chart& c) { c.adj = true; }},
        {"a replay", [](Alert&, Chart& c) { c.replay.emplace(); }},
    };
    for (const Case& c : cases) {
        Alert x = a;
        const ChartStyle style = chart.style;
        c.change(x, chart);
        EXPECT_FALSE(served_by_chart(x, chart, open)) << c.what;
        chart.style = style;
        chart.ext = false;
        chart.adj = false;
        chart.replay.reset();
        ASSERT_TRUE(served_by_chart(a, chart, open)) << "after " << c.what;
    }
}

}  // namespace
}  // namespace orv::app

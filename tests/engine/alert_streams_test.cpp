// Alerts over streams of bars as the data hub sends them (ticks, live bars,
// whole sets after a reconnect, resets, older history sent again) with
// reloads, hand-overs between the window and the background process and
// edits in between, held to a second account of the rule, written over one
// alert's record: each alert fires at most once for each event its repeat
// rule names and never misses one, however the bars arrive and whoever runs
// it. A bar close is a newest bar time that moves later; what fired is
// remembered by bar time, stored with the rule.
#include "core/workspace.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "engine/alerts/alert_series.hpp"
#include "tests/support/generated_docs.hpp"
#include "tests/support/generated_lists.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orv::engine {
namespace {

namespace stream_model {

constexpr double kNoPrice = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kMinute = 60'000;
constexpr std::uint64_t kSession = 7;

enum class Kind : std::uint8_t {
    Update,          // a live bar at the newest bar's time (the first bar when there is none)
    NextBar,         // a live bar one or two minutes after the newest
    OlderLiveBar,    // a live bar a minute before the newest: dropped
    SetAsItWas,      // a whole set, the bars as they are (a reconnect that brings nothing new)
    SetWithNext,     // a whole set with the next bar (a reconnect that brings it)
    SetOlder,        // a whole set without the newest one or two bars (older history sent again)
    SetChangedLast,  // a whole set whose newest bar closes elsewhere
    Reset,           // the bars emptied
    Reload,          // the rule loaded again: a restart, or a hand-over to the other process
    Edit,            // the rule saved for a change of its own: its level (`price`), or nothing
    Clock,           // only the clock moves
};

struct Step {
    Kind kind = Kind::Clock;
    double price = 100;
    int k = 1;               // minutes to the next bar, bars left out, or whether an edit moves the level
    std::int64_t later = 0;  // wall-clock ms before this step's pass
};

struct Bar1 {
    std::int64_t time;
    double close;
};

// The rule as a user reads it, over one alert's stored record and the
// memory of the process that runs it.
struct Model {
    AlertOp op = AlertOp::Crossing;
    AlertFreq freq = AlertFreq::Once;
    double level = 100;
    std::vector<Bar1> bars;
    // Stored with the rule.
    bool active = true;
    std::uint32_t fired = 0;
    std::optional<std::int64_t> last_fired;
    std::optional<FiredOn> fired_on;
    // The running process's: the last test, and the pair at the last bar close.
    std::optional<AlertPair> last;
    std::int64_t last_bar = 0;
    std::optional<AlertPair> close;

    static bool holds(AlertOp op, AlertPair now, std::optional<AlertPair> before) {
        const auto [a, b] = now;
        if (std::isnan(a) || std::isnan(b)) return false;
        switch (op) {
            case AlertOp::GreaterThan: return a > b;
            case AlertOp::LessThan: return a < b;
            default: break;
        }
        if (!before || std::isnan(before->first) || std::isnan(before->second)) return false;
        const bool up = before->first <= before->second && a > b;
        const bool down = before->first >= before->second && a < b;
        if (op == AlertOp::CrossingUp) return up;
        if (op == AlertOp::CrossingDown) return down;
        return up || down;
    }

    // A process starts with no memory of its own; an every-time alert goes
    // on from what it last fired at.
    void start_afresh() {
        last.reset();
        last_bar = 0;
        close.reset();
        if (freq == AlertFreq::EveryTime && fired_on) {
            last = AlertPair{fired_on->a, fired_on->b};
            last_bar = fired_on->bar;
        }
    }

    // One pass at `now`: whether the alert fires.
    bool pass(std::int64_t now) {
        if (!active || bars.empty()) return false;
        const AlertPair pair{bars.back().close, level};
        const std::int64_t bar = bars.back().time;
        // Tested only when what it watches changed (a NaN is always a change).
        if (last && last->first == pair.first && last->second == pair.second && last_bar == bar) return false;
        bool fire = false;
        FiredOn on{bar, pair.first, pair.second};
        if (freq == AlertFreq::OncePerBarClose) {
            // The bar of the last test closed when the newest bar is a later one.
            if (last && bar > last_bar) {
                fire = holds(op, *last, close) && (!fired_on || last_bar > fired_on->bar);
                on = {last_bar, last->first, last->second};
                close = last;
            }
        } else {
            fire = holds(op, pair, last);
            if (freq == AlertFreq::OncePerBar) fire = fire && (!fired_on || bar > fired_on->bar);
            if (freq == AlertFreq::EveryTime)
                fire = fire && !(last_fired && now >= *last_fired && now - *last_fired < 1000);
        }
        last = pair;
        last_bar = bar;
        if (fire) {
            ++fired;
            last_fired = now;
            fired_on = on;
            if (freq == AlertFreq::Once) active = false;
        }
        return fire;
    }
};

// The alert under test in a real runtime over a real workspace, fed through
// the hub's events.
struct Runner {
    orv::test::TempDir dir;
    core::Workspace ws = *core::load_workspace(dir.path());
    AlertRuntime rt;
    std::int64_t id = 0;

    void open_series() {
        AlertSeries s;
        s.key = "T:X|1m";
        s.symbol.id = "T:X";
        s.request_id = kSession;
        rt.series.emplace(s.key, std::move(s));
    }
    void send(data::HubEvent e) { EXPECT_FALSE(apply_series_event(rt.series, std::move(e))) << "not the series'"; }
    void send_bars(const std::vector<Bar1>& bars) {
        data::ev::ChartBars set;
        set.session_id = kSession;
        for (const Bar1& b : bars) set.bars.push_back({b.time, b.close, b.close, b.close, b.close, 1});
        send(set);
    }
    void send_live(Bar1 b) { send(data::ev::LiveBar{{b.time, b.close, b.close, b.close, b.close, 1}, kSession}); }
    std::size_t pass(std::int64_t now) {
        auto values = [&](const AlertEntry& e) { return alert_entry_price_values(rt, e, now); };
        auto price = [](const Alert&) { return 100.0; };
        return alert_pass(store_write_for_tests(), rt, ws, now, values, price).size();
    }
};

// The bars as the hub's series folds a live bar.
void fold_live(std::vector<Bar1>& bars, Bar1 b) {
    if (bars.empty() || b.time > bars.back().time) bars.push_back(b);
    else if (b.time == bars.back().time) bars.back() = b;
}

// Runs the steps through both; the firings of each pass as '1' and '0'.
// `model_only` leaves the runtime out.
struct Outcome {
    std::string ours, model;
    std::string mismatch;  // the first step at which the stored rule differs
};

Outcome run(AlertOp op, AlertFreq freq, const std::vector<Step>& steps) {
    Model m;
    m.op = op;
    m.freq = freq;
    Runner r;
    Alert a;
    a.symbol = "T:X";
    a.tf = "1m";
    a.condition = condition::Price{op, m.level};
    a.freq = freq;
    EXPECT_TRUE(alert_to_json(store_write_for_tests(), r.rt, r.ws, a));
    r.id = r.rt.alerts.at(0).alert.id;
    r.open_series();
    Outcome out;
    std::int64_t now = 1'000'000;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        const std::int64_t newest = m.bars.empty() ? 0 : m.bars.back().time;
        switch (s.kind) {
            case Kind::Update: {
                const Bar1 b{newest, s.price};
                fold_live(m.bars, b);
                r.send_live(b);
                break;
            }
            case Kind::NextBar: {
                const Bar1 b{newest + s.k * kMinute, s.price};
                fold_live(m.bars, b);
                r.send_live(b);
                break;
            }
            case Kind::OlderLiveBar: {
                const Bar1 b{newest - kMinute, s.price};
                fold_live(m.bars, b);
                r.send_live(b);
                break;
            }
            case Kind::SetAsItWas: r.send_bars(m.bars); break;
            case Kind::SetWithNext:
                m.bars.push_back({newest + kMinute, s.price});
                r.send_bars(m.bars);
                break;
            case Kind::SetOlder:
                m.bars.resize(m.bars.size() - std::min<std::size_t>(m.bars.size(), std::size_t(s.k)));
                r.send_bars(m.bars);
                break;
            case Kind::SetChangedLast:
                if (!m.bars.empty()) m.bars.back().close = s.price;
                r.send_bars(m.bars);
                break;
            case Kind::Reset:
                m.bars.clear();
                r.send(data::ev::ChartReset{kSession});
                break;
            case Kind::Reload:
                // The other process (or the next start) loads the rules and
                // its own hub answers with the bars it has.
                m.start_afresh();
                r.rt = load_alert_runtime(store_write_for_tests(), r.ws, {});
                r.open_series();
                if (!m.bars.empty()) r.send_bars(m.bars);
                break;
            case Kind::Edit: {
                // A level that is not a number is refused by the dialog: the save is of the rule as it is.
                if (s.k != 0 && !std::isnan(s.price)) m.level = s.price;
                m.start_afresh();
                Alert e = r.rt.alerts.at(0).alert;
                e.condition = condition::Price{op, m.level};
                EXPECT_TRUE(alert_to_json(store_write_for_tests(), r.rt, r.ws, e));
                break;
            }
            case Kind::Clock: break;
        }
        now += s.later;
        out.model += m.pass(now) ? '1' : '0';
        out.ours += char('0' + r.pass(now));
        const Alert& stored = r.rt.alerts.at(0).alert;
        if (out.mismatch.empty() && (stored.fired != m.fired || stored.active != m.active ||
                                     stored.last_fired != m.last_fired || stored.fired_on != m.fired_on))
            out.mismatch = fmt::format("step {}: the stored rule has fired {} (model {}), fired on bar {} (model {})",
                                       i, stored.fired, m.fired, stored.fired_on ? stored.fired_on->bar : -1,
                                       m.fired_on ? m.fired_on->bar : -1);
    }
    return out;
}

rc::Gen<Step> gen_step() {
    return rc::gen::exec([] {
        static constexpr double kPrices[] = {98, 99, 100, 101, 102, kNoPrice};
        static constexpr std::int64_t kLater[] = {0, 400, 1'000, 60'000};
        // Bars that move on and come again most often: the events the
        // repeat rules name.
        Step s;
        s.kind = *rc::gen::weightedElement<Kind>({{3, Kind::Update},
                                                  {3, Kind::NextBar},
                                                  {1, Kind::OlderLiveBar},
                                                  {1, Kind::SetAsItWas},
                                                  {2, Kind::SetWithNext},
                                                  {2, Kind::SetOlder},
                                                  {1, Kind::SetChangedLast},
                                                  {1, Kind::Reset},
                                                  {2, Kind::Reload},
                                                  {1, Kind::Edit},
                                                  {1, Kind::Clock}});
        s.price = kPrices[*orv::test::gen_any_of(std::size(kPrices) - (*orv::test::gen_any_of(8) == 0 ? 0 : 1))];
        s.k = int(*orv::test::gen_any_of(3));
        if (s.kind == Kind::NextBar || s.kind == Kind::SetOlder) s.k = std::max(s.k, 1);
        s.later = kLater[*orv::test::gen_any_of(std::size(kLater))];
        return s;
    });
}

std::string describe(const std::vector<Step>& steps) {
    static constexpr const char* kNames[] = {
        "update", "next bar", "older live bar", "set as it was", "set + next", "set older", "set, last changed",
        "reset",  "reload",   "edit",           "clock"};
    std::string out;
    for (const Step& s : steps)
        out += fmt::format("{} {} k={} +{}ms; ", kNames[std::size_t(s.kind)], s.price, s.k, s.later);
    return out;
}

}  // namespace stream_model

void streams_of(AlertFreq freq) {
    using namespace stream_model;
    const auto op = AlertOp(*orv::test::gen_any_of(5));
    const auto steps = *orv::test::gen_list(30, gen_step());
    const Outcome o = run(op, freq, steps);
    RC_LOG() << "op " << int(op) << ", freq " << int(freq) << ": " << describe(steps) << "\n";
    RC_ASSERT(o.ours == o.model);
    RC_ASSERT(o.mismatch.empty());
}

// Each repeat rule over streams of its own.
RC_GTEST_PROP(AlertStreams, EveryTimeFiresOnceForEachChangeThatHolds, ()) { streams_of(AlertFreq::EveryTime); }
RC_GTEST_PROP(AlertStreams, OncePerBarFiresOnceForEachBarAndMissesNone, ()) { streams_of(AlertFreq::OncePerBar); }
RC_GTEST_PROP(AlertStreams, OncePerBarCloseFiresOnceForEachCloseAndMissesNone, ()) {
    streams_of(AlertFreq::OncePerBarClose);
}
RC_GTEST_PROP(AlertStreams, OnceFiresOnceAndStops, ()) { streams_of(AlertFreq::Once); }

// The cases a user meets, each a stream and the passes that fire ('1').
TEST(AlertStreams, BarsThatComeAgainOrAllAtOnceFireAsTheRuleSays) {
    using namespace stream_model;
    using enum Kind;
    using enum AlertFreq;
    const struct Case {
        std::string_view what;
        AlertOp op;
        AlertFreq freq;
        std::vector<Step> steps;
        std::string_view fired;
    } cases[] = {
        {"the close of the bar before a reconnect",
         AlertOp::GreaterThan,
         OncePerBarClose,
         {{Update, 101}, {Clock, 100, 1, 1'000}, {SetWithNext, 99}},
         "001"},
        {"older bars sent again close nothing that closed before",
         AlertOp::GreaterThan,
         OncePerBarClose,
         {{Update, 101}, {NextBar, 99}, {SetOlder, 0, 1}, {SetWithNext, 99}, {NextBar, 99}},
         "01000"},
        {"older bars sent again: a bar that fired fires no more",
         AlertOp::GreaterThan,
         OncePerBar,
         {{Update, 101}, {NextBar, 102}, {SetOlder, 0, 1}, {SetWithNext, 103}, {NextBar, 104}},
         "11001"},
        {"a bar that fired, after a reload and a hand-over",
         AlertOp::GreaterThan,
         OncePerBar,
         {{Update, 101}, {Reload}, {Update, 102, 1, 5'000}, {Reload}, {Update, 103}, {NextBar, 104}},
         "100001"},
        {"a bar that fired, after an edit",
         AlertOp::GreaterThan,
         OncePerBar,
         {{Update, 101}, {Edit, 100, 0}, {Update, 102}, {NextBar, 103}},
         "1001"},
        {"every time: the same newest bar sent again",
         AlertOp::GreaterThan,
         EveryTime,
         {{Update, 101}, {SetAsItWas, 100, 1, 5'000}, {Reload, 100, 1, 5'000}, {Update, 102, 1, 5'000}},
         "1001"},
        {"every time: the same newest bar after an edit of its level",
         AlertOp::GreaterThan,
         EveryTime,
         {{Update, 101}, {Edit, 99, 1, 5'000}},
         "11"},
        {"a bar close across a reload",
         AlertOp::GreaterThan,
         OncePerBarClose,
         {{Update, 101}, {NextBar, 102}, {Reload}, {Update, 103}, {NextBar, 99}},
         "01001"},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.op, c.freq, c.steps);
        EXPECT_EQ(o.model, c.fired) << c.what << ": the model";
        EXPECT_EQ(o.ours, c.fired) << c.what;
        EXPECT_EQ(o.mismatch, "") << c.what;
    }
}

}  // namespace
}  // namespace orv::engine

// A chart session fed generated streams: a loaded history, then live updates
// of the forming bar, new bars, and older bars sent again (changed, the same,
// or filling a hole). Its bars must be what a plain model of a chart says:
// one bar for each time, the last one sent for it, oldest first; and its
// cache holds a bar only once a later one has begun, as it was when that
// later one came.
#include "data/cached_bars.hpp"
#include "data/chart_session.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <map>
#include <vector>

namespace orv::data {
namespace {

using core::TimeUnit;
using series::Bar;

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kStart = 1'700'000'000'000 / kMinute * kMinute;
constexpr core::Timeframe k1m{1, TimeUnit::Minute};

// The model: what a chart of one bar interval holds.
struct ChartModel {
    std::map<std::int64_t, Bar> bars;
    std::map<std::int64_t, Bar> cached;

    void update(const Bar& u) {
        // A later bar completes the newest one: that is when it is kept.
        if (!bars.empty() && u.time > bars.rbegin()->first) cached[bars.rbegin()->first] = bars.rbegin()->second;
        bars[u.time] = u;
    }
};

bool same(const Bar& a, const Bar& b) {
    return a.time == b.time && a.open == b.open && a.high == b.high && a.low == b.low && a.close == b.close &&
           a.volume == b.volume;
}

bool same(const std::vector<Bar>& got, const std::map<std::int64_t, Bar>& want) {
    if (got.size() != want.size()) return false;
    auto it = want.begin();
    for (const Bar& b : got)
        if (!same(b, (it++)->second)) return false;
    return true;
}

std::string shown(const std::vector<Bar>& bars) {
    std::string out;
    for (const Bar& b : bars) out += fmt::format("{}:{} ", (b.time - kStart) / kMinute, b.close);
    return out;
}

std::string shown(const std::map<std::int64_t, Bar>& bars) {
    std::string out;
    for (const auto& [t, b] : bars) out += fmt::format("{}:{} ", (t - kStart) / kMinute, b.close);
    return out;
}

// Prices in quarters, so every value is exact and none is NaN or -0.
Bar gen_bar(std::int64_t time) {
    const double close = double(*rc::gen::inRange(1, 400)) / 4;
    const double spread = double(*rc::gen::inRange(0, 8)) / 4;
    return Bar{time, close, close + spread, close - spread, close, double(*rc::gen::inRange(0, 1000))};
}

RC_GTEST_PROP(ChartSessionProperties, ItsBarsAreOnePerTimeAndItsCacheHoldsOnlyCompleteBars, ()) {
    const bool tastytrade = *rc::gen::arbitrary<bool>();
    test::TempDir dir;
    BarCacheRegistry registry;
    auto handle = registry.open(dir.path() / "cache");
    RC_ASSERT(handle.has_value());

    ChartSession s;
    auto [etx, erx] = base::make_channel<HubEvent>();
    s.sink = HubEventSink{etx, nullptr, nullptr};
    s.gate = std::make_shared<SessionGate>();
    auto [ctl_tx, ctl_rx] = base::make_channel<SessionControl>();
    s.control = std::move(ctl_rx);
    s.timeframe = s.base_timeframe = k1m;
    s.tastytrade = tastytrade;
    s.cache = *handle;
    s.cache_key = "TEST:X";

    ChartModel model;
    // The loaded history: bars at increasing times, with holes.
    const int loaded = *rc::gen::inRange(0, 6);
    std::int64_t t = kStart;
    for (int i = 0; i < loaded; ++i) {
        t += kMinute * *rc::gen::inRange(1, 3);
        const Bar b = gen_bar(t);
        s.bars.push_back(b);
        model.bars[b.time] = b;
    }

    bool first_update = false, stopped = false;
    const int steps = *rc::gen::inRange(1, 30);
    for (int i = 0; i < steps; ++i) {
        std::int64_t time = kStart + kMinute;
        if (!model.bars.empty()) {
            const std::int64_t newest = model.bars.rbegin()->first;
            const std::int64_t oldest = model.bars.begin()->first;
            switch (*rc::gen::inRange(0, 4)) {
                case 0: time = newest; break;                                      // the forming bar again
                case 1: time = newest + kMinute * *rc::gen::inRange(1, 3); break;  // a new bar
                default:  // an older time sent again, or one in a hole
                    time = oldest + kMinute * *rc::gen::inRange<std::int64_t>(0, (newest - oldest) / kMinute + 1);
            }
        }
        Bar u = gen_bar(time);
        // An older bar is sent again as it is held as often as changed.
        if (const auto held = model.bars.find(time); held != model.bars.end() && *rc::gen::arbitrary<bool>())
            u = held->second;
        StreamItem item = StreamItem::update(u);
        RC_ASSERT(apply_live_candles(s, first_update, stopped, item));
        model.update(u);
        RC_LOG() << "sent " << (u.time - kStart) / kMinute << ":" << u.close << "\n";
        RC_ASSERT_FALSE(stopped);
        if (!same(s.bars, model.bars))
            RC_FAIL("the chart holds " + shown(s.bars) + "where it must hold " + shown(model.bars));
        // What the chart is sent as its whole set of bars is the session's.
        for (const HubEvent& e : drain_hub_events(erx))
            if (const auto* sent = std::get_if<ev::ChartBars>(&e))
                if (!same(sent->bars, model.bars))
                    RC_FAIL("the chart is sent " + shown(sent->bars) + "where it must hold " + shown(model.bars));
    }
    const auto cached = read_latest_bars(*handle, s.cache_key, k1m, 1'000);
    RC_ASSERT(cached.has_value());
    if (!same(*cached, model.cached))
        RC_FAIL("the cache holds " + shown(*cached) + "where it must hold " + shown(model.cached));
}

}  // namespace
}  // namespace orv::data

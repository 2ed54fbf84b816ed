/*
 * Derives made-up earnings, dividends and splits from a hash of the symbol id, and answers chart
 * requests with bars computed from the symbol, the interval and an instant. A history request
 * checks its interval first, then reads the clock and hands that instant to the bar functions, so
 * no bars are stored here. Streaming repeats the computation each half second until the sink
 * refuses an item. The one piece of shared state is the atomic pointer to the clock that replaces
 * the wall clock.
 */
#include "data/demo.hpp"

#include "base/text.hpp"
#include "core/symbol_text.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace orv::data {

using core::Symbol;
using core::Timeframe;
using core::TimeUnit;

namespace {

// How often a demo chart and the demo quotes move.
constexpr int kDemoUpdateMs = 500;

// The order of calls is part of the result: adding or dropping one shifts every later draw. A
// state of zero would stay zero.
struct XorShift {
    std::uint64_t x;
    std::uint64_t step() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
};

// Rounds down for negative times too, where % alone would round towards zero: floor_to(-1, 500) is
// -500.
std::int64_t floor_to(std::int64_t t, std::int64_t e) {
    std::int64_t r = t % e;
    if (r < 0) r += e;
    return t - r;
}

// The release store and acquire load let a reader on another thread see the clock fully built once
// it sees the pointer.
constinit std::atomic<const base::Clock*> demo_clock_set{nullptr};

}  // namespace

// Compares addresses, so only the system clock object itself is replaced, not another clock that
// tells the same time.
std::int64_t demo_now_ms(const base::Clock& clock) {
    const base::Clock* demo = demo_clock_set.load(std::memory_order_acquire);
    return demo && &clock == &base::system_clock() ? demo->now_ms() : clock.now_ms();
}

void set_demo_clock(const base::Clock* clock) { demo_clock_set.store(clock, std::memory_order_release); }

// The price's own fraction picks the shift, from -1.5% up to just under +1.5%: 100.00 gives 98.50,
// and 100.75 gives 100.75 * 1.0075, about 101.51.
double demo_extended_price(double last) {
    const double frac = last - std::trunc(last);
    return last * (1 + 0.03 * (frac - 0.5));
}

std::vector<EarningsRow> demo_earnings(std::string_view symbol_id, std::int64_t now_ms) {
    constexpr std::int64_t kDay = 86'400'000;
    XorShift rng{base::fnv1a(symbol_id, 0x14650fb0739d0383ULL)};
    std::uint64_t x1 = rng.step();
    // The result is dropped, but the call still advances the state; without it every later figure
    // would change.
    rng.step();
    std::uint64_t x3 = rng.step();
    double c0 = 1.0 + 2.0 * static_cast<double>(x1 % 10'000) / 10'000.0;
    double c1 = 0.97 + 0.03 * static_cast<double>(x3 % 10'000) / 10'000.0;
    std::int64_t d = floor_to(now_ms, kDay);
    auto cents = [](double v) { return std::round(v * 100.0) / 100.0; };

    std::vector<EarningsRow> rows;
    rows.reserve(24);
    rows.push_back({std::nullopt, cents(c0), std::nullopt, d + 23 * kDay});
    double g = c0 * c1;
    // Walks back in time from the coming report. The first past date is 68 days ago, 91 days
    // before the one 23 days ahead, so the spacing stays even. The unrounded g carries over and
    // shrinks by up to 3% a step; only the stored figures are rounded.
    for (int k = 1; k <= 23; ++k) {
        std::uint64_t y1 = rng.step();
        std::uint64_t y2 = rng.step();
        // Lands between 94% and just under 108% of the estimate: with g = 2.00 and a remainder of
        // 5,000, it is 2.00 * 1.01 = 2.02.
        double reported = cents((0.94 + 0.14 * static_cast<double>(y1 % 10'000) / 10'000.0) * g);
        rows.push_back({reported, cents(g), std::nullopt, d - 68 * kDay - std::int64_t(k - 1) * 91 * kDay});
        g = (0.97 + 0.03 * static_cast<double>(y2 % 10'000) / 10'000.0) * g;
    }
    std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.date < b.date; });
    return finish_earnings_rows(std::move(rows));
}

ChartEventsData demo_corporate_actions(std::string_view symbol_id, std::int64_t now_ms) {
    constexpr std::int64_t kDay = 86'400'000;
    // Setting the lowest bit keeps the seed from being zero.
    XorShift rng{base::fnv1a(symbol_id, 0x2545f4914f6cdd1dULL) | 1};
    const std::int64_t today = floor_to(now_ms, kDay);
    // The next payment 10 to 59 days ahead, the earlier ones 91 days apart.
    const std::int64_t next = today + std::int64_t(10 + rng.step() % 50) * kDay;
    double amount = 0.10 + 0.01 * static_cast<double>(rng.step() % 90);
    ChartEventsData out;
    // From 0.40, the four newest payments are 0.40, the next four 0.38, then 0.36, and the last
    // two 0.34.
    for (int k = 0; k < 14; ++k) {
        out.dividends.push_back({next - std::int64_t(k) * 91 * kDay, std::round(amount * 100.0) / 100.0});
        if (k % 4 == 3) amount *= 0.95;  // a raise a year, seen backwards
    }
    std::reverse(out.dividends.begin(), out.dividends.end());
    constexpr double kRatios[] = {2.0, 3.0, 1.5, 4.0};
    // Braces evaluate left to right, so the date, 400 to 899 days back, is drawn before the ratio.
    out.splits.push_back({today - std::int64_t(400 + rng.step() % 500) * kDay, kRatios[rng.step() % 4]});
    return out;
}

// An empty function is replaced here, so the methods can call both members without a test.
DemoSource::DemoSource(std::function<std::int64_t()> now_ms, std::function<void(int)> sleep_ms)
    : now_ms_(now_ms ? std::move(now_ms) : [] { return demo_now_ms(); }),
      sleep_ms_(sleep_ms ? std::move(sleep_ms)
                         : [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }) {}

std::vector<Timeframe> DemoSource::timeframes() const {
    return {{1, TimeUnit::Minute}, {5, TimeUnit::Minute}, {15, TimeUnit::Minute}, {1, TimeUnit::Hour},
            {4, TimeUnit::Hour},   {1, TimeUnit::Day},    {1, TimeUnit::Week},    {1, TimeUnit::Month}};
}

Fetched<std::vector<Bar>> DemoSource::latest(const Symbol& s, Timeframe tf, std::uint64_t count) const {
    if (auto ok = check_timeframe(tf); !ok) return std::unexpected(ok.error());
    return demo_series(s, tf, count, now_ms_());
}

Fetched<std::vector<Bar>> DemoSource::since(const Symbol& s, Timeframe tf, std::int64_t t_ms) const {
    if (auto ok = check_timeframe(tf); !ok) return std::unexpected(ok.error());
    // Looks no further back than the newest 5,000 bars, however early t_ms is. A bar opening
    // exactly at t_ms is kept.
    auto bars = demo_series(s, tf, 5'000, now_ms_());
    std::erase_if(bars, [&](const Bar& b) { return b.time < t_ms; });
    return bars;
}

Fetched<std::vector<Bar>> DemoSource::before(const Symbol& s, Timeframe tf, std::int64_t t_ms,
                                             std::uint64_t count) const {
    if (auto ok = check_timeframe(tf); !ok) return std::unexpected(ok.error());
    return demo_bars_before(s, tf, t_ms, count, now_ms_());
}

Fetched<void> DemoSource::stream(const Symbol& s, Timeframe tf, const StreamSink& sink) const {
    if (auto ok = check_timeframe(tf); !ok) return ok;
    auto newest = [&](std::int64_t now) {
        auto bars = demo_series(s, tf, 1, now);
        return bars.empty() ? std::nullopt : std::optional<Bar>(bars.back());
    };
    // Only a baseline to notice a new bar by; it is not sent.
    std::optional<Bar> bar = newest(now_ms_());
    for (;;) {
        // The session's own wait ends the moment the chart closes. It lasts
        // to the next step of the price, when the quotes move too.
        const std::int64_t before = now_ms_();
        // Between 1 and 500: at 1,200 the wait is 300, and exactly on a step it is a full 500.
        const int wait = kDemoUpdateMs - static_cast<int>(before - floor_to(before, kDemoUpdateMs));
        StreamItem pause = StreamItem::pause(wait);
        if (!sink(pause)) return {};
        // The flag is read after the sink has seen the item; if it is set, sleeping here would
        // wait twice.
        if (!pause.flag) sleep_ms_(wait);
        // The bar as the history has it now, so a reload shows what the
        // stream showed; a bar that ended goes out once more, whole.
        const std::int64_t now = now_ms_();
        std::optional<Bar> next = newest(now);
        if (!next) continue;
        if (bar && next->time != bar->time) {
            const auto two = demo_series(s, tf, 2, now);
            // With one-minute bars, going from 10:00 to 10:01 sends the finished 10:00 first.
            // After a jump to 10:03 the front is 10:02, which doesn't match, so only 10:03 goes
            // out.
            if (two.size() == 2 && two.front().time == bar->time) {
                StreamItem item = StreamItem::update(two.front());
                if (!sink(item)) return {};
            }
        }
        bar = next;
        StreamItem item = StreamItem::update(*bar);
        if (!sink(item)) return {};
    }
}

std::vector<Timeframe> UnavailableSource::timeframes() const {
    return {{1, TimeUnit::Minute}, {1, TimeUnit::Hour}, {1, TimeUnit::Day}};
}
Fetched<std::vector<Bar>> UnavailableSource::latest(const Symbol&, Timeframe, std::uint64_t) const {
    return std::unexpected(FetchError::failed(reason_));
}
Fetched<std::vector<Bar>> UnavailableSource::since(const Symbol&, Timeframe, std::int64_t) const {
    return std::unexpected(FetchError::failed(reason_));
}
Fetched<std::vector<Bar>> UnavailableSource::before(const Symbol&, Timeframe, std::int64_t, std::uint64_t) const {
    return std::unexpected(FetchError::failed(reason_));
}
// Fails at once, without calling the sink.
Fetched<void> UnavailableSource::stream(const Symbol&, Timeframe, const StreamSink&) const {
    return std::unexpected(FetchError::failed(reason_));
}

}  // namespace orv::data

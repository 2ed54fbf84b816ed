#include "data/demo.hpp"

#include "core/symbol_text.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace orv::data {

using core::Symbol;
using core::Timeframe;
using core::TimeUnit;

namespace {

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
// How often a demo chart and the demo quotes move.
constexpr int kDemoUpdateMs = 500;

std::uint64_t fnv1a(std::string_view text, std::uint64_t h = kFnvOffset) {
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

struct XorShift {
    std::uint64_t x;
    std::uint64_t step() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
    double uniform() { return static_cast<double>(step() >> 11) * 0x1p-53; }
    // Six uniforms summed left to right, then centred.
    double six_minus_three() {
        double s = 0.0;
        for (int i = 0; i < 6; ++i) s += uniform();
        return s - 3.0;
    }
};

std::int64_t bar_length(Timeframe tf) {
    if (tf.unit == TimeUnit::Month) return 2'592'000'000;  // 30 days whatever the count
    return std::int64_t(tf.count) * core::unit_ms(tf.unit);
}

std::size_t bar_count(TimeUnit u) {
    switch (u) {
        case TimeUnit::Day: return 5'000;
        case TimeUnit::Week: return 1'000;
        case TimeUnit::Month: return 250;
        default: return 20'000;
    }
}

double start_price(std::string_view ticker) {
    if (ticker.size() >= 3) {
        if (ticker.starts_with("BTC")) return 60'000.0;
        if (ticker.starts_with("ETH")) return 3'000.0;
        if (ticker.starts_with("SOL")) return 150.0;
    }
    if (ticker == "NIFTY") return 22'000.0;
    if (ticker == "RELIANCE") return 2'900.0;
    if (ticker == "EURUSD") return 1.08;
    return 180.0;
}

std::int64_t floor_to(std::int64_t t, std::int64_t e) {
    std::int64_t r = t % e;
    if (r < 0) r += e;
    return t - r;
}

double to_tick(double v, double tick) { return std::round(v / tick) * tick; }

std::int64_t wall_now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A smooth value in [-1, 1] at lattice position `x` of octave `octave`: node
// values from the seed, eased in between so a stream sampled often moves a
// little at a time.
double lattice_noise(std::uint64_t seed, int octave, double x) {
    auto node = [&](double k) {
        std::uint64_t h = seed ^ (std::uint64_t(octave) * 0x9e3779b97f4a7c15ULL) ^
                          (static_cast<std::uint64_t>(static_cast<std::int64_t>(k)) * 0xbf58476d1ce4e5b9ULL);
        h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
        h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
        h ^= h >> 31;
        return static_cast<double>(h >> 11) * 0x1p-52 - 1.0;
    };
    const double k = std::floor(x);
    const double f = x - k;
    const double eased = f * f * (3.0 - 2.0 * f);
    const double a = node(k);
    return a + (node(k + 1.0) - a) * eased;
}

// Octaves one second to about three weeks long, each swinging as far as a
// random walk would in its length, so a minute moves about as much as a
// minute bar of the history does.
constexpr int kLiveOctaves = 14;
constexpr double kLiveSwingPerRootSecond = 1.6e-4;

}  // namespace

double demo_live_price(const Symbol& symbol, std::int64_t now_ms) {
    const std::uint64_t seed = fnv1a("price:" + symbol.id);
    // Each symbol sits at a level of its own around its start price.
    double x = (static_cast<double>(seed >> 11) * 0x1p-53 - 0.5) * 0.8;
    // One price per update step, so a chart and a list that update on the
    // same beat show the same figure, not two a moment apart.
    const double t = static_cast<double>(floor_to(now_ms, kDemoUpdateMs)) / 1000.0;
    double length = 1.0;
    for (int j = 0; j < kLiveOctaves; ++j, length *= 3.0)
        x += lattice_noise(seed, j, t / length) * kLiveSwingPerRootSecond * std::sqrt(length);
    const double tick = std::max(symbol.tick_size, 1e-8);
    return std::max(to_tick(start_price(core::symbol_ticker(symbol.id)) * std::exp(x), tick), tick);
}

std::vector<Bar> demo_bars(const Symbol& symbol, Timeframe tf, std::int64_t now_ms) {
    if (!check_timeframe(tf)) return {};
    const std::int64_t e = bar_length(tf);
    const std::size_t n = bar_count(tf.unit);
    std::string seed_text = symbol.id + ":" + core::format_timeframe(tf);
    XorShift rng{fnv1a(seed_text) | 1};

    const double p0 = start_price(core::symbol_ticker(symbol.id));
    const double u = std::min(std::sqrt(static_cast<double>(e) / 60'000.0), 40.0) * 0.0008;
    const double tick = std::max(symbol.tick_size, 1e-8);
    const std::int64_t first = floor_to(now_ms, e) - std::int64_t(n - 1) * e;

    // The walk, unrounded: open, high, low and close as drawn.
    std::vector<Bar> bars;
    bars.reserve(n);
    double w = p0;
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double a = std::log(w / p0) * -0.01 * u;
        s = s * 0.97 + rng.six_minus_three() * u * 0.03 + a;
        double c = (rng.six_minus_three() * u + (s + 1.0)) * w;
        c = std::max(c, 0.5 * w);
        double high = (1.0 + rng.uniform() * u) * std::max(w, c);
        double low = (1.0 - rng.uniform() * u) * std::min(w, c);
        double volume = std::round((std::fabs(s) * 50.0 + 1.0) * ((4.0 * rng.uniform() + 1.0) * 1000.0));
        bars.push_back(Bar{first + std::int64_t(i) * e, w, high, low, c, volume});
        w = c;
    }

    // Every interval of a symbol ends at its one live price: the walk bends
    // evenly from the start price to the live price at the newest bar's open,
    // and the newest bar runs from there to the price now.
    const double opened_at = demo_live_price(symbol, bars.back().time);
    const double now_price = demo_live_price(symbol, now_ms);
    const std::size_t pinned = n - 2;
    double bend = std::pow(opened_at / bars[pinned].close, 1.0 / static_cast<double>(pinned));
    if (!std::isfinite(bend) || !(bend > 0.0)) bend = 1.0;
    double factor = 1.0;
    double open = to_tick(p0, tick);
    for (std::size_t i = 0; i < n; ++i) {
        Bar& b = bars[i];
        const double close = i < pinned ? to_tick(b.close * factor, tick) : i == pinned ? opened_at : now_price;
        // The wicks keep their reach beyond the bar's body.
        const double up = b.high / std::max(b.open, b.close), down = b.low / std::min(b.open, b.close);
        b.high = std::max(to_tick(up * std::max(open, close), tick), std::max(open, close));
        b.low = std::min(to_tick(down * std::min(open, close), tick), std::min(open, close));
        b.open = open;
        b.close = close;
        open = close;
        factor *= bend;
    }
    return bars;
}

std::vector<Bar> demo_series(const Symbol& symbol, Timeframe tf, std::uint64_t count, std::int64_t now_ms) {
    auto all = demo_bars(symbol, tf, now_ms);
    if (count < all.size()) all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(count));
    return all;
}

std::pair<double, double> demo_quote(const Symbol& symbol, std::int64_t now_ms) {
    // The daily chart's newest close and the one before it: the price now and
    // the price as today (UTC) began.
    return {demo_live_price(symbol, now_ms), demo_live_price(symbol, floor_to(now_ms, 86'400'000))};
}

double demo_extended_price(double last) {
    const double frac = last - std::trunc(last);
    return last * (1 + 0.03 * (frac - 0.5));
}

std::vector<EarningsRow> demo_earnings(std::string_view symbol_id, std::int64_t now_ms) {
    constexpr std::int64_t kDay = 86'400'000;
    XorShift rng{fnv1a(symbol_id, 0x14650fb0739d0383ULL)};
    std::uint64_t x1 = rng.step();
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
    for (int k = 1; k <= 23; ++k) {
        std::uint64_t y1 = rng.step();
        std::uint64_t y2 = rng.step();
        double reported = cents((0.94 + 0.14 * static_cast<double>(y1 % 10'000) / 10'000.0) * g);
        rows.push_back({reported, cents(g), std::nullopt, d - 68 * kDay - std::int64_t(k - 1) * 91 * kDay});
        g = (0.97 + 0.03 * static_cast<double>(y2 % 10'000) / 10'000.0) * g;
    }
    std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.date < b.date; });
    return finish_earnings_rows(std::move(rows));
}

ChartEventsData demo_corporate_actions(std::string_view symbol_id, std::int64_t now_ms) {
    constexpr std::int64_t kDay = 86'400'000;
    XorShift rng{fnv1a(symbol_id, 0x2545f4914f6cdd1dULL) | 1};
    const std::int64_t today = floor_to(now_ms, kDay);
    // The next payment 10 to 59 days ahead, the earlier ones 91 days apart.
    const std::int64_t next = today + std::int64_t(10 + rng.step() % 50) * kDay;
    double amount = 0.10 + 0.01 * static_cast<double>(rng.step() % 90);
    ChartEventsData out;
    for (int k = 0; k < 14; ++k) {
        out.dividends.push_back({next - std::int64_t(k) * 91 * kDay, std::round(amount * 100.0) / 100.0});
        if (k % 4 == 3) amount *= 0.95;  // a raise a year, seen backwards
    }
    std::reverse(out.dividends.begin(), out.dividends.end());
    constexpr double kRatios[] = {2.0, 3.0, 1.5, 4.0};
    out.splits.push_back({today - std::int64_t(400 + rng.step() % 500) * kDay, kRatios[rng.step() % 4]});
    return out;
}

DemoSource::DemoSource(std::function<std::int64_t()> now_ms, std::function<void(int)> sleep_ms)
    : now_ms_(now_ms ? std::move(now_ms) : wall_now_ms),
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
    auto bars = demo_series(s, tf, 5'000, now_ms_());
    std::erase_if(bars, [&](const Bar& b) { return b.time < t_ms; });
    return bars;
}

Fetched<std::vector<Bar>> DemoSource::before(const Symbol& s, Timeframe tf, std::int64_t t_ms,
                                             std::uint64_t count) const {
    if (auto ok = check_timeframe(tf); !ok) return std::unexpected(ok.error());
    auto all = demo_bars(s, tf, now_ms_());
    auto end = std::lower_bound(all.begin(), all.end(), t_ms, [](const Bar& b, std::int64_t t) { return b.time < t; });
    auto begin = end - std::min<std::ptrdiff_t>(end - all.begin(), static_cast<std::ptrdiff_t>(count));
    return std::vector<Bar>(begin, end);
}

Fetched<void> DemoSource::stream(const Symbol& s, Timeframe tf, const StreamSink& sink) const {
    if (auto ok = check_timeframe(tf); !ok) return ok;
    XorShift rng{fnv1a("live:" + s.id) | 1};
    const std::int64_t e = bar_length(tf);
    Bar bar = demo_bars(s, tf, now_ms_()).back();
    for (;;) {
        // The session's own wait ends the moment the chart closes. It lasts
        // to the next step of the price, when the quotes move too.
        const std::int64_t before = now_ms_();
        const int wait = kDemoUpdateMs - static_cast<int>(before - floor_to(before, kDemoUpdateMs));
        StreamItem pause = StreamItem::pause(wait);
        if (!sink(pause)) return {};
        if (!pause.flag) sleep_ms_(wait);
        const std::int64_t now = now_ms_();
        std::int64_t t = floor_to(now, e);
        if (t > bar.time) {
            // The bar that ended closes at the price of its end, as a reload shows it.
            bar.close = demo_live_price(s, t);
            bar.low = std::min(bar.low, bar.close);
            bar.high = std::max(bar.high, bar.close);
            StreamItem ended = StreamItem::update(bar);
            if (!sink(ended)) return {};
            bar = Bar{t, bar.close, bar.close, bar.close, bar.close, 0.0};
        }
        // The symbol's one price, so every chart of it and every list agree.
        bar.close = demo_live_price(s, now);
        bar.low = std::min(bar.low, bar.close);
        bar.high = std::max(bar.high, bar.close);
        bar.volume += std::round(rng.uniform() * 20.0);
        StreamItem item = StreamItem::update(bar);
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
Fetched<void> UnavailableSource::stream(const Symbol&, Timeframe, const StreamSink&) const {
    return std::unexpected(FetchError::failed(reason_));
}

}  // namespace orv::data

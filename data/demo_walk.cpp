// The one made-up history of a symbol. Each trading day gets its open and
// close from a slow random wave that can be read at any instant, and a range
// drawn from the day's own seed; the day is then cut into ever finer spans (4
// hours, an hour, 15 minutes, 5 minutes, a minute, 5 seconds, the half-second
// step of a quote), each span's path drawn as a bridge through its parent's
// open, high, low and close. A coarser bar is therefore always the exact
// aggregate of the finer ones, any span is made without the days before it,
// and the price now is the close of the half second now is in.
#include "data/demo.hpp"

#include "base/text.hpp"
#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "core/symbol_text.hpp"
#include "data/resample.hpp"
#include "series/civil_date.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace orv::data {

using core::Symbol;
using core::Timeframe;
using core::TimeUnit;

namespace {

constexpr std::int64_t kWalkDayMs = 86'400'000;
// The spans under a day, each a whole number of the next; the last is the
// step a demo quote moves by.
constexpr std::array<std::int64_t, 7> kWalkSpanMs = {14'400'000, 3'600'000, 900'000, 300'000, 60'000, 5'000, 500};
constexpr int kWalkFinest = int(kWalkSpanMs.size());  // level 0 is the day, level k spans kWalkSpanMs[k - 1]
constexpr std::int64_t kWalkStepMs = kWalkSpanMs.back();
// The wave's spread over a day, in log price.
constexpr double kWalkDayVolatility = 0.02;
// How many days back a search for a trading day gives up (a market closed for
// longer has no demo history there).
constexpr int kWalkDaySearch = 30;

std::uint64_t walk_mix(std::uint64_t a, std::uint64_t b) {
    std::uint64_t z = a ^ (b * 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// A small generator of its own per span, so a span is drawn alike whichever
// request reaches it.
struct WalkRng {
    std::uint64_t state;
    std::uint64_t next() {
        state += 0x9e3779b97f4a7c15ULL;
        return walk_mix(state, 0x632be59bd9b4e019ULL);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    // About a standard normal: four uniforms, centred and scaled.
    double normal() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7320508075688772; }
};

double walk_start_price(std::string_view ticker) {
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

std::int64_t walk_floor(std::int64_t t, std::int64_t e) {
    std::int64_t r = t % e;
    if (r < 0) r += e;
    return t - r;
}

// What a symbol's history derives from.
struct WalkSymbol {
    std::uint64_t seed = 0;
    double level = 0;  // the price the wave swings around
    double tick = 0.01;
    double base_volume = 0;
    core::Market market = core::Market::Other;
    const date::time_zone* zone = nullptr;
};

WalkSymbol walk_symbol(const Symbol& symbol) {
    WalkSymbol w;
    w.seed = base::fnv1a("walk:" + symbol.id);
    // Each symbol sits at a level of its own around its start price.
    const double shift = (static_cast<double>(walk_mix(w.seed, 1) >> 11) * 0x1p-53 - 0.5) * 0.8;
    w.level = walk_start_price(core::symbol_ticker(symbol.id)) * std::exp(shift);
    w.tick = std::max(symbol.tick_size, 1e-8);
    w.base_volume = std::max(std::round(3e9 / w.level), 1000.0);
    w.market = core::market_of_symbol(symbol);
    w.zone = core::market_time_zone(w.market);
    return w;
}

// On the tick, and never at or below zero. A tick whose inverse is whole
// divides, which lands on the double nearest the decimal (64863.27, not
// 64863.270000000004).
double walk_on_tick(const WalkSymbol& w, double v) {
    const double inverse = 1.0 / w.tick;
    const double whole = std::round(inverse);
    const double steps = std::max(std::round(v / w.tick), 1.0);
    if (std::fabs(inverse - whole) < 1e-9 * whole) return steps / whole;
    return steps * w.tick;
}

// A smooth value in [-1, 1] at lattice position `x` of octave `octave`.
double walk_noise(std::uint64_t seed, int octave, double x) {
    auto node = [&](double k) {
        const std::uint64_t h = walk_mix(seed ^ (std::uint64_t(octave) * 0xd6e8feb86659fd93ULL),
                                         static_cast<std::uint64_t>(static_cast<std::int64_t>(k)));
        return static_cast<double>(h >> 11) * 0x1p-52 - 1.0;
    };
    const double k = std::floor(x);
    const double f = x - k;
    const double eased = f * f * (3.0 - 2.0 * f);
    const double a = node(k);
    return a + (node(k + 1.0) - a) * eased;
}

// The slow wave the days open and close on: octaves of one day to about 18
// years, each swinging as a random walk would over its length up to a year,
// so the long run wanders without running off.
double walk_wave(const WalkSymbol& w, std::int64_t t) {
    const double days = static_cast<double>(t) / static_cast<double>(kWalkDayMs);
    double x = 0.0, length = 1.0;
    for (int j = 0; j < 9; ++j, length *= 3.0)
        x += walk_noise(w.seed, j, days / length) * kWalkDayVolatility * 0.75 * std::sqrt(std::min(length, 243.0));
    return w.level * std::exp(x);
}

// A trading day: the date's bar time (its local date at 00:00 UTC) and the
// spans it trades in.
struct WalkDay {
    std::int64_t number = 0;  // days since 1970 of its local date
    core::SessionParts parts;
    std::int64_t start() const { return parts.items[0].open; }
    std::int64_t end() const { return parts.items[parts.count - 1].close; }
    std::int64_t bar_time() const { return number * kWalkDayMs; }
    std::int64_t trading_ms() const {
        std::int64_t sum = 0;
        for (const core::Session& s : parts) sum += s.close - s.open;
        return sum;
    }
};

core::CivilDate walk_date(std::int64_t number) {
    const series::CivilDate d = series::civil_from_days(number);
    return {static_cast<std::int16_t>(d.year), static_cast<std::uint8_t>(d.month), static_cast<std::uint8_t>(d.day)};
}

std::optional<WalkDay> walk_day(const WalkSymbol& w, std::int64_t number) {
    WalkDay day;
    day.number = number;
    const bool weekday = series::weekday_monday0(number) < 5;
    switch (w.market) {
        case core::Market::Crypto:
        case core::Market::Other:
            if (w.market == core::Market::Other && !weekday) return std::nullopt;
            day.parts.items[0] = {number * kWalkDayMs, (number + 1) * kWalkDayMs};
            day.parts.count = 1;
            return day;
        case core::Market::FuturesFx: {
            // A weekday from 17:00 in New York the evening before to 17:00 on the day.
            if (!weekday) return std::nullopt;
            const auto open = core::market_local_time(w.market, walk_date(number - 1), {17, 0});
            const auto close = core::market_local_time(w.market, walk_date(number), {17, 0});
            if (!open || !close || !(*open < *close)) return std::nullopt;
            day.parts.items[0] = {*open, *close};
            day.parts.count = 1;
            return day;
        }
        default: break;
    }
    if (number < -4'000'000 || number > 2'900'000) return std::nullopt;  // outside the calendars' years
    day.parts = core::session_parts_of_date(w.market, walk_date(number));
    if (day.parts.count == 0) return std::nullopt;
    return day;
}

// The newest trading day that has begun at `t`.
std::optional<WalkDay> walk_day_at(const WalkSymbol& w, std::int64_t t) {
    // A futures day begins the evening before its date.
    const std::int64_t newest = local_day_number(t, w.zone) + (w.market == core::Market::FuturesFx ? 1 : 0);
    for (int back = 0; back < kWalkDaySearch; ++back)
        if (auto day = walk_day(w, newest - back); day && day->start() <= t) return day;
    return std::nullopt;
}

std::optional<WalkDay> walk_day_before(const WalkSymbol& w, const WalkDay& day) {
    for (int back = 1; back <= kWalkDaySearch; ++back)
        if (auto d = walk_day(w, day.number - back)) return d;
    return std::nullopt;
}

struct WalkSpan {
    std::int64_t start = 0, end = 0;
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
};

Bar walk_bar_of(const WalkSpan& s) { return Bar{s.start, s.open, s.high, s.low, s.close, s.volume}; }

// A day with its log-price spread per square root of a millisecond of trading.
struct WalkDayPath {
    WalkDay day;
    WalkSpan span;
    double rate = 0;
};

WalkDayPath walk_day_path(const WalkSymbol& w, const WalkDay& day) {
    WalkDayPath d{day, {}, 0};
    const double trading = static_cast<double>(day.trading_ms());
    // A session shorter than a day moves and ranges less in it.
    const double spread = kWalkDayVolatility * std::sqrt(trading / static_cast<double>(kWalkDayMs));
    d.rate = spread / std::sqrt(trading);
    WalkRng rng{walk_mix(w.seed, static_cast<std::uint64_t>(day.number))};
    WalkSpan& s = d.span;
    s.start = day.start();
    s.end = day.end();
    s.open = walk_on_tick(w, walk_wave(w, s.start));
    s.close = walk_on_tick(w, walk_wave(w, s.end));
    s.high = walk_on_tick(w, std::max(s.open, s.close) * std::exp(spread * (0.2 + 0.8 * rng.uniform())));
    s.low = std::min(walk_on_tick(w, std::min(s.open, s.close) * std::exp(-spread * (0.2 + 0.8 * rng.uniform()))),
                     std::min(s.open, s.close));
    const double move = std::fabs(std::log(s.close / s.open));
    s.volume = std::round(w.base_volume * (0.5 + rng.uniform()) * (1.0 + 20.0 * move) * trading /
                          static_cast<double>(kWalkDayMs));
    return d;
}

// The spans of `level` (1 to kWalkFinest) inside a span of the level above: for the
// day, across its parts; each part and span cut from its own start, the last
// piece short when it does not divide.
void walk_child_spans(const WalkDayPath& d, const WalkSpan& parent, int level, std::vector<WalkSpan>& out) {
    const std::int64_t len = kWalkSpanMs[std::size_t(level - 1)];
    auto cut = [&](std::int64_t a, std::int64_t b) {
        for (std::int64_t s = a; s < b; s += len) out.push_back(WalkSpan{s, std::min(s + len, b)});
    };
    if (level == 1) {
        for (const core::Session& part : d.day.parts) cut(part.open, part.close);
    } else {
        cut(parent.start, parent.end);
    }
}

// Draws the children of `parent` at `level`: a path of their boundary prices
// from the parent's open to its close that touches its high and its low, each
// child's wicks inside the parent's range, and the parent's volume shared out
// in whole units. The finest spans have no wicks: a step is one price to the next.
void walk_children(const WalkSymbol& w, const WalkDayPath& d, const WalkSpan& parent, int level,
                   std::vector<WalkSpan>& out) {
    out.clear();
    walk_child_spans(d, parent, level, out);
    const std::size_t n = out.size();
    if (n == 1) {
        const std::int64_t a = out[0].start, b = out[0].end;
        out[0] = parent;
        out[0].start = a;
        out[0].end = b;
        return;
    }
    WalkRng rng{walk_mix(w.seed ^ (std::uint64_t(level) << 56), static_cast<std::uint64_t>(parent.start))};
    const bool finest = level == kWalkFinest;
    const double top = std::log(parent.high), bottom = std::log(parent.low);

    thread_local std::vector<double> x, sd;
    x.assign(n + 1, 0.0);
    sd.assign(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) sd[i + 1] = d.rate * std::sqrt(static_cast<double>(out[i].end - out[i].start));

    // Where the path reaches the high and the low: at boundaries inside the
    // parent, in the order that travels less, each as far along the time as
    // the path has come along its way, so it moves at an even pace; with one
    // boundary inside, the larger reach there and the other in a wick.
    const std::size_t inner = n - 1;
    const double xo = std::log(parent.open), xc = std::log(parent.close);
    const bool need_high = parent.high > std::max(parent.open, parent.close);
    const bool need_low = parent.low < std::min(parent.open, parent.close);
    std::size_t at_high = 0, at_low = 0;
    std::size_t wick_high = n, wick_low = n;
    if (need_high && need_low && inner == 1) {
        const bool high_there = top - std::max(xo, xc) >= std::min(xo, xc) - bottom;
        (high_there ? at_high : at_low) = 1;
        (high_there ? wick_low : wick_high) = rng.next() % 2;
    } else if (need_high || need_low) {
        const bool high_first = need_high && (!need_low || std::fabs(top - xo) + std::fabs(xc - bottom) <
                                                               std::fabs(xo - bottom) + std::fabs(top - xc));
        std::array<double, 4> way{xo, 0, 0, 0};
        std::size_t ways = 1;
        if (high_first) way[ways++] = top;
        if (need_low) way[ways++] = bottom;
        if (need_high && !high_first) way[ways++] = top;
        way[ways++] = xc;
        double travel = 0.0;
        for (std::size_t k = 1; k < ways; ++k) travel += std::fabs(way[k] - way[k - 1]);
        double time = 0.0;
        for (std::size_t k = 1; k <= n; ++k) time += sd[k] * sd[k];
        // The boundary whose share of the time is nearest the way's share, a
        // little to either side, and never one an extreme already holds.
        double along = 0.0;
        std::size_t last = 0;
        for (std::size_t k = 1; k + 1 < ways; ++k) {
            along += std::fabs(way[k] - way[k - 1]);
            const double share = travel > 0 ? along / travel : double(k) / double(ways - 1);
            const double target = std::clamp(share + (rng.uniform() - 0.5) / double(n), 0.0, 1.0) * time;
            std::size_t at = 1;
            double come = sd[1] * sd[1], best = std::fabs(come - target);
            for (std::size_t b = 2; b < n; ++b) {
                come += sd[b] * sd[b];
                if (std::fabs(come - target) < best) {
                    best = std::fabs(come - target);
                    at = b;
                }
            }
            // Keep the two in their order, each at a boundary of its own.
            at = std::clamp(at, last + 1, inner - (ways - 2 - k));
            (way[k] == top && need_high && !at_high ? at_high : at_low) = at;
            last = at;
        }
    }

    std::array<std::pair<std::size_t, double>, 4> fixed{};
    std::size_t fixed_count = 0;
    // Above the finest spans the path comes near an extreme and a child next
    // to that boundary reaches it in a short wick, which its own children draw;
    // the finest steps touch it.
    double high_gap = 0.0, low_gap = 0.0;
    if (!finest) {
        const double room = 0.3 * (top - bottom);
        if (at_high) {
            high_gap = std::min(0.4 * sd[at_high] * rng.uniform(), room);
            wick_high = at_high - 1 + rng.next() % 2;
        }
        if (at_low) {
            low_gap = std::min(0.4 * sd[at_low] * rng.uniform(), room);
            wick_low = at_low - 1 + rng.next() % 2;
        }
    }
    fixed[fixed_count++] = {0, std::log(parent.open)};
    if (at_high) fixed[fixed_count++] = {at_high, top - high_gap};
    if (at_low) fixed[fixed_count++] = {at_low, bottom + low_gap};
    fixed[fixed_count++] = {n, std::log(parent.close)};
    std::sort(fixed.begin(), fixed.begin() + std::ptrdiff_t(fixed_count));
    for (std::size_t f = 0; f + 1 < fixed_count; ++f) {
        const auto [ia, xa] = fixed[f];
        const auto [ib, xb] = fixed[f + 1];
        x[ia] = xa;
        x[ib] = xb;
        if (ib - ia < 2) continue;
        // A random walk over the steps, less the share of its end each step
        // has come to: a bridge from 0 to 0, laid on the line between the two
        // fixed points and shrunk as a whole where it would leave the range.
        double total = 0.0;
        for (std::size_t k = ia + 1; k <= ib; ++k) total += sd[k] * sd[k];
        double walk = 0.0;
        for (std::size_t k = ia + 1; k <= ib; ++k) {
            walk += sd[k] * rng.normal();
            x[k] = walk;
        }
        const double end_walk = x[ib];
        double scale = 1.0, come = 0.0;
        for (std::size_t k = ia + 1; k < ib; ++k) {
            come += sd[k] * sd[k];
            const double share = total > 0 ? come / total : double(k - ia) / double(ib - ia);
            const double line = xa + (xb - xa) * share;
            x[k] -= end_walk * share;
            if (x[k] > 0) scale = std::min(scale, (top - line) / x[k]);
            else if (x[k] < 0) scale = std::min(scale, (bottom - line) / x[k]);
        }
        // Near the bound, not on it: only the extremes' own boundaries hold them.
        scale = scale < 1.0 ? std::max(0.9 * scale, 0.0) : 1.0;
        come = 0.0;
        for (std::size_t k = ia + 1; k < ib; ++k) {
            come += sd[k] * sd[k];
            const double share = total > 0 ? come / total : double(k - ia) / double(ib - ia);
            x[k] = xa + (xb - xa) * share + scale * x[k];
        }
        x[ib] = xb;
    }
    thread_local std::vector<double> p;
    p.assign(n + 1, 0.0);
    for (std::size_t k = 0; k <= n; ++k) p[k] = std::clamp(walk_on_tick(w, std::exp(x[k])), parent.low, parent.high);
    p[0] = parent.open;
    p[n] = parent.close;
    if (finest && at_high) p[at_high] = parent.high;
    if (finest && at_low) p[at_low] = parent.low;

    double weight_sum = 0.0;
    thread_local std::vector<double> weight;
    weight.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        WalkSpan& c = out[i];
        c.open = p[i];
        c.close = p[i + 1];
        const double body_high = std::max(c.open, c.close), body_low = std::min(c.open, c.close);
        c.high = body_high;
        c.low = body_low;
        if (!finest) {
            // A wick that would pass the parent's extreme stops short of it:
            // the extreme is reached once, where the path was drawn to it.
            const double up = body_high * std::exp(sd[i + 1] * 0.35 * rng.uniform());
            const double down = body_low * std::exp(-sd[i + 1] * 0.35 * rng.uniform());
            c.high = walk_on_tick(w, up < parent.high ? up : body_high + (parent.high - body_high) * rng.uniform());
            c.low = walk_on_tick(w, down > parent.low ? down : body_low - (body_low - parent.low) * rng.uniform());
            c.high = std::clamp(c.high, body_high, parent.high);
            c.low = std::clamp(c.low, parent.low, body_low);
        }
        weight[i] = static_cast<double>(c.end - c.start) * (0.5 + rng.uniform());
        weight_sum += weight[i];
    }
    if (wick_high < n) out[wick_high].high = parent.high;
    if (wick_low < n) out[wick_low].low = parent.low;

    // Whole units, the remainder to the heaviest, so the children sum to the parent exactly.
    double given = 0.0;
    std::size_t heaviest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        out[i].volume = weight_sum > 0 ? std::floor(parent.volume * weight[i] / weight_sum) : 0.0;
        given += out[i].volume;
        if (weight[i] > weight[heaviest]) heaviest = i;
    }
    out[heaviest].volume += parent.volume - given;
}

// The children of one level while the levels below are drawn: each level its
// own list, kept between calls so drawing a day allocates only at first.
std::vector<WalkSpan>& walk_scratch(int level) {
    thread_local std::array<std::vector<WalkSpan>, kWalkFinest + 1> lists;
    return lists[std::size_t(level)];
}

// Folds spans into one bar: the first open, the extremes, the last close, the volumes summed.
struct WalkFold {
    bool any = false;
    WalkSpan out;
    void add(const WalkSpan& s) {
        if (!any) {
            out = s;
            any = true;
            return;
        }
        out.high = std::max(out.high, s.high);
        out.low = std::min(out.low, s.low);
        out.close = s.close;
        out.end = s.end;
        out.volume += s.volume;
    }
};

// What of `span` (at `level`) has happened at `now`: all of it once it has
// ended; of the step now is in only its opening price.
void walk_fold_until(const WalkSymbol& w, const WalkDayPath& d, const WalkSpan& span, int level, std::int64_t now,
                     WalkFold& fold) {
    if (now >= span.end) {
        fold.add(span);
        return;
    }
    if (now < span.start) return;
    if (level == kWalkFinest) {
        WalkSpan point = span;
        point.high = point.low = point.close = span.open;
        point.volume = 0;
        fold.add(point);
        return;
    }
    std::vector<WalkSpan>& children = walk_scratch(level + 1);
    walk_children(w, d, span, level + 1, children);
    for (const WalkSpan& c : children) {
        if (c.start > now) break;
        walk_fold_until(w, d, c, level + 1, now, fold);
    }
}

// Every span of `target` level in the day that starts in [from, to], as it
// stands at `now` (the one now is in only as far as it has come).
void walk_collect(const WalkSymbol& w, const WalkDayPath& d, const WalkSpan& span, int level, int target,
                  std::int64_t from, std::int64_t to, std::int64_t now, std::vector<WalkSpan>& out) {
    if (span.end <= from || span.start > to || span.start > now) return;
    if (level == target) {
        if (now >= span.end) {
            out.push_back(span);
        } else {
            WalkFold f;
            walk_fold_until(w, d, span, level, now, f);
            out.push_back(f.out);
        }
        return;
    }
    std::vector<WalkSpan>& children = walk_scratch(level + 1);
    walk_children(w, d, span, level + 1, children);
    for (const WalkSpan& c : children) walk_collect(w, d, c, level + 1, target, from, to, now, out);
}

// The step a price is read at: the one half second it holds for.
std::int64_t walk_step_of(std::int64_t t) { return walk_floor(t, kWalkStepMs); }

// The bar of one day as it stands at `now`.
WalkSpan walk_day_bar(const WalkSymbol& w, const WalkDayPath& d, std::int64_t now) {
    WalkFold f;
    walk_fold_until(w, d, d.span, 0, now, f);
    return f.out;
}

std::size_t walk_window_count(TimeUnit u) {
    switch (u) {
        case TimeUnit::Day: return 5'000;
        case TimeUnit::Week: return 1'000;
        case TimeUnit::Month: return 250;
        default: return 20'000;
    }
}

// The coarsest span level whose length divides the bar length.
int walk_level_for(std::int64_t bar_ms) {
    for (int k = 1; k <= kWalkFinest; ++k)
        if (bar_ms % kWalkSpanMs[std::size_t(k - 1)] == 0) return k;
    return kWalkFinest;
}

// The bars of one intraday length in a day, cut from each part's start, the
// newest that start at or before `last`.
std::size_t walk_bars_in_day(const WalkDay& day, std::int64_t len, std::int64_t last) {
    std::size_t n = 0;
    for (const core::Session& part : day.parts) {
        if (part.open > last) break;
        const std::int64_t reach = std::min(part.close - 1, last);
        n += static_cast<std::size_t>((reach - part.open) / len + 1);
    }
    return n;
}

// The start of the bar `index` (0 the first) of one intraday length in a day.
std::int64_t walk_bar_start_in_day(const WalkDay& day, std::int64_t len, std::size_t index) {
    for (const core::Session& part : day.parts) {
        const auto in_part = static_cast<std::size_t>((part.close - part.open - 1) / len + 1);
        if (index < in_part) return part.open + std::int64_t(index) * len;
        index -= in_part;
    }
    return day.end();
}

// The newest `count` intraday bars that start at or before `last` (and, when
// `oldest` is set, not before it), as they stand at `now`.
std::vector<Bar> walk_intraday_bars(const WalkSymbol& w, std::int64_t len, std::int64_t now, std::int64_t last,
                                    std::size_t count, std::int64_t oldest) {
    std::vector<WalkDay> days;  // newest first
    std::size_t have = 0;
    for (auto day = walk_day_at(w, last); day && have < count; day = walk_day_before(w, *day)) {
        if (day->end() <= oldest) break;
        have += walk_bars_in_day(*day, len, last);
        days.push_back(*day);
    }
    if (days.empty()) return {};
    // The oldest day gives only the bars still wanted.
    const std::int64_t first =
        have > count ? walk_bar_start_in_day(days.back(), len, have - count) : days.back().start();
    const int level = walk_level_for(len);
    std::vector<Bar> out;
    out.reserve(std::min(have, count));
    std::vector<WalkSpan> pieces;
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        const WalkDayPath d = walk_day_path(w, *it);
        pieces.clear();
        const std::int64_t from = std::max(oldest, it + 1 == days.rend() ? first : d.span.start);
        walk_collect(w, d, d.span, 0, level, from, now, now, pieces);
        // The pieces fold into bars cut from their part's start.
        const core::Session* part = it->parts.begin();
        WalkFold bar;
        std::int64_t bar_start = 0;
        auto flush = [&] {
            if (bar.any && bar_start >= from && bar_start <= last) {
                WalkSpan s = bar.out;
                s.start = bar_start;
                out.push_back(walk_bar_of(s));
            }
            bar = WalkFold{};
        };
        for (const WalkSpan& piece : pieces) {
            while (piece.start >= part->close) ++part;
            const std::int64_t start = part->open + (piece.start - part->open) / len * len;
            if (!bar.any || start != bar_start) {
                flush();
                bar_start = start;
            }
            bar.add(piece);
        }
        flush();
    }
    if (out.size() > count) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(count));
    return out;
}

// The newest `count` daily, weekly or monthly bars that start at or before
// `last` (and not before `oldest`), as they stand at `now`: the days folded
// into the calendar's buckets.
std::vector<Bar> walk_calendar_bars(const WalkSymbol& w, Timeframe tf, std::int64_t now, std::int64_t last,
                                    std::size_t count, std::int64_t oldest) {
    std::vector<Bar> days;  // newest first
    std::size_t buckets = 0;
    std::int64_t bucket = std::numeric_limits<std::int64_t>::min();
    for (auto day = walk_day_at(w, now); day; day = walk_day_before(w, *day)) {
        const std::int64_t b = timeframe_bucket_start(day->bar_time(), tf.count, tf.unit);
        if (b > last) continue;
        if (b < oldest) break;
        if (b != bucket) {
            if (buckets == count) break;
            ++buckets;
            bucket = b;
        }
        days.push_back(walk_bar_of(walk_day_bar(w, walk_day_path(w, *day), now)));
        days.back().time = day->bar_time();
    }
    std::reverse(days.begin(), days.end());
    if (tf.unit == TimeUnit::Day && tf.count == 1) return days;
    return resample_bars(days, tf.count, tf.unit, nullptr);
}

// The open time of the oldest of the newest `window` bars at `now`, counted
// from the calendars alone.
std::optional<std::int64_t> walk_window_start(const WalkSymbol& w, Timeframe tf, std::int64_t len, std::int64_t now,
                                              std::size_t window) {
    std::size_t have = 0;
    std::optional<std::int64_t> start;
    for (auto day = walk_day_at(w, now); day; day = walk_day_before(w, *day)) {
        if (len > 0) {
            const std::size_t in_day = walk_bars_in_day(*day, len, now);
            if (have + in_day >= window) return walk_bar_start_in_day(*day, len, have + in_day - window);
            have += in_day;
            start = day->start();
            continue;
        }
        const std::int64_t b = timeframe_bucket_start(day->bar_time(), tf.count, tf.unit);
        if (start != b) {
            if (have == window) return start;
            ++have;
            start = b;
        }
    }
    return start;
}

std::int64_t walk_intraday_length(Timeframe tf) {
    // Whole half seconds: any intraday length of whole seconds is.
    return std::max<std::int64_t>(tf.length_ms(), kWalkStepMs);
}

// The newest `count` bars of the window of `tf` at `now` that start before `before`.
std::vector<Bar> walk_bars(const Symbol& symbol, Timeframe tf, std::int64_t now_ms, std::size_t count,
                           std::int64_t before) {
    if (!check_timeframe(tf) || count == 0) return {};
    const WalkSymbol w = walk_symbol(symbol);
    const std::int64_t now = walk_step_of(now_ms);
    const std::size_t window = walk_window_count(tf.unit);
    const bool intraday = core::is_intraday(tf.unit);
    const std::int64_t len = intraday ? walk_intraday_length(tf) : 0;
    std::int64_t oldest = std::numeric_limits<std::int64_t>::min();
    if (before <= oldest) return {};
    const std::int64_t last = before <= now ? before - 1 : now;
    if (last < now) {
        // Paging back: only bars of the window count, so find where it begins.
        const auto first = walk_window_start(w, tf, len, now, window);
        if (!first) return {};
        oldest = *first;
    }
    count = std::min(count, window);
    return intraday ? walk_intraday_bars(w, len, now, last, count, oldest)
                    : walk_calendar_bars(w, tf, now, last, count, oldest);
}

}  // namespace

std::vector<Bar> demo_bars(const Symbol& symbol, Timeframe tf, std::int64_t now_ms) {
    return walk_bars(symbol, tf, now_ms, walk_window_count(tf.unit), std::numeric_limits<std::int64_t>::max());
}

std::vector<Bar> demo_series(const Symbol& symbol, Timeframe tf, std::uint64_t count, std::int64_t now_ms) {
    return walk_bars(symbol, tf, now_ms, static_cast<std::size_t>(std::min<std::uint64_t>(count, SIZE_MAX)),
                     std::numeric_limits<std::int64_t>::max());
}

std::vector<Bar> demo_bars_before(const Symbol& symbol, Timeframe tf, std::int64_t t_ms, std::uint64_t count,
                                  std::int64_t now_ms) {
    return walk_bars(symbol, tf, now_ms, static_cast<std::size_t>(std::min<std::uint64_t>(count, SIZE_MAX)), t_ms);
}

double demo_live_price(const Symbol& symbol, std::int64_t now_ms) {
    const WalkSymbol w = walk_symbol(symbol);
    const std::int64_t now = walk_step_of(now_ms);
    const auto day = walk_day_at(w, now);
    if (!day) return walk_on_tick(w, w.level);
    const WalkDayPath d = walk_day_path(w, *day);
    return now >= d.span.end ? d.span.close : walk_day_bar(w, d, now).close;
}

std::pair<double, double> demo_quote(const Symbol& symbol, std::int64_t now_ms) {
    // The newest daily bar's close and the one's before it.
    const WalkSymbol w = walk_symbol(symbol);
    const std::int64_t now = walk_step_of(now_ms);
    const auto day = walk_day_at(w, now);
    if (!day) return {walk_on_tick(w, w.level), walk_on_tick(w, w.level)};
    const WalkDayPath d = walk_day_path(w, *day);
    const double last = now >= d.span.end ? d.span.close : walk_day_bar(w, d, now).close;
    const auto before = walk_day_before(w, *day);
    return {last, before ? walk_day_path(w, *before).span.close : d.span.open};
}

}  // namespace orv::data

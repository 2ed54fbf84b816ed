// The Pine interpreter's loop-heavy scripts over 2,000 bars, each with its
// time per bar: a pivot scanner, a volume profile, a Hurst exponent over
// chunks of a power of two and a percentile rank over arrays, of the kind
// published scripts are; a Hurst exponent by rescaled range over a 100-bar
// window, the shape of the slowest of them (for each chunk size from 10 to
// 100, the last 100 log returns are cut into chunks of that size; each
// chunk is read from the series' history at a computed offset into a new
// float array, its mean taken with array.get, its cumulative deviations set
// into another new array whose range array.max and array.min give, and its
// deviation summed with math.pow; then the slope of log size against log
// mean rescaled range is fitted); the same as scripts publish it (version 6,
// float bounds, in a function, with continue); a wave scanner of user types
// (objects in an array, their fields read in a function called for every
// choice of swings); and the test scripts that loop. Before
// timing, every bar's plots are the known answer the same computation in
// C++ gives (the published Hurst and the scanner: the general walk's), bit
// for bit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_check.hpp"
#include "bench/pine_script.hpp"
#include "orv_test_paths.h"

namespace {

using orv::bench::Plots;
using orv::bench::run_known;

// A scanner of the kind published scripts are: on every bar it loops over
// the last 100 bars through history references and arrays, keeps the pivots
// it finds, and moves a line and adds a label now and then.
constexpr const char* kPivotScanner = R"(//@version=5
indicator("Pivot scanner", overlay = true)
lookback = 100
var highs = array.new_float()
var lows = array.new_float()
highs.push(high)
lows.push(low)
if highs.size() > lookback
    highs.shift()
    lows.shift()
n = highs.size()
float top = na
float bottom = na
int topAt = na
count = 0
if n >= 5
    for i = 2 to n - 3
        h = highs.get(i)
        if h > highs.get(i - 1) and h > highs.get(i - 2) and h >= highs.get(i + 1) and h >= highs.get(i + 2)
            count += 1
            if na(top) or h > top
                top := h
                topAt := bar_index - (n - 1 - i)
        l = lows.get(i)
        if l < lows.get(i - 1) and l < lows.get(i - 2) and l <= lows.get(i + 1) and l <= lows.get(i + 2)
            bottom := na(bottom) ? l : math.min(bottom, l)
above = 0
if bar_index >= lookback
    for i = 0 to lookback - 1
        if close[i] > close
            above += 1
var line topLine = line.new(na, na, na, na, color = color.red)
if not na(topAt)
    line.set_xy1(topLine, topAt, top)
    line.set_xy2(topLine, bar_index, top)
if bar_index % 50 == 0 and not na(bottom)
    label.new(bar_index, bottom, str.tostring(count))
plot(top, "Top")
plot(bottom, "Bottom")
plot(above, "Above")
)";

// A volume profile as published scripts draw it: on every bar the last 100
// bars' volume is spread over 20 price rows kept in an array, and the row
// with the most volume is plotted.
constexpr const char* kVolumeProfile = R"(//@version=5
indicator("Volume profile", overlay = true)
lookback = 100
rows = 20
top = ta.highest(high, lookback)
bottom = ta.lowest(low, lookback)
step = (top - bottom) / rows
var profile = array.new_float(rows, 0.0)
for r = 0 to rows - 1
    profile.set(r, 0.0)
n = math.min(bar_index + 1, lookback)
for i = 0 to n - 1
    for r = 0 to rows - 1
        lo = bottom + step * r
        hi = lo + step
        if high[i] >= lo and low[i] <= hi
            profile.set(r, profile.get(r) + volume[i])
poc = 0
for r = 1 to rows - 1
    if profile.get(r) > profile.get(poc)
        poc := r
plot(bottom + step * (poc + 0.5), "POC")
)";

// A Hurst exponent as published scripts work it out: on every bar the last
// 128 returns, kept in an array, are cut into chunks of 8 to 128, each
// chunk's rescaled range is found with two loops over it, and the slope of
// their logarithms is fitted.
constexpr const char* kHurst = R"(//@version=5
indicator("Hurst exponent")
length = 128
var returns = array.new_float()
returns.push(bar_index > 0 ? math.log(close / close[1]) : 0.0)
if returns.size() > length
    returns.shift()
float hurst = na
if returns.size() == length
    xs = array.new_float()
    ys = array.new_float()
    size = 8
    while size <= length
        chunks = int(length / size)
        rsSum = 0.0
        for c = 0 to chunks - 1
            start = c * size
            mean = 0.0
            for i = start to start + size - 1
                mean += returns.get(i)
            mean /= size
            cum = 0.0
            hi = 0.0
            lo = 0.0
            sq = 0.0
            for i = start to start + size - 1
                d = returns.get(i) - mean
                cum += d
                hi := math.max(hi, cum)
                lo := math.min(lo, cum)
                sq += d * d
            sd = math.sqrt(sq / size)
            rsSum += sd > 0 ? (hi - lo) / sd : 0.0
        xs.push(math.log(size))
        ys.push(math.log(rsSum / chunks))
        size *= 2
    m = xs.size()
    sx = 0.0
    sy = 0.0
    sxx = 0.0
    sxy = 0.0
    for k = 0 to m - 1
        x = xs.get(k)
        y = ys.get(k)
        sx += x
        sy += y
        sxx += x * x
        sxy += x * y
    hurst := (m * sxy - sx * sy) / (m * sxx - sx * sx)
plot(hurst, "Hurst")
)";

// A percentile rank and deviation over the last 200 closes kept in an
// array: a loop by index and a for-in loop over the array on every bar.
constexpr const char* kArrayLoops = R"(//@version=5
indicator("Percentile rank and deviation")
length = 200
var values = array.new_float()
values.push(close)
if values.size() > length
    values.shift()
n = values.size()
below = 0
total = 0.0
for i = 0 to n - 1
    v = values.get(i)
    total += v
    if v < close
        below += 1
mean = total / n
spread = 0.0
for v in values
    spread += (v - mean) * (v - mean)
plot(100.0 * below / n, "Rank")
plot(math.sqrt(spread / n), "Deviation")
)";

// A Hurst exponent by rescaled range over a 100-bar window (see the top).
// The same exponent as scripts publish it: version 6, where len / 2 is a
// float and so is every counter of a loop up to it, in a function of a
// series parameter, with continue and typed array declarations.
constexpr const char* kHurstPublished = R"pine(//@version=6
indicator("Hurst exponent (as published)")
length = input.int(100, "Length")
hurst(series float src, simple int len) =>
    r = math.log(src / src[1])
    max_n = len / 2
    array<float> xs = array.new_float(0)
    array<float> ys = array.new_float(0)
    for size = 10 to max_n
        chunks = math.floor(len / size)
        if chunks == 0
            continue
        rsSum = 0.0
        for c = 0 to chunks - 1
            start = c * size
            array<float> seg = array.new_float(size)
            for j = 0 to size - 1
                array.set(seg, j, r[start + j])
            mean = 0.0
            for j = 0 to size - 1
                mean += array.get(seg, j)
            mean /= size
            array<float> cum = array.new_float(size)
            run = 0.0
            for j = 0 to size - 1
                run += array.get(seg, j) - mean
                array.set(cum, j, run)
            sq = 0.0
            for j = 0 to size - 1
                sq += math.pow(array.get(seg, j) - mean, 2)
            sd = math.sqrt(sq / size)
            if sd <= 0
                continue
            rsSum += (array.max(cum) - array.min(cum)) / sd
        array.push(xs, math.log(size))
        array.push(ys, math.log(rsSum / chunks))
    float h = na
    m = array.size(xs)
    if bar_index >= len and m > 1
        sx = 0.0
        sy = 0.0
        sxx = 0.0
        sxy = 0.0
        for i = 0 to m - 1
            x = array.get(xs, i)
            y = array.get(ys, i)
            sx += x
            sy += y
            sxx += x * x
            sxy += x * y
        h := (m * sxy - sx * sy) / (m * sxx - sx * sx)
    h
plot(hurst(close, length), "Hurst")
)pine";

// A wave scanner of user types as published scripts write one: swings kept
// as objects in an array, and on every bar every choice of four earlier
// swings with the last scored by a function of five objects that reads
// their fields, calls small functions with float() casts and returns an
// object whose fields the loop reads back.
constexpr const char* kSwingScanner = R"pine(//@version=6
indicator("Swing scanner", overlay = true)
type Swing
    int x
    float y
    int dir
type Pattern
    bool bull
    float score
    int x1
    int x5
    float target
var swings = array.new<Swing>()
f_price(int x1, float y1, int x2, float y2, int x) =>
    x2 == x1 ? y1 : y1 + (y2 - y1) * float(x - x1) / float(x2 - x1)
f_slope(int x1, float y1, int x2, float y2) =>
    x2 == x1 ? na : (y2 - y1) / float(x2 - x1)
f_add_swing(int x, float y, int dir) =>
    sz = array.size(swings)
    if sz == 0
        array.push(swings, Swing.new(x, y, dir))
    else
        last = array.get(swings, sz - 1)
        if last.dir == dir
            if dir == 1 ? y > last.y : y < last.y
                array.set(swings, sz - 1, Swing.new(x, y, dir))
        else
            array.push(swings, Swing.new(x, y, dir))
    while array.size(swings) > 10
        array.shift(swings)
f_eval(Swing p1, Swing p2, Swing p3, Swing p4, Swing p5) =>
    bullSeq = p1.dir == -1 and p2.dir == 1 and p3.dir == -1 and p4.dir == 1 and p5.dir == -1
    bearSeq = p1.dir == 1 and p2.dir == -1 and p3.dir == 1 and p4.dir == -1 and p5.dir == 1
    line13 = f_price(p1.x, p1.y, p3.x, p3.y, p5.x)
    dist = math.abs(p5.y - line13)
    m13 = f_slope(p1.x, p1.y, p3.x, p3.y)
    m24 = f_slope(p2.x, p2.y, p4.x, p4.y)
    same = not na(m13) and not na(m24) and math.sign(m13) == math.sign(m24)
    span = p5.x - p1.x
    legs = float(math.max(p2.x - p1.x, p5.x - p4.x)) / float(math.max(1, span))
    score = (bullSeq or bearSeq ? 40 : 0) + (same ? 20 : 0) + (legs <= 0.4 ? 20 : 0) - dist
    Pattern.new(bullSeq, score, p1.x, p5.x, f_price(p1.x, p1.y, p4.x, p4.y, p5.x))
ph = ta.pivothigh(high, 3, 3)
pl = ta.pivotlow(low, 3, 3)
if not na(ph)
    f_add_swing(bar_index - 3, ph, 1)
if not na(pl)
    f_add_swing(bar_index - 3, pl, -1)
float best = na
float target = na
n = array.size(swings)
if n >= 5
    p5 = array.get(swings, n - 1)
    for i1 = 0 to n - 5
        for i2 = i1 + 1 to n - 4
            for i3 = i2 + 1 to n - 3
                for i4 = i3 + 1 to n - 2
                    p = f_eval(array.get(swings, i1), array.get(swings, i2), array.get(swings, i3), array.get(swings, i4), p5)
                    if na(best) or p.score > best
                        best := p.score
                        target := p.target
plot(best, "Best score")
plot(target, "Target")
)pine";

constexpr const char* kHurstRescaledRange = R"pine(//@version=5
indicator("Hurst exponent (rescaled range)")
length = 100
r = math.log(close / close[1])
float hurst = na
if bar_index >= length
    xs = array.new_float()
    ys = array.new_float()
    for size = 10 to length
        chunks = int(length / size)
        rsSum = 0.0
        for c = 0 to chunks - 1
            start = c * size
            seg = array.new_float(size)
            for j = 0 to size - 1
                array.set(seg, j, r[start + j])
            mean = 0.0
            for j = 0 to size - 1
                mean += array.get(seg, j)
            mean /= size
            cum = array.new_float(size)
            run = 0.0
            sq = 0.0
            for j = 0 to size - 1
                d = array.get(seg, j) - mean
                run += d
                sq += math.pow(d, 2)
                array.set(cum, j, run)
            range = array.max(cum) - array.min(cum)
            sd = math.sqrt(sq / size)
            rsSum += sd > 0 ? range / sd : 0.0
        array.push(xs, math.log(size))
        array.push(ys, math.log(rsSum / chunks))
    m = array.size(xs)
    sx = 0.0
    sy = 0.0
    sxx = 0.0
    sxy = 0.0
    for i = 0 to m - 1
        x = array.get(xs, i)
        y = array.get(ys, i)
        sx += x
        sy += y
        sxx += x * x
        sxy += x * y
    hurst := (m * sxy - sx * sy) / (m * sxx - sx * sx)
plot(hurst, "Hurst")
)pine";

using Bars = std::vector<orv::series::Bar>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The known answers: each script's plots worked out in C++ on the same bars,
// each operation as the script writes it and in its order.

Plots pivot_scanner(const Bars& bars) {
    constexpr std::size_t lookback = 100;
    Plots out(3, std::vector<double>(bars.size(), kNaN));
    std::deque<double> highs, lows;
    for (std::size_t t = 0; t < bars.size(); ++t) {
        highs.push_back(bars[t].high);
        lows.push_back(bars[t].low);
        if (highs.size() > lookback) {
            highs.pop_front();
            lows.pop_front();
        }
        const std::size_t n = highs.size();
        double top = kNaN, bottom = kNaN;
        if (n >= 5)
            for (std::size_t i = 2; i <= n - 3; ++i) {
                const double h = highs[i];
                if (h > highs[i - 1] && h > highs[i - 2] && h >= highs[i + 1] && h >= highs[i + 2] &&
                    (std::isnan(top) || h > top))
                    top = h;
                const double l = lows[i];
                if (l < lows[i - 1] && l < lows[i - 2] && l <= lows[i + 1] && l <= lows[i + 2])
                    bottom = std::isnan(bottom) ? l : std::min(bottom, l);
            }
        int above = 0;
        if (t >= lookback)
            for (std::size_t i = 0; i < lookback; ++i) above += bars[t - i].close > bars[t].close;
        out[0][t] = top;
        out[1][t] = bottom;
        out[2][t] = above;
    }
    return out;
}

Plots volume_profile(const Bars& bars) {
    constexpr std::size_t lookback = 100, rows = 20;
    Plots out(1, std::vector<double>(bars.size(), kNaN));
    for (std::size_t t = 0; t < bars.size(); ++t) {
        // ta.highest and ta.lowest: NaN until the window is full.
        double top = kNaN, bottom = kNaN;
        if (t + 1 >= lookback) {
            top = bars[t].high;
            bottom = bars[t].low;
            for (std::size_t i = 1; i < lookback; ++i) {
                top = std::max(top, bars[t - i].high);
                bottom = std::min(bottom, bars[t - i].low);
            }
        }
        const double step = (top - bottom) / double(rows);
        double profile[rows] = {};
        const std::size_t n = std::min(t + 1, lookback);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t r = 0; r < rows; ++r) {
                const double lo = bottom + step * double(r);
                const double hi = lo + step;
                if (bars[t - i].high >= lo && bars[t - i].low <= hi) profile[r] = profile[r] + bars[t - i].volume;
            }
        std::size_t poc = 0;
        for (std::size_t r = 1; r < rows; ++r)
            if (profile[r] > profile[poc]) poc = r;
        out[0][t] = bottom + step * (double(poc) + 0.5);
    }
    return out;
}

Plots hurst_chunks(const Bars& bars) {
    constexpr std::size_t length = 128;
    Plots out(1, std::vector<double>(bars.size(), kNaN));
    std::deque<double> returns;
    for (std::size_t t = 0; t < bars.size(); ++t) {
        returns.push_back(t > 0 ? std::log(bars[t].close / bars[t - 1].close) : 0.0);
        if (returns.size() > length) returns.pop_front();
        if (returns.size() != length) continue;
        std::vector<double> xs, ys;
        for (std::size_t size = 8; size <= length; size *= 2) {
            const std::size_t chunks = std::size_t(double(length) / double(size));
            double rs_sum = 0.0;
            for (std::size_t c = 0; c < chunks; ++c) {
                const std::size_t start = c * size;
                double mean = 0.0;
                for (std::size_t i = start; i < start + size; ++i) mean += returns[i];
                mean /= double(size);
                double cum = 0.0, hi = 0.0, lo = 0.0, sq = 0.0;
                for (std::size_t i = start; i < start + size; ++i) {
                    const double d = returns[i] - mean;
                    cum += d;
                    hi = std::max(hi, cum);
                    lo = std::min(lo, cum);
                    sq += d * d;
                }
                const double sd = std::sqrt(sq / double(size));
                rs_sum += sd > 0 ? (hi - lo) / sd : 0.0;
            }
            xs.push_back(std::log(double(size)));
            ys.push_back(std::log(rs_sum / double(chunks)));
        }
        const double m = double(xs.size());
        double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
        for (std::size_t k = 0; k < xs.size(); ++k) {
            sx += xs[k];
            sy += ys[k];
            sxx += xs[k] * xs[k];
            sxy += xs[k] * ys[k];
        }
        out[0][t] = (m * sxy - sx * sy) / (m * sxx - sx * sx);
    }
    return out;
}

Plots array_loops(const Bars& bars) {
    constexpr std::size_t length = 200;
    Plots out(2, std::vector<double>(bars.size(), kNaN));
    std::deque<double> values;
    for (std::size_t t = 0; t < bars.size(); ++t) {
        values.push_back(bars[t].close);
        if (values.size() > length) values.pop_front();
        const double n = double(values.size());
        int below = 0;
        double total = 0.0;
        for (double v : values) {
            total += v;
            below += v < bars[t].close;
        }
        const double mean = total / n;
        double spread = 0.0;
        for (double v : values) spread += (v - mean) * (v - mean);
        out[0][t] = 100.0 * double(below) / n;
        out[1][t] = std::sqrt(spread / n);
    }
    return out;
}

// tests/fixtures/pine/run/loops.pine: the odd counters below the bar's
// index summed, and three loops whose sums are the same on every bar.
Plots loops_test(const Bars& bars) {
    Plots out(4, std::vector<double>(bars.size(), kNaN));
    for (std::size_t t = 0; t < bars.size(); ++t) {
        std::int64_t s = 0;
        for (std::size_t i = 1; i <= t; i += 2) s += std::int64_t(i);
        out[0][t] = double(s);
        out[1][t] = 3;                      // counted up until it reaches 3
        out[2][t] = 10 + 7 + 4 + 1;         // 10 down to 0 by 3
        out[3][t] = 0.0 + 0.5 + 1.0 + 1.5;  // 0 to 1.5 by 0.5
    }
    return out;
}

// tests/fixtures/pine/run/functions.pine: each call site keeps its own
// history and its own var; a loop from 1 to 0 counts down through 0, and
// the ints' product wraps.
Plots functions_test(const Bars& bars) {
    Plots out(7, std::vector<double>(bars.size(), kNaN));
    for (std::size_t t = 0; t < bars.size(); ++t) {
        if (t > 0) {
            out[0][t] = bars[t - 1].close * 2.0;
            out[1][t] = bars[t - 1].open * 2.0;
        }
        out[2][t] = double(t + 1);
        if (t % 2 == 0) out[3][t] = double(t / 2 + 1);
        std::uint64_t r = 1;
        if (t == 0) r = 0;
        for (std::uint64_t i = 1; i <= t; ++i) r *= i;
        out[4][t] = double(std::int64_t(r));
        out[5][t] = bars[t].close + bars[t].open;
        out[6][t] = bars[t].close - bars[t].open;
    }
    return out;
}

// tests/fixtures/pine/scripts/arrays_and_maps.pine over its default window
// of 50 closes: the z-score, the range, the count above the average and
// the first quartile of the sorted window. Sums run in order from -0.0.
Plots arrays_and_maps_test(const Bars& bars) {
    constexpr std::size_t length = 50;
    Plots out(4, std::vector<double>(bars.size(), kNaN));
    std::deque<double> window;
    for (std::size_t t = 0; t < bars.size(); ++t) {
        window.push_back(bars[t].close);
        if (window.size() > length) window.pop_front();
        const double n = double(window.size());
        double sum = -0.0;
        for (double v : window) sum += v;
        const double avg = sum / n;
        double squares = -0.0;
        for (double v : window) squares += (v - avg) * (v - avg);
        const double sd = std::sqrt(squares / n);
        std::vector<double> sorted(window.begin(), window.end());
        std::sort(sorted.begin(), sorted.end());
        int count = 0;
        for (double v : window) count += v > avg;
        out[0][t] = sd != 0 ? (bars[t].close - avg) / sd : 0.0;
        out[1][t] = sorted.back() - sorted.front();
        out[2][t] = count;
        if (sorted.size() > 4) out[3][t] = sorted[std::size_t(std::floor(double(sorted.size()) / 4.0))];
    }
    return out;
}

Plots hurst_rescaled_range(const Bars& bars) {
    constexpr int length = 100;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> r(bars.size(), nan);
    Plots out(1, std::vector<double>(bars.size(), nan));
    for (std::size_t t = 1; t < bars.size(); ++t) r[t] = std::log(bars[t].close / bars[t - 1].close);
    std::vector<double> seg, cum;
    for (std::size_t t = length; t < bars.size(); ++t) {
        constexpr int kSizes = length - 10 + 1;
        double xs[kSizes], ys[kSizes];
        for (int size = 10; size <= length; ++size) {
            const int k = size - 10;
            const int chunks = int(double(length) / double(size));
            double rs_sum = 0.0;
            for (int c = 0; c < chunks; ++c) {
                const int start = c * size;
                seg.assign(std::size_t(size), nan);
                for (int j = 0; j < size; ++j) seg[std::size_t(j)] = r[t - std::size_t(start + j)];
                double mean = 0.0;
                for (int j = 0; j < size; ++j) mean += seg[std::size_t(j)];
                mean /= double(size);
                cum.assign(std::size_t(size), nan);
                double run = 0.0, sq = 0.0;
                for (int j = 0; j < size; ++j) {
                    const double d = seg[std::size_t(j)] - mean;
                    run += d;
                    sq += std::pow(d, 2.0);
                    cum[std::size_t(j)] = run;
                }
                const double range =
                    *std::max_element(cum.begin(), cum.end()) - *std::min_element(cum.begin(), cum.end());
                const double sd = std::sqrt(sq / double(size));
                rs_sum += sd > 0 ? range / sd : 0.0;
            }
            xs[k] = std::log(double(size));
            ys[k] = std::log(rs_sum / double(chunks));
        }
        double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
        for (int i = 0; i < kSizes; ++i) {
            sx += xs[i];
            sy += ys[i];
            sxx += xs[i] * xs[i];
            sxy += xs[i] * ys[i];
        }
        out[0][t] = (double(kSizes) * sxy - sx * sy) / (double(kSizes) * sxx - sx * sx);
    }
    return out;
}

// A run of a loop-heavy script takes long enough that the command line's
// short minimum time gives one to three iterations: five repetitions of it,
// and their median.
void median_of_runs(benchmark::internal::Benchmark* b) { b->Repetitions(5)->ReportAggregatesOnly(true); }

std::string read_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The test scripts that loop on every bar, over 2,000 bars of their own, and their known answers.
struct TestScript {
    const char* path;
    Plots (*answer)(const Bars&);
};
constexpr TestScript kLoopingTestScripts[] = {{"pine/scripts/arrays_and_maps.pine", arrays_and_maps_test},
                                              {"pine/run/loops.pine", loops_test},
                                              {"pine/run/functions.pine", functions_test}};

[[maybe_unused]] const bool kTestScriptsRegistered = [] {
    for (const TestScript& test : kLoopingTestScripts) {
        const auto path = std::filesystem::path(ORV_FIXTURES) / test.path;
        benchmark::RegisterBenchmark(
            ("BM_PineTestScript2000/" + path.stem().string()).c_str(),
            [path, &test](benchmark::State& state) {
                const std::string source = read_text(path);
                if (!orv::bench::work_happened(state, !source.empty(), "no script at " + path.string())) return;
                run_known(state, source, 2'000, test.answer, "every bar's plots are the script's worked out in C++");
            })
            ->Unit(benchmark::kMillisecond)
            ->Apply(median_of_runs);
    }
    return true;
}();

void BM_PinePivotScanner2000(benchmark::State& state) {
    run_known(state, kPivotScanner, 2'000, pivot_scanner,
              "every bar's pivots and count are the ones worked out in C++");
}
void BM_PineVolumeProfile2000(benchmark::State& state) {
    run_known(state, kVolumeProfile, 2'000, volume_profile,
              "every bar's row of most volume is the one worked out in C++");
}
void BM_PineHurst2000(benchmark::State& state) {
    run_known(state, kHurst, 2'000, hurst_chunks, "every bar's exponent is the one worked out in C++");
}
void BM_PineArrayLoops2000(benchmark::State& state) {
    run_known(state, kArrayLoops, 2'000, array_loops, "every bar's rank and deviation are the ones worked out in C++");
}
void BM_PineHurstRescaledRange2000(benchmark::State& state) {
    run_known(state, kHurstRescaledRange, 2'000, hurst_rescaled_range,
              "every bar's exponent is the one worked out in C++");
}

// Before timing, every bar's exponent is the general walk's, bit for bit.
void BM_PineHurstPublished2000(benchmark::State& state) {
    orv::bench::run_as_general_walk(state, kHurstPublished, 2'000, "every bar's exponent is the general walk's");
}

// Before timing, every bar's best score and target are the general walk's, bit for bit.
void BM_PineSwingScanner2000(benchmark::State& state) {
    orv::bench::run_as_general_walk(state, kSwingScanner, 2'000,
                                    "every bar's best score and target are the general walk's");
}

}  // namespace

BENCHMARK(BM_PinePivotScanner2000)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
BENCHMARK(BM_PineVolumeProfile2000)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
BENCHMARK(BM_PineHurst2000)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
BENCHMARK(BM_PineArrayLoops2000)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
BENCHMARK(BM_PineHurstRescaledRange2000)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
BENCHMARK(BM_PineHurstPublished2000)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);
BENCHMARK(BM_PineSwingScanner2000)->Unit(benchmark::kMillisecond)->Apply(median_of_runs);

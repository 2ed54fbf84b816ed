// Dividend adjustment and the chart-type transforms.
#include "app/chart/mod/working_bars.hpp"

#include "app/chart/mod/chart.hpp"
#include "series/civil_date.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::app {
namespace {

using series::Bar;

double max_skip_nan(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}
double min_skip_nan(double a, double b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

// Appends an element that runs from `open` to `close`, at least 1 ms after the last.
void push_element(std::vector<Bar>& out, std::int64_t time, double open, double close, double volume) {
    if (!out.empty() && time <= out.back().time) time = out.back().time + 1;
    out.push_back(Bar{time, open, std::max(open, close), std::min(open, close), close, volume});
}

void extend_element(Bar& b, double close, double volume) {
    b.close = close;
    b.high = std::max(b.open, close);
    b.low = std::min(b.open, close);
    b.volume += volume;
}

std::vector<Bar> heikin_ashi(std::vector<Bar> bars) {
    double prev_open = 0.0, prev_close = 0.0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const Bar raw = bars[i];
        bars[i] = i == 0 ? heikin_ashi_bar(raw, raw.open, raw.close) : heikin_ashi_bar(raw, prev_open, prev_close);
        prev_open = bars[i].open;
        prev_close = bars[i].close;
    }
    return bars;
}

std::vector<Bar> renko(const std::vector<Bar>& bars, double box) {
    std::vector<Bar> out;
    if (bars.empty() || !(box > 0.0) || !std::isfinite(box)) return out;
    double top = bars.front().close, bottom = top;
    for (const Bar& bar : bars) {
        const double c = bar.close;
        const std::size_t before = out.size();
        if (std::isfinite(c) && std::isfinite(top)) {
            while (c >= top + box) {
                push_element(out, bar.time, top, top + box, 0.0);
                bottom = top;
                top += box;
            }
            while (c <= bottom - box) {
                push_element(out, bar.time, bottom, bottom - box, 0.0);
                top = bottom;
                bottom -= box;
            }
        }
        if (out.size() > before) out.back().volume = bar.volume;
        else if (!out.empty()) out.back().volume += bar.volume;
    }
    return out;
}

std::vector<Bar> line_break(const std::vector<Bar>& bars, std::uint64_t lines) {
    std::vector<Bar> out;
    const std::size_t n_lines = std::max<std::uint64_t>(lines, 1);
    for (const Bar& bar : bars) {
        const double c = bar.close;
        if (out.empty()) {
            if (c != bar.open) push_element(out, bar.time, bar.open, c, bar.volume);
            continue;
        }
        const Bar last = out.back();
        double hi = -std::numeric_limits<double>::infinity(), lo = std::numeric_limits<double>::infinity();
        const std::size_t from = out.size() > n_lines ? out.size() - n_lines : 0;
        for (std::size_t i = from; i < out.size(); ++i) {
            hi = std::max(hi, out[i].high);
            lo = std::min(lo, out[i].low);
        }
        if (last.close >= last.open) {
            if (c > last.close) push_element(out, bar.time, last.close, c, bar.volume);
            else if (c < lo) push_element(out, bar.time, last.open, c, bar.volume);
            else out.back().volume += bar.volume;
        } else {
            if (c < last.close) push_element(out, bar.time, last.close, c, bar.volume);
            else if (c > hi) push_element(out, bar.time, last.open, c, bar.volume);
            else out.back().volume += bar.volume;
        }
    }
    return out;
}

std::vector<Bar> kagi(const std::vector<Bar>& bars, double reversal) {
    std::vector<Bar> out;
    if (bars.empty() || !(reversal > 0.0)) return out;
    const double first = bars.front().close;
    for (const Bar& bar : bars) {
        const double c = bar.close;
        if (out.empty()) {
            if (std::fabs(c - first) >= reversal) push_element(out, bar.time, first, c, bar.volume);
            continue;
        }
        Bar& last = out.back();
        const bool rising = last.close >= last.open;
        if ((rising && c > last.close) || (!rising && c < last.close)) extend_element(last, c, bar.volume);
        else if (std::fabs(last.close - c) >= reversal) push_element(out, bar.time, last.close, c, bar.volume);
        else last.volume += bar.volume;
    }
    return out;
}

std::vector<Bar> point_figure(const std::vector<Bar>& bars, double box, std::uint64_t reversal) {
    std::vector<Bar> out;
    if (bars.empty() || !(box > 0.0)) return out;
    const double r = double(std::max<std::uint64_t>(reversal, 1));
    auto lo_of = [box](double c) { return std::floor(c / box); };
    auto up_of = [box](double c) { return std::ceil(c / box); };
    const double v = lo_of(bars.front().close);
    bool rising = false;        // the current column is an X column
    double top = 0, bottom = 0;  // in boxes
    for (const Bar& bar : bars) {
        const double c = bar.close;
        if (out.empty()) {
            if (lo_of(c) > v) {
                rising = true, bottom = v, top = lo_of(c);
                push_element(out, bar.time, bottom * box, top * box, bar.volume);
            } else if (up_of(c) < v) {
                rising = false, top = v, bottom = up_of(c);
                push_element(out, bar.time, top * box, bottom * box, bar.volume);
            }
            continue;
        }
        if (rising) {
            if (lo_of(c) > top) {
                top = lo_of(c);
                extend_element(out.back(), top * box, bar.volume);
            } else if (up_of(c) <= top - r) {
                rising = false, top = top - 1, bottom = up_of(c);
                push_element(out, bar.time, top * box, bottom * box, bar.volume);
            } else {
                out.back().volume += bar.volume;
            }
        } else {
            if (up_of(c) < bottom) {
                bottom = up_of(c);
                extend_element(out.back(), bottom * box, bar.volume);
            } else if (lo_of(c) >= bottom + r) {
                rising = true, bottom = bottom + 1, top = lo_of(c);
                push_element(out, bar.time, bottom * box, top * box, bar.volume);
            } else {
                out.back().volume += bar.volume;
            }
        }
    }
    return out;
}

}  // namespace

Bar heikin_ashi_bar(const Bar& raw, double prev_open, double prev_close) {
    Bar b;
    b.time = raw.time;
    b.volume = raw.volume;
    b.close = (raw.open + raw.high + raw.low + raw.close) * 0.25;
    b.open = (prev_open + prev_close) * 0.5;
    b.high = max_skip_nan(max_skip_nan(raw.high, b.open), b.close);
    b.low = min_skip_nan(min_skip_nan(raw.low, b.open), b.close);
    return b;
}

std::vector<Bar> adjust_for_dividends(std::span<const Bar> raw, std::span<const std::pair<std::int64_t, double>> dividends,
                                      const date::time_zone* zone) {
    std::vector<Bar> out(raw.begin(), raw.end());
    if (dividends.empty() || raw.empty()) return out;
    const std::size_t n = raw.size();
    // Day keys in ms of each bar's local day; they never decrease along the bars.
    std::vector<std::int64_t> day(n);
    series::ZoneOffsets offsets(zone);
    constexpr std::int64_t kDay = 86'400'000;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t t = raw[i].time;
        const std::int64_t seconds = t >= 0 ? t / 1000 : -((-t + 999) / 1000);
        const std::int64_t offset = offsets.offset_at(seconds).value_or(0);
        // Keys past the 64-bit range take the smallest value.
        std::int64_t local = 0, key = 0;
        if (__builtin_add_overflow(t, offset * 1000, &local) ||
            __builtin_mul_overflow(series::floor_days(local), kDay, &key))
            key = std::numeric_limits<std::int64_t>::min();
        day[i] = key;
    }
    // Each dividend's factor lands on its last bar before the ex-day; a bar's
    // factor is the product of the factors on it and on every later bar.
    std::vector<double> at(n, 1.0);
    bool any = false;
    for (const auto& [t, amount] : dividends) {
        const auto it = std::lower_bound(day.begin(), day.end(), t);
        if (it == day.begin()) continue;
        const std::size_t k = std::size_t(it - day.begin()) - 1;
        if (k + 1 == n) continue;
        const double c = raw[k].close;
        if (!(amount < c) || !(amount > 0.0) || !(c > 0.0)) continue;
        at[k] *= 1.0 - amount / c;
        any = true;
    }
    if (!any) return out;
    double factor = 1.0;
    for (std::size_t i = n; i-- > 0;) {
        factor *= at[i];
        if (factor == 1.0) continue;
        out[i].open *= factor;
        out[i].high *= factor;
        out[i].low *= factor;
        out[i].close *= factor;
    }
    return out;
}

std::vector<Bar> transform_bars(std::vector<Bar> bars, const BarTransform& transform) {
    using Kind = BarTransform::Kind;
    switch (transform.kind) {
        case Kind::None: return bars;
        case Kind::HeikinAshi: return heikin_ashi(std::move(bars));
        case Kind::Renko: return renko(bars, transform.box);
        case Kind::LineBreak: return line_break(bars, transform.count);
        case Kind::Kagi: return kagi(bars, transform.box);
        case Kind::PointFigure: return point_figure(bars, transform.box, transform.count);
    }
    return bars;
}

std::vector<Bar> build_adjusted_bars(Chart& chart) {
    std::vector<Bar> stage;
    const bool adjust = chart.adj && chart.corporate_events && !chart.corporate_events->dividends.empty();
    if (adjust) stage = adjust_for_dividends(chart.raw_bars, chart.corporate_events->dividends, chart.exchange_zone);
    else {
        // As much room as the source bars have, so bars that join live (a
        // replay's next candles) do not move the whole series.
        stage.reserve(chart.raw_bars.capacity());
        stage.assign(chart.raw_bars.begin(), chart.raw_bars.end());
    }
    chart.transform_key = chart_bar_transform_key(chart.style);
    const BarTransform transform = bar_transform_params(chart.style, stage);
    using Kind = BarTransform::Kind;
    const bool boxed = transform.kind == Kind::Renko || transform.kind == Kind::Kagi || transform.kind == Kind::PointFigure;
    chart.transform_param = boxed ? transform.box : 0.0;
    return transform_bars(std::move(stage), transform);
}

}  // namespace orv::app

// One step per bar of each element-building chart type.
#include "app/chart/mod/brick_builder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::app {
namespace {

using series::Bar;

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

void line_break_step(const Bar& bar, std::size_t n_lines, std::vector<Bar>& out) {
    const double c = bar.close;
    if (out.empty()) {
        if (c != bar.open) push_element(out, bar.time, bar.open, c, bar.volume);
        return;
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

}  // namespace

bool BrickBuilder::add(const Bar& bar, std::vector<Bar>& out, std::size_t limit) {
    using Kind = BarTransform::Kind;
    const double c = bar.close;
    const bool first = !begun_;
    begun_ = true;
    switch (t_.kind) {
        case Kind::Renko: {
            const double box = t_.box;
            if (!(box > 0.0) || !std::isfinite(box)) return true;
            if (first) top_ = bottom_ = c;
            const std::size_t before = out.size();
            if (std::isfinite(c) && std::isfinite(top_)) {
                // The bound also ends a box too small to move the price on.
                while (c >= top_ + box) {
                    if (out.size() >= limit) return false;
                    push_element(out, bar.time, top_, top_ + box, 0.0);
                    bottom_ = top_;
                    top_ += box;
                }
                while (c <= bottom_ - box) {
                    if (out.size() >= limit) return false;
                    push_element(out, bar.time, bottom_, bottom_ - box, 0.0);
                    top_ = bottom_;
                    bottom_ -= box;
                }
            }
            if (out.size() > before) out.back().volume = bar.volume;
            else if (!out.empty()) out.back().volume += bar.volume;
            return true;
        }
        case Kind::LineBreak: line_break_step(bar, std::max<std::uint64_t>(t_.count, 1), out); return true;
        case Kind::Kagi: {
            const double reversal = t_.box;
            if (!(reversal > 0.0)) return true;
            if (first) first_ = c;
            if (out.empty()) {
                if (std::fabs(c - first_) >= reversal) push_element(out, bar.time, first_, c, bar.volume);
                return true;
            }
            Bar& last = out.back();
            const bool rising = last.close >= last.open;
            if ((rising && c > last.close) || (!rising && c < last.close)) extend_element(last, c, bar.volume);
            else if (std::fabs(last.close - c) >= reversal) push_element(out, bar.time, last.close, c, bar.volume);
            else last.volume += bar.volume;
            return true;
        }
        case Kind::PointFigure: {
            const double box = t_.box;
            if (!(box > 0.0)) return true;
            const double r = double(std::max<std::uint64_t>(t_.count, 1));
            const double lo = std::floor(c / box), up = std::ceil(c / box);
            if (first) first_ = lo;
            if (out.empty()) {
                if (lo > first_) {
                    rising_ = true, bottom_ = first_, top_ = lo;
                    push_element(out, bar.time, bottom_ * box, top_ * box, bar.volume);
                } else if (up < first_) {
                    rising_ = false, top_ = first_, bottom_ = up;
                    push_element(out, bar.time, top_ * box, bottom_ * box, bar.volume);
                }
                return true;
            }
            if (rising_) {
                if (lo > top_) {
                    top_ = lo;
                    extend_element(out.back(), top_ * box, bar.volume);
                } else if (up <= top_ - r) {
                    rising_ = false, top_ = top_ - 1, bottom_ = up;
                    push_element(out, bar.time, top_ * box, bottom_ * box, bar.volume);
                } else {
                    out.back().volume += bar.volume;
                }
            } else {
                if (up < bottom_) {
                    bottom_ = up;
                    extend_element(out.back(), bottom_ * box, bar.volume);
                } else if (lo >= bottom_ + r) {
                    rising_ = true, bottom_ = bottom_ + 1, top_ = lo;
                    push_element(out, bar.time, bottom_ * box, top_ * box, bar.volume);
                } else {
                    out.back().volume += bar.volume;
                }
            }
            return true;
        }
        case Kind::None:
        case Kind::HeikinAshi: return true;
    }
    return true;
}

bool build_bricks(std::span<const Bar> bars, const BarTransform& transform, std::vector<Bar>& out,
                  BrickCursor* cursor) {
    BrickBuilder builder(transform);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (cursor && i + 1 == bars.size()) {
            cursor->before_last = builder;
            cursor->elements_before_last = out.size();
            cursor->last_element = out.empty() ? std::nullopt : std::optional<Bar>(out.back());
        }
        if (!builder.add(bars[i], out)) return false;
    }
    if (cursor) cursor->after_last = builder;
    return true;
}

}  // namespace orv::app

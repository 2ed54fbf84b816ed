// Transform keys and parameters of the chart types that replace time bars.
#include "app/chart/mod/bar_transform.hpp"

#include "series/ta.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::app {
namespace {

// The shortest text that reads back to the box; a whole number keeps ".0" so
// that no box reads the same as the marker of an open box.
std::string box_text(const std::optional<double>& box) {
    if (!box) return "auto";
    std::string text = fmt::format("{}", *box);
    if (text.find_first_of(".eEna") == std::string::npos) text += ".0";
    return text;
}

double true_range(std::span<const series::Bar> bars, std::size_t i) {
    const series::Bar& b = bars[i];
    double tr = b.high - b.low;
    if (i == 0) return tr;
    const double prev = bars[i - 1].close;
    tr = series::nan_max(tr, std::fabs(b.high - prev));
    return series::nan_max(tr, std::fabs(b.low - prev));
}

double transform_box(const ChartStyle& style, std::span<const series::Bar> bars) {
    if (style.box_size && *style.box_size > 0.0) return *style.box_size;
    const std::size_t length = std::max<std::size_t>(style.atr_length, 1);
    const std::size_t n = bars.size();
    if (n == 0) return 1.0;
    const double newest = bars.back().close;
    const double fallback = std::isnan(newest) ? 1e-9 : std::max(std::fabs(newest) * 0.01, 1e-9);
    if (n <= length) return fallback;
    double atr = 0.0;
    for (std::size_t i = 0; i < length; ++i) atr += true_range(bars, i);
    atr /= double(length);
    const double k = 1.0 / double(length);
    for (std::size_t i = length; i < n; ++i) atr = atr * (1.0 - k) + true_range(bars, i) * k;
    return std::isfinite(atr) && atr > 0.0 ? atr : fallback;
}

// The least Renko box for `bars`: every brick needs a move of the close by
// one box, so the closes' total movement over the box (plus one) bounds the
// bricks; and the box must be large enough to change the price when added to it.
double least_renko_box(std::span<const series::Bar> bars) {
    double path = 0.0, largest = 0.0;
    std::optional<double> prev;
    for (const series::Bar& b : bars) {
        if (!std::isfinite(b.close)) continue;
        if (prev) path += std::fabs(b.close - *prev);
        prev = b.close;
        largest = std::max(largest, std::fabs(b.close));
    }
    const double by_count = path / double(kMaxBricks - 16);
    const double by_precision = std::ldexp(largest, -40);
    const double least = std::max(by_count, by_precision);
    return std::isfinite(least) ? least : std::numeric_limits<double>::max();
}

BarTransform renko_params(const ChartStyle& style, std::span<const series::Bar> bars, std::optional<double>* refused) {
    BarTransform t{BarTransform::Kind::Renko, transform_box(style, bars), 0};
    const double least = least_renko_box(bars);
    if (t.box < least) {
        if (refused && style.box_size && *style.box_size > 0.0) *refused = t.box;
        t.box = least;
    }
    return t;
}

}  // namespace

std::string refused_box_text(double refused, double used) {
    return fmt::format("A box of {} would make more than {} bricks; the chart uses {:.6g}.", refused,
                       fmt::group_digits(kMaxBricks), used);
}

std::string chart_bar_transform_key(const ChartStyle& style) {
    switch (style.kind) {
        case ChartType::HeikinAshi: return "ha";
        case ChartType::Renko: return fmt::format("Renko:{}:{}", box_text(style.box_size), style.atr_length);
        case ChartType::Kagi: return fmt::format("Kagi:{}:{}", box_text(style.box_size), style.atr_length);
        case ChartType::LineBreak: return fmt::format("lb{}", style.line_break);
        case ChartType::PointFigure:
            return fmt::format("pnf:{}:{}:{}", box_text(style.box_size), style.atr_length, style.pnf_reversal);
        default: return {};
    }
}

BarTransform bar_transform_params(const ChartStyle& style, std::span<const series::Bar> bars,
                                  std::optional<double>* refused_box) {
    using Kind = BarTransform::Kind;
    if (refused_box) refused_box->reset();
    switch (style.kind) {
        case ChartType::HeikinAshi: return {Kind::HeikinAshi, 0.0, 0};
        case ChartType::LineBreak: return {Kind::LineBreak, 0.0, std::max<std::uint64_t>(style.line_break, 1)};
        case ChartType::Renko: return renko_params(style, bars, refused_box);
        case ChartType::Kagi: return {Kind::Kagi, transform_box(style, bars), 0};
        case ChartType::PointFigure:
            return {Kind::PointFigure, transform_box(style, bars), std::max<std::uint64_t>(style.pnf_reversal, 1)};
        default: return {};
    }
}

}  // namespace orv::app

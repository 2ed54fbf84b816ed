/*
 * Shows a measurement between two points of time and price: a tinted box with arrows and a readout
 * over the main pane, and bands with tags on both axes. Times go through a bar index to an x and
 * prices through the main pane's scale, in the same way for both painters, so the axis bands line
 * up with the box. The readout text is worked out apart from any painting, from the bars and
 * number settings passed to it. Nothing is kept between calls.
 */
#include "app/chart/ui/measure.hpp"
#include "base/text.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/view/frame.hpp"
#include "app/chart/view/mapping.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/chart/view/small_painters.hpp"
#include "app/format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

constexpr Rgba kMeasureWhite{255, 255, 255, 255};
constexpr FontSpec kMeasureReadoutFont{FontFamily::Medium, 12.0f};
constexpr FontSpec kMeasureTimeFont{FontFamily::Medium, 11.5f};

// Equal prices count as a rise and give blue, the same test that later decides on which side of
// the box the readout goes.
Rgba measure_colour(const Measurement& m) { return m.p2 >= m.p1 ? rgb(0x2962FF) : rgb(0xF23645); }

// Each colour channel times k, with the given alpha (premultiplied by construction).
Rgba measure_tint(Rgba c, double k, std::uint8_t alpha) {
    // Rounds to the nearest whole value and caps at 255. In a premultiplied colour no channel may
    // exceed alpha, so k and alpha must be passed as a pair: 0.2 goes with 51, which is 0.2 times
    // 255, and 0.18 with 46.
    auto ch = [k](std::uint8_t v) { return std::uint8_t(std::min(255.0, double(v) * k + 0.5)); };
    return Rgba{ch(c.r), ch(c.g), ch(c.b), alpha};
}

double measure_index(const Chart& chart, std::int64_t t) {
    return time_to_bar_index(chart.bars, interval_ms_of(chart.tf), t);
}

// Splits at each newline and keeps empty pieces, so the result has at least one entry, even for an
// empty text.
std::vector<std::string> measure_lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto nl = text.find('\n', start);
        out.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

}  // namespace

// Ignores the sign and cuts off rather than rounds, with at most two units: 26 hours give "1d 2h",
// 90 minutes "1h 30m", and 59 seconds "0m". Once there is a full day, minutes are dropped.
std::string measure_span_text(std::int64_t ms) {
    const std::int64_t a = ms < 0 ? -ms : ms;
    const std::int64_t days = a / 86'400'000;
    const std::int64_t hours = a / 3'600'000;
    const std::int64_t h = hours % 24;
    const std::int64_t m = (a / 60'000) % 60;
    if (days >= 1) return h == 0 ? fmt::format("{}d", days) : fmt::format("{}d {}h", days, h);
    if (hours > 0) return m == 0 ? fmt::format("{}h", hours) : fmt::format("{}h {}m", hours, m);
    return fmt::format("{}m", m);
}

// Builds two or three lines: the change in price, percent and ticks, then bars and time, then the
// volume if there is any. From 100 to 95 with a tick of 0.5 the change is 5, the percentage -5 and
// the tick count 10, with the minus sign put before the first and the last.
std::string measure_readout_text(const Measurement& m, const MeasureTextInput& in) {
    const double delta = m.p2 - m.p1;
    const std::string_view sign = delta < 0.0 ? base::kMinusSign : "";
    const std::string change = format_grouped(std::fabs(delta), in.decimals);
    // A start price of zero has no percentage change, so 0 is shown instead of a division by zero.
    const std::string percent = format_signed_percent(m.p1 == 0.0 ? 0.0 : delta / m.p1 * 100.0);
    // A tick size that isn't positive gives 0 ticks. A result that isn't finite is replaced by the
    // missing-value text below.
    const double ticks = in.tick > 0.0 ? std::fabs(std::round(delta / in.tick)) : 0.0;
    const std::string tick_text = std::isfinite(ticks) ? format_grouped(ticks, 0) : std::string(kMissing);

    const double i1 = time_to_bar_index(in.bars, in.interval_ms, m.t1);
    const double i2 = time_to_bar_index(in.bars, in.interval_ms, m.t2);
    // The bar count keeps its sign, so measuring backwards in time gives a negative number,
    // whereas the time span beside it has none.
    const auto bars = std::int64_t(std::round(i2 - i1));
    double volume = 0.0;
    if (!in.bars.empty()) {
        // The range is cut to bars that exist, and one wholly before or after the data leaves lo
        // above hi, so the loop doesn't run. Both end bars add their volume: from index 3 to 6 the
        // count says 3 bars but four volumes are summed.
        const double lo = std::max(std::round(std::min(i1, i2)), 0.0);
        const double hi = std::min(std::round(std::max(i1, i2)), double(in.bars.size() - 1));
        for (double i = lo; i <= hi; i += 1.0) {
            const double v = in.bars[std::size_t(i)].volume;
            // One volume that isn't a finite number would otherwise spoil the whole sum.
            if (std::isfinite(v)) volume += v;
        }
    }
    std::string text = fmt::format("{}{} ({}) {}{}\n{} bars, {}", sign, change, percent, sign, tick_text, bars,
                                   measure_span_text(m.t2 - m.t1));
    if (volume > 0.0)
        text += "\nVol " + format_large_number(volume, in.indian ? MarketGroup::India : MarketGroup::Ordinary);
    return text;
}

void paint_measure_axes(Painter& painter, const Chart& chart, const PaneFrame& frame, const Measurement& m) {
    // frame.main() needs a pane, so an empty frame has to leave here, before the next line.
    if (m.phase == Measurement::Phase::None || frame.panes.empty()) return;
    const PaneLayout& main = frame.main();
    const Rgba colour = measure_colour(m);
    const Rgba band = measure_tint(colour, 0.18, 46);
    const float y1 = main.scale.price_to_y(m.p1), y2 = main.scale.price_to_y(m.p2);
    const float x1 = frame.view.index_to_x(measure_index(chart, m.t1));
    const float x2 = frame.view.index_to_x(measure_index(chart, m.t2));
    const float axis_l = frame.plot.max.x, axis_r = frame.plot.max.x + frame.axis_width;

    // Both edges are clamped, so a measurement partly out of view gets a band only for its visible
    // part, and one wholly out of view a band without height.
    const float top = std::clamp(std::min(y1, y2), main.rect.min.y, main.rect.max.y);
    const float bottom = std::clamp(std::max(y1, y2), main.rect.min.y, main.rect.max.y);
    painter.rect_filled({{axis_l, top}, {axis_r, bottom}}, band, 0.0f);
    const float left = std::max(std::min(x1, x2), frame.plot.min.x);
    const float right = std::min(std::max(x1, x2), frame.plot.max.x);
    if (left < right) painter.rect_filled({{left, frame.plot.max.y}, {right, frame.time_axis.max.y}}, band, 0.0f);

    const std::uint8_t decimals = chart_price_decimals(chart);
    const FontSpec price_font{FontFamily::Medium, frame.axis_font.size - 0.5f};
    for (const auto& [y, p] : {std::pair{y1, m.p1}, std::pair{y2, m.p2}}) {
        // The band is cut at the pane's edge, but a tag is left out altogether if its price is out
        // of view, since at the edge it would point to the wrong price. The time tags below follow
        // the same rule.
        if (y < main.rect.min.y || y > main.rect.max.y) continue;
        painter.rect_filled({{axis_l + 1.0f, y - 9.0f}, {axis_r - 1.0f, y + 9.0f}}, colour, 3.0f);
        paint_text_at(painter, {axis_l + 8.0f, y}, 0.0f, 0.5f, price_font, kMeasureWhite, format_decimals(p, decimals));
    }
    const float mid = (frame.time_axis.min.y + frame.time_axis.max.y) * 0.5f;
    for (const auto& [x, t] : {std::pair{x1, m.t1}, std::pair{x2, m.t2}}) {
        if (x < frame.plot.min.x || x > frame.plot.max.x) continue;
        const std::string text = format_bar_time(t, chart.tf.unit, chart.display_zone);
        const float w = painter.text_size(kMeasureTimeFont, text).x + 16.0f;
        painter.rect_filled({{x - w * 0.5f, mid - 10.0f}, {x + w * 0.5f, mid + 10.0f}}, colour, 3.0f);
        paint_text_at(painter, {x, mid}, 0.5f, 0.5f, kMeasureTimeFont, kMeasureWhite, text);
    }
}

void paint_measure_overlay(Painter& painter, const Chart& chart, const PaneFrame& frame, const Measurement& m) {
    if (m.phase == Measurement::Phase::None || frame.panes.empty()) return;
    const PaneLayout& main = frame.main();
    const Rgba colour = measure_colour(m);
    const float y1 = main.scale.price_to_y(m.p1), y2 = main.scale.price_to_y(m.p2);
    const float x1 = frame.view.index_to_x(measure_index(chart, m.t1));
    const float x2 = frame.view.index_to_x(measure_index(chart, m.t2));
    const Rect box{{std::min(x1, x2), std::min(y1, y2)}, {std::max(x1, x2), std::max(y1, y2)}};

    // The box and arrows use unclamped coordinates and may reach far outside the pane. The clip
    // must be undone by the pop_clip at the end, so don't add a return in between.
    painter.push_clip(main.rect);
    painter.rect_filled(box, measure_tint(colour, 0.2, 51), 0.0f);
    const Vec2 c = box.center();
    // The arrows run from the first point to the second and not between the sorted corners of the
    // box, so that they show the direction of the measurement.
    paint_arrow(painter, 1.0f, colour, {c.x, y1}, {c.x, y2});
    paint_arrow(painter, 1.0f, colour, {x1, c.y}, {x2, c.y});

    const MeasureTextInput in{chart.bars, interval_ms_of(chart.tf), chart_price_decimals(chart), chart.symbol.tick_size,
                              display_flag(number_style_group(chart.symbol))};
    const std::vector<std::string> lines = measure_lines(measure_readout_text(m, in));
    float text_w = 0.0f, text_h = 0.0f;
    for (const std::string& l : lines) {
        const Vec2 s = painter.text_size(kMeasureReadoutFont, l);
        text_w = std::max(text_w, s.x);
        text_h += s.y;
    }
    const float w = text_w + 20.0f, h = text_h + 12.0f;
    float left = c.x - w * 0.5f;
    // Shifts the centred readout to stay 4 units inside the plot: with the plot starting at 0, a
    // left edge of -20 becomes 4. The right edge is corrected last, so a readout wider than the
    // plot keeps to the right margin.
    left += std::max(frame.plot.min.x + 4.0f - left, 0.0f);
    left -= std::max(left + w - (frame.plot.max.x - 4.0f), 0.0f);
    const float above = box.min.y - 8.0f - h, below = box.max.y + 8.0f;
    const bool above_fits = above >= main.rect.min.y;
    const bool below_fits = below + h <= main.rect.max.y;
    // Used when the readout fits neither above nor below the box: it then lies near the top of the
    // pane, over the box if need be. A rise tries above first and a fall below, on the side the
    // price moved to.
    float top = main.rect.min.y + 6.0f;
    if (m.p2 >= m.p1) {
        if (above_fits) top = above;
        else if (below_fits) top = below;
    } else {
        if (below_fits) top = below;
        else if (above_fits) top = above;
    }
    painter.rect_filled({{left, top}, {left + w, top + h}}, colour, 4.0f);
    // Half of the 12 units added to the height, so the lines sit evenly between top and bottom.
    float y = top + 6.0f;
    for (const std::string& l : lines) {
        const Vec2 s = painter.text_size(kMeasureReadoutFont, l);
        painter.text({left + (w - s.x) * 0.5f, y}, kMeasureReadoutFont, kMeasureWhite, l);
        y += s.y;
    }
    painter.pop_clip();
}

}  // namespace orv::app

/*
 * Lays out and paints the text boxes of label-like drawings, and paints table drawings. The layout
 * picks the anchor, builds and wraps the text and places the box in the pane; it uses the painter
 * only to measure. The box painters inset the text by 6 and 3 pixels, half of the 12 and 6 the
 * layout adds to the measured size, so these numbers must change together. Tables don't use that
 * layout: their grid comes from the rectangle passed in.
 */
#include "app/chart/draw/labels.hpp"

#include "app/chart/mod/drawing_tools.hpp"
#include "app/chart/view/small_painters.hpp"

#include "app/format.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

// Returns a view into the given text, so it must not outlive that text. A text of blanks only
// comes back empty and is treated below as no text.
std::string_view trimmed(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

// A word wider than the width stands on a line of its own.
std::optional<DrawingLabel> drawing_label_layout(const Drawing& d, const PaneMapping& m, const Painter& painter) {
    if (d.pts.empty()) return std::nullopt;
    // These three tools have their box at the second anchor and the place they refer to at the
    // first.
    const bool second = d.tool == DrawTool::PriceNote || d.tool == DrawTool::Callout || d.tool == DrawTool::Signpost;
    if (second && d.pts.size() < 2) return std::nullopt;
    const Anchor& at = d.pts[second ? 1 : 0];
    const Vec2 label = m.time_price_to_screen(at.t, at.p);
    const float x_first = m.view.index_to_x(m.time_to_bar_index(d.pts[0].t));
    const Rect pane = m.rect;
    // A signpost stands on the bar of its first anchor and takes only its height from the second,
    // so that bar decides whether it is in view.
    const float ref_x = d.tool == DrawTool::Signpost ? x_first : label.x;
    // Written as a negation so that a NaN coordinate also gives no label.
    if (!(ref_x >= pane.min.x && ref_x <= pane.max.x && label.y >= pane.min.y && label.y <= pane.max.y))
        return std::nullopt;

    const std::string_view text = trimmed(d.text);
    std::string shown;
    // The first anchor's price is used even for a price note, whose box stands at the second.
    const std::string price = format_decimals(d.pts[0].p, m.decimals);
    switch (d.tool) {
        case DrawTool::PriceNote: shown = text.empty() ? price : price + "\n" + std::string(text); break;
        case DrawTool::Callout:
        case DrawTool::Signpost:
        case DrawTool::Note:
        case DrawTool::Pin:
        case DrawTool::Comment:
            shown = text.empty() ? std::string(drawing_tool_label(d.tool)) : std::string(text);
            break;
        case DrawTool::SocialPost: {
            const std::string caption = reference_link_label(d.reference);
            shown = text.empty() ? caption : caption + "\n" + std::string(text);
            break;
        }
        default: shown = price; break;
    }
    DrawingLabel out;
    out.font = {FontFamily::Medium, float(d.style.font)};
    const bool wraps = d.tool != DrawTool::PriceLabel;
    // Wraps at the pane's width less 12, kept between 1 and 240: a pane of 200 gives 188, one of
    // 400 gives 240. The price label passes 0, as it isn't wrapped.
    wrap_text_lines(painter, out.font, shown, wraps ? std::min(std::max(pane.width() - 12.0f, 1.0f), 240.0f) : 0.0f,
                    out.lines);
    Vec2 size{};
    for (const std::string& l : out.lines) {
        const Vec2 s = painter.text_size(out.font, l);
        size.x = std::max(size.x, s.x);
        size.y += s.y;
    }
    size = {size.x + 12.0f, size.y + 6.0f};
    float left, top;
    if (d.tool == DrawTool::Signpost) {
        // Centred on the bar, then pushed inside the pane. The left edge is applied last, so a box
        // wider than the pane keeps the start of its text in view.
        left = std::max(std::min(x_first - size.x / 2.0f, pane.max.x - size.x), pane.min.x);
        const float foot = m.scale.price_to_y(d.pts[0].p);
        // The box goes on the side of the point away from the foot. Y grows downwards: with the
        // point at 100, the foot at 150 and a height of 20, the top is 76.
        top = label.y <= foot ? label.y - size.y - 4.0f : label.y + 4.0f;
        out.point = {x_first, label.y};
    } else {
        const float gap = d.tool == DrawTool::Pin || d.tool == DrawTool::Comment ? 12.0f : 5.0f;
        // The box goes to the right of the point if it fits, otherwise to the left. With a gap of
        // 5, a width of 80 and a pane ending at 300, a point at 100 gives 105 and a point at 280
        // gives 195.
        left = pane.max.x >= label.x + gap + size.x ? label.x + gap : std::max(label.x - gap - size.x, pane.min.x);
        top = std::max(std::min(label.y - size.y / 2.0f, pane.max.y - size.y), pane.min.y);
        out.point = label;
    }
    out.box = {{left, top}, {left + size.x, top + size.y}};
    return out;
}

void paint_label_text(Painter& painter, const DrawingLabel& label, Rgba colour) {
    paint_text_galley(painter, {label.box.min.x + 6.0f, label.box.min.y + 3.0f}, {label.lines, label.font, colour});
}

void paint_rounded_rect(Painter& painter, Rect box, std::span<const std::string> lines, FontSpec font, Rgba fill,
                        DrawStroke stroke) {
    painter.rect_filled(box, fill, 4.0f);
    painter.rect_stroke(box, stroke.colour, 4.0f, stroke.width);
    paint_text_galley(painter, {box.min.x + 6.0f, box.min.y + 3.0f}, {lines, font, Rgba{255, 255, 255, 255}});
}

void paint_table_drawing(Painter& painter, Rect clip, const Drawing& d, Rect r, DrawStroke stroke, Rgba fill) {
    if (!(r.max.x > r.min.x && r.max.y > r.min.y)) return;
    if (r.max.x < clip.min.x || r.min.x > clip.max.x || r.max.y < clip.min.y || r.min.y > clip.max.y) return;
    std::size_t rows = 2, cols = 2;
    if (d.table) {
        const auto& t = d.table->rows;
        rows = t.empty() ? 1 : std::min<std::size_t>(t.size(), 8);
        // The first row sets the number of columns: further cells of a longer row aren't shown,
        // and a shorter row leaves blanks. Without table data the grid stays 2 by 2 and empty.
        cols = t.empty() || t.front().empty() ? 1 : std::min<std::size_t>(t.front().size(), 8);
    }
    painter.rect_filled(r, fill, 0.0f);
    auto y_at = [&](std::size_t i) {
        return (1.0f - float(i) / float(rows)) * r.min.y + float(i) / float(rows) * r.max.y;
    };
    auto x_at = [&](std::size_t j) {
        return (1.0f - float(j) / float(cols)) * r.min.x + float(j) / float(cols) * r.max.x;
    };
    for (std::size_t i = 0; i <= rows; ++i)
        stroke_styled_polyline(painter, clip, {r.min.x, y_at(i)}, {r.max.x, y_at(i)}, stroke, d.style.line);
    for (std::size_t j = 0; j <= cols; ++j)
        stroke_styled_polyline(painter, clip, {x_at(j), r.min.y}, {x_at(j), r.max.y}, stroke, d.style.line);
    if (!d.table) return;
    const FontSpec font{FontFamily::Proportional, float(d.style.font)};
    for (std::size_t i = 0; i < rows && i < d.table->rows.size(); ++i) {
        const auto& row = d.table->rows[i];
        const float top = y_at(i) + 3.0f, bottom = y_at(i + 1) - 3.0f;
        for (std::size_t j = 0; j < cols && j < row.size(); ++j) {
            if (row[j].empty()) continue;
            const float left = x_at(j) + 3.0f, right = x_at(j + 1) - 3.0f;
            // A cell that the padding of 3 pixels a side uses up gets no text.
            if (!(bottom > top && right > left)) continue;
            const Rect cell{{std::max(left, clip.min.x), std::max(top, clip.min.y)},
                            {std::min(right, clip.max.x), std::min(bottom, clip.max.y)}};
            if (!(cell.max.x > cell.min.x && cell.max.y > cell.min.y)) continue;
            painter.push_clip(cell);
            // Placed by the unclipped cell, so the text doesn't shift as the table slides out of
            // the pane.
            paint_aligned_text(painter, {left, (top + bottom) / 2.0f}, kAlignLeftCentre, font, Rgba{255, 255, 255, 255},
                               row[j]);
            painter.pop_clip();
        }
    }
}

}  // namespace orv::app

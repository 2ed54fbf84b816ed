// Price lines on the chart: geometry, their controls and their painting.
#include "app/chart/ui/price_lines.hpp"

#include "core/tick.hpp"

#include "app/chart/view/frame.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/theme.hpp"
#include "app/ui/input.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {
namespace {

constexpr FontSpec kPriceLineFont{FontFamily::Proportional, 11.0f};
constexpr Rgba kPriceLineText{255, 255, 255, 255};

// Solid and ShortDashed are drawn here with plain segments. The other two go through
// paint_dashed_segment, which takes the style from LineStyle.
void stroke_price_line(Painter& painter, const Rect& pane, float y, Rgba colour, PriceLineStroke stroke) {
    switch (stroke) {
        case PriceLineStroke::Solid: painter.line({pane.min.x, y}, {pane.max.x, y}, colour, 1.0f); break;
        case PriceLineStroke::Dashed:
            paint_dashed_segment(painter, pane.min.x, pane.max.x, y, 1.0f, colour, LineStyle::Dashed);
            break;
        case PriceLineStroke::Dotted:
            paint_dashed_segment(painter, pane.min.x, pane.max.x, y, 1.0f, colour, LineStyle::Dotted);
            break;
        case PriceLineStroke::ShortDashed:
            // One step of 9 covers a dash of 5 and its gap, so a pane 20 wide gets dashes at 0 to
            // 5, 9 to 14 and 18 to 20. The last one is cut at the pane's edge.
            for (float x = pane.min.x; x < pane.max.x; x += 9.0f)
                painter.line({x, y}, {std::min(x + 5.0f, pane.max.x), y}, colour, 1.0f);
            break;
    }
}

}  // namespace

std::optional<PriceLineGeometry> price_line_geometry(const Painter& painter, const PaneLayout& main,
                                                     const PriceLine& line, const PriceLineDrag& drag,
                                                     std::span<const Rect> legend) {
    if (main.percent && !line.on_percent_scale) return std::nullopt;
    double price = line.price;
    // The drag's price stands in for the stored one, so line and pill follow the pointer before
    // anything is committed. Ids are unique only within a kind, hence the test for `drop`: a fixed
    // line with the same id stays put.
    if (line.drop && drag && drag->first == line.id) price = drag->second;
    const float y = std::clamp(main.scale.price_to_y(price), -1e6f, 1e6f);
    // Written as a negated test so that a NaN y, which fails both comparisons, also yields no
    // geometry.
    if (!(y >= main.rect.min.y && y <= main.rect.max.y)) return std::nullopt;
    if (line.label.empty()) return PriceLineGeometry{y, {}, {}, price};
    const Vec2 size = painter.text_size(kPriceLineFont, line.label);
    const float h = size.y + 4.0f;
    // A label 40 wide and 12 high gives h = 16 and a width of 40 + 10 + 2 + 16 = 68.
    const float width = size.x + 10.0f + 2.0f + h;  // the pill and its close button
    float x = main.rect.min.x + 8.0f;
    // The legend is painted over the panes: a pill under one of its rows moves right of it.
    for (bool moved = true; moved;) {
        // Another pass follows each move, because the new place may lie under a row already looked
        // at. It ends: a row only counts while its right edge plus 8 is beyond x, and x never goes
        // back.
        moved = false;
        for (const Rect& row : legend)
            if (row.max.x + 8.0f > x && row.min.x < x + width && row.min.y < y + h * 0.5f && row.max.y > y - h * 0.5f) {
                x = row.max.x + 8.0f;
                moved = true;
            }
    }
    const Rect pill{{x, y - size.y * 0.5f - 2.0f}, {x + size.x + 10.0f, y + size.y * 0.5f + 2.0f}};
    const Rect close{{pill.max.x + 2.0f, pill.min.y}, {pill.max.x + 2.0f + h, pill.min.y + h}};
    return PriceLineGeometry{y, pill, close, price};
}

bool price_line_controls(const Painter& painter, const PaneLayout& main, std::span<const PriceLine> lines,
                         PriceLineDrag& drag, double tick, std::uint64_t chart_key, std::vector<PaneAction>& actions,
                         std::span<const Rect> legend) {
    bool hovered = false;
    int pill = -1;  // the pills' widgets are told apart by their place among the pills
    // Bare lines have nothing to press, so a chart with no labels leaves before any key is
    // formatted.
    if (std::ranges::none_of(lines, [](const PriceLine& m) { return !m.label.empty(); })) return false;
    const std::string close_key = fmt::format("price-line-x#{}", chart_key);
    const std::string tag_key = fmt::format("price-line-tag#{}", chart_key);
    for (const PriceLine& m : lines) {
        if (m.label.empty()) continue;
        // Counted before the visibility test, so a pill leaving the pane does not renumber the
        // ones after it and a drag in progress keeps its widget.
        ++pill;
        const auto g = price_line_geometry(painter, main, m, drag, legend);
        if (!g) continue;
        const Response x = interact(g->close, widget_id(close_key, pill), Sense::Click);
        if (x.hovered) {
            set_cursor(Cursor::PointingHand);
            hovered = true;
        }
        if (x.clicked) actions.push_back(m.close);
        if (!m.drop) continue;
        const Response tag = interact(g->pill, widget_id(tag_key, pill), Sense::Drag);
        if (tag.hovered || tag.dragged) {
            set_cursor(Cursor::ResizeVertical);
            hovered = true;
        }
        // Only `drag` changes while the pointer moves; the line's own price is left alone until
        // the release.
        if (tag.dragged && pointer_known()) {
            const double raw = main.scale.y_to_price(pointer_position().y);
            drag = std::make_pair(m.id, core::round_to_tick(raw, tick));
        }
        // Comes after the update above, so a release in the same frame sends the newest price.
        // Without the reset the line would go on being placed at the dragged price.
        if (tag.drag_stopped && drag && drag->first == m.id) {
            actions.push_back({*m.drop, m.id, drag->second});
            drag.reset();
        }
    }
    return hovered;
}

void paint_price_lines(Painter& painter, const ThemePalette& palette, const PaneLayout& main,
                       std::span<const PriceLine> lines, const PriceLineDrag& drag, std::span<const Rect> legend) {
    for (const PriceLine& m : lines) {
        // The same geometry call as in price_line_controls: given the same drag and legend, what
        // is painted and what can be pressed coincide.
        const auto g = price_line_geometry(painter, main, m, drag, legend);
        if (!g) continue;
        const Rgba colour = palette[m.colour];
        stroke_price_line(painter, main.rect, g->y, colour, m.stroke);
        if (m.label.empty()) continue;
        painter.rect_filled(g->pill, colour, 3.0f);
        painter.text({g->pill.min.x + 5.0f, g->pill.min.y + 2.0f}, kPriceLineFont, kPriceLineText, m.label);
        painter.rect_filled(g->close, palette[kRaised], 3.0f);
        painter.rect_stroke(g->close, colour, 3.0f, 1.0f);
        const Vec2 c = g->close.center();
        // Half the cross's side: a button 16 high gets a cross about 7 across.
        const float r = g->close.height() * 0.22f;
        painter.line({c.x - r, c.y - r}, {c.x + r, c.y + r}, palette[kStrongText], 1.2f);
        painter.line({c.x - r, c.y + r}, {c.x + r, c.y - r}, palette[kStrongText], 1.2f);
    }
}

}  // namespace orv::app

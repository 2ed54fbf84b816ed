// Paper lines on the chart: geometry, their controls and their painting.
#include "app/paper/chart_lines.hpp"

#include "app/chart/view/frame.hpp"
#include "app/chart/ui/pane.hpp"
#include "app/ui/input.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {
namespace {

// Places, operates and paints one horizontal line per paper mark in the main pane. The controls
// and the painting take their rectangles from the same geometry function, so what is drawn matches
// what can be hit as long as both get the same pane, drag and legend. The drag value is the state
// they share: the controls write a snapped price into it and the geometry shows the line there.
// The order itself is not changed here; releasing the pill only queues a move action for the
// caller.
constexpr FontSpec kPaperLineFont{FontFamily::Proportional, 11.0f};
constexpr Rgba kPaperLineText{255, 255, 255, 255};

}  // namespace

std::optional<PaperLineGeometry> paper_line_geometry(const Painter& painter, const PaneLayout& main,
                                                     const PaperMark& mark, const PaperDrag& drag,
                                                     std::span<const Rect> legend) {
    if (main.percent) return std::nullopt;  // lines are prices; a percent scale has none
    double price = mark.price;
    // Only an order takes the dragged price, so the position's line stays put even if its id
    // equals the dragged one.
    if (mark.order && drag && drag->first == mark.id) price = drag->second;
    const float y = std::clamp(main.scale.price_to_y(price), -1e6f, 1e6f);
    if (y < main.rect.min.y || y > main.rect.max.y) return std::nullopt;
    const Vec2 size = painter.text_size(kPaperLineFont, mark.label);
    const float h = size.y + 4.0f;
    // This width covers both parts, so the legend test below clears the button too. Text 60 wide
    // and 14 high gives h = 18 and a width of 60 + 10 + 2 + 18 = 90.
    const float width = size.x + 10.0f + 2.0f + h;  // the pill and its close button
    float x = main.rect.min.x + 8.0f;
    // The legend is painted over the panes: a pill under one of its rows moves right of it.
    for (bool moved = true; moved;) {
        moved = false;
        for (const Rect& row : legend)
            if (row.max.x + 8.0f > x && row.min.x < x + width && row.min.y < y + h * 0.5f && row.max.y > y - h * 0.5f) {
                // Afterwards x equals this row's right edge plus 8, which the test no longer
                // counts as overlapping, so each row can push the pill once at most and the loop
                // ends. The rows are gone through again because the new place may lie under one
                // already passed.
                x = row.max.x + 8.0f;
                moved = true;
            }
    }
    const Rect pill{{x, y - size.y * 0.5f - 2.0f}, {x + size.x + 10.0f, y + size.y * 0.5f + 2.0f}};
    const Rect close{{pill.max.x + 2.0f, pill.min.y}, {pill.max.x + 2.0f + h, pill.min.y + h}};
    return PaperLineGeometry{y, pill, close, price};
}

bool paper_line_controls(const Painter& painter, const PaneLayout& main, std::span<const PaperMark> marks,
                         PaperDrag& drag, double tick, std::uint64_t chart_key, std::vector<PaneAction>& actions,
                         std::span<const Rect> legend) {
    const double step = tick > 0.0 ? tick : 0.01;
    bool hovered = false;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const PaperMark& m = marks[i];
        const auto g = paper_line_geometry(painter, main, m, drag, legend);
        if (!g) continue;
        // The chart key keeps widgets of the same mark index on two charts apart.
        const std::string key = fmt::format("#{}", chart_key);
        const Response x = interact(g->close, widget_id("paper-x" + key, int(i)), Sense::Click);
        if (x.hovered) {
            set_cursor(Cursor::PointingHand);
            hovered = true;
        }
        if (x.clicked)
            actions.push_back(m.order ? PaneAction{PaneActionKind::CancelPaperOrder, m.id}
                                      : PaneAction{PaneActionKind::ClosePaperPosition, 0});
        if (!m.order) continue;
        const Response tag = interact(g->pill, widget_id("paper-tag" + key, int(i)), Sense::Drag);
        if (tag.hovered || tag.dragged) {
            set_cursor(Cursor::ResizeVertical);
            hovered = true;
        }
        if (tag.dragged && pointer_known()) {
            const double raw = main.scale.y_to_price(pointer_position().y);
            // Snaps to whole steps: 101.37 with a step of 0.05 gives round(2027.4) = 2027, so
            // 101.35.
            drag = std::make_pair(m.id, std::round(raw / step) * step);
        }
        // The id check keeps another order's pill from ending this drag, and a release with no
        // price recorded queues nothing. The reset comes last because the action still reads the
        // price.
        if (tag.drag_stopped && drag && drag->first == m.id) {
            actions.push_back({PaneActionKind::MovePaperOrder, m.id, drag->second});
            drag.reset();
        }
    }
    return hovered;
}

void paint_paper_lines(Painter& painter, const ThemePalette& palette, const PaneLayout& main,
                       std::span<const PaperMark> marks, const PaperDrag& drag, std::span<const Rect> legend) {
    for (const PaperMark& m : marks) {
        const auto g = paper_line_geometry(painter, main, m, drag, legend);
        if (!g) continue;
        const Rgba colour = palette[m.long_side ? kUp : kDown];
        if (m.order) {
            // Working orders are dashed; the position is one solid line.
            for (float x = main.rect.min.x; x < main.rect.max.x; x += 9.0f)
                painter.line({x, g->y}, {std::min(x + 5.0f, main.rect.max.x), g->y}, colour, 1.0f);
        } else {
            painter.line({main.rect.min.x, g->y}, {main.rect.max.x, g->y}, colour, 1.0f);
        }
        painter.rect_filled(g->pill, colour, 3.0f);
        painter.text({g->pill.min.x + 5.0f, g->pill.min.y + 2.0f}, kPaperLineFont, kPaperLineText, m.label);
        painter.rect_filled(g->close, palette[kRaised], 3.0f);
        painter.rect_stroke(g->close, colour, 3.0f, 1.0f);
        const Vec2 c = g->close.center();
        const float r = g->close.height() * 0.22f;
        painter.line({c.x - r, c.y - r}, {c.x + r, c.y + r}, palette[kStrongText], 1.2f);
        painter.line({c.x - r, c.y + r}, {c.x + r, c.y - r}, palette[kStrongText], 1.2f);
    }
}

}  // namespace orv::app

/*
 * Paints a strategy's trades, fills and open position over the price bars, in that order, so later
 * marks lie on earlier ones. Prices and bar indices become screen points through the view and
 * scale in MarksView, and whatever lies outside the visible bars is skipped early. Dashed lines
 * are first cut to the pane, so a long trade costs only its visible dashes. Labels go through
 * MarkLabels, which is emptied once per call and then records the height used per bar and side and
 * the boxes already drawn.
 */
#include "app/chart/ui/strategy_marks.hpp"

#include "app/chart/view/mapping.hpp"
#include "engine/strategy_run.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orv::app {

namespace {

// The part of a..b inside `clip` as fractions of the segment (Liang-Barsky);
// false when none of it is inside.
bool clip_mark_segment(Vec2 a, Vec2 b, Rect clip, float& t0, float& t1) {
    // With a.x = 0, b.x = 100 and a clip from 20 to 60, the x axis raises t0 to 0.2 and lowers t1
    // to 0.6.
    t0 = 0.0f;
    t1 = 1.0f;
    const float d[2]{b.x - a.x, b.y - a.y};
    const float lo[2]{a.x - clip.min.x, a.y - clip.min.y};
    const float hi[2]{clip.max.x - a.x, clip.max.y - a.y};
    for (int k = 0; k < 2; ++k) {
        for (const auto& [p, q] : {std::pair{-d[k], lo[k]}, std::pair{d[k], hi[k]}}) {
            // The segment runs parallel to this edge: it is either wholly outside it or not
            // limited by it, and dividing by p must be avoided.
            if (p == 0.0f) {
                if (q < 0.0f) return false;
                continue;
            }
            const float r = q / p;
            if (p < 0.0f) t0 = std::max(t0, r);
            else t1 = std::min(t1, r);
        }
    }
    return t0 <= t1;
}

// A dashed stroke from a to b: `dash` points drawn, `gap` points left out;
// only the dashes inside `clip` are handed to the painter, in step with the
// pattern that starts at a.
void paint_marks_dashes(Painter& painter, Vec2 a, Vec2 b, float dash, float gap, Rgba colour, Rect clip) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // The negated test also rejects NaN, and an infinite length would give the loop below no
    // usable end.
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    float t0 = 0.0f, t1 = 1.0f;
    if (!clip_mark_segment(a, b, clip, t0, t1)) return;
    const float ux = dx / length, uy = dy / length;
    const float period = dash + gap;
    const float end = t1 * length;
    // Starts on a whole period: with a period of 7 and the clip entered at 20, the first dash
    // starts at 14, so dashes do not crawl along the line as the view moves.
    for (float t = std::floor(t0 * length / period) * period; t < end; t += period) {
        const float e = std::min(t + dash, length);
        painter.line({a.x + ux * t, a.y + uy * t}, {a.x + ux * e, a.y + uy * e}, colour, 1.0f);
    }
}

MarkStack& mark_stack_of(std::vector<MarkStack>& stacks, std::uint64_t bar, bool buy) {
    // Searched from the back, where the latest stack is. The returned reference holds only until
    // the next stack is added.
    for (auto it = stacks.rbegin(); it != stacks.rend(); ++it)
        if (it->bar == bar && it->buy == buy) return *it;
    return stacks.push_back({bar, buy, 0.0f}), stacks.back();
}

}  // namespace

void paint_strategy_marks(Painter& painter, const engine::StrategyMarks& marks, std::span<const series::Bar> bars,
                          const MarksView& where, MarkLabels& labels) {
    // Both pointers are read unchecked, so the caller must set them.
    const BarView& view = *where.view;
    const PriceToY y_of(*where.scale);
    const auto first = std::uint64_t(where.first), last = std::uint64_t(where.last);
    const Rect reach = where.pane.expanded(4.0f);

    for (const engine::TradeMark& t : marks.trade_marks) {
        // Only trades wholly before or after the view are skipped; one that enters before it and
        // exits after it still crosses the pane.
        if (t.entry_bar_index > last || t.exit_bar_index < first) continue;
        const Vec2 a{view.index_to_x(double(t.entry_bar_index)), y_of(t.entry_price)};
        const Vec2 b{view.index_to_x(double(t.exit_bar_index)), y_of(t.exit_price)};
        paint_marks_dashes(painter, a, b, 4.0f, 3.0f, t.profitable ? kMarkTradeWon : kMarkTradeLost, reach);
    }

    labels.stacks.clear();
    labels.boxes.clear();
    const bool labelled = view.bar_spacing >= 6.0f;
    const FontSpec font{FontFamily::Proportional, 10.5f};
    for (const engine::FillMark& m : marks.fill_marks) {
        if (m.bar_index < first || m.bar_index > last || m.bar_index >= bars.size()) continue;
        const Rgba colour = m.buy ? kMarkBuyColour : kMarkSellColour;
        const float x = view.index_to_x(double(m.bar_index));
        const float y = y_of(m.price);
        // The triangle's tip sits on the fill price: a buy hangs below it pointing up, a sell
        // stands above it pointing down.
        const float side = m.buy ? 7.0f : -7.0f;
        const Vec2 tri[3]{{x, y}, {x + 5.0f, y + side}, {x - 5.0f, y + side}};
        painter.convex_filled(tri, colour);
        if (!labelled) continue;
        const Vec2 size = painter.text_size(font, m.text);
        const float box_h = size.y + 4.0f;
        MarkStack& stack = mark_stack_of(labels.stacks, m.bar_index, m.buy);
        const series::Bar& bar = bars[m.bar_index];
        // Buy labels stack downwards from the low, sell labels upwards from the high. With the low
        // at y 200 and boxes 17 high, the first buy label starts at 210 and the next at 229.
        const float top = m.buy ? y_of(bar.low) + 10.0f + stack.taken : y_of(bar.high) - 10.0f - box_h - stack.taken;
        const Rect box{{x - (size.x + 8.0f) * 0.5f, top}, {x + (size.x + 8.0f) * 0.5f, top + box_h}};
        const Rect& p = where.pane;
        if (box.max.x <= p.min.x || box.min.x >= p.max.x || box.max.y <= p.min.y || box.min.y >= p.max.y) continue;
        const auto under = [&](const Rect& r) {
            return box.min.x < r.max.x && r.min.x < box.max.x && box.min.y < r.max.y && r.min.y < box.max.y;
        };
        // Fills on neighbouring bars would print their labels over each
        // other; the one drawn first keeps its place, so a label does not
        // jump as the view scrolls, and its bar's next label takes the room.
        if (std::ranges::any_of(where.keep_clear, under) || std::ranges::any_of(labels.boxes, under)) continue;
        // Only a label that is drawn takes room; one left out above leaves the stack as it was.
        stack.taken += box_h + 2.0f;
        labels.boxes.push_back(box);
        painter.rect_filled(box, colour, 3.0f);
        painter.text({box.min.x + 4.0f, box.min.y + 2.0f}, font, Rgba{255, 255, 255, 255}, m.text);
    }

    if (marks.position_side != engine::kPositionFlat && std::isfinite(marks.position_price)) {
        const float y = y_of(marks.position_price);
        paint_marks_dashes(painter, {where.pane.min.x, y}, {where.plot_right, y}, 6.0f, 4.0f,
                           marks.position_side == engine::kPositionLong ? kMarkBuyColour : kMarkSellColour, reach);
    }
}

}  // namespace orv::app

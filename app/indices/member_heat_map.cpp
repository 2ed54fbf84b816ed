// The member heat map.
#include "app/indices/member_heat_map.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <fmt/format.h>

#include "app/format.hpp"
#include "app/logos/symbol_logo.hpp"
#include "app/ui/context.hpp"
#include "app/ui/input.hpp"
#include "engine/indices/treemap.hpp"

namespace orv::app {

using engine::indices::IndexMetric;

// A tone of 0 still counts as a tone and gets a tint; only an absent one leaves the plain surface.
Rgba heat_tile_fill(const ThemePalette& p, std::optional<float> tone) {
    const Rgba base = p[kRaised];
    if (!tone) return base;
    const Rgba target = sign_colour(p, *tone);
    // The share is 0.12 at a tone of 0 and 0.52 at 1 or -1, and stays at 1 from about 2.2 on.
    const float k = std::min(1.0f, std::abs(*tone) * 0.4f + 0.12f);
    return mix(base, target, k);
}

void paint_busy_arc(PanelEnv& env, Vec2 c, float radius, Rgba colour) {
    const double start = std::fmod(env.now * 5.0, 2.0 * std::numbers::pi);
    std::vector<Vec2> pts;
    for (int i = 0; i <= 16; ++i) {
        // Seventeen points span 270 degrees, so a quarter of the circle stays open and the turning
        // is visible.
        const double a = start + i * (1.5 * std::numbers::pi / 16.0);
        pts.push_back({c.x + radius * float(std::cos(a)), c.y + radius * float(std::sin(a))});
    }
    env.painter.polyline(pts, colour, 1.5f, false);
    // The angle depends on env.now, so the arc moves only if another frame is drawn; this asks for
    // about 30 a second.
    env.ui.request_repaint_after(1.0 / 30.0);
}

// The rows behind the tiles are read through their pointers without a check, so they must be
// non-null and live through the call.
std::optional<IndexPanelAction> member_heat_map(PanelEnv& env, const LogoState& logos, Rect area,
                                                std::span<const HeatTile> tiles, IndexMetric metric, bool loading) {
    // One response covers the whole area; the tile it belongs to is found from the pointer in the
    // loop below.
    const Response area_r = interact(area, widget_id("index-heat-map"), Sense::Click);
    std::vector<HeatTile> kept;
    // Dropping NaN, infinite, zero and negative weights keeps the total above zero for the
    // percentage in the tip.
    for (const HeatTile& t : tiles)
        if (std::isfinite(t.weight) && t.weight > 0.0) kept.push_back(t);
    // The arc shows only when nothing can be drawn; with one usable tile, loading changes nothing.
    if (kept.empty()) {
        if (loading) paint_busy_arc(env, area.center(), 10.0f, env.palette[kFaintText]);
        return std::nullopt;
    }
    // Largest first, ties in the caller's order. From here on kept, weights, column and rects
    // share one index, so none may be reordered alone.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const HeatTile& a, const HeatTile& b) { return a.weight > b.weight; });
    std::vector<double> weights, column;
    double total = 0.0;
    for (const HeatTile& t : kept) {
        weights.push_back(t.weight);
        column.push_back(t.row->metrics[metric]);
        total += t.weight;
    }
    const auto rects = engine::indices::treemap_layout(weights, {area.min.x, area.min.y, area.max.x, area.max.y});
    const Vec2 pointer = pointer_position();
    const ThemePalette& p = env.palette;
    std::optional<IndexPanelAction> out;
    ClipScope clip_area(env.painter, area);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto& t = rects[i];
        // An inset of 2 on each side leaves a gap of 4 between neighbours; a tile 4 or less across
        // vanishes and is skipped.
        const Rect r{{t.x0 + 2.0f, t.y0 + 2.0f}, {t.x1 - 2.0f, t.y1 - 2.0f}};
        const float w = r.width(), h = r.height();
        if (!(w > 0.0f && h > 0.0f)) continue;
        const IndexRow& row = *kept[i].row;
        const double value = column[i];
        // The tone is judged against column, which holds the kept tiles only, so dropped rows
        // don't influence the colours.
        env.painter.rect_filled(r, heat_tile_fill(p, engine::indices::metric_tone(metric, value, column)), 8.0f);
        const bool hovered = area_r.hovered && pointer.x >= r.min.x && pointer.x <= r.max.x && pointer.y >= r.min.y &&
                             pointer.y <= r.max.y;
        if (hovered) env.painter.rect_stroke(r, p[kWeakText], 8.0f, 1.5f);
        if (w > 50.0f && h > 34.0f) {
            // A tile of 105 by 60 gives min(105, 132) / 7 = 15 for the ticker and 11.7 for the
            // value.
            const float s = std::clamp(std::min(w, 2.2f * h) / 7.0f, 11.0f, 19.0f);
            const FontSpec tf{FontFamily::Semibold, s}, vf{FontFamily::Proportional, std::max(0.78f * s, 10.5f)};
            const std::string ticker = ellipsize_to_width(PainterTextMeasure(env.painter, tf), w - 14.0f, row.name);
            const std::string val = engine::indices::format_signed_change(metric, value);
            const Vec2 ts = env.painter.text_size(tf, ticker), vs = env.painter.text_size(vf, val);
            const Vec2 c = r.center();
            Vec2 tpos{c.x - ts.x * 0.5f, c.y - 0.55f * s - ts.y * 0.5f};
            Vec2 vpos{c.x - vs.x * 0.5f, c.y + 0.65f * s - vs.y * 0.5f};
            bool logo = w > 70.0f && h > 46.0f && row.symbol;
            if (logo) {
                const float top = std::min(tpos.y, vpos.y), bottom = std::max(tpos.y + ts.y, vpos.y + vs.y);
                const float left = std::min(tpos.x, vpos.x);
                // The logo needs the top left corner, 27 by 27. Text reaching into it moves down
                // as a pair, or the logo is given up: with the text top 12 below the tile's edge
                // the shift is 15, so its bottom must end at least 19 above the lower edge.
                const bool overlap = left <= r.min.x + 27.0f && top <= r.min.y + 27.0f;
                if (overlap) {
                    const float shift = r.min.y + 27.0f - top;
                    if (bottom + shift <= r.max.y - 4.0f) {
                        tpos.y += shift;
                        vpos.y += shift;
                    } else {
                        logo = false;
                    }
                }
            }
            if (logo)
                paint_symbol_logo(logos, env.painter, p.dark, *row.symbol, r.min.x + 16.0f, r.min.y + 16.0f, 8.0f);
            if (!ticker.empty()) env.painter.text(tpos, tf, p[kStrongText], ticker);
            env.painter.text(vpos, vf, p[kWeakText], val);
        }
        if (hovered) {
            // The share is of the kept weights: 3 and 1 read 75.0% and 25.0%. Tiles too small for
            // text still get this tip.
            const std::string tip =
                fmt::format("{}\n{:.1f}% of the map\n{}: {}", row.symbol ? row.symbol->id : row.name,
                            kept[i].weight / total * 100.0, engine::indices::metric_info(metric).label,
                            engine::indices::format_signed_change(metric, value));
            hover_text(area_r, tip);
            // A row whose action is std::monostate ignores the click, and so do the gaps between
            // tiles.
            if (area_r.clicked && !std::holds_alternative<std::monostate>(row.action)) out = row.action;
        }
    }
    clip_area.end();
    return out;
}

}  // namespace orv::app

/*
 * Lays out, colours, paints and hit-tests a grid of scores, and paints the legend that explains
 * its colours. heat_layout fixes the cell sizes once, and cells, edge labels and hover test all
 * work from them. heat_score_range gives the same bounds to the cells and the legend, so a colour
 * stands for the same score in both. NaN marks a cell that was not run: it gets a faint tint and
 * no text, is left out of the range, and can be hovered but not picked.
 */
#include "app/lab/heat_map_view.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/ui/context.hpp"
#include "app/widgets/widget_ui.hpp"
#include "engine/lab/param_range.hpp"
#include "engine/report_format.hpp"

namespace orv::app {

namespace {

constexpr FontSpec kHeatCellFont{FontFamily::Proportional, 10.5f};
constexpr FontSpec kHeatAxisFont{FontFamily::Proportional, 11.0f};
// Shared by heat_legend_width and paint_heat_legend, so the width asked for is the width painted.
constexpr float kHeatLegendBarWidth = 96.0f, kHeatLegendGap = 6.0f;

// How many cells lie from one label to the next so that labels stay at least `spacing` apart: 40
// over cells of 12 gives 3.33, rounded up to 4, which is 48 apart. The result is at least 1
// because the label loops advance by it.
std::size_t heat_label_step(float spacing, float cell) {
    if (!(cell > 0.0f)) return 1;
    return std::max<std::size_t>(1, std::size_t(std::ceil(spacing / cell)));
}

}  // namespace

HeatLayout heat_layout(Rect area, std::size_t nx, std::size_t ny) {
    HeatLayout l;
    l.plot = Rect{{area.min.x + 64.0f, area.min.y + 4.0f}, {area.max.x - 8.0f, area.max.y - 22.0f}};
    // The plot is already filled in on this early return, so `drawn` is what tells a caller
    // whether to paint, not the plot's size. It also keeps the divisions below from a zero count.
    if (l.plot.width() < 40.0f || l.plot.height() < 40.0f || nx == 0 || ny == 0) return l;
    l.drawn = true;
    l.cell_w = l.plot.width() / float(nx);
    l.cell_h = l.plot.height() / float(ny);
    l.x_label_step = heat_label_step(40.0f, l.cell_w);
    l.y_label_step = heat_label_step(16.0f, l.cell_h);
    return l;
}

Rect heat_cell_rect(const HeatLayout& l, std::size_t row, std::size_t col) {
    const float left = l.plot.min.x + float(col) * l.cell_w;
    // Screen y grows downwards while rows count upwards: with the plot's bottom at 200 and cells
    // 20 high, row 2 spans 140 to 160.
    const float bottom = l.plot.max.y - float(row) * l.cell_h;
    Rect r{{left, bottom - l.cell_h}, {left + l.cell_w, bottom}};
    // Larger cells give up half a unit on each side, which leaves a gap of 1 between neighbours.
    // Small cells touch, as gaps would take up too much of them.
    if (l.cell_w > 6.0f && l.cell_h > 6.0f)
        r = Rect{{r.min.x + 0.5f, r.min.y + 0.5f}, {r.max.x - 0.5f, r.max.y - 0.5f}};
    return r;
}

Rgba heat_cell_colour(const ThemePalette& palette, double score, double lo, double hi) {
    if (std::isnan(score)) return fade(palette[kStrongText], palette.dark ? 0.075f : 0.06f);
    // When all scores are equal they get the full accent. An infinite score can make this infinity
    // over infinity, which is NaN, and the next line turns that into the full accent too.
    double t = hi > lo ? (score - lo) / (hi - lo) : 1.0;
    t = std::clamp(std::isnan(t) ? 1.0 : t, 0.0, 1.0);
    // The lowest score keeps 12% of the accent so that it still stands out from the background. A
    // score of 5 between 0 and 10 gives t 0.5 and k 0.56, so a channel going from 40 to 200
    // becomes 130.
    const double k = 0.12 + 0.88 * t;
    const Rgba a = palette[kRaised];
    const Rgba b = palette[kAccent];
    auto channel = [k](std::uint8_t from, std::uint8_t to) {
        return std::uint8_t(std::clamp(std::round(double(from) + k * (double(to) - double(from))), 0.0, 255.0));
    };
    return Rgba{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), 255};
}

std::string heat_cell_text(double score) {
    if (std::isnan(score)) return {};
    // NaN has returned above, so this is reached with the infinities alone.
    if (!std::isfinite(score)) return "\u2014";
    return engine::format_signed_grouped(score, 1);
}

std::string heat_score_text(double score) {
    if (!std::isfinite(score)) return "\u2014";
    return engine::format_signed_grouped(score, 2);
}

std::string heat_hover_text(std::string_view x_name, std::string_view x_value, std::string_view y_name,
                            std::string_view y_value, std::string_view objective, double score) {
    const std::string value = std::isnan(score) ? std::string(kHeatNotRun) : heat_score_text(score);
    const std::string body =
        fmt::format("{} {} \u00b7 {} {}\n{}: {}", x_name, x_value, y_name, y_value, objective, value);
    // The body goes in as an argument and not as part of the pattern, so braces in a script's
    // input names are printed as they are.
    return fmt::format(fmt::runtime(kHeatClickHint), body);
}

std::optional<std::pair<double, double>> heat_score_range(const engine::HeatGrid& grid) {
    // The bounds start crossed over, and stay so when no number is met, which is how the empty
    // case is told below. Infinite scores do count towards the range.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& row : grid.cells)
        for (double s : row)
            if (!std::isnan(s)) {
                lo = std::min(lo, s);
                hi = std::max(hi, s);
            }
    if (lo > hi) return std::nullopt;
    return std::pair{lo, hi};
}

float heat_legend_width(const Painter& painter, const engine::HeatGrid& grid) {
    const auto range = heat_score_range(grid);
    if (!range) return 0.0f;
    // These parts mirror the steps in paint_heat_legend. A change to one needs the same change in
    // the other, or the scale is cut off or dropped too early.
    return painter.text_size(kHeatAxisFont, heat_score_text(range->first)).x + kHeatLegendGap + kHeatLegendBarWidth +
           kHeatLegendGap + painter.text_size(kHeatAxisFont, heat_score_text(range->second)).x;
}

void paint_heat_legend(Painter& painter, const ThemePalette& palette, Rect room, const engine::HeatGrid& grid) {
    const auto range = heat_score_range(grid);
    if (!range) return;
    const auto [lo, hi] = *range;
    bool not_run = false;
    for (const auto& row : grid.cells)
        not_run = not_run || std::ranges::any_of(row, [](double s) { return std::isnan(s); });
    const float cy = room.center().y;
    constexpr float kBarWidth = kHeatLegendBarWidth, kBarHeight = 10.0f, kGap = kHeatLegendGap;
    const std::string low = heat_score_text(lo), high = heat_score_text(hi);
    const Vec2 ls = painter.text_size(kHeatAxisFont, low), hs = painter.text_size(kHeatAxisFont, high);
    const Vec2 ns = painter.text_size(kHeatAxisFont, kHeatNotRun);
    const float scale_width = heat_legend_width(painter, grid);
    if (room.width() < scale_width) return;
    // The swatch is the first thing to go when room is short: it needs 26 plus its text on top of
    // the scale's own width.
    not_run = not_run && room.width() >= scale_width + kGap * 2.0f + kBarHeight + 4.0f + ns.x;
    const float swatch = not_run ? kGap * 2.0f + kBarHeight + 4.0f + ns.x : 0.0f;
    // Laid out from the right edge leftwards: [not run] high, bar, low.
    float x = room.max.x - swatch;
    if (not_run) {
        const Rect box{{x + kGap * 2.0f, cy - kBarHeight * 0.5f},
                       {x + kGap * 2.0f + kBarHeight, cy + kBarHeight * 0.5f}};
        painter.rect_filled(box, heat_cell_colour(palette, std::nan(""), lo, hi), 2.0f);
        painter.text({box.max.x + 4.0f, cy - ns.y * 0.5f}, kHeatAxisFont, palette[kFaintText], kHeatNotRun);
    }
    x -= hs.x;
    painter.text({x, cy - hs.y * 0.5f}, kHeatAxisFont, palette[kFaintText], high);
    x -= kGap + kBarWidth;
    const Rect bar{{x, cy - kBarHeight * 0.5f}, {x + kBarWidth, cy + kBarHeight * 0.5f}};
    constexpr int kSteps = 24;
    for (int i = 0; i < kSteps; ++i) {
        // Each slice takes the colour at its middle, so the first of the 24 shows t of about 0.02
        // and not 0. Neighbouring slices share an edge, which leaves no gaps in the bar.
        const double t = (double(i) + 0.5) / kSteps;
        const float x0 = bar.min.x + bar.width() * float(i) / kSteps,
                    x1 = bar.min.x + bar.width() * float(i + 1) / kSteps;
        painter.rect_filled({{x0, bar.min.y}, {x1, bar.max.y}}, heat_cell_colour(palette, lo + t * (hi - lo), lo, hi),
                            0.0f);
    }
    painter.rect_stroke(bar, palette[kBorder], 2.0f, 1.0f);
    x -= kGap + ls.x;
    painter.text({x, cy - ls.y * 0.5f}, kHeatAxisFont, palette[kFaintText], low);
}

std::optional<HeatPick> lab_heat_map_view(PanelEnv& env, Rect area, const engine::HeatGrid& grid,
                                          std::string_view x_name, std::string_view y_name,
                                          std::string_view objective) {
    const std::size_t nx = grid.xs.size(), ny = grid.ys.size();
    const HeatLayout l = heat_layout(area, nx, ny);
    if (!l.drawn) return std::nullopt;
    const Response r = interact(area, widget_id("lab-heat-map"), Sense::Click);
    const auto range = heat_score_range(grid);
    // Without a range every cell is NaN, and heat_cell_colour returns for those before it looks at
    // the bounds.
    const double lo = range ? range->first : 0.0, hi = range ? range->second : 0.0;
    const ThemePalette& p = env.palette;
    std::optional<HeatPick> hovered;
    const Vec2 pointer = pointer_position();
    // Rows and columns are also checked against the cells themselves, so a grid with fewer cells
    // than axis values is painted as far as it goes.
    for (std::size_t row = 0; row < ny && row < grid.cells.size(); ++row) {
        for (std::size_t col = 0; col < nx && col < grid.cells[row].size(); ++col) {
            const double s = grid.cells[row][col];
            const Rect cell = heat_cell_rect(l, row, col);
            env.painter.rect_filled(cell, heat_cell_colour(p, s, lo, hi), 0.0f);
            if (r.hovered && cell.contains(pointer)) {
                hovered = HeatPick{row, col};
                env.painter.rect_stroke(cell, p[kStrongText], 0.0f, 1.5f);
            }
            // Text is written where a cell has room for it. Smaller cells show their colour, and
            // the hover text gives the value.
            if (l.cell_h > 16.0f && l.cell_w > 46.0f && !std::isnan(s)) {
                const std::string t = heat_cell_text(s);
                env.painter.text(centred_text_pos(cell, env.painter.text_size(kHeatCellFont, t)), kHeatCellFont,
                                 p[kStrongText], t);
            }
        }
    }
    for (std::size_t i = 0; i < nx; i += l.x_label_step) {
        const std::string t = engine::lab_value_text(grid.xs[i]);
        const Vec2 s = env.painter.text_size(kHeatAxisFont, t);
        env.painter.text({l.plot.min.x + l.cell_w * (float(i) + 0.5f) - s.x * 0.5f, l.plot.max.y + 4.0f}, kHeatAxisFont,
                         p[kFaintText], t);
    }
    // Counted from the bottom like the rows in heat_cell_rect, so each label sits level with the
    // middle of its row.
    for (std::size_t j = 0; j < ny; j += l.y_label_step) {
        const std::string t = engine::lab_value_text(grid.ys[j]);
        const Vec2 s = env.painter.text_size(kHeatAxisFont, t);
        env.painter.text({l.plot.min.x - 6.0f - s.x, l.plot.max.y - (float(j) + 0.5f) * l.cell_h - s.y * 0.5f},
                         kHeatAxisFont, p[kFaintText], t);
    }
    if (!hovered) return std::nullopt;
    // The indices are in range because the loop above set them from a cell it had just read.
    const double score = grid.cells[hovered->row][hovered->col];
    hover_text(r, heat_hover_text(x_name, engine::lab_value_text(grid.xs[hovered->col]), y_name,
                                  engine::lab_value_text(grid.ys[hovered->row]), objective, score));
    // A cell that was not run still shows its hover text, but a click on it gives nothing. An
    // infinite score counts as scored.
    if (r.clicked && !std::isnan(score)) return hovered;
    return std::nullopt;
}

}  // namespace orv::app

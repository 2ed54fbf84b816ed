/*
 * Lays out and paints the yearly table in immediate mode. The layout picks the decimals and column
 * width from the measured texts, and painting reuses it for the header, the rows and the two
 * summary rows. One height function serves both the question whether rows scroll and the painting,
 * so the caller's gutter agrees with what is drawn. Columns 0 to 11 are months and 12 is the whole
 * year throughout.
 */
#include "app/seasonality/seasonality_table.hpp"

#include "app/seasonality/seasonality_data.hpp"
#include "app/widgets/side_text.hpp"
#include "app/ui/context.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/scroll_area.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace orv::app {

namespace {

constexpr float kSeasonRow = 30.0f;
constexpr FontSpec kSeasonCell{FontFamily::Proportional, 12.5f};
constexpr FontSpec kSeasonBold{FontFamily::Semibold, 12.5f};
constexpr std::array<std::string_view, 12> kSeasonMonthNames = {"January",   "February", "March",    "April",
                                                                "May",       "June",     "July",     "August",
                                                                "September", "October",  "November", "December"};

}  // namespace

std::string format_fixed_decimals(double v, int d) {
    if (!std::isfinite(v)) return "—";
    // Values that would round to zero are printed from a literal 0.0, which drops the sign: -0.004
    // at two decimals is under 0.005 and gives "0.00%", not "-0.00%".
    if (std::abs(v) < 0.5 * std::pow(10.0, -d)) return fmt::format("{:.{}f}%", 0.0, d);
    if (std::abs(v) >= 1000.0) return fmt::format("{:.0f}%", v);
    return fmt::format("{:.{}f}%", v, d);
}

// Measures each cell in the font it is painted with, as the bold year column runs wider than the
// months. Without rows the result is 0.
float seasonal_label_width(const Painter& painter, const std::vector<const series::SeasonalityRow*>& rows,
                           int decimals) {
    float w = 0.0f;
    for (const series::SeasonalityRow* r : rows)
        for (int c = 0; c < 13; ++c)
            w = std::max(w, painter
                                .text_size(c < 12 ? kSeasonCell : kSeasonBold,
                                           format_fixed_decimals(seasonal_cell(*r, c), decimals))
                                .x);
    return w;
}

SeasonTableLayout seasonal_table_layout(const Painter& painter, std::vector<const series::SeasonalityRow*> rows,
                                        float available_width) {
    SeasonTableLayout t;
    t.rows = std::move(rows);
    const float u = available_width - 4.0f;
    // The year column takes a tenth of the room, up to 84.
    t.year_w = std::min(u * 0.1f, 84.0f);
    const float fair = (u - t.year_w) / 13.0f;
    // Takes the most decimals whose widest text, plus 20 of padding, fits an even share. With 1004
    // available, u is 1000, the year column 84 and the share about 70.5: a widest text of 48 keeps
    // two decimals, while one of 55 needs 75 and makes it try one.
    t.decimals = seasonal_label_width(painter, t.rows, 2) + 20.0f <= fair   ? 2
                 : seasonal_label_width(painter, t.rows, 1) + 20.0f <= fair ? 1
                                                                            : 0;
    // Text width wins over the even share, so the total can exceed available_width; the caller
    // then scrolls sideways. When the share wins, the total is available_width - 4.
    t.col_w = std::max({seasonal_label_width(painter, t.rows, t.decimals) + 20.0f, fair, 52.0f});
    // Wide columns get full month names and the longer summary caption.
    t.wide = t.col_w >= 86.0f;
    t.width = t.year_w + 13.0f * t.col_w;
    return t;
}

namespace {

// The height the year rows show: all of them, or what the header and the two summary rows leave.
float seasonal_rows_height(std::size_t rows, float body_height) {
    // A body 300 tall leaves 210 after three fixed rows, so ten rows show seven at a time. At
    // least one row's height is kept however short the body is.
    return std::min(float(rows) * kSeasonRow, std::max(body_height - 3.0f * kSeasonRow, 30.0f));
}

}  // namespace

bool seasonal_rows_scroll(std::size_t rows, float body_height) {
    return float(rows) * kSeasonRow > seasonal_rows_height(rows, body_height);
}

ScrollView seasonality_table(UiContext& ui, Painter& painter, const ThemePalette& p, const SeasonTableLayout& t,
                             Vec2 origin, Rect view, float handle_right) {
    // Lies left of view.min.x when the table is scrolled sideways.
    const float left = origin.x;
    const Rgba grid = fade(p[kBorder], 0.7f);
    // Right edge of column k; numbers are anchored 10 inside it, so they line up whatever their
    // length.
    auto col_right = [&](int k) { return left + t.year_w + float(k + 1) * t.col_w; };
    auto grid_line = [&](float y) { painter.line({left, y}, {left + t.width, y}, grid, 1.0f); };
    // Header.
    float y = origin.y;
    float cy = y + kSeasonRow * 0.5f;
    text_at(painter, TextAnchor::Left, left + 12.0f, cy, kSeasonCell, p[kFaintText], "Date");
    for (int k = 0; k < 12; ++k)
        text_at(painter, TextAnchor::Right, col_right(k) - 10.0f, cy, kSeasonCell, p[kFaintText],
                t.wide ? kSeasonMonthNames[k] : kSeasonMonthNames[k].substr(0, 3));
    text_at(painter, TextAnchor::Right, col_right(12) - 10.0f, cy, kSeasonBold, p[kWeakText], "Year");
    y += kSeasonRow;
    grid_line(y);
    // Year rows, scrolled between the header and the summary rows.
    const float rows_h = seasonal_rows_height(t.rows.size(), view.max.y - origin.y);
    const Rect rows_view{{view.min.x, y}, {view.max.x, y + rows_h}};
    // The scroll area reaches out to handle_right, while the clip below ends at the view: the
    // gutter belongs to the handle and no row paints into it.
    ScrollView scroll = scroll_area(ui, widget_id("seasonal-rows"), {rows_view.min, {handle_right, rows_view.max.y}},
                                    float(t.rows.size()) * kSeasonRow, ScrollAxis::Vertical);
    // Cuts rows that are partly scrolled under the header or the summary rows.
    ClipScope clip_rows_view(painter, rows_view);
    float ry = y - scroll.offset;
    for (std::size_t i = 0; i < t.rows.size(); ++i, ry += kSeasonRow) {
        const Rect row{{left, ry}, {left + t.width, ry + kSeasonRow}};
        // Rows out of sight cost no text or hit test. The loop header advances ry, so skipping
        // keeps later rows in place.
        if (row.max.y < rows_view.min.y || row.min.y > rows_view.max.y) continue;
        const series::SeasonalityRow& r = *t.rows[i];
        const Response resp = interact(row, widget_id("seasonal-row", int(i)), Sense::Hover);
        const float rcy = row.center().y;
        text_at(painter, TextAnchor::Left, left + 12.0f, rcy, kSeasonCell, p[kWeakText], std::to_string(r.year));
        for (int k = 0; k < 13; ++k) {
            const double v = seasonal_cell(r, k);
            // Half a unit is left free on every side, so neighbouring fills do not touch.
            const Rect cell{{col_right(k) - t.col_w + 0.5f, row.min.y + 0.5f}, {col_right(k) - 0.5f, row.max.y - 0.5f}};
            // A missing value keeps the plain background and shows a dash; the year column gets
            // the stronger tint.
            if (std::isfinite(v))
                painter.rect_filled(cell, mix(p[kBackground], sign_colour(p, v), k < 12 ? 0.24f : 0.62f), 0.0f);
            text_at(painter, TextAnchor::Right, col_right(k) - 10.0f, rcy, k < 12 ? kSeasonCell : kSeasonBold,
                    std::isfinite(v) ? p[kStrongText] : p[kFaintText], format_fixed_decimals(v, t.decimals));
            // The two-decimal value is offered as a tip when the layout had to drop decimals.
            if (resp.hovered && t.decimals < 2 && std::isfinite(v) && pointer_known() &&
                cell.contains(pointer_position()))
                hover_text(resp, format_fixed_decimals(v, 2));
        }
        painter.line({left, row.max.y}, {left + t.width, row.max.y}, grid, 1.0f);
        // Stroked after the cells, whose fills would otherwise cover it.
        if (resp.hovered) painter.rect_stroke(row, p[kFaintText], 0.0f, 1.0f);
    }
    // Must end before the summary rows, which lie below the clipped area and would not show.
    clip_rows_view.end();
    // Continues from the visible height, not from ry, so the summary rows stand still while the
    // years scroll.
    y += rows_h;
    // Average row.
    const auto stats = seasonal_column_stats(t.rows);
    cy = y + kSeasonRow * 0.5f;
    text_at(painter, TextAnchor::Left, left + 12.0f, cy, kSeasonBold, p[kWeakText], "Average");
    // The averages cover all rows of the layout, including those scrolled out of sight, and so
    // follow the chosen years.
    for (int k = 0; k < 13; ++k) {
        const double a = stats[k].average;
        text_at(painter, TextAnchor::Right, col_right(k) - 10.0f, cy, kSeasonBold,
                std::isfinite(a) ? sign_colour(p, a) : p[kFaintText], format_fixed_decimals(a, t.decimals));
    }
    y += kSeasonRow;
    grid_line(y);
    // Rises and falls.
    cy = y + kSeasonRow * 0.5f;
    text_at(painter, TextAnchor::Left, left + 12.0f, cy, kSeasonBold, p[kWeakText],
            t.wide ? "Rises and falls" : "Up / down");
    const FontSpec count{FontFamily::Semibold, 12.0f};
    for (int k = 0; k < 13; ++k) {
        float x = col_right(k);
        // A cell with years shows both counts, a zero too ("▲6 ▼0"); one without stays empty.
        if (stats[k].rises <= 0 && stats[k].falls <= 0) continue;
        // Built from right to left, hence falls first. With the column's right edge at 500 and a
        // number 8 wide, the number spans 482 to 490, the triangle centres on 476, and x becomes
        // 469.5, which puts the rises' number at 459.5.
        for (const bool rise : {false, true}) {
            const int n = std::max(rise ? stats[k].rises : stats[k].falls, 0);
            const Rect r = text_at(painter, TextAnchor::Right, x - 10.0f, cy, count, p[kStrongText], std::to_string(n));
            const float tx = r.min.x - 6.0f;
            // y grows downwards, so the rising triangle has its tip at cy - 3.5. Both shapes list
            // their corners in the same turning direction.
            const std::array<Vec2, 3> shape =
                rise ? std::array<Vec2, 3>{Vec2{tx - 4.5f, cy + 3.5f}, Vec2{tx + 4.5f, cy + 3.5f}, Vec2{tx, cy - 3.5f}}
                     : std::array<Vec2, 3>{Vec2{tx - 4.5f, cy - 3.5f}, Vec2{tx, cy + 3.5f}, Vec2{tx + 4.5f, cy - 3.5f}};
            painter.convex_filled(shape, rise ? p[kUp] : p[kDown]);
            x = tx - 4.5f - 2.0f;
        }
    }
    grid_line(y + kSeasonRow);
    return scroll;
}

}  // namespace orv::app

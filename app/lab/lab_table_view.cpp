#include "app/lab/lab_table_view.hpp"

#include "app/format.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/scroll_area.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

constexpr FontSpec kLabHeaderFont{FontFamily::Medium, 12.0f};
constexpr FontSpec kLabCellFont{FontFamily::Proportional, 12.5f};

// Left-aligned 6 points in for the first column, right-aligned 8 points short of the edge for the others.
Vec2 lab_cell_pos(Painter& painter, FontSpec font, std::string_view text, float left, float right, bool first,
                  float top) {
    const Vec2 size = painter.text_size(font, text);
    const float y = top + (kLabTableRowHeight - size.y) * 0.5f;
    return first ? Vec2{left + 6.0f, y} : Vec2{right - 8.0f - size.x, y};
}

// The text as its cell shows it: cut short with an ellipsis where it would
// run into the next column (4 points kept clear of the cell's other edge).
std::string lab_cell_text(const Painter& painter, FontSpec font, std::string_view text, float left, float right) {
    return ellipsize_to_width(PainterTextMeasure(painter, font), std::max(0.0f, right - left - 12.0f), text);
}

}  // namespace

LabTableColumns lab_table_columns(float available, std::size_t count) {
    // The first column gives up its share before the others reach their floor.
    const float others_floor = 70.0f * float(count > 0 ? count - 1 : 0);
    const float first = std::min(230.0f, std::max(120.0f, std::min(0.26f * available, available - others_floor)));
    const float divisor = count >= 3 ? float(count - 1) : 1.0f;
    const float other = std::min(160.0f, std::max(70.0f, (available - first) / divisor));
    const float width = first + other * float(count > 0 ? count - 1 : 0);
    return {first, other, width};
}

void paint_lab_table(Painter& painter, const ThemePalette& palette, Vec2 origin, const LabTableColumns& columns,
                     std::span<const std::string> headers, std::size_t count, std::span<const LabTableRow> rows,
                     std::optional<std::size_t> hovered_row) {
    auto column_edges = [&](std::size_t c) {
        const auto [left, right] = columns.edges(c);
        return std::pair{origin.x + left, origin.x + right};
    };
    for (std::size_t c = 0; c < count && c < headers.size(); ++c) {
        const auto [left, right] = column_edges(c);
        const std::string text = lab_cell_text(painter, kLabHeaderFont, headers[c], left, right);
        painter.text(lab_cell_pos(painter, kLabHeaderFont, text, left, right, c == 0, origin.y), kLabHeaderFont,
                     palette[kFaintText], text);
    }
    const float rule_y = origin.y + kLabTableRowHeight;
    painter.line({origin.x, rule_y}, {origin.x + columns.width, rule_y}, palette[kBorder], 1.0f);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const float top = rule_y + 1.0f + kLabTableRowHeight * float(r);
        if (hovered_row == r)
            painter.rect_filled(Rect{{origin.x, top}, {origin.x + columns.width, top + kLabTableRowHeight}},
                                soft_tint(palette[kStrongText], palette.dark), 4.0f);
        for (std::size_t c = 0; c < count && c < rows[r].size(); ++c) {
            const auto [left, right] = column_edges(c);
            const LabTableCell& cell = rows[r][c];
            const std::string text = lab_cell_text(painter, kLabCellFont, cell.text, left, right);
            painter.text(lab_cell_pos(painter, kLabCellFont, text, left, right, c == 0, top), kLabCellFont, cell.colour,
                         text);
        }
    }
}

float lab_table_height(float width, std::size_t count, std::size_t rows) {
    const LabTableColumns columns = lab_table_columns(width, std::max<std::size_t>(count, 1));
    const float handle_room = columns.width > width + 0.5f ? 10.0f : 0.0f;
    return kLabTableRowHeight * float(rows + 1) + 1.0f + handle_room;
}

LabTableColumns lab_table_columns_for(const Painter& painter, float available, std::span<const std::string> headers,
                                      std::size_t count, std::span<const LabTableRow> rows) {
    LabTableColumns columns = lab_table_columns(available, std::max<std::size_t>(count, 1));
    if (count < 2) return columns;
    // A figure is never the part that is cut: a column whose widest header or
    // figure needs more than the equal share takes that room, and the table
    // scrolls sideways when the whole is wider than the view.
    std::vector<float> needs(count, 0.0f);
    for (std::size_t c = 1; c < count && c < headers.size(); ++c)
        needs[c] = painter.text_size(kLabHeaderFont, headers[c]).x;
    for (const LabTableRow& row : rows)
        for (std::size_t c = 1; c < count && c < row.size(); ++c)
            needs[c] = std::max(needs[c], painter.text_size(kLabCellFont, row[c].text).x);
    bool wider = false;
    for (std::size_t c = 1; c < count; ++c) {
        needs[c] = std::max(70.0f, std::ceil(needs[c] + 12.0f + 2.0f));
        wider = wider || needs[c] > columns.other;
    }
    if (!wider) return columns;
    float others = 0.0f;
    for (std::size_t c = 1; c < count; ++c) others += needs[c];
    // The spare width, if any, goes to the other columns alike; the first
    // column gives up its share down to its floor before the table scrolls.
    const float spare = available - columns.first - others;
    if (spare > 0.0f)
        for (std::size_t c = 1; c < count; ++c) needs[c] += std::floor(spare / float(count - 1));
    else columns.first = std::max(120.0f, available - others);
    needs[0] = columns.first;
    columns.width = 0.0f;
    for (float w : needs) columns.width += w;
    columns.widths = std::move(needs);
    return columns;
}

void lab_table_view(PanelEnv& env, Rect area, std::string_view table_id, std::span<const std::string> headers,
                    std::size_t count, std::span<const LabTableRow> rows) {
    const LabTableColumns columns = lab_table_columns_for(env.painter, area.width(), headers, count, rows);
    // Columns held at their floors run past a narrow view: it scrolls sideways.
    ScrollView hs =
        scroll_area(env.ui, widget_id(std::string(table_id) + "-h"), area, columns.width, ScrollAxis::Horizontal);
    const float handle_room = hs.max_offset > 0.0f ? 10.0f : 0.0f;
    const Rect rows_area{area.min, {area.max.x, area.max.y - handle_room}};
    const float content = kLabTableRowHeight + 1.0f + kLabTableRowHeight * float(rows.size());
    ScrollView scroll = scroll_area(env.ui, widget_id(table_id), rows_area, content, ScrollAxis::Vertical);
    const Vec2 origin{area.min.x - hs.offset, area.min.y - scroll.offset};
    auto column_edges = [&](std::size_t c) {
        const auto [left, right] = columns.edges(c);
        return std::pair{origin.x + left, origin.x + right};
    };
    // Only whole columns show: one the view's edge would cut stays hidden
    // until the table is scrolled to it.
    float whole_left = area.max.x, whole_right = area.min.x;
    for (std::size_t c = 0; c < std::max<std::size_t>(count, 1); ++c) {
        const auto [left, right] = column_edges(c);
        if (left < area.min.x - 0.5f || right > area.max.x + 0.5f) continue;
        whole_left = std::min(whole_left, left);
        whole_right = std::max(whole_right, right);
    }
    const Rect shown = whole_left < whole_right ? Rect{{std::max(area.min.x, whole_left), rows_area.min.y},
                                                       {std::min(area.max.x, whole_right), rows_area.max.y}}
                                                : rows_area;
    std::optional<std::size_t> hovered;
    const Vec2 p = pointer_position();
    if (pointer_known() && shown.contains(p)) {
        const float into_rows = p.y - (origin.y + kLabTableRowHeight + 1.0f);
        if (into_rows >= 0.0f && std::size_t(into_rows / kLabTableRowHeight) < rows.size())
            hovered = std::size_t(into_rows / kLabTableRowHeight);
    }
    ClipScope clip_area(env.painter, shown);
    paint_lab_table(env.painter, env.palette, origin, columns, headers, count, rows, hovered);
    // A header cut short tells itself whole under the pointer.
    for (std::size_t c = 0; c < count && c < headers.size(); ++c) {
        const auto [left, right] = column_edges(c);
        if (lab_cell_text(env.painter, kLabHeaderFont, headers[c], left, right) == headers[c]) continue;
        const Rect cell{{left, origin.y}, {right, origin.y + kLabTableRowHeight}};
        hover_text(interact(cell, widget_id(std::string(table_id) + "-head", int(c)), Sense::Hover), headers[c]);
    }
    clip_area.end();
    scroll_handle_drag(env.ui, scroll);
    paint_scroll_handle(env.painter, env.palette, scroll);
    scroll_handle_drag(env.ui, hs);
    paint_scroll_handle(env.painter, env.palette, hs);
}

}  // namespace orv::app

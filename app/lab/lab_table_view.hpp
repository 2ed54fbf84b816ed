// The strategy lab's results tables (portfolio and walk-forward): a wide
// first column, equal other columns, 24-point rows in a scrolled area that
// also scrolls sideways when the columns run wider than the view.
#pragma once

#include "app/widgets/panel_env.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

inline constexpr float kLabTableRowHeight = 24.0f;

struct LabTableColumns {
    float first = 0.0f;  // the first column's width
    float other = 0.0f;  // each other column's width
    float width = 0.0f;  // the whole table's
};
// The columns for `available` width and `count` columns (at least one).
LabTableColumns lab_table_columns(float available, std::size_t count);

struct LabTableCell {
    std::string text;
    Rgba colour;
};
using LabTableRow = std::vector<LabTableCell>;

// The same, the other columns widened to show the widest header and cell of
// `headers` and `rows` whole.
LabTableColumns lab_table_columns_for(const Painter& painter, float available, std::span<const std::string> headers,
                                      std::size_t count, std::span<const LabTableRow> rows);

// The table's height at full length in `width`: its header, its rows and,
// when its columns run wider, the room of its sideways scroll handle.
float lab_table_height(float width, std::size_t count, std::size_t rows);

// The header row, a separator and the rows, scrolled under an id made from
// `table_id` ("lab-port", "lab-walk"); the row under the pointer is tinted.
void lab_table_view(PanelEnv& env, Rect area, std::string_view table_id, std::span<const std::string> headers,
                    std::size_t count, std::span<const LabTableRow> rows);

// The table's content at `origin` (the scroll offset already applied).
void paint_lab_table(Painter& painter, const ThemePalette& palette, Vec2 origin, const LabTableColumns& columns,
                     std::span<const std::string> headers, std::size_t count, std::span<const LabTableRow> rows,
                     std::optional<std::size_t> hovered_row);

}  // namespace orv::app

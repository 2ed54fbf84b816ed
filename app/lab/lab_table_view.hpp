// The strategy lab's results tables (portfolio and walk-forward): a wide
// first column, equal other columns, 24-point rows in a scrolled area that
// also scrolls sideways when the columns run wider than the view.
#pragma once

#include "app/widgets/panel_env.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::app {

inline constexpr float kLabTableRowHeight = 24.0f;

struct LabTableColumns {
    float first = 0.0f;  // the first column's width
    float other = 0.0f;  // each other column's width
    float width = 0.0f;  // the whole table's
    // Each column's own width, the first included, when the columns are not
    // all equal (a figure wider than the equal share takes its own room).
    std::vector<float> widths{};
    // Where column `c` begins and ends, from the table's left edge.
    std::pair<float, float> edges(std::size_t c) const {
        if (!widths.empty()) {
            float left = 0.0f;
            for (std::size_t k = 0; k < c && k < widths.size(); ++k) left += widths[k];
            return {left, left + (c < widths.size() ? widths[c] : other)};
        }
        const float left = c == 0 ? 0.0f : first + other * float(c - 1);
        return {left, left + (c == 0 ? first : other)};
    }
};
// The columns for `available` width and `count` columns (at least one).
LabTableColumns lab_table_columns(float available, std::size_t count);

struct LabTableCell {
    std::string text;
    Rgba colour;
};
using LabTableRow = std::vector<LabTableCell>;

// The same, each other column widened, where the equal share would cut
// them, to show its widest header and cell of `headers` and `rows` whole.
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

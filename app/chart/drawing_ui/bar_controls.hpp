// Which controls the drawing bar shows for each kind of drawing, and the
// small rules behind them: the width lists, the text hints, the extend and
// label toggles, the picture's transparency and the table's shape.
#pragma once

#include "app/chart/mod/drawing.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace orv::app {

bool bar_shows_colour(DrawTool tool);
bool bar_shows_fill(DrawTool tool);
bool bar_shows_width(DrawTool tool);
bool bar_shows_stroke(DrawTool tool);
// 1 to 4, or 4 to 24 in steps of 4 for the highlighter.
std::span<const std::uint8_t> bar_width_choices(DrawTool tool);
// The text field's hint; empty when the kind has no text field.
std::string_view bar_text_hint(DrawTool tool);

struct BarToggles {
    bool extend_left = false;
    std::string_view extend_right;  // the right toggle's hover text; empty: none
    std::string_view labels;        // the labels toggle's hover text; empty: none
};
BarToggles bar_toggles(DrawTool tool);

// The transparency shown for a picture's fill (0 opaque .. 100 invisible),
// and the fill that a chosen transparency makes (opaque white with that alpha).
int image_transparency(std::uint32_t fill);
std::uint32_t image_fill_for_transparency(int transparency);

inline constexpr int kTableMaxSide = 8;
// A table drawing without cells gets two rows of two empty cells.
void give_default_table(std::optional<ChartTable>& table);
// Makes the table rectangular with `rows` x `columns` cells (each brought into 1..8).
void reshape_chart_table(std::optional<ChartTable>& table, int rows, int columns);
// The table's rows and columns as the editor shows them, each in 1..8.
std::pair<int, int> chart_table_shape(const std::optional<ChartTable>& table);

}  // namespace orv::app

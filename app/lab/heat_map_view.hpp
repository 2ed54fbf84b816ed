// The optimizer's heat map: the best score over two varied inputs as a grid
// of cells tinted from a light accent (lowest) to the accent (highest), with
// the values of both inputs along the edges and a read-out of the hovered
// cell. Geometry and colours are plain functions; the view paints them.
#pragma once

#include "app/widgets/panel_env.hpp"
#include "engine/lab/heat_map.hpp"

#include <optional>
#include <utility>
#include <string>
#include <string_view>

namespace orv::app {

inline constexpr std::string_view kHeatPickTwo = "Pick two different inputs.";
inline constexpr std::string_view kHeatClickHint = "{}\nClick to put the best of these on the chart";
inline constexpr std::string_view kHeatNotRun = "not run";

struct HeatLayout {
    Rect plot;  // empty (zero width) when the area is too small to draw
    float cell_w = 0.0f;
    float cell_h = 0.0f;
    std::size_t x_label_step = 1;
    std::size_t y_label_step = 1;
    bool drawn = false;
};
HeatLayout heat_layout(Rect area, std::size_t nx, std::size_t ny);
// Row r counts upwards from the bottom.
Rect heat_cell_rect(const HeatLayout& l, std::size_t row, std::size_t col);
Rgba heat_cell_colour(const ThemePalette& palette, double score, double lo, double hi);
// The cell text: one decimal, "—" for infinite scores, empty for NaN.
std::string heat_cell_text(double score);
// A score as the legend's ends and the hover text write it: two decimals, as
// the Best line writes the net profit beside them.
std::string heat_score_text(double score);
// The hover text for a cell of the grid.
std::string heat_hover_text(std::string_view x_name, std::string_view x_value, std::string_view y_name,
                            std::string_view y_value, std::string_view objective, double score);

// The smallest and largest scores of the grid, NaN left out; none when every cell is NaN.
std::optional<std::pair<double, double>> heat_score_range(const engine::HeatGrid& grid);

// The colour scale at the right end of `room`: the lowest score's text, a
// bar running through the scale's colours, the highest score's text, and a
// "not run" swatch when some cells were not run (left out when the room is
// too narrow for it; nothing is drawn when it is too narrow for the rest).
void paint_heat_legend(Painter& painter, const ThemePalette& palette, Rect room, const engine::HeatGrid& grid);
// The least width of that scale (its "not run" swatch left out); 0 when it has nothing to show.
float heat_legend_width(const Painter& painter, const engine::HeatGrid& grid);

struct HeatPick {
    std::size_t row = 0;  // the Y value
    std::size_t col = 0;  // the X value
};
// Paints the grid in `area`; the cell clicked, when a scored one was.
std::optional<HeatPick> lab_heat_map_view(PanelEnv& env, Rect area, const engine::HeatGrid& grid,
                                          std::string_view x_name, std::string_view y_name, std::string_view objective);

}  // namespace orv::app

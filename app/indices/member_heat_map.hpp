// The heat map of the indices panel: one tile per row, its area following the
// row's weight and its colour how the chosen figure stands against the others.
#pragma once

#include <optional>
#include <span>
#include <utility>

#include "app/indices/index_rows.hpp"
#include "app/widgets/panel_env.hpp"

namespace orv::app {

struct LogoState;

struct HeatTile {
    const IndexRow* row = nullptr;
    double weight = 0.0;
};

// The fill of a tile of tone t (none: the plain surface).
Rgba heat_tile_fill(const ThemePalette& p, std::optional<float> tone);

// Draws the map over `area`; the click action of the tile clicked this frame.
std::optional<IndexPanelAction> member_heat_map(PanelEnv& env, const LogoState& logos, Rect area,
                                                std::span<const HeatTile> tiles, engine::indices::IndexMetric metric,
                                                bool loading);

// A small spinning arc centred at `c`.
void paint_busy_arc(PanelEnv& env, Vec2 c, float radius, Rgba colour);

}  // namespace orv::app

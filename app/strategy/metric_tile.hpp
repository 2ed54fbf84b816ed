// One metric tile of the report's Overview (and the strategy lab): a caption,
// a value in its colour and an optional note, in a one-line or a two-line form.
#pragma once

#include "app/ui/input.hpp"
#include "app/ui/painter.hpp"

#include <string_view>

namespace orv::app {

inline constexpr float kMetricTileOneLineHeight = 34.0f;
inline constexpr float kMetricTileTwoLineHeight = 54.0f;

inline float metric_tile_height(bool one_line) {
    return one_line ? kMetricTileOneLineHeight : kMetricTileTwoLineHeight;
}

// Draws the tile with its top-left corner at `at`; the note becomes the
// tooltip where it does not fit.
void metric_tile(Painter& painter, const ThemePalette& palette, WidgetId id, Vec2 at, float width, bool one_line,
                 std::string_view caption, std::string_view value, std::string_view note, Rgba colour);

}  // namespace orv::app

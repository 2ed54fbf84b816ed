// The Seasonality tab of the bottom panel: the active symbol's monthly
// returns year by year as a table, or its daily curves as a chart, for a
// range of years chosen with a two-handled slider.
#pragma once

#include "app/seasonality/seasonality_data.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>

namespace orv::app {

struct PanelEnv;

// The year under a point of the slider's track, rounded to the nearest year.
int slider_year(float x, float track_left, float track_width, int oldest, int newest);

// `view` is the bottom panel's choice of chart (0) or table (1).
void seasonality_tab(SeasonalityContext cx, std::uint8_t& view, PanelEnv& env, Rect region);

}  // namespace orv::app

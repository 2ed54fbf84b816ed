// The Seasonality tab of the bottom panel: the active symbol's monthly
// returns year by year as a table, or its daily curves as a chart, for a
// range of years chosen with a two-handled slider.
#pragma once

#include "app/ui/painter.hpp"

#include <cstdint>

namespace orv::app {

class App;
struct PanelEnv;

// The year under a point of the slider's track, rounded to the nearest year.
int slider_year(float x, float track_left, float track_width, int oldest, int newest);

void seasonality_tab(App& app, PanelEnv& env, Rect region);

}  // namespace orv::app

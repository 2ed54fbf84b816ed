// The bottom panel host: the tab strip along its top, the height handle on
// its top edge, and the open tab's view in the content card below.
#pragma once

#include "app/bottom_state.hpp"
#include "app/arrangement_text.hpp"
#include "app/widgets/panel_env.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace orv::app {

class App;

// Draws the panel in `area` (header included) at opening `openness`; returns
// the content card's rectangle when the content was drawn.
std::optional<Rect> bottom_panel_ui(App& app, PanelEnv& env, Rect area, float openness, bool sidebar_open);

// The strip of eight tabs with the collapse and maximise buttons at its right end.
void bottom_tab_strip(App& app, PanelEnv& env, Rect strip);

// The content height a drag of `dy` points (down positive) leaves, given the
// panel's present height and the window's height.
float dragged_panel_height(float panel_h, float present_height, float window_height, bool maximized, float dy);

}  // namespace orv::app

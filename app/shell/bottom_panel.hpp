// The bottom panel host: the tab strip along its top, the height handle on
// its top edge, and the open tab's view in the content card below.
#pragma once

#include "app/bottom_state.hpp"
#include "app/arrangement_text.hpp"
#include "app/widgets/panel_env.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string_view>

namespace orv::app {

// What the host reads and changes: the window's arrangement (the tab open,
// the panel's height, maximised) and the tab last shown, which stays while
// the panel closes. The tabs' views belong to their features: `draw_tab`
// draws one into its region.
struct BottomPanelContext {
    Arrangement& arrangement;
    BottomPanelState& bottom;
    const std::function<void(BottomTab, Rect)>& draw_tab;
};

// Draws the panel in `area` (header included) at opening `openness`; returns
// the content card's rectangle when the content was drawn.
std::optional<Rect> bottom_panel_ui(const BottomPanelContext& ctx, PanelEnv& env, Rect area, float openness,
                                    bool sidebar_open);

// The strip of eight tabs with the collapse and maximise buttons at its right end.
void bottom_tab_strip(Arrangement& a, const BottomPanelState& bottom, PanelEnv& env, Rect strip);

// The content height a drag of `dy` points (down positive) leaves, given the
// panel's present height and the window's height.
float dragged_panel_height(float panel_h, float present_height, float window_height, bool maximized, float dy);

}  // namespace orv::app

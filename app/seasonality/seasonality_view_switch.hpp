// The Seasonality tab's view switch.
#pragma once

#include "app/widgets/panel_env.hpp"

#include <cstdint>

namespace orv::app {

// Two segments, chart and table; writes 0 or 1 when one is clicked.
void seasonality_view_switch(PanelEnv& env, std::uint8_t& view, Rect area);

}  // namespace orv::app

// The agent's chat icon: a round head with two eyes that can blink, painted
// in the theme's colours wherever the agent is offered.
#pragma once

#include "app/theme.hpp"
#include "app/ui/painter.hpp"

namespace orv::app {

// Head of radius `r` at `centre`; `brightness` fades it out towards 0 and
// `blink` closes the eyes towards 1 (both clamped to 0..1).
void paint_chat_icon(Painter& painter, Vec2 centre, float r, const ThemePalette& p, float brightness, float blink);

}  // namespace orv::app

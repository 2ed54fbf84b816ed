// The busy spinner: three quarters of a ring turning once a second.
#pragma once

#include "app/theme.hpp"
#include "app/ui/painter.hpp"

namespace orv::app {

// A spinner `size` across centred on `centre` at interface time `now` (seconds).
void paint_spinner(Painter& painter, Vec2 centre, float size, Rgba colour, double now);

}  // namespace orv::app

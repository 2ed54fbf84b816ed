// The floating colour picker that belongs to the active chart, shown after
// the modal dialog; its opener reads the colour back from `color_popup`.
#pragma once

#include "app/shell_state.hpp"

namespace orv::app {

struct DialogEnv;

// Opens the picker at a screen position on `colour`, for `target`.
void open_colour_popup(ColourPopup& popup, std::uint8_t target, std::uint32_t colour, float x, float y);
// The picker's area when a target is set. Escape or a press outside the
// area closes it (target back to none); the colour stays as last edited.
void show_colour_popup(ColourPopup& popup, DialogEnv& env);

}  // namespace orv::app

// What every widget of the set does with its rectangle: interaction clipped
// to the surface, the hover animation and the pointing hand.
#pragma once

#include "app/ui/input.hpp"
#include "app/widgets/widget_ui.hpp"

namespace orv::app {

// Interaction over a widget's rectangle (clipped to the surface); the response
// keeps the whole rectangle, and a disabled widget is never clicked.
Response interact_at(WidgetUi& ui, Rect rect, WidgetId id, Sense sense, bool enabled = true);

// Shared by every widget: the hover animation of a response and its pointing hand.
float hover_amount(WidgetUi& ui, const Response& r, bool hovered);
void pointing_hand_if(bool hovered);

}  // namespace orv::app

/*
 * Wraps the basic interaction for widgets: the pointer is tested against the clipped rectangle,
 * then the whole one is put back for painting.
 */
#include "app/widgets/widget_input.hpp"

#include "app/motion.hpp"

namespace orv::app {

Response interact_at(WidgetUi& ui, Rect rect, WidgetId id, Sense sense, bool enabled) {
    Response r = interact(ui.clipped(rect), id, sense, enabled);
    r.rect = rect;
    if (!enabled) r.clicked = false;
    return r;
}

float hover_amount(WidgetUi& ui, const Response& r, bool hovered) {
    // The salt keeps this animation apart from others under the same widget id.
    return animate_value(ui.ctx(), derived_id(r.id, "hover"), hovered ? 1.0f : 0.0f, kHoverSeconds);
}

void pointing_hand_if(bool hovered) {
    if (hovered) set_cursor(Cursor::PointingHand);
}

}  // namespace orv::app

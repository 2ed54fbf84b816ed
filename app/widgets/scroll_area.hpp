// A scrolled region of a panel: its offset is remembered under a widget id,
// the wheel moves it while the pointer is over the region, and a thin handle
// along the edge shows (and drags) the position. The caller lays its content
// out shifted by the offset, clipped to the region.
#pragma once

#include "app/ui/input.hpp"
#include "app/ui/painter.hpp"

namespace orv::app {

class UiContext;

enum class ScrollAxis : std::uint8_t { Vertical, Horizontal };

struct ScrollView {
    Rect view;
    float offset = 0.0f;  // points scrolled from the start, 0..max_offset
    float max_offset = 0.0f;
    Rect handle;                 // empty when nothing scrolls
    bool handle_active = false;  // hovered or dragged
    WidgetId id = 0;
    ScrollAxis axis = ScrollAxis::Vertical;
};

// Reads and updates the remembered offset for a region of `content` length
// along `axis` and applies this frame's wheel. Call before laying the content
// out; after it, `scroll_handle_drag`, then paint the handle.
ScrollView scroll_area(UiContext& ui, WidgetId id, Rect view, float content, ScrollAxis axis);
// Keeps the span [from, to] of the content (a button under a form whose
// messages come and go) where it was in the region when what lies before it
// grows or shrinks, and wholly in view then, or when the span itself grows
// (an answer under the button): the region scrolls by as much.
// Call before `scroll_area` with the same id; `length` is the region's.
void scroll_keep_in_place(UiContext& ui, WidgetId id, float from, float to, float length);
// The handle's hover and drag, taken after the content: the first widget
// under the pointer takes it, so the controls beside the handle keep their
// whole rectangle, and rows under the handle let it take the pointer over
// them. A drag moves the remembered offset (the content follows next frame).
void scroll_handle_drag(UiContext& ui, ScrollView& scroll);
// `opacity` fades the handle (1: as it is).
void paint_scroll_handle(Painter& painter, const ThemePalette& palette, const ScrollView& scroll, float opacity = 1.0f);

// Moves a region to `offset` (held to its range), as a button that takes it
// to its end does; the content follows next frame.
void scroll_area_set(UiContext& ui, const ScrollView& scroll, float offset);

// The handle's rectangle along the region's edge; empty when nothing scrolls.
Rect scroll_handle_rect(Rect view, float content, float offset, ScrollAxis axis);

}  // namespace orv::app

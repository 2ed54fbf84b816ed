// The pieces of the widget set that are not buttons: the draggable splitter
// between panels, the percent slider row and the favourite star.
#pragma once

#include "app/ui/input.hpp"
#include "app/widgets/widget_ui.hpp"

#include <cstdint>
#include <string_view>

namespace orv::app {

// `vertical` false: a horizontal divider dragged up and down; true: a vertical
// one dragged left and right. Returns this frame's pointer movement along the
// drag axis, 0 when not dragged.
float resize_handle(WidgetUi& ui, const ThemePalette& palette, Rect rect, std::string_view name, bool vertical);
// g: the hover-or-drag amount.
void paint_resize_handle(Painter& painter, const ThemePalette& palette, Rect rect, bool vertical, float g);

struct IntRange {
    std::int32_t min = 0;
    std::int32_t max = 100;
};
Response percent_slider_row(WidgetUi& ui, const ThemePalette& palette, std::int32_t& value, IntRange range);

// The knob's centre x over the slider rectangle (the left end when the range is empty).
float slider_knob_x(Rect slider, std::int32_t value, IntRange range);
// The value under pointer x, in whole steps and within the range.
std::int32_t slider_value_at(Rect slider, float x, IntRange range);
void paint_percent_slider(Painter& painter, const ThemePalette& palette, Rect slider, std::int32_t value,
                          IntRange range, bool active);

// One filled five-pointed star, 6.5 points to its outer points.
void star_shape(Painter& painter, float cx, float cy, Rgba colour);

}  // namespace orv::app

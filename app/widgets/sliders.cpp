/*
 * Draws and drives a splitter grip and a whole-number percent slider, and builds a small star as a
 * mesh. Both controls do the same work each frame: they take the pointer's response, work out how
 * active they look, paint if visible and hand the outcome to the caller. The slider's value
 * belongs to the caller and is changed in place, while the splitter only reports movement.
 * Painting and pointer handling share the same knob geometry, so the knob lands under the pointer.
 */
#include "app/widgets/sliders.hpp"

#include "app/motion.hpp"
#include "app/ui/style.hpp"
#include "app/widgets/widget_input.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace orv::app {

void paint_resize_handle(Painter& painter, const ThemePalette& palette, Rect rect, bool vertical, float g) {
    const Vec2 c = rect.center();
    // At rest there is no guide line; it fades in with g up to 0.45 of the accent.
    if (g > 0.0f) {
        const Rgba guide = fade(palette[kAccent], std::clamp(0.45f * g, 0.0f, 1.0f));
        if (vertical) painter.line({c.x, rect.min.y}, {c.x, rect.max.y}, guide, 1.0f);
        else painter.line({rect.min.x, c.y}, {rect.max.x, c.y}, guide, 1.0f);
    }
    const Vec2 half = vertical ? Vec2{2.0f, 18.0f} : Vec2{18.0f, 2.0f};
    // A vertical divider's grip is invisible until hovered or dragged, while a horizontal one
    // keeps a faint bar at rest.
    const Rgba rest = vertical ? Rgba{0, 0, 0, 0} : fade(palette[kFaintText], 0.55f);
    painter.rect_filled({{c.x - half.x, c.y - half.y}, {c.x + half.x, c.y + half.y}},
                        mix(rest, palette[kAccent], std::clamp(g, 0.0f, 1.0f)), 2.0f);
}

float resize_handle(WidgetUi& ui, const ThemePalette& palette, Rect rect, std::string_view name, bool vertical) {
    const Response r = interact(ui.clipped(rect), ui.id(name), Sense::Drag);
    // Dragging counts as well as hovering, so the grip stays lit when the pointer runs ahead of
    // the divider.
    const float g =
        animate_value(ui.ctx(), derived_id(r.id, "grip"), r.hovered || r.dragged ? 1.0f : 0.0f, kHoverSeconds);
    if (ui.visible(rect)) paint_resize_handle(ui.painter(), palette, rect, vertical, g);
    if (r.hovered || r.dragged) set_cursor(vertical ? Cursor::ResizeHorizontal : Cursor::ResizeVertical);
    if (!r.dragged) return 0.0f;
    return vertical ? r.drag_delta.x : r.drag_delta.y;
}

namespace {
// Both mappings between value and x inset the track by this radius, so it must stay shared for
// them to remain inverses. A slider 16 high gives 6.4.
float knob_radius(Rect slider) { return slider.height() / 2.5f; }
}  // namespace

float slider_knob_x(Rect slider, std::int32_t value, IntRange range) {
    const float e = knob_radius(slider);
    // An empty range would divide by zero, so it takes the left end. For a slider from x 0 to 100,
    // 16 high, value 50 of 0 to 100 gives 6.4 + 87.2 * 0.5 = 50.
    const float f = range.max > range.min ? float(double(value - range.min) / double(range.max - range.min)) : 0.0f;
    return slider.min.x + e + (slider.max.x - e - (slider.min.x + e)) * std::clamp(f, 0.0f, 1.0f);
}

std::int32_t slider_value_at(Rect slider, float x, IntRange range) {
    if (range.max <= range.min) return range.min;
    const float e = knob_radius(slider);
    const float span = slider.max.x - e - (slider.min.x + e);
    // Pointers beyond the knob's travel clamp to the ends, and a slider too narrow for its knob
    // yields the minimum instead of dividing by zero or less.
    const double f = span > 0.0f ? std::clamp(double(x - (slider.min.x + e)) / span, 0.0, 1.0) : 0.0;
    return std::int32_t(std::lround(range.min + f * double(range.max - range.min)));
}

void paint_percent_slider(Painter& painter, const ThemePalette& palette, Rect slider, std::int32_t value,
                          IntRange range, bool active) {
    const float e = knob_radius(slider);
    const float cy = slider.center().y;
    const float kx = slider_knob_x(slider, value, range);
    const Rect rail{{slider.min.x, cy - 2.0f}, {slider.max.x, cy + 2.0f}};
    painter.rect_filled(rail, mix(style_colours(palette).control_fill, palette[kStrongText], 0.12f), 2.0f);
    painter.rect_filled({rail.min, {kx, rail.max.y}}, palette[kAccent], 2.0f);
    // The shadow goes down before the knob and one point lower, so only its rim shows.
    painter.circle_filled({kx, cy + 1.0f}, e + 1.0f, Rgba{0, 0, 0, 70});
    painter.circle_filled({kx, cy}, active ? e + 1.0f : e, Rgba{255, 255, 255, 255});
}

Response percent_slider_row(WidgetUi& ui, const ThemePalette& palette, std::int32_t& value, IntRange range) {
    const FontSpec font{FontFamily::Medium, 13.0f};
    // Measured from the range's bounds, not the current value, so the slider keeps its width as
    // the number goes from 9% to 10%.
    const float widest =
        ui.painter().text_size(font, std::to_string(std::max(std::abs(range.min), std::abs(range.max))) + "%").x;
    ui.begin_row(ui.interaction_height);
    const float slider_width = std::max(ui.available_width() - 6.0f - widest - ui.spacing, 40.0f);
    const Rect slider = ui.allocate({slider_width, 16.0f});
    Response r = interact_at(ui, slider, ui.id("percent-slider"), Sense::ClickAndDrag);
    // A press or plain click moves the knob to the pointer too, not just a drag. This runs before
    // painting, so the knob and the number show the new value in the same frame.
    if (r.held || r.dragged || r.clicked) {
        const std::int32_t v = slider_value_at(slider, pointer_position().x, range);
        if (v != value) value = v;
    }
    const bool active = r.hovered || r.dragged || r.held;
    if (ui.visible(slider)) paint_percent_slider(ui.painter(), palette, slider, value, range, active);
    if (r.hovered) set_cursor(Cursor::PointingHand);
    // The next allocate() adds spacing itself, so this leaves a gap of exactly 6 points whatever
    // spacing is.
    ui.add_space(6.0f - ui.spacing);
    const std::string shown = std::to_string(value) + "%";
    const Rect tr = ui.allocate(ui.painter().text_size(font, shown));
    if (ui.visible(tr)) ui.painter().text(tr.min, font, palette[kStrongText], shown);
    ui.end_row();
    return r;
}

void star_shape(Painter& painter, float cx, float cy, Rgba colour) {
    Mesh m;
    m.vertices.reserve(11);
    m.indices.reserve(30);
    m.vertices.push_back({{cx, cy}, colour});
    // Ten rim points 36 degrees apart alternate between the outer and inner radius. The quarter
    // turn back puts the first one straight above the centre, as y grows downwards.
    for (int k = 0; k < 10; ++k) {
        const double a = k * std::numbers::pi / 5.0 - std::numbers::pi / 2.0;
        const double radius = k % 2 == 0 ? 6.5 : 2.925;
        m.vertices.push_back({{float(cx + radius * std::cos(a)), float(cy + radius * std::sin(a))}, colour});
    }
    for (std::uint32_t j = 0; j < 9; ++j) m.indices.insert(m.indices.end(), {0u, j + 1, j + 2});
    // Closes the fan from the last rim point to the first; another pass of the loop would index
    // vertex 11, which does not exist.
    m.indices.insert(m.indices.end(), {0u, 10u, 1u});
    painter.mesh(m);
}

}  // namespace orv::app

// The toolkit style made from a palette: text styles, spacing, and every
// colour the toolkit's own widgets use. The same palette gives the same style.
#pragma once

#include "app/ui/painter.hpp"
#include "app/theme.hpp"

struct ImGuiStyle;

namespace orv::app {

// Colours derived from a palette that our own widgets share with the toolkit's.
struct StyleColours {
    Rgba control_fill;
    Rgba hover_fill;
    Rgba outline;
    Rgba pressed_fill;
    Rgba hovered_outline;
    Rgba pressed_outline;
    Rgba open_outline;
    Rgba selection_fill;
    Rgba selection_outline;
    Rgba window_fill;
    Rgba panel_fill;
    Rgba window_shadow;
};

StyleColours style_colours(const ThemePalette& p);

enum class TextStyle : std::uint8_t { Small, Body, Button, Heading, Monospace };
FontSpec text_style_font(TextStyle style);

// A scroll bar's opacity in its three states: at rest, with the pointer over
// the scrolled area, and while the user scrolls or drags it.
struct ScrollOpacity {
    float dormant;
    float active;
    float interacting;
};

// The style's sizes and timings. The toolkit's style record holds some of
// them (`theme_style` copies those in); our own widgets read the rest here.
struct StyleMetrics {
    float item_spacing = 8.0f;
    float button_padding_x = 12.0f, button_padding_y = 6.0f;
    float interact_width = 24.0f, interact_height = 32.0f;  // the smallest interactive size
    float window_margin = 20.0f;
    float menu_margin = 6.0f;
    float slider_width = 170.0f;
    float slider_rail_height = 5.0f;
    // Scroll bars float over the content, in the foreground colour.
    float scroll_bar_width = 6.0f;
    float scroll_handle_min_length = 12.0f;
    float scroll_inner_margin = 4.0f;
    float scroll_outer_margin = 2.0f;
    float scroll_floating_width = 6.0f;
    float scroll_floating_allocated_width = 12.0f;
    ScrollOpacity scroll_background{0.0f, 0.0f, 0.7f};
    ScrollOpacity scroll_handle{0.0f, 0.0f, 1.0f};
    bool selectable_labels = false;
    double animation_time = 0.18;  // the toolkit's own transitions, in seconds
    float text_cursor_width = 2.0f;
    double text_cursor_on = 0.5, text_cursor_off = 0.5;  // blink, in seconds
    float window_rounding = 14.0f;
    float menu_rounding = 12.0f;
    float widget_rounding = 9.0f;
};
inline constexpr StyleMetrics kStyleMetrics{};

// Overwrites the style's sizes and colours from the palette.
void theme_style(const ThemePalette& p, ImGuiStyle& style);
// Sets the scroll bars' colours `shown` of the way (0..1) from their resting
// opacity to the one while scrolling; `theme_style` leaves them at rest, and
// the frame raises them while the user scrolls.
void set_scroll_bar_colours(const ThemePalette& p, ImGuiStyle& style, float shown);
// Rebuilds the current toolkit context's style from the palette.
void apply_style(const ThemePalette& p);

}  // namespace orv::app

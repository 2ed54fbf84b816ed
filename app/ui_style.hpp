// The toolkit style made from a palette: text styles, spacing, and every
// colour the toolkit's own widgets use. The same palette gives the same style.
#pragma once

#include "app/painter.hpp"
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

// Overwrites the style's sizes and colours from the palette.
void theme_style(const ThemePalette& p, ImGuiStyle& style);
// Rebuilds the current toolkit context's style from the palette.
void apply_style(const ThemePalette& p);

}  // namespace orv::app

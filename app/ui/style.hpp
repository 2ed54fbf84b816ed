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

// The states a widget is drawn in, each with its own visuals.
enum class WidgetState : std::uint8_t { NonInteractive, Inactive, Hovered, Pressed, Open };

struct Stroke {
    float width = 0.0f;
    Rgba colour{};
    friend constexpr bool operator==(const Stroke&, const Stroke&) = default;
};

struct WidgetVisuals {
    Rgba fill;
    Stroke outline;
    Stroke text;  // the colour (and weight) of the widget's label
    float rounding = 9.0f;
};

WidgetVisuals widget_visuals(const ThemePalette& p, WidgetState state);
WidgetState widget_state(bool interactive, bool hovered, bool pressed, bool open);

enum class TextStyle : std::uint8_t { Small, Body, Button, Heading, Monospace };
FontSpec text_style_font(TextStyle style);

// Overwrites the style's sizes and colours from the palette.
void theme_style(const ThemePalette& p, ImGuiStyle& style);
// Rebuilds the current toolkit context's style from the palette.
void apply_style(const ThemePalette& p);

}  // namespace orv::app

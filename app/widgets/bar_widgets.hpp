// The small widgets the shell's bars and menus draw: toolbar, pill and icon
// buttons, menu rows, separators and the star, on our own painter and
// `interact()`. Each takes the rectangle its bar gave it.
#pragma once

#include "app/ui/input.hpp"
#include "app/widgets/colour_rules.hpp"
#include "app/ui/painter.hpp"

#include <string>
#include <string_view>

namespace orv::app {

class UiContext;

// What a widget needs from the frame: the per-widget memory, the painter and the palette.
struct WidgetEnv {
    UiContext& ui;
    Painter& painter;
    const ThemePalette& palette;
    bool enabled = true;  // false: drawn faded, never pressed
};

// A row that hands out rectangles along one direction, items vertically centred.
struct RowCursor {
    Rect area;
    bool right_to_left = false;
    float gap = 2.0f;
    float x = 0.0f;  // the next free edge
    bool started = false;

    RowCursor(Rect a, bool rtl, float g) : area(a), right_to_left(rtl), gap(g), x(rtl ? a.max.x : a.min.x) {}
    Rect take(float width, float height);
    void space(float width);
    // What is left, on the side the cursor has not reached.
    Rect rest() const;
};

// Colour rules shared by the widgets: app/widgets/colour_rules.hpp.

// The width a bar's control takes whose text changes with what it shows (the
// active chart's symbol, the layout's name, the clock): the widest it has
// been this run, and at least `wanted`, so the controls after it stay where
// the pointer left them when only its text changes.
float steady_width(UiContext& ui, WidgetId id, float wanted);

Vec2 toolbar_button_size(const Painter& painter, std::string_view icon, std::string_view label);
// The label, cut with "…" where it must be for a toolbar button `width` wide
// with `icon` to hold it, then `suffix` (a caret) whole.
std::string toolbar_label_within(const Painter& painter, std::string_view icon, std::string_view label,
                                 std::string_view suffix, float width);
Response toolbar_button(WidgetEnv& env, Rect r, WidgetId id, std::string_view icon, std::string_view label,
                        std::string_view tooltip, bool active);

Vec2 pill_button_size(const Painter& painter, std::string_view label);
Response pill_button(WidgetEnv& env, Rect r, WidgetId id, std::string_view label, bool selected,
                     std::string_view tooltip = {});

Response icon_button(WidgetEnv& env, Rect r, WidgetId id, std::string_view glyph, std::string_view tooltip,
                     bool selected);
Response header_icon_button(WidgetEnv& env, Rect r, WidgetId id, bool active, std::string_view tooltip);

inline constexpr float kMenuRowHeight = 32.0f;
Response menu_item(WidgetEnv& env, Rect r, WidgetId id, std::string_view icon, std::string_view label,
                   std::string_view secondary, bool selected);
// The narrowest row that shows `label` and `secondary` (a shortcut) whole
// with a clear gap between them, as `menu_item` lays them out.
float menu_item_width(const Painter& painter, bool icon, std::string_view label, std::string_view secondary);

// A 9 x 22 slot with a 1-point vertical line through its centre in the border colour.
void paint_bar_separator(Painter& painter, const ThemePalette& p, Rect slot);
// The same separator in the next slot of a bar's row.
void bar_separator(Painter& painter, const ThemePalette& p, RowCursor& row);
// A 9-point high slot with a horizontal line inset 4 points at each end.
void paint_menu_separator(Painter& painter, const ThemePalette& p, Rect slot);
void paint_star(Painter& painter, Vec2 centre, Rgba colour);

// Text with a given fitted length: at most `max_chars` characters, else the
// first max_chars - 1 followed by "…".
std::string truncate_chars(std::string_view text, std::size_t max_chars);

}  // namespace orv::app

// The row of every context menu and drop-down list, and the search box's
// hint and magnifier.
#pragma once

#include "app/ui/input.hpp"
#include "app/widgets/widget_ui.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

inline constexpr std::string_view kMagnifierGlyph = "\xEE\x8C\x8C";  // U+E30C

struct MenuItem {
    std::string_view icon;  // empty: no icon
    std::string_view label;
    std::string_view secondary;  // right-aligned shortcut or value; may be empty
    bool selected = false;
    bool enabled = true;
    std::optional<Rgba> colour;  // icon and label colour while enabled
};

Response menu_item(WidgetUi& ui, const ThemePalette& palette, const MenuItem& item);
void paint_menu_item(Painter& painter, const ThemePalette& palette, Rect rect, const MenuItem& item, float h);

// The search box's hint as the edit shows it, and its inner margins.
std::string search_hint(std::string_view hint);
struct SearchMargins {
    float left = 34.0f, right = 10.0f, top = 8.0f, bottom = 8.0f;
};
// The magnifier over the edit's rectangle: the focused colour while the edit has focus.
void paint_search_magnifier(Painter& painter, Rect edit, bool focused, Rgba focused_colour, Rgba rest_colour);

}  // namespace orv::app

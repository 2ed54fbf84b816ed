// Menus that drop from a button: whether one is open lives in the per-widget
// memory under the button's id; the menu is a floating area above the window
// whose body lays out rows from the top. A click outside it, or Escape,
// closes it; a body closes it by setting `close`.
#pragma once

#include "app/widgets/bar_widgets.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace orv::app {

class FontAtlas;

struct MenuBody {
    WidgetEnv& env;
    Rect area;  // x range is the menu's width; y grows as rows are taken
    float y = 0.0f;
    float row_gap = 1.0f;
    bool close = false;
    bool any_row = false;

    Rect row(float height);
    void space(float height) { y += height; }
};

bool menu_open(UiContext& ui, WidgetId button);
// Opens the menu below `button_rect`, or closes it when it is open.
void toggle_menu(UiContext& ui, WidgetId button, Rect button_rect);
void open_menu(UiContext& ui, WidgetId button, Rect button_rect);
// The same for a button of a vertical column: the menu opens to its right.
void toggle_menu_beside(UiContext& ui, WidgetId button, Rect button_rect);
void close_menu(UiContext& ui, WidgetId button);

// A menu a still picture stages open (ORVANTIS_STILL "popup:<name>"): the
// menu that goes by `name` takes it in the first frame it is drawn, and opens
// as a click on its button opens it.
void stage_menu(UiContext& ui, std::string name);
bool take_staged_menu(UiContext& ui, std::string_view name);
// A staged menu that opens through the click a user gives its control: once
// the control has stood still a frame, a press and a release of `button` at
// its centre go into the toolkit's input queue, so the menu opens where that
// click opens it.
void click_staged_menu(UiContext& ui, std::string_view name, Rect control, int button = 0);

// A scrolled part of a menu body, at most `max_height` high: `rows` lays its
// rows out on `inner` as on the body itself, and the wheel or the handle at
// the right edge moves them. Rows outside the view are clipped and never
// pressed. A row that closes `inner` closes the menu.
void menu_scroll_region(MenuBody& menu, WidgetId id, float max_height,
                        const std::function<void(MenuBody& inner)>& rows);

// Draws the menu while it is open. `close_on_click` closes it after any
// click inside (menus whose every row is a choice).
void menu_popup(UiContext& ui, FontAtlas& fonts, const ThemePalette& palette, WidgetId button, float width,
                bool close_on_click, const std::function<void(MenuBody&)>& body);

}  // namespace orv::app

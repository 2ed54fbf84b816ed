// The icon rail at the window's right edge: one button per sidebar widget,
// and at its foot the theme switch and the keyboard shortcuts.
#pragma once

#include "app/arrangement_text.hpp"
#include "app/widgets/panel_env.hpp"

#include <cstdint>
#include <optional>

namespace orv::app {

// What the rail reads and changes: the sidebar widget open (its buttons
// toggle it), whether notices are unread, and the settings page shown.
struct IconRailContext {
    Arrangement& arrangement;
    bool unread_notes = false;
    std::optional<std::uint8_t> settings_page;
};

// What the foot's buttons ask of the window, carried out by the caller.
struct RailFooterChoice {
    bool switch_theme = false;      // to the other of the light and dark themes
    bool toggle_shortcuts = false;  // the keyboard shortcuts' settings page
};

RailFooterChoice icon_rail_panel(const IconRailContext& ctx, PanelEnv& env, Rect area);
// The foot, laid out from the bottom up.
RailFooterChoice rail_footer_buttons(const std::optional<std::uint8_t>& settings_page, PanelEnv& env, Rect area);

}  // namespace orv::app

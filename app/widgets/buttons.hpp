// The text buttons: pill toggles of tab and tool rows, top-bar buttons with
// an optional icon glyph, and dialog push buttons.
#pragma once

#include "app/widgets/widget_input.hpp"

#include <string>
#include <string_view>

namespace orv::app {

enum class ActionKind : std::uint8_t { Primary = 0, Secondary = 1, Danger = 2 };

inline constexpr FontSpec kPillFont{FontFamily::Medium, 12.5f};
inline constexpr FontSpec kButtonFont{FontFamily::Medium, 13.0f};

// The icon, two spaces and the label; the icon alone or the label alone when the other is empty.
std::string button_text(std::string_view icon, std::string_view label);

// Each button's id is the surface's scope and its `key`, never its label:
// two buttons both reading "Save" or "Export" on one surface stay apart, and
// a label that changes ("Export", "Exporting") keeps its press.
Response pill_button(WidgetUi& ui, const ThemePalette& palette, std::string_view key, std::string_view label,
                     bool selected);
Response toolbar_button(WidgetUi& ui, const ThemePalette& palette, std::string_view key, std::string_view icon,
                        std::string_view label, std::string_view tooltip, bool active);
Response action_button(WidgetUi& ui, const ThemePalette& palette, std::string_view key, ActionKind kind, bool enabled,
                       std::string_view icon, std::string_view label);
// The width `action_button` takes for its icon and label (to centre it).
float action_button_width(const Painter& painter, std::string_view icon, std::string_view label);
// The width `pill_button` takes for its label (to place it from a row's right end).
float pill_button_width(const Painter& painter, std::string_view label);

// The looks of the buttons at hover amount h, over their allocated rectangles.
void paint_pill_button(Painter& painter, const ThemePalette& palette, Rect rect, std::string_view label, bool selected,
                       float h);
void paint_toolbar_button(Painter& painter, const ThemePalette& palette, Rect rect, std::string_view text, bool active,
                          float h);
void paint_action_button(Painter& painter, const ThemePalette& palette, Rect rect, ActionKind kind, bool enabled,
                         std::string_view text, float h);

struct ActionColours {
    Rgba fill;
    Rgba border;
    float border_width = 0.0f;
    Rgba text;
};
ActionColours action_button_colours(const ThemePalette& palette, ActionKind kind, bool enabled, float h);

}  // namespace orv::app

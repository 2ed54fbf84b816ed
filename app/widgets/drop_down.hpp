// A drop-down (combo box): a closed box showing the current choice with a
// caret; clicking it opens the list of choices below it.
#pragma once

#include "app/widgets/panel_env.hpp"

#include <cstdint>
#include <span>
#include <string_view>

namespace orv::app {

// The drop-down's width in a row with `available` points left: clamp(available − 4, 96, 150).
float drop_down_width(float available);

// Paints the closed box: its text, cut to the box, and a caret at the right.
void paint_drop_down_box(Painter& painter, const ThemePalette& palette, Rect box, std::string_view text, float h,
                         bool open, FontSpec font = {FontFamily::Medium, 12.5f});

struct MenuBody;
// The open list: one row per name, the current one marked, at most 320
// points high and scrolled beyond that; a click writes its index into `value`
// and closes the list. True when a choice was made.
bool drop_down_list(MenuBody& menu, WidgetId id, std::span<const std::string_view> names, std::uint8_t& value);

// The box at `box` with the choice `value` indexes; the open list writes the
// chosen index into `value`. True in the frame a choice is made.
bool drop_down_choice(PanelEnv& env, Rect box, WidgetId id, std::span<const std::string_view> names,
                      std::uint8_t& value);

}  // namespace orv::app

// One row of the keyboard-shortcuts page: an optional icon, the action's
// label, and its keys drawn as caps at the right (or a plain hint such as
// "Type a number").
#pragma once

#include "app/theme.hpp"
#include "app/ui/painter.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

// The keys of a keys text, split at spaces; none when the text is a hint.
std::vector<std::string> shortcut_keys(std::string_view keys);

// Paints the row into `row` (34 points high).
void shortcut_row(Painter& painter, const ThemePalette& p, Rect row, std::string_view icon, std::string_view label,
                  std::string_view keys);

}  // namespace orv::app

// Greedy wrapping of a text at spaces to a width, as a painter measures it:
// shared by chart labels, notes and the small texts of panels.
#pragma once

#include "app/ui/painter.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

// The text's lines (appended to `out`): its own line breaks kept, each line
// wrapped greedily at spaces to `width` (no wrapping at 0 or less).
void wrap_text_lines(const Painter& painter, FontSpec font, std::string_view text, float width,
                     std::vector<std::string>& out);

}  // namespace orv::app

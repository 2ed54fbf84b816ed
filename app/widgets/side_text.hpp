// Text placed by an anchor on one side and centred on a vertical position:
// how every row of the sidebar lines up its labels.
#pragma once

#include "app/theme.hpp"
#include "app/ui/painter.hpp"

#include <string_view>

namespace orv::app {

enum class TextAnchor : std::uint8_t { Left, Centre, Right };

// Paints `text` with its left edge, centre or right edge at x, vertically centred on cy.
// Returns the text's rectangle.
Rect text_at(Painter& painter, TextAnchor anchor, float x, float cy, FontSpec font, Rgba colour, std::string_view text);

}  // namespace orv::app

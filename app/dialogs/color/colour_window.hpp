// The colour picker on its own, in a floating window: the window keeps the
// picker's face (swatches or the custom editor) and the colour it edits.
#pragma once

#include "app/dialogs/dialogs_state.hpp"

namespace orv::app {

class FontAtlas;
struct ThemePalette;
class UiContext;

// The colour window's title.
inline constexpr std::string_view kColourWindowTitle = "Colour";

// Draws the window for one frame and stores the face and colour back; false
// when a press outside it closed it.
bool colour_window(ColourWindow& window, UiContext& ui, FontAtlas& fonts, const ThemePalette& palette);

}  // namespace orv::app

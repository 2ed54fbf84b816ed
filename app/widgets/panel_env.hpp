// What every panel of the window is handed for one frame: the interface
// context, the fonts, the painter of the window and the palette copy.
#pragma once

#include "app/widgets/bar_widgets.hpp"
#include "app/theme.hpp"

namespace orv::app {

class FontAtlas;
class UiContext;

struct PanelEnv {
    UiContext& ui;
    FontAtlas& fonts;
    Painter& painter;
    ThemePalette palette;
    double now = 0.0;  // seconds of the interface clock

    WidgetEnv widgets(bool enabled = true) { return WidgetEnv{ui, painter, palette, enabled}; }
};

}  // namespace orv::app

// The painted pieces of the device-transfer panels: the two-device
// illustration, the heading, the six code boxes, the pulsing status line and
// the check mark.
#pragma once

#include "app/ui/painter.hpp"

#include <string_view>

namespace orv::app {

class WidgetUi;
struct ThemePalette;

enum class PairStage { Idle, Searching, Transferring, Done };

void device_pair(WidgetUi& ui, const ThemePalette& palette, std::string_view left, std::string_view right,
                 PairStage stage, float progress);
void panel_title(WidgetUi& ui, Rgba colour, std::string_view text);
// Six boxes 44 x 54 in two groups of three: 316 x 54 from `top_left`.
void code_boxes(Painter& painter, const ThemePalette& palette, Vec2 top_left, std::string_view code, bool focused,
                int cursor);
void pulse_status(WidgetUi& ui, Rgba text_colour, Rgba dot_colour, std::string_view text);
// Strokes the first `progress` (0..1) of a check mark's length.
void paint_check_mark(Painter& painter, Vec2 centre, float size, float progress, Rgba colour);

// The dots' colour weights along the line between the devices at a settled
// progress, as the illustration paints them while bytes move.
float transfer_dot_weight(int dot, float progress);

}  // namespace orv::app

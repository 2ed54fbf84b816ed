// The drawing bar's "Image transparency" control of an Image drawing: the
// transparency in whole percent, kept as the alpha byte of the style's fill
// (the only part of the fill the picture's painter reads).
#pragma once

#include "app/chart/mod/saved.hpp"

#include <cstdint>
#include <string_view>

namespace orv::app {

class WidgetUi;
struct ThemePalette;

inline constexpr std::string_view kImageTransparencyTip = "Image transparency";

// 0 for alpha 255, 50 for alpha 128, 100 for alpha 0.
std::int32_t image_transparency_percent(Color fill);
// Opaque white colour bytes with the alpha for `percent` (above 100 counts as
// 100, below 0 as 0); the fill's former colour is dropped.
Color image_fill_for_transparency(std::int32_t percent);

// A drag value "<t>%" with the hover text above; dragging right makes the
// picture more transparent. True when it changed `fill` this frame.
bool image_transparency_control(WidgetUi& ui, const ThemePalette& palette, Color& fill);

}  // namespace orv::app

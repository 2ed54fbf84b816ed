/*
 * Scales colour channels with rounding to the nearest byte, and picks badge text by the fill's
 * weighted brightness, ignoring the fill's alpha.
 */
#include "app/chart/view/colors.hpp"

#include <algorithm>

namespace orv::app {

Rgba scale_colour(Rgba c, float k) {
    auto ch = [&](std::uint8_t x) { return std::uint8_t(std::clamp(float(x) * k + 0.5f, 0.0f, 255.0f)); };
    return Rgba{ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

Rgba text_on_fill(Rgba fill) {
    const double luma = 0.299 * fill.r + 0.587 * fill.g + 0.114 * fill.b;
    return luma > 160.0 ? kDarkText : Rgba{255, 255, 255, 255};
}

}  // namespace orv::app

// The one colour value outside the painter: packed 0xRRGGBBAA, channels
// straight (not premultiplied). Studies, scripts, saved documents and drawings
// all store it; the painter converts it once, where it paints.
#pragma once

#include <cstdint>

namespace orv::series {

using Color = std::uint32_t;

constexpr std::uint8_t color_red(Color c) { return std::uint8_t(c >> 24); }
constexpr std::uint8_t color_green(Color c) { return std::uint8_t(c >> 16); }
constexpr std::uint8_t color_blue(Color c) { return std::uint8_t(c >> 8); }
constexpr std::uint8_t color_alpha(Color c) { return std::uint8_t(c); }
constexpr Color pack_color(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return (Color(r) << 24) | (Color(g) << 16) | (Color(b) << 8) | Color(a);
}

}  // namespace orv::series

// Reading single pixels of rendered logos in tests.
#pragma once

#include "data/logos/logo_raster.hpp"

#include <array>
#include <cstdlib>

namespace orv::app::logo_test {

using Pixel = std::array<int, 4>;

inline Pixel at(const data::LogoRaster& img, int x, int y) {
    const std::uint8_t* p = img.pixels.data() + (std::size_t(y) * img.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Channels within a little of each other (anti-aliasing and filtering differ by a step or two).
inline bool near(Pixel a, Pixel b, int tolerance = 6) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

}  // namespace orv::app::logo_test

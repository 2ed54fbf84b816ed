// A rendered logo as the logo threads hand it over.
#pragma once

#include <cstdint>
#include <vector>

namespace orv::data {

// Premultiplied RGBA, row by row from the top.
struct LogoRaster {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

}  // namespace orv::data

// A chart picture decoded in memory: what a texture is made from.
#pragma once

#include <cstdint>
#include <vector>

namespace orv::app {

// Width x height pixels, row by row from the top, each red, green, blue and
// alpha bytes with the colours premultiplied by alpha.
struct DecodedPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

}  // namespace orv::app

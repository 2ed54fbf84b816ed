// The one colour value outside the painter: packed 0xRRGGBBAA, channels
// straight (not premultiplied). Studies, scripts, saved documents and drawings
// all store it; the painter converts it once, where it paints.
#pragma once

#include <cstdint>

namespace orv::series {

using Color = std::uint32_t;

}  // namespace orv::series

// Colour blending along a value, and the 0..100 transparency scale scripts use
// against the alpha byte colours store (0xRRGGBBAA).
#pragma once

#include <cstdint>

#include "pine/value.hpp"

namespace orv::pine {

// round((100 - t) * 255 / 100) with t clamped to 0..100, halves away from zero;
// NaN gives 0 (invisible). Callers that read na otherwise decide before calling.
std::uint8_t alpha_of_transparency(double t);
// round(100 - alpha * 100 / 255).
double transparency_of_alpha(std::uint8_t alpha);

Value color_from_gradient(const Value& value, const Value& bottom_value, const Value& top_value,
                          const Value& bottom_color, const Value& top_color);

}  // namespace orv::pine

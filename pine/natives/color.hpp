// Colour blending along a value. The 0..100 transparency scale scripts use
// against the alpha byte is the value's (pine/value.hpp).
#pragma once

#include <cstdint>

#include "pine/value.hpp"

namespace orv::pine {

Value color_from_gradient(const Value& value, const Value& bottom_value, const Value& top_value,
                          const Value& bottom_color, const Value& top_color);

}  // namespace orv::pine

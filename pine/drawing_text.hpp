// The drawings a script left, one record a line, in a stable text form for
// golden runs and diagnostics.
#pragma once

#include <string>

#include "series/drawing_output.hpp"

namespace orv::pine {

std::string drawing_output_text(const series::DrawingOutput& d);

}  // namespace orv::pine

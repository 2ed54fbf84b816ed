// A measurement from one time and price to another, kept with the chart's
// interaction state while it is made and after it is finished.
#pragma once

#include <cstdint>

namespace orv::app {

struct Measurement {
    enum class Phase : std::uint8_t { Measuring = 0, Finished = 1, None = 2 };
    std::int64_t t1 = 0;
    double p1 = 0.0;
    std::int64_t t2 = 0;
    double p2 = 0.0;
    Phase phase = Phase::None;
};

}  // namespace orv::app

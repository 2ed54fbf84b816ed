// The shared bar record: one interval of trading, oldest first in every list.
#pragma once

#include <cstdint>

namespace orv::series {

struct Bar {
    std::int64_t time;  // open time, milliseconds since 1970-01-01 UTC
    double open, high, low, close, volume;
};

}  // namespace orv::series

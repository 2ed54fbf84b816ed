// The price bar every part of the program shares.
#pragma once

#include <cstdint>

namespace orv::series {

// One bar: open time in ms since 1970 UTC, then the prices and the volume.
// Series of bars are contiguous and ordered oldest first.
struct Bar {
    std::int64_t time = 0;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    double volume = 0.0;
};

static_assert(sizeof(Bar) == 48, "Bar is stored and exchanged as 48 bytes");

}  // namespace orv::series

// One price bar, the record every component shares; lists of bars run oldest first.
#pragma once

#include <cstdint>

namespace orv::series {

struct Bar {
    std::int64_t time;  // open time, milliseconds since 1970 UTC
    double open, high, low, close, volume;
};

static_assert(sizeof(Bar) == 48);

}  // namespace orv::series

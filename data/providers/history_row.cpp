#include "data/providers/history_row.hpp"

#include <cmath>

namespace orv::data {

std::optional<series::Bar> history_bar(std::int64_t time, double open, double high, double low, double close,
                                       double volume) {
    if (!std::isfinite(open) || !std::isfinite(high) || !std::isfinite(low) || !std::isfinite(close))
        return std::nullopt;
    return series::Bar{time, open, high, low, close, std::isfinite(volume) ? volume : 0.0};
}

}  // namespace orv::data

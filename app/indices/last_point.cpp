/*
 * Moves a bar series forward by one priced point, touching its last bar only.
 */
#include "app/indices/last_point.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

bool merge_last_point(std::vector<series::Bar>& series, std::optional<std::int64_t> time, double price) {
    if (!time || series.empty()) return false;
    series::Bar& last = series.back();
    if (last.time == *time) {
        if (price == last.close) return false;
        last.close = price;
        // std::max and std::min return a NaN first argument unchanged, so a NaN high or low must
        // be replaced by the price.
        last.high = std::isnan(last.high) ? price : std::max(last.high, price);
        last.low = std::isnan(last.low) ? price : std::min(last.low, price);
        return true;
    }
    if (last.time >= *time) return false;
    series.push_back({*time, price, price, price, price, 0.0});
    return true;
}

}  // namespace orv::app

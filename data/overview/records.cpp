#include "data/overview/records.hpp"

#include <algorithm>
#include <cmath>

namespace orv::data {

std::vector<float> sparkline_points(std::span<const double> closes) {
    constexpr std::size_t kPoints = 66;
    std::vector<float> out;
    out.reserve(std::min(closes.size(), kPoints));
    // Walk back from the end so only the kept points are gathered.
    for (auto it = closes.rbegin(); it != closes.rend() && out.size() < kPoints; ++it)
        if (const float f = static_cast<float>(*it); std::isfinite(f)) out.push_back(f);
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace orv::data

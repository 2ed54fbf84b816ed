/*
 * Reduces year series of points to end-of-curve labels and to a mean curve. Both functions skip
 * series without points and rely on points in ascending x: one reads the last point as the latest
 * value, the other bisects by x.
 */
#include "app/seasonality/seasonality_lists.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/text.hpp"

namespace orv::app {

namespace {
constexpr std::array<std::uint32_t, 10> kYearColours = {0x2962FF, 0xFF9800, 0x089981, 0xF23645, 0x9C27B0,
                                                        0x00BCD4, 0x795548, 0xE91E63, 0x607D8B, 0x4CAF50};
// Absorbs rounding when a stored x is compared with d / 365.0; it is far below one day's step of
// about 0.0027.
constexpr double kSlack = 1e-9;
}  // namespace

std::vector<SeasonalLabel> seasonal_year_labels(const std::vector<SeasonalYear>& years, double minimum, double maximum,
                                                float top, float bottom) {
    std::vector<SeasonalLabel> out;
    const std::size_t n = years.size();
    const double range = maximum - minimum;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& s = years[i];
        if (s.points.empty()) continue;
        const double v = s.points.back().y;
        SeasonalLabel label;
        label.year = base::integer_text(s.year);
        label.value = std::isfinite(v) ? (v > 0 ? "+" : "") + base::fixed_number(v, 2) + "%" : "\u2014";
        // A flat range (or a value off the scale's arithmetic) would divide by
        // zero and put the label at infinity: such labels sit mid-chart.
        const double t = range > 0 && std::isfinite(range) && std::isfinite(v) ? (v - minimum) / range : 0.5;
        label.y = static_cast<float>(bottom - (bottom - top) * t);
        // Colours count back from the last series: of three years the last takes entry 0 and the
        // first entry 2, so adding older years in front recolours nothing. Past ten series the
        // colours repeat.
        label.colour = rgb(kYearColours[(n - 1 - i) % kYearColours.size()]);
        out.push_back(std::move(label));
    }
    return out;
}

std::vector<SeasonalPoint> seasonal_average(const std::vector<SeasonalYear>& years, int first_day, int last_day) {
    std::vector<SeasonalPoint> out;
    for (int d = first_day; d <= last_day; ++d) {
        const double x = d / 365.0;
        double sum = 0.0;
        int count = 0;
        for (const auto& s : years) {
            if (s.points.empty()) continue;
            // A year that ends before this day drops out of the mean instead of holding its last
            // value.
            if (!(s.points.front().x - kSlack <= x && x <= s.points.back().x + kSlack)) continue;
            // The last point at or before x.
            auto it = std::upper_bound(s.points.begin(), s.points.end(), x + kSlack,
                                       [](double v, const SeasonalPoint& p) { return v < p.x; });
            if (it == s.points.begin()) continue;
            sum += std::prev(it)->y;
            ++count;
        }
        // Days covered by fewer than two years leave a gap in x, not a zero.
        if (count >= 2) out.push_back({x, sum / count});
    }
    return out;
}

}  // namespace orv::app

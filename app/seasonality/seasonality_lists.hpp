// The seasonality chart's year series turned into what is drawn: the labels
// at the curves' ends and the average curve across years.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/theme.hpp"

namespace orv::app {

struct SeasonalPoint {
    double x = 0.0;  // fraction of the year elapsed (day of the year / 365)
    double y = 0.0;  // the year's change so far, percent
};
struct SeasonalYear {
    std::int16_t year = 0;
    std::vector<SeasonalPoint> points;  // in time order
};
struct SeasonalLabel {
    std::string year;
    std::string value;  // "+3.20%", "-1.05%", "0.00%", "—"
    float y = 0.0f;
    Rgba colour;
    friend bool operator==(const SeasonalLabel&, const SeasonalLabel&) = default;
};

// The series whose year lies from `first` to `last`, both included, in
// order. The monthly table's rows take the same range as the curves.
template <class Year>
std::vector<const Year*> seasonal_years_in_range(std::span<const Year> years, std::int16_t first, std::int16_t last) {
    std::vector<const Year*> out;
    for (const Year& y : years)
        if (y.year >= first && y.year <= last) out.push_back(&y);
    return out;
}

// One label per series with points. A flat value range (minimum equal to
// maximum) puts every label in the middle of the chart.
std::vector<SeasonalLabel> seasonal_year_labels(const std::vector<SeasonalYear>& years, double minimum, double maximum,
                                                float top, float bottom);

// (x, mean) for each day of first_day..last_day (inclusive) that at least two years cover.
std::vector<SeasonalPoint> seasonal_average(const std::vector<SeasonalYear>& years, int first_day, int last_day);

}  // namespace orv::app

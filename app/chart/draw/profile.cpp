/*
 * Works out which bars a volume profile tool covers, counts their volume in price rows and gives
 * the screen edges. The extent and the full geometry share one bar lookup and the same half-bar
 * margin, so their edges agree.
 */
#include "app/chart/draw/profile.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

std::optional<std::pair<std::size_t, std::size_t>> profile_bars(const Drawing& d, const PaneMapping& m) {
    if (m.bars.empty() || d.pts.empty()) return std::nullopt;
    const double last = double(m.bars.size() - 1);
    auto bar_of = [&](std::int64_t t) { return std::clamp(std::round(m.time_to_bar_index(t)), 0.0, last); };
    const double a = bar_of(d.pts[0].t);
    // Tools without a usable second anchor run to the newest bar. Anchors may come in either order
    // and are clamped to the bars held: with 100 bars, indexes 120 and 20 give 20 to 99.
    const double b = d.tool == DrawTool::FixedRangeVolumeProfile && d.pts.size() >= 2 ? bar_of(d.pts[1].t) : last;
    return std::pair{std::size_t(std::min(a, b)), std::size_t(std::max(a, b))};
}

}  // namespace

std::optional<std::pair<float, float>> range_volume_profile_extent(const Drawing& d, const PaneMapping& m) {
    const auto bars = profile_bars(d, m);
    if (!bars) return std::nullopt;
    const float half = 0.5f * m.view.bar_spacing;
    return std::pair{m.view.index_to_x(double(bars->first)) - half, m.view.index_to_x(double(bars->second)) + half};
}

std::optional<ProfileRange> range_volume_profile_geometry(const Drawing& d, const PaneMapping& m) {
    const auto bars = profile_bars(d, m);
    if (!bars) return std::nullopt;
    const auto [lo, hi] = *bars;
    // Both ends are included, hence the + 1; a single bar is a valid range.
    auto profile = series::volume_profile_rows(m.bars.data() + lo, hi - lo + 1, 24, 0.7);
    if (!profile) return std::nullopt;
    const float half = 0.5f * m.view.bar_spacing;
    return ProfileRange{std::move(*profile), m.view.index_to_x(double(lo)) - half,
                        m.view.index_to_x(double(hi)) + half};
}

std::pair<float, float> profile_y_span(const ProfileRange& r, const ScaleWindow& scale) {
    const auto& p = r.profile;
    // The top is the low plus all rows: 24 rows of 0.5 above 100 end at 112.
    return {scale.price_to_y(p.low + double(p.up.size()) * p.row_height), scale.price_to_y(p.low)};
}

}  // namespace orv::app

// The volume profile of the fixed-range and anchored profile tools: the
// volume at each of 24 price rows over the tool's bars, and where it stands.
#pragma once

#include "app/chart/mod/drawing.hpp"
#include "app/chart/view/mapping.hpp"
#include "series/profile.hpp"

#include <optional>

namespace orv::app {

struct ProfileRange {
    series::VolumeProfile profile;
    float left = 0, right = 0;
};
std::optional<ProfileRange> range_volume_profile_geometry(const Drawing& d, const PaneMapping& m);
// The profile's horizontal extent alone, without counting its volume.
std::optional<std::pair<float, float>> range_volume_profile_extent(const Drawing& d, const PaneMapping& m);
// The top and bottom y of the profile's rows.
std::pair<float, float> profile_y_span(const ProfileRange& range, const ScaleWindow& scale);

}  // namespace orv::app

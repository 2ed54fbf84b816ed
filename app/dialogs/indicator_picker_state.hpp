// The indicator picker's state: the search text and the category shown while
// the search is empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv::app {

// 0 to 5 are catalogue categories; 6 the favourites, 7 every built-in.
enum class PickerCategory : std::uint8_t {
    MovingAverages = 0,
    BandsAndChannels = 1,
    Trend = 2,
    Oscillators = 3,
    Volatility = 4,
    Volume = 5,
    Favorites = 6,
    BuiltIns = 7,
};

struct IndicatorPicker {
    std::string query;
    bool focused = false;
    PickerCategory category = PickerCategory::BuiltIns;
    // The listed entry Enter adds, moved by the arrow keys and Tab; back to
    // the first whenever the list changes.
    std::size_t highlight = 0;
    // The search and category the highlight was set for.
    std::string listed_query;
    PickerCategory listed_category = PickerCategory::BuiltIns;
};

}  // namespace orv::app

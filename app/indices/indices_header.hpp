// The Indices tab's header row and its Table / Map switch.
#pragma once

#include "app/widgets/panel_env.hpp"

#include <cstdint>
#include <string_view>

namespace orv::app {

inline constexpr std::string_view kIndicesTitle = "Indices";
inline constexpr std::string_view kNewIndexTooltip = "New index";
inline constexpr std::string_view kIndexMapTooltip = "Map of every index";
inline constexpr std::string_view kOpenIndexTooltip = "Open on the chart";
inline constexpr float kIndicesHeaderHeight = 28.0f;

struct IndicesHeaderOut {
    bool shown = false;  // the row was wide enough to be drawn
    bool new_index = false;
    bool map = false;
    bool open_on_chart = false;
};
// The title "Indices" and, from the right, the index actions: the map and
// "open on the chart" only once indices exist, the latter with one selected,
// the map shown selected while `map_on`. The row is left out below 126 points
// (94 while there are no indices).
IndicesHeaderOut indices_tab_header(PanelEnv& env, bool has_indices, bool has_selection, Rect row, bool map_on = false);

// The indices panel's Table / Map switch, followed in the same row, in Map
// view, by the map metric's drop-down. True when either changed.
bool indices_view_switch(PanelEnv& env, std::uint8_t& view, std::uint8_t& metric, Rect row);

}  // namespace orv::app

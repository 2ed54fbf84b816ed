// The layout the window shows: its id, name and identity, what
// its charts keep in step, its grid, and when it was last saved.
#pragma once

#include "app/layouts/layout.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::app {

struct CurrentLayout {
    std::int64_t id = 1;
    std::string name = "Untitled";
    // Saved with its document (LayoutState::uid); none until the window gives it one.
    std::string uid;
    // The sum of every chart's revision at the last save; -1: never saved.
    std::int64_t saved_rev = -1;
    Sync sync;
    LayoutGrid grid = LayoutGrid::One;
    // Saved charts beyond the grid's cells: saved with the layout again and
    // shown first when the grid grows, so a smaller grid never loses them.
    std::vector<ChartState> unshown;
    std::uint64_t active = 0;
    std::uint64_t revision = 0;
    // The active chart fills the chart area instead of the grid.
    bool maximized = false;
    // The right-edge time and span (ms) view sync last applied.
    std::optional<std::pair<std::int64_t, std::int64_t>> last_synced_view;
    // The open time of the bar under the pointer in the chart it is over; the
    // other charts draw it as their crosshair when crosshair sync is on.
    std::optional<std::int64_t> shared_crosshair_time;
    // The automatic save's last attempt, and whether the last write failed.
    std::chrono::steady_clock::time_point last_autosave_at = std::chrono::steady_clock::now();
    bool save_failed = false;
};

}  // namespace orv::app

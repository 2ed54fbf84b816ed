// Compared symbols: adding one with its palette colour and data session,
// moving it between its three placements, removing it.
#pragma once

#include "app/chart/mod/saved.hpp"
#include "data/hub_messages.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace orv::app {

struct Chart;

// Palette of compare lines, in order of preference.
inline constexpr std::array<Color, 8> kComparePalette{0xFF9800FF, 0x9C27B0FF, 0x00BCD4FF, 0xE91E63FF,
                                                      0x4CAF50FF, 0x795548FF, 0x3F51B5FF, 0xFFEB3BFF};

// Adds the symbol unless it is the chart's own or already compared, and opens
// its data session under a new request id. Returns whether it was added.
bool chart_add_compare(Chart& chart, core::Symbol symbol, CompareMode mode, const base::Sender<data::HubRequest>& hub);
void set_compare_placement(Chart& chart, std::size_t index, CompareMode mode);
// Removes the compare and its pane, and closes its data session.
void remove_compare(Chart& chart, std::size_t index, const base::Sender<data::HubRequest>& hub);

}  // namespace orv::app

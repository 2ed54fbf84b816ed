// A row of mutually exclusive options drawn as one rounded track, with a
// highlight that slides and stretches to the chosen option.
#pragma once

#include "app/widgets/widget_ui.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orv::app {

struct SegmentOption {
    std::uint8_t value;
    std::string_view label;
};

inline constexpr FontSpec kSegmentFont{FontFamily::Medium, 12.5f};

// True when a click changed `current` in this frame.
bool segmented_control(WidgetUi& ui, const ThemePalette& palette, std::uint8_t& current,
                       std::span<const SegmentOption> options, std::string_view name = "segmented");

// The track and segment rectangles of a control whose track starts at `origin`.
struct SegmentLayout {
    Rect track;
    std::vector<Rect> segments;
};
SegmentLayout segment_layout(const Painter& painter, Vec2 origin, std::span<const SegmentOption> options);

// The highlight spans [left, right] horizontally; no highlight without a selection.
struct SegmentHighlight {
    float left = 0.0f;
    float right = 0.0f;
};
void paint_segmented_control(Painter& painter, const ThemePalette& palette, const SegmentLayout& layout,
                             std::span<const SegmentOption> options, std::optional<std::size_t> selected,
                             std::optional<std::size_t> hovered, std::optional<SegmentHighlight> highlight);

// The custom-indices panel's view switch.
inline constexpr SegmentOption kIndicesViewOptions[] = {{0, "Table"}, {1, "Map"}};
inline constexpr std::string_view kIndexMapMetrics[] = {
    "1M return",    "3M return",     "6M return",   "1Y return",  "P/E",      "EV/EBITDA", "Revenue growth",
    "Gross margin", "EBITDA margin", "EBIT margin", "PAT margin", "RSI (14)", "vs 50 SMA", "vs 200 SMA"};
// The metric drop-down that follows the switch in Map view is a drop-down
// (app/widgets/drop_down.hpp) of `drop_down_width`.

}  // namespace orv::app

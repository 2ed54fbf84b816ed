// The time axis: which visible bars carry a label (rounder times win, kept
// at least 90 points apart), the vertical grid at them, the axis borders and
// the label texts.
#pragma once

#include "app/chart/view/axis_values.hpp"
#include "core/timeframe.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orv::app {

struct ChartColors;

struct TimeLabel {
    std::string text;
    std::size_t bar = 0;
    std::uint8_t weight = 0;
};

struct TimeLabelCandidate {
    std::size_t bar = 0;
    std::uint8_t weight = 0;
    CivilTime fields;
};

// Buffers reused from frame to frame.
struct TimeLabelScratch {
    std::vector<TimeLabelCandidate> candidates;
    std::vector<TimeLabelCandidate> ordered;
    std::vector<std::size_t> kept;
};

// The weight of a bar against the bar before it: 0 when nothing differs.
std::uint8_t time_label_weight(const CivilTime& prev, const CivilTime& now);
std::string time_label_text(std::uint8_t weight, const CivilTime& t);

// Labels sorted by bar. Intraday units use `zone` (nullptr: UTC), daily and
// longer ones UTC.
void select_time_labels(std::span<const Bar> bars, std::size_t first, std::size_t last, float bar_spacing,
                        core::TimeUnit unit, const date::time_zone* zone, TimeLabelScratch& scratch,
                        std::vector<TimeLabel>& out);

void paint_time_grid(Painter& painter, std::span<const TimeLabel> labels, const BarView& view, Rect plot,
                     float pixels_per_point, Rgba colour);
void paint_axis_borders(Painter& painter, Rect plot, Rect area, float time_axis_bottom, float pixels_per_point,
                        Rgba colour);
void paint_time_labels(Painter& painter, std::span<const TimeLabel> labels, const BarView& view, Rect plot,
                       Rect time_axis, FontSpec axis_font, Rgba colour);

}  // namespace orv::app

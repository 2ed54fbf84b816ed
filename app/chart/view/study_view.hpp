// How the chart pane reads a study: whether it shows on the chart's interval,
// each plot's effective look (the saved look, else the catalogue's), and the
// points of a plot over a range of bar positions with their colours.
#pragma once

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/plot_values.hpp"
#include "app/theme.hpp"

#include <cmath>
#include <cstdint>
#include <span>

namespace orv::app {

bool study_shows(const StudyEntry& study, core::TimeUnit unit);
// Catalogue placement: drawn in the lowest fifth of the main pane with its own scale.
bool in_bottom_band(const StudyEntry& study);
bool is_overlay(const StudyEntry& study);
bool is_seasonality(const StudyEntry& study);
// The seasonality study's "years" input (an integer, or a float truncated), at least 1.
std::uint64_t seasonality_years(const StudyEntry& study);

struct PlotView {
    std::span<const series::Color> colors;                   // the saved look's slots
    const std::vector<series::ColorSlot>* spec_colors = nullptr;  // else the catalogue's
    PlotStyle style = PlotStyle::Line;
    std::uint8_t width = 1;
    bool visible = true;
};
PlotView plot_view(const StudyEntry& study, std::size_t plot);
std::size_t plot_count(const StudyEntry& study);
std::int64_t study_plot_offset(const StudyEntry& study, std::size_t plot);

// Whether two points take their colour from the same source (same per-bar
// colour, or the same slot).
inline bool same_colour_source(const PlotPoint& a, const PlotPoint& b) {
    return a.is_explicit == b.is_explicit && (a.is_explicit ? a.color == b.color : a.color_index == b.color_index);
}

// The finite values of one plot drawn at bar positions from..to (inclusive),
// the value of bar j showing at j + offset.
class PlotPoints {
public:
    PlotPoints(const StudyEntry& study, std::size_t plot, std::size_t from, std::size_t to);
    bool next(PlotPoint& out) { return has_source_ && plot_points_next(range_, source_, out); }

private:
    PlotSource source_;
    bool has_source_ = false;
    PlotRange range_;
};

// The values of one plot drawn at bar positions from..to (inclusive), in bar
// order and unfiltered: for walks that need neither colours nor positions.
std::span<const double> plot_values_at(const StudyEntry& study, std::size_t plot, std::size_t from, std::size_t to);

Rgba point_colour(const PlotView& look, const PlotPoint& p);

}  // namespace orv::app

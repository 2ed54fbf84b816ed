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
// The built-in Volume study, which has nothing to show on a symbol without
// volume (`core::symbol_has_volume`): its legend row is left out there.
bool is_volume_study(const StudyEntry& study);
bool is_seasonality(const StudyEntry& study);
// The seasonality study's "years" input (an integer, or a float truncated), at least 1.
std::uint64_t seasonality_years(const StudyEntry& study);

struct PlotView {
    std::span<const series::Color> colors;                        // the saved look's slots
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
// The range is cut to the plot's values once, so the walk over every
// visible value of every plot tests nothing but finiteness per value.
class PlotPoints {
public:
    PlotPoints(const StudyEntry& study, std::size_t plot, std::size_t from, std::size_t to);
    bool next(PlotPoint& out) {
        while (at_ < end_) {
            const std::size_t k = at_++;
            const double value = values_[k];
            if (!std::isfinite(value)) continue;
            out.bar = std::uint64_t(std::int64_t(k) + start_);
            out.value = value;
            out.is_explicit = false;
            out.color_index = 0;
            out.color = 0;
            if (k < explicit_colors_.size() && explicit_colors_[k] != 0) {
                out.is_explicit = true;
                out.color = explicit_colors_[k];
            } else if (k < colors_.size()) {
                out.color_index = colors_[k];
            }
            return true;
        }
        return false;
    }
    // The next finite value and its bar position, without its colour.
    bool next_value(std::uint64_t& bar, double& value) {
        while (at_ < end_) {
            const std::size_t k = at_++;
            const double v = values_[k];
            if (!std::isfinite(v)) continue;
            bar = std::uint64_t(std::int64_t(k) + start_);
            value = v;
            return true;
        }
        return false;
    }
    // Whether every value still to walk takes its colour from one source
    // (none has a colour of its own and all share one slot): then a painter
    // works the colour out once for the whole walk.
    bool one_colour_source() const;

private:
    const double* values_ = nullptr;
    std::span<const std::uint8_t> colors_;
    std::span<const series::Color> explicit_colors_;
    std::int64_t start_ = 0;        // the bar position of values_[0]
    std::size_t at_ = 0, end_ = 0;  // the values still to walk: [at_, end_)
};

// The values of one plot drawn at bar positions from..to (inclusive), in bar
// order and unfiltered: for walks that need neither colours nor positions.
std::span<const double> plot_values_at(const StudyEntry& study, std::size_t plot, std::size_t from, std::size_t to);

Rgba point_colour(const PlotView& look, const PlotPoint& p);

}  // namespace orv::app

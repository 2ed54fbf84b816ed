// How the chart pane reads a study: whether it shows on the chart's interval,
// each plot's effective look (the saved look, else the catalogue's), and the
// points of a plot over a range of bar positions with their colours.
#pragma once

#include "app/chart/mod/chart.hpp"
#include "app/theme.hpp"

#include <cmath>
#include <cstdint>
#include <span>

namespace orv::app {

bool study_shows(const StudyEntry& study, core::TimeUnit unit);
// Catalogue placement: drawn in the lowest fifth of the main pane with its own scale.
bool in_bottom_band(const StudyEntry& study);
bool is_overlay(const StudyEntry& study);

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

// Where a point's colour comes from: a per-bar colour, else a slot index.
struct PointColour {
    series::Color direct = 0;
    std::uint8_t slot = 0;
    friend bool operator==(const PointColour&, const PointColour&) = default;
};

struct PlotPoint {
    std::size_t position = 0;  // bar position where it is drawn
    double value = 0.0;
    PointColour colour;
};

// Walks the finite values of one plot drawn at positions from..to (inclusive),
// the value of bar j showing at j + offset.
class PlotPoints {
public:
    PlotPoints(const StudyEntry& study, std::size_t plot, std::size_t from, std::size_t to);
    bool next(PlotPoint& out) {
        if (!values_) return false;
        const std::int64_t n = std::int64_t(values_->size());
        for (; pos_ <= end_; ++pos_) {
            const std::int64_t j = pos_ - offset_;
            if (j < 0) continue;
            if (j >= n) {
                if (offset_ >= 0) break;  // only later positions remain, all past the data
                continue;
            }
            const double v = (*values_)[std::size_t(j)];
            if (!std::isfinite(v)) continue;
            out.position = std::size_t(pos_);
            out.value = v;
            out.colour = PointColour{};
            if (direct_ && std::size_t(j) < direct_->size()) out.colour.direct = (*direct_)[std::size_t(j)];
            if (out.colour.direct == 0 && slots_ && std::size_t(j) < slots_->size())
                out.colour.slot = (*slots_)[std::size_t(j)];
            ++pos_;
            return true;
        }
        return false;
    }

private:
    const std::vector<double>* values_ = nullptr;
    const std::vector<std::uint8_t>* slots_ = nullptr;
    const std::vector<series::Color>* direct_ = nullptr;
    std::int64_t offset_ = 0;
    std::int64_t pos_ = 0, end_ = -1;
};

Rgba point_colour(const PlotView& look, PointColour c);

}  // namespace orv::app

// Everything one study shows inside a pane: its fills, level lines and plots
// in every plot style and shape, each plot as one mesh or one path per colour run.
#pragma once

#include "app/chart/view/mapping.hpp"
#include "app/chart/ui/scratch.hpp"

#include <span>

namespace orv::app {

struct StudyEntry;

void paint_study_plots(Painter& painter, PaintScratch& scratch, std::span<const Bar> bars, const StudyEntry& study,
                       const ScaleWindow& scale, const BarView& view, std::size_t first, std::size_t last,
                       float pixels_per_point, Rect rect);

}  // namespace orv::app

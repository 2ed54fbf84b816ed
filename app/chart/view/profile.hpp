// Volume profiles on the chart: the look a profile study's inputs give, the
// painting of one profile, and the three studies the chart computes from the
// bars in view every frame (visible-range and session profiles, and the
// visible average price line).
#pragma once

#include "app/ui/painter.hpp"
#include "series/profile.hpp"

namespace orv::app {

struct Chart;
struct PaneFrame;
struct ScaleWindow;

struct ProfileStyle {
    Rgba up, down, va_up, va_down, poc_color;
    Rgba va_line;  // the value-area lines: va_up's colour made opaque
    bool split_up_down = true;
    bool poc = false;
    bool va_lines = false;
};

// The look from a study's inputs (none: the defaults, split, no lines).
ProfileStyle volume_profile_style(const series::Inputs* inputs);
// The look of the volume-profile drawing tools.
ProfileStyle drawing_profile_style();

struct ProfilePlacement {
    float anchor_x = 0.0f;
    float max_width = 0.0f;
    bool grow_left = false;
    float line_x0 = 0.0f, line_x1 = 0.0f;  // the POC and value-area lines run between these
};

// One mesh of rows, then the POC line and the value-area high and low lines.
void paint_volume_profile(Painter& painter, Mesh& mesh, const series::VolumeProfile& profile, const ProfileStyle& style,
                          const ScaleWindow& scale, const ProfilePlacement& place);

// The main pane's vap, vpvr and vpsv studies, over the main series and under the overlay plots.
void paint_profile_studies(Painter& painter, Mesh& mesh, const Chart& chart, const PaneFrame& frame);

}  // namespace orv::app

// A chart's interaction state between frames, kept beside the Chart in its
// slot and written only by the chart pane.
#pragma once

#include "app/chart/view/drag_state.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/chart/mod/plot_values.hpp"
#include "app/chart/view/measure_state.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace orv::app {

struct ZoomBox {
    bool active = false;
    float start_x = 0.0f;
    float start_y = 0.0f;
};

struct ChartUiState {
    std::optional<std::uint64_t> selected_drawing;
    std::optional<Drawing> drawing_in_progress;
    std::uint64_t placement_clicks = 0;
    std::optional<std::uint64_t> hovered_drawing;  // the drawing under the pointer
    std::optional<std::uint64_t> last_clicked_drawing;
    bool pin_open = false;                    // the last clicked pin shows its note
    std::optional<DrawingDrag> drawing_drag;  // a drawing being moved
    ZoomBox zoom_box;
    bool tool_finished = false;
    std::optional<std::size_t> legend_bar;        // the bar the legend describes
    std::optional<std::size_t> price_scale_drag;  // pane index
    std::optional<std::size_t> own_scale_drag;    // compare index
    std::optional<std::size_t> divider_drag;      // index of the pane below the divider
    std::optional<std::int64_t> synced_time;      // another chart's hovered time
    std::optional<std::int64_t> hovered_time;     // the time under the crosshair
    std::optional<std::size_t> hovered_bar;       // the bar under the crosshair, when there is one
    std::array<float, 4> main_pane_rect{};        // left, top, right, bottom of the last frame
    std::array<float, 4> chart_rect{};            // the whole chart's area in the last frame
    // What the last frame showed over the main pane, for the floating drawing
    // bar to keep clear of: the legend's rows and the selected drawing's
    // anchors, each as left, top, right, bottom; all zero when there is none.
    std::array<float, 4> legend_rect{};
    std::array<float, 4> selected_drawing_rect{};
    YearCurveCache year_curves;                                       // of the seasonality study
    Measurement measure;                                              // the measure tool's range
    std::optional<std::pair<std::uint64_t, double>> price_line_drag;  // the dragged price line's id and its price
};

}  // namespace orv::app

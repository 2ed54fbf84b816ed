// Taking a pick's result into the chart, once a frame and without waiting:
// a new picture replaces the drawing's only when the chart is still the one
// the pick was made for; every other outcome becomes a notice or nothing.
#pragma once

#include "app/chart/mod/drawing_bar_state.hpp"
#include "app/chart/media/image_pick.hpp"
#include "app/notes/notes.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace orv::app {

struct Chart;
struct ChartImagesState;

inline constexpr std::string_view kImageImportFailedTitle = "Image could not be imported";
inline constexpr std::string_view kImageImportCanceledTitle = "Image import canceled";
inline constexpr std::string_view kImageImportCanceledBody =
    "The chart or drawing changed. Select the drawing and choose the image again.";
inline constexpr std::string_view kImageLoadLost = "Could not load the image.";

// Takes the pick's result if there is one; true when a picture was put into
// the chart. Like the drawing bar's edits, a picture applied within a second
// of the last edit of the same drawing joins that edit's undo step; `now` is
// the interface clock in seconds.
bool receive_picked_image(std::optional<ImagePick>& pick, Chart& chart, NotesState& notes,
                          std::optional<LastDrawingEdit>& last_edit, double now, NoteTimes times = note_times_now());

// The drawing bar's picture button: starts a pick for the active chart's
// drawing (none in headless runs); a pending pick is dropped first.
void request_chart_image(ChartImagesState& images, const Chart& chart, std::uint64_t drawing_id);
bool chart_image_pick_pending(const ChartImagesState& images);

}  // namespace orv::app

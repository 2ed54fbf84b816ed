// Taking a pick's result into the chart, once a frame and without waiting:
// a new picture replaces the drawing's only when the chart is still the one
// the pick was made for; every other outcome becomes a notice or nothing.
#pragma once

#include "app/chart/media/image_pick.hpp"
#include "app/notes/notes.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace orv::app {

class App;
struct Chart;

inline constexpr std::string_view kImageImportFailedTitle = "Image could not be imported";
inline constexpr std::string_view kImageImportCanceledTitle = "Image import canceled";
inline constexpr std::string_view kImageImportCanceledBody =
    "The chart or drawing changed. Select the drawing and choose the image again.";
inline constexpr std::string_view kImageLoadLost = "Could not load the image.";

// Takes the pick's result if there is one; true when a picture was put into
// the chart. `merge_undo`: the change joins the last edit's undo step.
bool receive_picked_image(std::optional<ImagePick>& pick, Chart& chart, NotesState& notes, bool merge_undo,
                          NoteTimes times = note_times_now());

// The drawing bar's picture button: starts a pick for the active chart's
// drawing (none in headless runs); a pending pick is dropped first.
void start_chart_image_pick(App& app, std::uint64_t drawing_id);
bool chart_image_pick_pending(const App& app);

}  // namespace orv::app

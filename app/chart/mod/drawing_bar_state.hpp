// What the drawing bar keeps between frames: the last edit, so that quick
// successive edits of one drawing make one undo step.
#pragma once

#include <cstdint>
#include <optional>

namespace orv::app {

struct LastDrawingEdit {
    std::uint64_t id = 0;
    double at = 0.0;  // seconds of the interface's monotonic clock
};

struct DrawingBarState {
    std::optional<LastDrawingEdit> last_drawing_edit;
};

}  // namespace orv::app

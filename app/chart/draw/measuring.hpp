// The Measure tool's state machine on the main pane: a click or a drag starts
// a measurement that follows the pointer, the next click or the release fixes
// it, a further click dismisses it.
#pragma once

#include "app/chart/view/measure_state.hpp"
#include "app/chart/view/mapping.hpp"

namespace orv::app {

struct DrawingPointer;

struct MeasureInput {
    bool measure_tool = false;  // the Measure tool, not Cross with Shift
    bool magnet = false;
};

// One frame of the machine; true when it dismissed a measurement with the
// Measure tool current (the tool has then done its work).
bool step_measurement(Measurement& m, const PaneMapping& mapping, const DrawingPointer& in, const MeasureInput& opt);

// Whether this frame's gesture belongs to the measurement rather than to the tool.
bool measurement_takes_pointer(const Measurement& m, bool measure_tool, bool cross_tool, bool shift);

}  // namespace orv::app

// A waiting snapshot asks the window for its picture and takes it in.
#include "app/app.hpp"
#include "app/snapshot/snapshot.hpp"
#include "app/steps/steps.hpp"

namespace orv::app {

void snapshot_step(App& app, WindowFrame& frame) {
    take_snapshot({app.snapshot, app.notes, app.active_slot.chart, app.folders, app.workspace}, frame.screenshot,
                  frame.screenshot_wanted, frame.pixels_per_point);
}

}  // namespace orv::app

// Frame step: the lab's saved setup, a staged run, finished runs and exports.
#include "app/lab/lab_app.hpp"
#include "app/steps/steps.hpp"

namespace orv::app {

void strategy_lab_step(App& app, WindowFrame&) { lab_frame_step(lab_context(app)); }

}  // namespace orv::app

// Frame step: the scripts on every chart of the layout run on new bars and file changes.
#include "app/scripting/chart_scripts_app.hpp"
#include "app/steps/steps.hpp"

namespace orv::app {

void chart_scripts_step(App& app, WindowFrame& frame) {
    run_chart_scripts({app.chart_scripts, app.hub_state, app.hub, app.active_slot, app.chart_slots, app.active_chart_index,
                       app.python_watch},
                      frame.ui);
}

}  // namespace orv::app

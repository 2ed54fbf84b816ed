// The drawing bar over the active chart while a drawing is selected.
#include "app/chart_slots.hpp"
#include "app/steps/steps.hpp"

namespace orv::app {

void drawing_bar_step(App& app, WindowFrame& frame) { show_drawing_bar(app, frame); }

}  // namespace orv::app

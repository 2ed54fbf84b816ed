// The window's panels, laid out in their order.
#include "app/app.hpp"
#include "app/panels.hpp"
#include "app/steps/steps.hpp"

namespace orv::app {

void panels_step(App& app, WindowFrame& frame) { layout_panels(app, frame); }

}  // namespace orv::app

// The window's panels, laid out in their order.
#include "app/app.hpp"
#include "app/dialog_openers.hpp"
#include "app/panels.hpp"
#include "app/steps/steps.hpp"

namespace orv::app {

void panels_step(App& app, WindowFrame& frame) {
    layout_panels(app, frame);
    apply_open_requests(app);  // before the dialogs are drawn, in this frame
}

}  // namespace orv::app

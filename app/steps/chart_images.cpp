// Pictures of Image drawings: the painter learns this frame's texture store,
// and a finished pick is taken into the active chart.
#include "app/app.hpp"
#include "app/chart/draw/chart_images_state.hpp"
#include "app/chart_slot.hpp"
#include "app/chart/drawing_ui/image_pick_apply.hpp"
#include "app/steps/steps.hpp"

namespace orv::app {

void chart_images_step(App& app, WindowFrame& frame) {
    app.chart_images.host.textures = frame.textures;
    if (!app.chart_images.pick) return;
    receive_picked_image(app.chart_images.pick, app.active_slot.chart, app.notes, app.drawing_bar.last_drawing_edit,
                         frame.ui.now());
}

}  // namespace orv::app

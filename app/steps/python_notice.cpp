/*
 * Opens the Python notice when the rule in scripting finds it due, a frame being quiet only with
 * no modal dialog open and the onboarding done; when the check empties the watch, the step asks
 * for a repaint.
 */
#include "app/steps/python_notice.hpp"

#include "app/app.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "core/settings.hpp"
#include "app/dialog_openers.hpp"
#include "app/scripting/python_notice.hpp"
#include "core/scripts_tree.hpp"
#include "app/steps/steps.hpp"
#include "app/window/window.hpp"

namespace orv::app {

void check_python_notice(App& app) {
    const bool quiet = !app.modal && app.onboarding.phase == OnboardingPhase::Done;
    if (python_notice_due(app.python_watch, core::scripts_folder_in_use(app.folders.scripts, app.workspace.dir), quiet))
        open_python_notice(app);
}

void python_notice_step(App& app, WindowFrame& frame) {
    const bool had = app.python_watch.has_value();
    check_python_notice(app);
    if (had && !app.python_watch) frame.ui.request_repaint();
}

}  // namespace orv::app

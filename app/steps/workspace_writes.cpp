// The frame's first step: what the workspace writer wrote or refused since
// the last frame reaches the features that handed it over.
#include "app/save_now.hpp"
#include "app/steps/steps.hpp"

namespace orv::app {

void workspace_writes_step(App& app, WindowFrame&) { take_workspace_writes(app); }

}  // namespace orv::app

// Everything the workspace database holds brought up to date at once, before
// the workspace is exported or sent to another device.
#pragma once

namespace orv::app {

class App;

void save_workspace_now(App& app);
// Every chart's drawings that changed, written at once from the active place.
void save_all_drawings_now(App& app);

}  // namespace orv::app

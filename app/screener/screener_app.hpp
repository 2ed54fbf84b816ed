// The screener inside the application: its frame step, the run start and the
// saved setup. Only .cpp files see the App.
#pragma once

#include "app/screener/screen_setup.hpp"
#include "base/error.hpp"

#include <string>

namespace orv::app {

struct WindowFrame;

class App;

// Loads the setup once, takes the run's history replies, folds results in and
// saves the setup whenever it changed.
void poll_screener(App& app);
// Starts a run over the setup's universe; false when its interval does not parse.
bool screener_start_run(App& app);
// The setup, loaded on first use.
const ScreenSetup& screener_setup(App& app);
// Replaces the setup and saves it; the setup stays in use when the save fails.
base::Result<void> set_screener_setup(App& app, ScreenSetup setup);
// The label of the setup's universe.
std::string preset_display_name(const App& app);

// The frame step: the screener's run polled.
void screener_step(App& app, WindowFrame& frame);

}  // namespace orv::app

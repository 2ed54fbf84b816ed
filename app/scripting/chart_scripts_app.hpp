// The chart scripts inside the application: their state made at start, the
// frame step for the charts, history replies routed back, and the one call
// the shell's menus and dialogs use to put a script on the active chart.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace orv::data::ev {
struct History;
}

namespace orv::app {

class App;
struct WindowFrame;
struct ChartScriptsState;

std::shared_ptr<ChartScriptsState> make_chart_scripts(App& app);
// Starts watching the scripts folder for the one-time Python notice, unless it was shown.
void start_python_notice_watch(App& app);
// Once a frame: the active chart's scripts, then their requests to the hub.
void run_chart_scripts(App& app, WindowFrame& frame);
// Puts the script at `path` (relative to the scripts folder) on the active chart.
bool add_chart_script(App& app, std::string_view path);
// The Script Editor's Run on a held Python script: the script may run from now on.
void trust_chart_python_script(App& app, std::string_view path);
// A history reply; true when it answered an other-symbol request of a script.
bool on_script_history(App& app, const data::ev::History& reply);

}  // namespace orv::app

// What opening and closing the settings window does beyond its page number:
// the forms start afresh, and typed secrets go with the window.
#pragma once

namespace orv::app {

class App;

void settings_window_opened(App& app);
void settings_window_closed(App& app);

}  // namespace orv::app

// The window's layout: its panels in their fixed order, each one entry.
#pragma once

namespace orv::app {

class App;
struct WindowFrame;

void layout_panels(App& app, WindowFrame& frame);

}  // namespace orv::app

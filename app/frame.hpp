// The per-frame update as a table of contents: the steps every frame runs,
// then one of two routes (the first-run screen, or the normal window), each
// step one named call in its fixed order.
#pragma once

#include "core/store_write.hpp"

#include <span>
#include <string_view>
#include <vector>

namespace orv::app {

class App;
struct WindowFrame;

// Each step is handed the right to write the workspace, which it passes on to
// its apply phase (what a panel asked for while it drew), never to the drawing.
struct FrameStep {
    std::string_view name;
    void (*run)(App& app, WindowFrame& frame, core::StoreWrite can_write);
};

std::span<const FrameStep> normal_route_steps();

// One frame; `trace`, when given, receives the name of every step as it runs.
void run_frame(App& app, WindowFrame& frame, std::vector<std::string_view>* trace);

// The body of every frame of the main window.
void app_frame_update(App& app, WindowFrame& frame);

}  // namespace orv::app

// The size the window opens at: the wanted size, shrunk to the screen's work
// area so that no edge opens off screen, never below the window's smallest size.
#pragma once

namespace orv::app {

struct WindowSize {
    int width = 0, height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// A work area of 0 x 0 (no monitor known) keeps the wanted size.
WindowSize opening_size(WindowSize wanted, WindowSize smallest, WindowSize work_area);

}  // namespace orv::app

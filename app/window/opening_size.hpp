// The size the window opens at: the wanted size, shrunk to the screen's work
// area so that no edge opens off screen, never below the window's smallest size.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

struct WindowSize {
    int width = 0, height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// A work area of 0 x 0 (no monitor known) keeps the wanted size.
WindowSize opening_size(WindowSize wanted, WindowSize smallest, WindowSize work_area);

// A restart (after an import is staged) hands the window's size to the new
// process in this environment variable, as "<width>x<height>" in points, so
// the window comes back at the size it had.
inline constexpr const char* kRestartSizeVariable = "ORVANTIS_RESTART_SIZE";
std::string restart_size_text(WindowSize size);
// The size such a text names: two whole numbers from 1 to 100,000 joined by
// "x"; none for anything else.
std::optional<WindowSize> read_restart_size(std::string_view text);

}  // namespace orv::app

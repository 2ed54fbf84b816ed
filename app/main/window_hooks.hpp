// Test-only controls of the window, read from the environment once:
// ORVANTIS_EXIT_AFTER_FRAMES=<n> closes the window after n frames, and
// ORVANTIS_SCREENSHOT=<path> saves the last frame as a PNG picture (alone, it
// closes the window after 30 frames). tests/tools/window_check.cpp uses them.
#pragma once

#include "app/snapshot/png.hpp"

#include <chrono>
#include <string>

namespace orv::app {

struct WindowTestHooks {
    long exit_after_frames = 0;
    std::string screenshot;

    static WindowTestHooks from_environment();
    // While set, the loop never waits for input, so frames follow each other.
    bool active() const { return exit_after_frames > 0; }
    // After frame `frames` was drawn with the picture `read_back` would give:
    // true when the window should close now.
    template <class ReadBack>
    bool after_frame(long frames, const ReadBack& read_back) const {
        if (!active() || frames < exit_after_frames) return false;
        if (!screenshot.empty()) save_screenshot(read_back());
        return true;
    }
    // The note on standard error about the first frame.
    void report_first_frame(std::chrono::milliseconds since_start) const;

private:
    void save_screenshot(const RgbaImage& image) const;
};

}  // namespace orv::app

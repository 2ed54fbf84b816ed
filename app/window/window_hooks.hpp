// Test-only controls of the window, read from the environment once:
// ORVANTIS_EXIT_AFTER_FRAMES=<n> closes the window after n frames, and
// ORVANTIS_SCREENSHOT=<path> saves the last frame as a PNG picture (alone, it
// closes the window after 30 frames). tests/tools/window_check.cpp uses them.
// ORVANTIS_ITEMS=<path> keeps the controls of the latest frame in that file,
// so that a test driving the window through the X server finds them by what
// they read (tests/x_input/x_input_check.cpp).
// ORVANTIS_FRAME_LOG=<path> adds a line to that file for every frame drawn:
// the milliseconds since the program started and why it was drawn (for a
// repaint where it was asked for, for a worker's wake the threads that woke
// it: "1520 worker by data-hub, logos"), so that
// a test of an idle window can tell whether anything woke it (the loop waits
// as usual under this control alone), and a line "close" where the loop
// takes the window's close.
// Under these controls only the frames whose picture is read are painted: the
// first, the last and any the program reads back itself (with the controls
// listed alone, no picture is read: only the first). The others are laid
// out as usual and followed by a short pause instead, because under the
// software renderers of test machines painting is nearly all of a run's CPU,
// and the frame count stays a budget of time for the work being waited on.
#pragma once

#include "app/window/frame_pacing.hpp"
#include "app/window/png.hpp"

#include <chrono>
#include <string>

namespace orv::app {

struct WindowTestHooks {
    long exit_after_frames = 0;
    std::string screenshot;
    std::string items;
    std::string frame_log;

    static WindowTestHooks from_environment();
    // While set, the loop never waits for input, so frames follow each other.
    bool active() const { return exit_after_frames > 0; }
    // Whether frame number `frame` (counted from 1) is painted.
    bool paints(long frame) const {
        if (frame == 1) return true;
        if (active()) return frame >= exit_after_frames;
        return items.empty();
    }
    // The pause that stands in for painting a frame that isn't.
    static constexpr std::chrono::milliseconds kUnpaintedPause{10};
    // After frame `frames` was drawn with the picture `read_back` would give:
    // true when the window should close now.
    template <class ReadBack>
    bool after_frame(long frames, const ReadBack& read_back) const {
        if (!active() || frames < exit_after_frames) return false;
        if (!screenshot.empty()) save_screenshot(read_back());
        return true;
    }
    // Writes the controls of the frame just drawn when they differ from
    // `written`, the text written last, which it then becomes.
    void list_items(std::string& written, float pixels_per_point) const;
    // Adds the frame about to be drawn to the frame log, when one was asked for.
    void log_frame(const FrameReason& reason) const;
    // Adds the close of the window to the frame log ("<ms> close"), where the
    // loop takes it: no frame is drawn after it.
    void log_close() const;
    // The note on standard error about the first frame.
    // On standard error, with the frame's size in pixels.
    void report_first_frame(std::chrono::milliseconds since_start, int width, int height) const;

private:
    void save_screenshot(const RgbaImage& image) const;
};

}  // namespace orv::app

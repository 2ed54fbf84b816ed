// When the window loop draws: a frame is drawn for input, a wake from a
// worker, a window that needs its picture again, or a repaint that fell due
// (animations, ticking prices, toasts); otherwise the loop waits.
#pragma once

namespace orv::app {

// What the loop knows when it may draw the next frame.
struct FrameCause {
    bool settling = false;  // frames still due after input, or a test run that never waits
    bool input = false;     // input events wait in the toolkit's queue
    bool woken = false;     // a worker asked for a frame (new data, a finished job)
    bool damaged = false;   // the window was resized or shown again
    double now = 0.0;
    double repaint_due = 0.0;  // the interface clock's next requested frame; infinity for none
};

// How long the loop may wait for input: until the next requested frame or the
// next save, whichever comes first; zero while settling.
double frame_wait_seconds(const FrameCause& cause, double until_save_seconds);

// Whether the loop draws a frame now. A wait that ended for the save alone, or
// for window-system traffic that changes nothing shown, draws none.
bool frame_needed(const FrameCause& cause);

}  // namespace orv::app

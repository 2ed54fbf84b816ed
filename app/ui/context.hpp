// What every widget of a frame shares: the frame's input time, the per-widget
// memory and the repaint requests that decide when the next frame is drawn.
#pragma once

#include "app/ui/memory.hpp"

#include <algorithm>
#include <limits>
#include <source_location>
#include <vector>

namespace orv::app {

class UiContext {
public:
    // Starts a frame at `now` (seconds of the interface's clock).
    void begin_frame(double now) {
        now_ = now;
        later_zones_.clear();
        repaint_now_ = false;
        repaint_at_ = std::numeric_limits<double>::infinity();
        popup_was_open_ = popup_open_;
        popup_open_ = false;
        default_action_asked_ = false;
    }
    void end_frame() { memory_.end_frame(); }

    double now() const { return now_; }
    UiMemory& memory() { return memory_; }

    // Each request keeps where it was made, so the loop can tell why it drew.
    void request_repaint(std::source_location by = std::source_location::current()) {
        if (!repaint_now_) repaint_now_by_ = by;
        repaint_now_ = true;
    }
    void request_repaint_after(double seconds, std::source_location by = std::source_location::current()) {
        const double at = now_ + std::max(0.0, seconds);
        if (at >= repaint_at_) return;
        repaint_at_ = at;
        repaint_at_by_ = by;
    }
    bool repaint_requested() const { return repaint_now_; }
    // When the next frame is due without new input (infinity: not before input arrives).
    double next_repaint_at() const { return repaint_now_ ? now_ : repaint_at_; }
    // Where the request that makes the next frame due was made.
    std::source_location repaint_requester() const { return repaint_now_ ? repaint_now_by_ : repaint_at_by_; }

    // Our own pop-ups (menus, floating pickers) report every frame that they
    // stay open; a press in the next frame came while one was open, and
    // only closes it.
    void note_popup_open() { popup_open_ = true; }
    bool popup_was_open() const { return popup_was_open_; }

    // Inside a form whose Enter takes its default action (a dialog's body),
    // Enter on a focused choice (a check box, an option) leaves it as it is
    // and asks the form's primary button to act, as Enter in its fields does.
    void set_enter_confirms(bool on) { enter_confirms_ = on; }
    bool enter_confirms() const { return enter_confirms_; }
    void ask_default_action() { default_action_asked_ = true; }
    bool default_action_asked() const { return default_action_asked_; }

    // A place of a toolkit window where a widget added later in the frame (a
    // scroll area's handle, drawn over the rows it scrolls) takes the pointer:
    // the first widget under the pointer takes it, so the widgets added
    // before it there let it overlap them.
    struct LaterZone {
        const void* window = nullptr;
        float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    };
    void add_later_zone(const LaterZone& zone) { later_zones_.push_back(zone); }
    const std::vector<LaterZone>& later_zones() const { return later_zones_; }

private:
    double now_ = 0.0;
    bool popup_open_ = false;
    bool popup_was_open_ = false;
    bool enter_confirms_ = false;
    bool default_action_asked_ = false;
    bool repaint_now_ = false;
    double repaint_at_ = std::numeric_limits<double>::infinity();
    std::source_location repaint_now_by_{};
    std::source_location repaint_at_by_{};
    std::vector<LaterZone> later_zones_;  // kept between frames for its capacity
    UiMemory memory_;
};

}  // namespace orv::app

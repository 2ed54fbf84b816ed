/*
 * Two functions without state read one FrameCause: how long to wait, then whether to draw.
 */
#include "app/main/frame_pacing.hpp"

#include <algorithm>

namespace orv::app {

double frame_wait_seconds(const FrameCause& cause, double until_save_seconds) {
    if (cause.settling) return 0.0;
    // An overdue repaint gives a negative difference, raised here to zero.
    return std::max(0.0, std::min(cause.repaint_due - cause.now, until_save_seconds));
}

bool frame_needed(const FrameCause& cause) {
    return cause.settling || cause.input || cause.woken || cause.damaged || cause.now >= cause.repaint_due;
}

}  // namespace orv::app

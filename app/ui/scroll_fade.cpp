/*
 * Turns idle time into a linear fade: 0.95 s idle gives 0.5.
 */
#include "app/ui/scroll_fade.hpp"

#include <algorithm>

namespace orv::app {

float scroll_bar_visibility(double now, double last_scroll) {
    return static_cast<float>(1.0 - std::clamp((now - last_scroll - 0.8) / 0.3, 0.0, 1.0));
}

}  // namespace orv::app

// The scroll bars' visibility: 1 while scrolling and for 0.8 s after, then
// falling to 0 over 0.3 s; 0 before any scrolling.
#pragma once

namespace orv::app {

float scroll_bar_visibility(double now, double last_scroll);

}  // namespace orv::app

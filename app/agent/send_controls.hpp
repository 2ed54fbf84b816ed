// The right end of the composer's row: the round send button (queue while a
// turn runs, stop when there is nothing to send) and the usage ring, a small
// gauge of the account's first rate-limit window.
#pragma once

#include "agent/events.hpp"
#include "agent/programs.hpp"
#include "app/ui/painter.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

enum class SendButtonState { Send, Queue, Stop, Idle };

// Something to send is text beyond blanks, or a file.
SendButtonState send_button_state(std::string_view text, bool has_attachments, bool busy);
std::string_view send_button_tooltip(SendButtonState state);

// One "<label>: <n>% used" line per window, or the hint before any usage is known.
std::string usage_ring_tooltip(const std::vector<agent::Window>& windows);
inline constexpr std::string_view kNoUsageYet = "Usage shows after your first message.";

struct SendControlsResult {
    bool send = false, stop = false, ring_clicked = false;
    Rect ring;  // empty when the ring is left out
};

// Draws the send button at the right of `row` and, when `show_ring`, the ring
// left of it; both vertically centred.
SendControlsResult send_controls(Painter& p, const ThemePalette& pal, Rect row, agent::AgentKind agent,
                                 SendButtonState state, const std::vector<agent::Window>& windows, bool show_ring);

}  // namespace orv::app

// Alert toasts at the top right and notice pop-ups at the bottom right:
// short-lived cards that fade out at the end of their life and go when clicked.
#pragma once

#include "app/notes/notes_state.hpp"

#include <chrono>
#include <optional>

namespace orv::app {

inline constexpr float kToastWidth = 300.0f;

// Seconds since `then`; an instant after `now` counts as 0.
double card_age(std::chrono::steady_clock::time_point now, std::chrono::steady_clock::time_point then);
// Alert toasts live 8 s and fade during their last 0.6 s.
float alert_toast_opacity(double age);
// Notice pop-ups live 5 s and fade during their last 0.5 s.
float note_popup_opacity(double age);
// Drops the pop-ups 5 s old or older; true when some remain.
bool expire_note_popups(NotesState& notes, std::chrono::steady_clock::time_point now);
// Drops the alert toasts 8 s old or older.
void expire_alert_toasts(NotesState& notes, std::chrono::steady_clock::time_point now);
// The left edge of the cards in a window whose right edge is `window_right`:
// beside the icon rail, or beside the open sidebar so that its header and
// buttons stay uncovered.
float toast_left(float window_right, std::optional<float> sidebar_width);

}  // namespace orv::app

// Alert toasts at the top right and notice pop-ups at the bottom right:
// short-lived cards that fade out at the end of their life and go when clicked.
#pragma once

#include "app/notes/notes_state.hpp"

#include <chrono>
#include <optional>

namespace orv::app {

inline constexpr float kToastWidth = 300.0f;
inline constexpr std::size_t kShownToasts = 4;  // the newest toasts shown; older ones wait and expire
inline constexpr std::size_t kShownPopups = 3;
inline constexpr double kAlertToastFade = 0.6;  // seconds at the end of a card's life it fades in
inline constexpr double kNotePopupFade = 0.5;
inline constexpr double kCardFadeStep = 0.1;  // a fading card is drawn anew this often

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
// Seconds from `now` until the shown cards next look different (a card's
// fade begins, steps on or ends); none while no card is shown. A card that
// only stands changes nothing on the screen and asks for no frame.
std::optional<double> cards_next_change(const NotesState& notes, std::chrono::steady_clock::time_point now);
// The left edge of the cards in a window whose right edge is `window_right`:
// beside the icon rail, or beside the open sidebar so that its header and
// buttons stay uncovered.
float toast_left(float window_right, std::optional<float> sidebar_width);

}  // namespace orv::app

// The keyboard of a frame as our own widgets see it: the key presses (with
// the modifiers held at each, auto-repeats included) and the typed texts, in
// order. A widget takes the events it handles, so widgets drawn after it in
// the same frame never see them.
#pragma once

#include "app/ui/context.hpp"
#include "app/ui/memory.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>
#include <string_view>

namespace orv::app {

enum class Key : std::uint8_t {
    Other,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Backspace,
    Delete,
    Enter,
    Tab,
    Escape,
    F2,
    A,
    B,
    C,
    S,
    V,
    W,
    X,
    Y,
    Z,
    Slash,
};

struct KeyEvent {
    bool text_event = false;  // typed text (in `text`) rather than a key press
    Key key = Key::Other;
    bool ctrl = false, shift = false, alt = false;
    bool repeat = false;
    std::string text;
    bool taken = false;
};

// This frame's events; the same list (with its taken marks) for every caller of the frame.
std::span<KeyEvent> frame_key_events(UiContext& ui);

// This frame's input trail as the keyboard users read it: runs of typed text
// joined, modifier keys folded into `mods` (the toolkit's key chord bits)
// held at each press, key releases left out. `key` is the toolkit's key code.
struct TrailInput {
    bool is_text = false;
    std::string text{};
    int key = 0;
    int mods = 0;
};
std::vector<TrailInput> frame_input_trail();
// Takes the first untaken press of `key` whose Ctrl and Shift match; true when there was one.
bool take_key(UiContext& ui, Key key, bool ctrl, bool shift);
// Whether this frame holds an untaken press of `key` (any modifiers).
bool key_pressed(UiContext& ui, Key key);

// The system clipboard's text, and putting text on it.
std::string clipboard_text();
void set_clipboard_text(std::string_view text);

// Keyboard focus for a widget of our own: while held, the toolkit's keyboard
// navigation and the window's global keys leave the keys alone. `claim` runs
// every frame the widget holds the focus; `release` gives it up.
void claim_keyboard(WidgetId id);
void release_keyboard(WidgetId id);
// Whether another widget (a text field of the toolkit, a pressed button) is active.
bool keyboard_held_elsewhere(WidgetId id);
// Button `button` (0 primary, 1 secondary, 2 middle) went down this frame.
bool pointer_clicked(int button);
// A pointer button went down this frame.
bool pointer_pressed_this_frame();

}  // namespace orv::app

// Which key of the keyboard was pressed, as against the character the layout
// puts on it. Tool shortcuts with Shift name the key's place (Alt Shift 1 is
// the same key on every layout), so the window layer notes, for each logical
// key it reports, the physical key behind it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

// Notes that the key the toolkit reports as `logical` ("1", ",", "A") sits at
// the place of `physical` (its text on a U.S. layout). The window's key
// callback calls it on the interface thread before the toolkit sees the press.
void note_physical_key(std::string_view logical, std::string_view physical);
// The physical key last noted behind `logical`; none when nothing was noted.
std::optional<std::string> physical_key_for(std::string_view logical);
// Forgets every note (tests, and a keyboard layout change).
void clear_physical_keys();

// The punctuation keys and digits whose place, not their character, names a
// shortcut while Shift is held.
bool is_placed_shortcut_key(std::string_view physical);

// "Alt " + ("Shift " with Shift) + the key's text; with Shift held and a
// physical key of the placed set, the physical key's text replaces the logical one.
std::string tool_shortcut_text(std::string_view logical, bool shift, const std::optional<std::string>& physical);

}  // namespace orv::app

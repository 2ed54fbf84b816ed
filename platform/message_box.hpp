// A plain error message box for when the program cannot start its own window.
#pragma once

#include <string>

namespace orv::platform {

// Shows the text with a single OK button and waits until it is closed, using
// zenity or xmessage when a display and one of them are present. Returns false
// when no box could be shown (the caller's text then only reached the log).
bool show_error_box(const std::string& title, const std::string& text);

}  // namespace orv::platform

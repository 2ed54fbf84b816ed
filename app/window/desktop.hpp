// What reaches outside the window: the start-up failure message, web links
// and folders. ORVANTIS_HEADLESS silences all of them for unattended runs.
#pragma once

#include "platform/process.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace orv::app {

using platform::headless;

// Logs "COULDN'T START", shows the message box unless headless, exits with 1.
[[noreturn]] void fatal_startup_error(const std::string& text);
// The message box text: the given text and, when the entry reached the log
// file (`logged`), where the details are.
std::string startup_failure_text(const std::string& text, bool logged);
// Writes the "COULDN'T START" entry and gives the message box text for it.
std::string log_startup_failure(const std::string& text);

// Only http and https links with something after the scheme and no white
// space or control characters anywhere.
bool is_openable_link(std::string_view link);
// Opens a web link in the browser; refusals and failures go to the recent-actions trail.
void open_link(std::string_view link);
// Shows a path in the file manager; pass folder / "." to show (and create) a folder.
// A failure also goes to the recent-actions trail; the error is its reason.
[[nodiscard]] std::expected<void, std::string> reveal_in_explorer(const std::filesystem::path& path);

}  // namespace orv::app

// "Open in your editor": the script file goes to the desktop's text editor,
// the handler chosen for plain text, never to the program associated with
// the script's extension (which for a .py file could run it).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

struct RevealFailures;

// The first desktop entry a mimeapps.list text names for `mime` under
// [Default Applications], else under [Added Associations].
std::optional<std::string> mime_default_entry(std::string_view mimeapps, std::string_view mime);

// Looks the handler up and starts it on its own thread; when none is found the
// file's folder is shown instead, and a failure to show it waits in `late`
// for the frame's notice. Nothing happens under ORVANTIS_HEADLESS.
void open_in_text_editor(const std::filesystem::path& file, std::shared_ptr<RevealFailures> late);

}  // namespace orv::app

// A picture on the desktop's clipboard, as PNG bytes. The window toolkit
// hands over text only, so the desktop's own clipboard helper is asked:
// wl-paste under Wayland, xclip under X11, each with an argument vector.
// Blocks until the helper ends: never call it on the interface thread.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace orv::platform {

struct ClipboardHelper {
    std::string program;
    std::vector<std::string> args;
};

// The helpers to try, in order: wl-paste first when `wayland`, then xclip.
std::vector<ClipboardHelper> clipboard_image_helpers(bool wayland);

enum class ClipboardImageError { NoHelper, NoImage, TooLarge };

// The clipboard's PNG image of at most `max_bytes` bytes, from the first helper
// that is installed. Output that is not a PNG counts as no image.
std::expected<std::string, ClipboardImageError> read_clipboard_png(const std::vector<ClipboardHelper>& helpers,
                                                                   std::size_t max_bytes);

// True when the bytes start with the PNG signature.
bool looks_like_png(std::string_view bytes);

}  // namespace orv::platform

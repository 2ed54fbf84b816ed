#include "platform/clipboard_image.hpp"

#include "platform/process.hpp"

#include <cerrno>

namespace orv::platform {

std::vector<ClipboardHelper> clipboard_image_helpers(bool wayland) {
    std::vector<ClipboardHelper> out;
    if (wayland) out.push_back({"wl-paste", {"--no-newline", "--type", "image/png"}});
    out.push_back({"xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}});
    return out;
}

bool looks_like_png(std::string_view bytes) { return bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8)); }

std::expected<std::string, ClipboardImageError> read_clipboard_png(const std::vector<ClipboardHelper>& helpers,
                                                                   std::size_t max_bytes) {
    for (const auto& helper : helpers) {
        // One byte over the bound tells an image that was cut from one that fits.
        auto run = run_captured(helper.program, helper.args, max_bytes + 1);
        if (!run) {
            if (run.error().value() == ENOENT) continue;
            return std::unexpected(ClipboardImageError::NoImage);
        }
        // A helper that is there but finds no image answers for the clipboard.
        if (run->exit_code != 0 || !looks_like_png(run->output)) return std::unexpected(ClipboardImageError::NoImage);
        if (run->output.size() > max_bytes) return std::unexpected(ClipboardImageError::TooLarge);
        return std::move(run->output);
    }
    return std::unexpected(ClipboardImageError::NoHelper);
}

}  // namespace orv::platform

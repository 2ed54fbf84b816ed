/*
 * Collects files for the next message from a dialog, a drop or the clipboard, and picks the glyph
 * an attachment shows. The dialog and the clipboard job each run on a detached thread tied to the
 * panel only by a channel: the start functions store the receiver in the panel state, and
 * take_attach_answers empties it once the answer is there. A receiver that is set means a job is
 * running, which keeps a second one from starting.
 */
#include "app/agent/attach_files.hpp"

#include "app/agent/agent_panel_state.hpp"
#include "app/chart/media/file_dialog.hpp"
#include "base/clock.hpp"
#include "base/diag.hpp"
#include "base/regular_file.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "platform/clipboard_image.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace orv::app {

namespace fs = std::filesystem;

// Judges by the last extension, in lower case: /a/report.PDF gives pdf and so 0xE702. A name
// without a dot, or whose only dot comes first as in .profile, has no extension and gets the same
// glyph as an unlisted one.
char32_t attachment_icon(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return 0xE230;
    const std::string ext = base::to_lower(name.substr(dot + 1));
    static constexpr std::pair<std::string_view, char32_t> kKinds[] = {
        {"png", 0xE2CA},  {"jpg", 0xE2CA},  {"gif", 0xE2CA},  {"jpeg", 0xE2CA}, {"webp", 0xE2CA}, {"js", 0xE914},
        {"ts", 0xE914},   {"py", 0xE914},   {"rs", 0xE914},   {"lua", 0xE914},  {"yml", 0xE914},  {"pine", 0xE914},
        {"luau", 0xE914}, {"json", 0xE914}, {"toml", 0xE914}, {"yaml", 0xE914}, {"csv", 0xEB1C},  {"tsv", 0xEB1C},
        {"xls", 0xEB1C},  {"xlsx", 0xEB1C}, {"pdf", 0xE702},  {"md", 0xE23A},   {"txt", 0xE23A},  {"log", 0xE23A},
    };
    for (const auto& [e, glyph] : kKinds)
        if (e == ext) return glyph;
    return 0xE230;
}

void add_attachments(std::vector<std::string>& attachments, std::vector<std::string> paths) {
    // Searching the growing list also drops a path that occurs twice among the new ones. The exact
    // text is compared, so two spellings of one file both stay.
    for (auto& p : paths)
        if (std::ranges::find(attachments, p) == attachments.end()) attachments.push_back(std::move(p));
}

std::vector<std::string> dropped_regular_files(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) {
        // With an error code the test reports a path it cannot look at instead of throwing, and
        // that path is skipped.
        std::error_code ec;
        if (!p.empty() && fs::is_regular_file(fs::path(p), ec) && !ec) out.push_back(p);
    }
    return out;
}

FilesChooser desktop_files_chooser() {
    return [] { return run_open_files_dialog(std::string(kAttachFilesTitle)); };
}

void start_files_pick(AgentPanelState& ps, FilesChooser chooser, void (*repaint)()) {
    if (ps.files_rx) return;  // one dialog at a time
    // The receiver is in place before the thread starts, and the thread holds only the sender, the
    // chooser and the repaint function, so it never touches the panel state.
    auto [tx, rx] = base::make_channel<std::expected<std::vector<std::string>, std::string>>();
    ps.files_rx = std::move(rx);
    base::NamedThread("attach-files", [tx = std::move(tx), chooser = std::move(chooser), repaint]() mutable {
        // Sent before the repaint, so that the frame it asks for can already find the answer.
        tx.send(chooser());
        if (repaint) repaint();
    }).detach();
}

std::expected<std::string, std::string> save_pasted_image(std::string_view png, const fs::path& root,
                                                          const fs::path& folder) {
    // Gives two pastes within one millisecond different names; atomic because the jobs run on
    // threads of their own.
    static std::atomic<unsigned> counter{0};
    const std::string name =
        "pasted-" + std::to_string(base::system_clock().now_ms()) + "-" + std::to_string(++counter) + ".png";
    const fs::path file = folder / name;
    base::WriteOptions options;
    options.temp_name = name + ".tmp";
    options.replace = false;
    if (auto written = base::write_own_file(root, file, png, options); !written) {
        base::write_log_line("AGENT",
                             "a pasted picture couldn't be saved as " + file.string() + ": " + written.error());
        return std::unexpected(std::string(kPastedImageNotSaved));
    }
    return file.string();
}

fs::path pasted_images_folder(const fs::path& workspace) { return workspace / "claude" / "attachments"; }

ClipboardImageJob desktop_clipboard_image(fs::path root, fs::path folder) {
    return [root = std::move(root), folder = std::move(folder)]() -> std::expected<std::string, std::string> {
        // A variable that is set but empty counts as no Wayland.
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        auto png =
            platform::read_clipboard_png(platform::clipboard_image_helpers(wayland && *wayland), kPastedImageMaxBytes);
        if (!png) {
            switch (png.error()) {
                case platform::ClipboardImageError::NoHelper: return std::unexpected(std::string(kNoImageHelper));
                case platform::ClipboardImageError::TooLarge:
                    return std::unexpected(std::string(kClipboardImageTooLarge));
                case platform::ClipboardImageError::NoImage: break;
            }
            return std::unexpected(std::string(kNoClipboardImage));
        }
        return save_pasted_image(*png, root, folder);
    };
}

void start_clipboard_image(AgentPanelState& ps, ClipboardImageJob job, void (*repaint)()) {
    if (ps.clipboard_rx) return;
    auto [tx, rx] = base::make_channel<std::expected<std::string, std::string>>();
    ps.clipboard_rx = std::move(rx);
    base::NamedThread("clipboard-image", [tx = std::move(tx), job = std::move(job), repaint]() mutable {
        tx.send(job());
        if (repaint) repaint();
    }).detach();
}

bool take_attach_answers(AgentPanelState& ps, std::vector<std::string>& attachments, double now) {
    if (ps.files_rx) {
        // Two layers: the outer value says that an answer came, the inner one whether it holds
        // paths or a sentence for the notice. A cancelled dialog brings an empty list, which adds
        // nothing and shows no notice.
        if (auto paths = ps.files_rx->try_recv()) {
            ps.files_rx.reset();
            if (*paths) add_attachments(attachments, std::move(**paths));
            else ps.composer_notice = {std::move(paths->error()), now};
        } else if (ps.files_rx->disconnected()) {
            // The thread ended without an answer; if the receiver stayed, no dialog could be
            // opened again.
            ps.files_rx.reset();
        }
    }
    if (ps.clipboard_rx) {
        if (auto image = ps.clipboard_rx->try_recv()) {
            ps.clipboard_rx.reset();
            if (*image) add_attachments(attachments, {std::move(**image)});
            else ps.composer_notice = {std::move(image->error()), now};
        } else if (ps.clipboard_rx->disconnected()) {
            ps.clipboard_rx.reset();
        }
    }
    return ps.files_rx || ps.clipboard_rx;
}

}  // namespace orv::app

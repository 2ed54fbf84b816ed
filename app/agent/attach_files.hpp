// Files for the next message from outside the composer's text: the "Add
// files" dialog, files dropped onto the panel, and a picture pasted from the
// clipboard (saved as a file first). The dialog and the clipboard run on
// short-lived threads that answer once through a channel.
#pragma once

#include "base/channel.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

struct AgentPanelState;

inline constexpr std::string_view kAttachFilesTitle = "Attach files";
inline constexpr std::string_view kNoImageHelper = "Pasting a picture needs xclip (or wl-paste on Wayland).";
inline constexpr std::string_view kNoClipboardImage = "The clipboard holds no picture.";
inline constexpr std::string_view kClipboardImageTooLarge = "The picture on the clipboard is larger than 20 MB.";
inline constexpr std::string_view kPastedImageNotSaved = "The pasted picture couldn't be saved.";
inline constexpr std::size_t kPastedImageMaxBytes = 20u << 20;

// The glyph of an attached file's chip, by the kind its extension names:
// picture, script or data text, table, PDF, plain text, or any file.
char32_t attachment_icon(std::string_view path);

// Appends the paths not attached yet, in order.
void add_attachments(std::vector<std::string>& attachments, std::vector<std::string> paths);

// The dropped paths that name regular files (links to them included);
// folders and unreadable paths are left out.
std::vector<std::string> dropped_regular_files(const std::vector<std::string>& paths);

// Runs the dialog to its end on the calling thread: the chosen paths (none
// when cancelled), or a sentence for the user when no dialog could run.
using FilesChooser = std::function<std::expected<std::vector<std::string>, std::string>()>;
FilesChooser desktop_files_chooser();

// Starts the dialog unless one is open; its answer arrives in `ps.files_rx`.
void start_files_pick(AgentPanelState& ps, FilesChooser chooser, void (*repaint)());

// Reads the clipboard's picture and saves it in `folder` inside `root`; the
// file's path or a sentence for the user.
using ClipboardImageJob = std::function<std::expected<std::string, std::string>()>;
ClipboardImageJob desktop_clipboard_image(std::filesystem::path root, std::filesystem::path folder);
// Where pasted pictures are kept: the "attachments" folder in the workspace's
// "claude" folder (a folder of the user's own, where no other user can put a
// link or a folder of theirs first, as one can in the system's temporary folder).
std::filesystem::path pasted_images_folder(const std::filesystem::path& workspace);
// Saves PNG bytes as a new file in `folder`, a folder inside `root`
// (base::write_own_file: never through a link, never over a file there).
std::expected<std::string, std::string> save_pasted_image(std::string_view png, const std::filesystem::path& root,
                                                          const std::filesystem::path& folder);
// Starts the clipboard job unless one runs; its answer arrives in `ps.clipboard_rx`.
void start_clipboard_image(AgentPanelState& ps, ClipboardImageJob job, void (*repaint)());

// Takes the answers that have come (the paths into `attachments`, a failure
// into the composer's notice); true while one is still awaited.
bool take_attach_answers(AgentPanelState& ps, std::vector<std::string>& attachments, double now);

}  // namespace orv::app

// The desktop's own open-file dialog, run as a helper program (zenity, or
// kdialog on KDE) so that nothing of a toolkit lives in our process.
// Blocks the calling thread until the user is done: never call it on the
// interface thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

inline constexpr std::string_view kNoFileChooser =
    "No file chooser was found on this desktop. Install zenity to choose an image.";
inline constexpr std::string_view kNoFilesChooser =
    "No file chooser was found on this desktop. Install zenity to choose files.";
inline constexpr std::string_view kFileChooserFailed = "The file chooser could not be opened.";

struct OpenFileDialog {
    std::string title;
    std::string filter_name;
    std::vector<std::string> extensions;  // without the dot
};

// The chosen path (bytes as the desktop gave them), none when the user
// closed the dialog, or a sentence for the user when no dialog could run.
using DialogOutcome = std::expected<std::optional<std::string>, std::string>;

DialogOutcome run_open_file_dialog(const OpenFileDialog& dialog);

// The save dialog: the same filter, with a suggested file name.
struct SaveFileDialog {
    OpenFileDialog filter;
    std::string suggested_name;
};
DialogOutcome run_save_file_dialog(const SaveFileDialog& dialog);

// The folder dialog, starting in `start` (unless empty).
DialogOutcome run_folder_dialog(const std::string& title, const std::string& start);

// The open dialog for several files of any kind: the chosen paths, none
// when the user closed it, or a sentence for the user.
using FilesOutcome = std::expected<std::vector<std::string>, std::string>;
FilesOutcome run_open_files_dialog(const std::string& title);
// The paths the helper printed, one a line (empty lines dropped).
std::vector<std::string> chosen_paths(std::string_view output);

// The helper programs' argument vectors (exposed for tests).
std::vector<std::string> zenity_open_args(const OpenFileDialog& dialog);
std::vector<std::string> kdialog_open_args(const OpenFileDialog& dialog);
std::vector<std::string> zenity_open_files_args(const std::string& title);
std::vector<std::string> kdialog_open_files_args(const std::string& title);

}  // namespace orv::app

/*
 * Asks the user for files or folders by running a desktop helper, zenity first and kdialog only
 * when zenity isn't found. The argument builders put a request in each program's own form,
 * run_dialog_helper reduces the exit code and output to a HelperStatus, and the public functions
 * turn that into a result or an error text. A closed dialog is an empty result, not an error, and
 * doesn't bring up the second helper.
 */
#include "app/chart/media/file_dialog.hpp"

#include "base/text.hpp"
#include "platform/process.hpp"

#include <cerrno>

namespace orv::app {

namespace {

// Globs match case-sensitively; pictures named "IMG_1.JPG" must show too.
std::string dialog_patterns(const OpenFileDialog& dialog) {
    // Each extension goes in twice, as given and with its ASCII letters raised: "png" and "jpg"
    // give "*.png *.PNG *.jpg *.JPG".
    std::string out;
    for (const std::string& ext : dialog.extensions) {
        for (const bool upper : {false, true}) {
            if (!out.empty()) out += ' ';
            out += "*.";
            for (char c : ext) out += upper && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        }
    }
    return out;
}

// Output limits in bytes: 64 KiB for one path, 4 MiB for a list of many.
constexpr std::size_t kMaxChosenPath = 64 * 1024;
constexpr std::size_t kMaxChosenPaths = 4 * 1024 * 1024;

enum class HelperStatus { Chosen, Closed, Missing, Failed };

HelperStatus run_dialog_helper(const std::string& program, const std::vector<std::string>& args, std::string& path,
                               std::size_t max_output = kMaxChosenPath) {
    auto run = platform::run_captured(program, args, max_output);
    // ENOENT means the program isn't there, the one case in which callers try the other helper.
    if (!run) return run.error().value() == ENOENT ? HelperStatus::Missing : HelperStatus::Failed;
    // Both helpers exit with 1 when the user cancels, so this test must come before the one for
    // other non-zero codes.
    if (run->exit_code == 1) return HelperStatus::Closed;
    if (run->exit_code != 0) return HelperStatus::Failed;
    // The path is written only after exit code 0, so a missing first helper leaves it untouched
    // for the second. The line end printed after the path is not part of it.
    path = std::move(run->output);
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    return path.empty() ? HelperStatus::Closed : HelperStatus::Chosen;
}

}  // namespace

std::vector<std::string> zenity_open_args(const OpenFileDialog& dialog) {
    return {"--file-selection", "--title=" + dialog.title,
            "--file-filter=" + dialog.filter_name + " | " + dialog_patterns(dialog)};
}

// The filter's halves are the other way round from zenity's: "*.png *.PNG|Pictures" here,
// "Pictures | *.png *.PNG" there. The "." is the start folder, which has to come before the
// filter.
std::vector<std::string> kdialog_open_args(const OpenFileDialog& dialog) {
    return {"--title", dialog.title, "--getopenfilename", ".", dialog_patterns(dialog) + "|" + dialog.filter_name};
}

// Zenity would otherwise join the paths with "|". With a newline its output has the same form as
// kdialog's --separate-output, and chosen_paths can read both.
std::vector<std::string> zenity_open_files_args(const std::string& title) {
    return {"--file-selection", "--multiple", "--separator=\n", "--title=" + title};
}

std::vector<std::string> kdialog_open_files_args(const std::string& title) {
    return {"--title", title, "--getopenfilename", ".", "--multiple", "--separate-output"};
}

std::vector<std::string> chosen_paths(std::string_view output) {
    std::vector<std::string> out;
    for (std::string_view line : base::text_lines(output))
        if (!line.empty()) out.emplace_back(line);
    return out;
}

FilesOutcome run_open_files_dialog(const std::string& title) {
    std::string output;
    HelperStatus status = run_dialog_helper("zenity", zenity_open_files_args(title), output, kMaxChosenPaths);
    if (status == HelperStatus::Missing)
        status = run_dialog_helper("kdialog", kdialog_open_files_args(title), output, kMaxChosenPaths);
    switch (status) {
        case HelperStatus::Chosen: return chosen_paths(output);
        case HelperStatus::Closed: return std::vector<std::string>();
        case HelperStatus::Missing: return std::unexpected(std::string(kNoFilesChooser));
        case HelperStatus::Failed: break;
    }
    return std::unexpected(std::string(kFileChooserFailed));
}

namespace {

// Shared by the dialogs that give one path, so open, save and folder report a closed or failed
// dialog alike.
DialogOutcome dialog_outcome(HelperStatus status, std::string path) {
    switch (status) {
        case HelperStatus::Chosen: return std::optional<std::string>(std::move(path));
        case HelperStatus::Closed: return std::optional<std::string>();
        case HelperStatus::Missing: return std::unexpected(std::string(kNoFileChooser));
        case HelperStatus::Failed: break;
    }
    return std::unexpected(std::string(kFileChooserFailed));
}

}  // namespace

DialogOutcome run_open_file_dialog(const OpenFileDialog& dialog) {
    std::string path;
    HelperStatus status = run_dialog_helper("zenity", zenity_open_args(dialog), path);
    if (status == HelperStatus::Missing) status = run_dialog_helper("kdialog", kdialog_open_args(dialog), path);
    return dialog_outcome(status, std::move(path));
}

DialogOutcome run_save_file_dialog(const SaveFileDialog& dialog) {
    std::string path;
    std::vector<std::string> zenity = zenity_open_args(dialog.filter);
    // The save options go in right after "--file-selection", and the title and filter built for
    // opening follow unchanged.
    zenity.insert(zenity.begin() + 1, {"--save", "--confirm-overwrite", "--filename=" + dialog.suggested_name});
    HelperStatus status = run_dialog_helper("zenity", zenity, path);
    if (status == HelperStatus::Missing)
        status = run_dialog_helper("kdialog",
                                   {"--title", dialog.filter.title, "--getsavefilename", dialog.suggested_name,
                                    dialog_patterns(dialog.filter) + "|" + dialog.filter.filter_name},
                                   path);
    return dialog_outcome(status, std::move(path));
}

DialogOutcome run_folder_dialog(const std::string& title, const std::string& start) {
    std::string path;
    std::vector<std::string> zenity{"--file-selection", "--directory", "--title=" + title};
    // The slash at the end marks the name as a folder to start in: "music" becomes
    // "--filename=music/". Without a start folder the option is left out, while kdialog needs "."
    // in its place.
    if (!start.empty()) zenity.push_back("--filename=" + start + "/");
    HelperStatus status = run_dialog_helper("zenity", zenity, path);
    if (status == HelperStatus::Missing)
        status = run_dialog_helper("kdialog", {"--title", title, "--getexistingdirectory", start.empty() ? "." : start},
                                   path);
    return dialog_outcome(status, std::move(path));
}

}  // namespace orv::app

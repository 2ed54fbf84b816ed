// The editor's file primitives: where the scripts folder is, reading a script
// as text, and writing one so that a failure never leaves it half-written.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

struct EditorContext;

// The scripts folder in use.
std::filesystem::path editor_scripts_folder(const EditorContext& cx);
// Shows the scripts folder in the desktop's file manager, made first when it
// is not there (a folder the user chose, or the workspace's own made from it);
// what stops it is told in a notice.
void open_scripts_folder(const EditorContext& cx);

struct ReadFailure {
    bool missing = false;  // nothing is there
    std::string message;
};
std::expected<std::string, ReadFailure> read_script_text(const std::filesystem::path& file);

// Writes a temporary file beside the target and renames it over the target,
// which keeps its permissions: a kept file inside the scripts folder `folder`
// (base::write_own_file: no folder of the path and not the script itself a
// link, nothing planted there written through).
std::expected<void, std::string> write_script_atomically(const std::filesystem::path& folder,
                                                         const std::filesystem::path& file, std::string_view text);

// The operating system's text of an error code, as the messages show it.
std::string os_error_text(const std::error_code& ec);

}  // namespace orv::app

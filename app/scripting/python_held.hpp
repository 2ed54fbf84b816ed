// Python scripts that arrived with an imported workspace and may not run until
// the user presses Run: the settings list of their content digests.
#pragma once

#include "core/export/digest.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/regular_file.hpp"

namespace orv::app {

inline constexpr std::string_view kPythonHeldKey = "python_held";
inline constexpr std::string_view kHeldScriptError = "Imported. Press Run in the Script Editor to start it.";
inline constexpr std::string_view kAgentHeldScriptError =
    "Written by the agent. Press Run in the Script Editor to start it.";
inline constexpr std::string_view kHeldNoticeTitle = "Python script not started";

// The list as read. A value that cannot be read holds every Python script:
// losing the list must never let an imported script run unseen.
struct PythonHeld {
    std::vector<std::string> digests;  // 64 lower-case hexadecimal characters each
    bool unreadable = false;
};

// `setting`: the stored text, none when unset; `read_failed`: the store failed.
PythonHeld parse_python_held(const std::optional<std::string>& setting, bool read_failed);
// The list written back: a JSON array of texts without white space.
std::string python_held_text(const std::vector<std::string>& digests);

// Scripts are known by the SHA-256 of their bytes, as imports know them.
using core::sha256_hex;
// The digest of a script file, read as every script file is (regular files
// within the script bound only).
std::expected<std::string, base::FileReadError> file_digest(const std::filesystem::path& file);

// Held while the file's digest is listed (or the list is unreadable); an
// unreadable file is not held, so it fails in its worker instead.
bool python_script_held(const PythonHeld& held, const std::expected<std::string, base::FileReadError>& digest,
                        const std::vector<std::string>& trusted_this_run);

// "<path> was imported. To run it, open it in the Script Editor and press Run."
std::string held_notice_body(std::string_view path);

}  // namespace orv::app

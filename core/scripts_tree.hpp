// The scripts folder: which folder it is, and the one walk that lists its
// script files, for the editor, the screener, the lab, alerts and export alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core {

// The longest script file that is read: scripts are typed by people, and a
// larger file (or a device named like a script) is refused, not held in memory.
inline constexpr std::size_t kScriptFileMaxBytes = std::size_t(8) << 20;
// All the script files of a folder together, as an export carries them and
// an import writes them: thousands of scripts of a person's typing, and
// within what one archive holds in all.
inline constexpr std::uint64_t kScriptsFolderMaxBytes = std::uint64_t(64) << 20;

// The setting holding the folder the user chose for scripts.
inline constexpr std::string_view kScriptsFolderSetting = "scripts_dir";

// The folder set in the settings, else "scripts" inside the workspace folder.
std::filesystem::path scripts_folder_path(const std::filesystem::path& workspace_dir,
                                          const std::optional<std::string>& setting);
// The same with the user's own folder as the settings gave it.
std::filesystem::path scripts_folder_in_use(const std::optional<std::filesystem::path>& own,
                                            const std::filesystem::path& workspace_dir);

// A script's language, stored as its ordinal in one byte.
enum class ScriptLang : std::uint8_t { Python = 0, Pine = 1, Luau = 2, JavaScript = 3, TypeScript = 4 };
// By the name's ending, case counting: .py, .pine, .luau or .lua, .js, .ts.
std::optional<ScriptLang> script_lang_from_path(std::string_view name);
// "py", "pine", "luau", "js", "ts" by the language's ordinal.
std::string_view script_language_id(ScriptLang lang);

// A script study's id: the language's id, a colon, then the script's path in
// the scripts folder ("pine:trend/ma.pine"). The one way it is made and read.
std::string make_script_study_id(ScriptLang lang, std::string_view path);
struct ScriptStudyId {
    ScriptLang language = ScriptLang::Pine;
    std::string path;
    friend bool operator==(const ScriptStudyId&, const ScriptStudyId&) = default;
};
// The language and path of a script study's id; none for anything else: a
// catalogue id, no colon, an empty path, a prefix that is no language's id
// (case counting: "PINE:"), or one the path's ending does not give
// ("pine:x.luau" names no script, on a chart, in an alert or in the editor).
std::optional<ScriptStudyId> parse_script_study_id(std::string_view id);

// A script's path as stored or typed, made plain: relative, "/" between its
// names ("\\" counts as one too, repeated and trailing ones dropped), no name
// starting with "." (no ".", "..", nor hidden names, which the walk never
// lists), no drive ("C:") and no NUL. Absent when it is not such a path.
std::optional<std::string> plain_script_path(std::string_view rel);

// When the script `file` (a path inside the scripts folder `folder`) last
// changed: the folders on its way held from `folder` (one that is a link
// gives none), and a link the user made there to a script of theirs gives
// that script's date, as its text is read through it by design. Absent when
// nothing is there.
std::optional<std::filesystem::file_time_type> script_modified_time(const std::filesystem::path& folder,
                                                                    const std::filesystem::path& file);

// True when `rel` is already a plain script path (as above, unchanged by
// making it plain) and no step of it inside `folder` is a link, so what it
// names cannot lie outside the folder.
bool script_path_inside(const std::filesystem::path& folder, std::string_view rel);

// A script's file name: a language's ending (script_lang_from_path) after a name.
bool is_script_file(std::string_view name);

// Paths relative to the scripts folder, "/" between folder names.
struct ScriptsTree {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    // Files above that are links (a reader that must stay inside the folder skips them).
    std::vector<std::string> links;
    // Entries with a script's name that are neither files nor links (pipes, sockets): never listed above.
    std::vector<std::string> not_regular;
    // Scripts and folders whose names are not UTF-8, never listed above (a
    // folder's scripts neither): each as shown, a U+FFFD for every byte that
    // is not UTF-8, so that whoever lists scripts can name them.
    std::vector<std::string> unreadable_names;
};

// The script files and folders in the order the file system gives them, a
// folder before what it holds. Nine levels are read; hidden entries and
// "__pycache__" are left out, and names that are not UTF-8 go to
// `unreadable_names` alone. Pipes, devices and
// sockets are never scripts. A link to a folder is neither listed nor
// entered, so the walk cannot leave the folder; a link with a script's name is
// listed as a file and each reader decides whether to follow it. Each folder
// is held from `folder` as it is listed (base::list_own_folder), so one
// swapped for a link during the walk is not followed either.
ScriptsTree walk_scripts_folder(const std::filesystem::path& folder);
// The walk behind it: the folder at `prefix` below `root` (empty: `root`
// itself), `depth` levels down, added to `out`.
void collect_script_files(const std::filesystem::path& root, const std::string& prefix, unsigned depth,
                          ScriptsTree& out);
// `walk_scripts_folder`, each list sorted ignoring case (entries that differ
// only in case keep the walk's order).
ScriptsTree list_scripts_tree(const std::filesystem::path& folder);

// The relative path of `name` inside `sub` when nothing is there yet.
// A name as it can be shown: each byte that is not UTF-8 as U+FFFD.
std::string shown_file_name(std::string_view name);

std::optional<std::string> free_script_path(const std::filesystem::path& folder, std::string_view sub,
                                            std::string_view name);

}  // namespace orv::core

/*
 * Resolves the scripts folder and a language's short id, holding no state.
 */
#include "app/scripting/scripts_folder.hpp"

#include "app/scripting/script_files.hpp"
#include "base/text.hpp"

#include <system_error>

namespace orv::app {

namespace fs = std::filesystem;

fs::path scripts_folder_in_use(const std::optional<fs::path>& own, const fs::path& workspace_dir) {
    return own ? *own : core::scripts_folder_path(workspace_dir, std::nullopt);
}

std::string_view script_language_id(ScriptLang lang) {
    static constexpr std::string_view ids[] = {"py", "pine", "luau", "js", "ts"};
    // An ordinal past the table, such as 5, gives "py" instead of reading out of bounds.
    return ids[std::size_t(lang) < 5 ? std::size_t(lang) : 0];
}

}  // namespace orv::app

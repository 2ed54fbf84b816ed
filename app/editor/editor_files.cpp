#include "app/editor/editor_files.hpp"

#include "app/editor/editor_context.hpp"
#include "app/notes/reveal_notice.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "core/scripts_tree.hpp"
#include "script/compile_env.hpp"
#include "core/scripts_tree.hpp"
#include "base/regular_file.hpp"
#include "core/settings.hpp"

#include <fmt/format.h>

#include <system_error>

namespace orv::app {

std::filesystem::path editor_scripts_folder(const EditorContext& cx) {
    if (cx.script_runs) return cx.script_runs->folder;
    return core::scripts_folder_in_use(cx.own_scripts_folder, cx.workspace_dir);
}

void open_scripts_folder(const EditorContext& cx) {
    const std::filesystem::path folder = editor_scripts_folder(cx);
    if (auto made = base::make_named_folder(folder, cx.workspace_dir); !made)
        note_reveal_failed(cx.notes, reveal_failure_text(folder, made.error()));
    else reveal_with_notice(cx.notes, folder / ".");
}

std::string os_error_text(const std::error_code& ec) { return ec.message(); }

std::expected<std::string, ReadFailure> read_script_text(const std::filesystem::path& file) {
    auto text = base::read_regular_file(file, core::kScriptFileMaxBytes);
    if (text) return std::move(*text);
    return std::unexpected(ReadFailure{text.error().kind == base::FileReadError::Kind::Missing, text.error().text});
}

std::expected<void, std::string> write_script_atomically(const std::filesystem::path& folder,
                                                         const std::filesystem::path& file, std::string_view text) {
    base::WriteOptions options;
    options.temp_name = fmt::format(".{}.saving", file.filename().string());
    options.keep_mode = true;  // the replaced file keeps its permissions
    options.make_root = true;  // the scripts folder, made on first use
    return base::write_own_file(folder, file, text, options);
}

}  // namespace orv::app

#include "app/scripting/pine_libraries.hpp"

#include "app/scripting/script_files.hpp"
#include "app/scripting/scripts_folder.hpp"
#include "base/text.hpp"
#include "pine/parser.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace orv::app {

std::optional<std::string> pine_library_title(std::string_view source) {
    if (source.find("library(") == std::string_view::npos) return std::nullopt;
    auto parsed = pine::parse_syntax_tree(source);
    if (!parsed) return std::nullopt;
    for (const pine::AstStmt& stmt : *parsed) {
        if (stmt.kind != pine::AstStmtKind::ExprStmt || !stmt.value) continue;
        const pine::AstExpr& call = *stmt.value;
        if (call.kind != pine::AstExprKind::Call || call.text != "library") continue;
        const pine::AstArg* title = nullptr;
        for (const pine::AstArg& a : call.args)
            if (a.name == std::optional<std::string>("title")) title = &a;
        if (!title && !call.args.empty() && !call.args.front().name) title = &call.args.front();
        if (title && title->value && title->value->kind == pine::AstExprKind::Str) return title->value->text;
    }
    return std::nullopt;
}

std::vector<PineLibrarySource> list_pine_libraries(const std::filesystem::path& folder) {
    std::vector<PineLibrarySource> out;
    for (const std::string& rel : list_scripts_tree(folder).files) {
        if (!rel.ends_with(".pine")) continue;
        // Read as a chart script is: never through a link (it may lead outside
        // the folder), and only a plain file (a pipe named like a script would never end).
        std::error_code ec;
        if (!script_path_inside(folder, rel) || !std::filesystem::is_regular_file(folder / rel, ec)) continue;
        std::ifstream in(folder / rel, std::ios::binary);
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        std::string source = std::move(text).str();
        if (!base::is_valid_utf8(source)) continue;
        if (auto title = pine_library_title(source)) out.push_back({std::move(*title), std::move(source)});
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
    return out;
}

}  // namespace orv::app

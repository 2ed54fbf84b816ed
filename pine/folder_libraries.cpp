/*
 * Finds the Pine libraries in a folder and keeps a list of their titles and sources up to date. A
 * script counts as a library when its syntax tree holds a library call with a literal title. The
 * scanner's poll takes a finished scan's list and starts the next scan; in the background mode it
 * returns the last list taken without waiting, while settle waits for a scan still running.
 */
#include "pine/folder_libraries.hpp"

#include "base/regular_file.hpp"
#include "base/text.hpp"
#include "core/scripts_tree.hpp"
#include "pine/parser.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace orv::pine {

std::optional<std::string> pine_library_title(std::string_view source) {
    // A cheap search that saves parsing most scripts. The text may also stand in a comment or a
    // string, so a hit only leads on to the parse.
    if (source.find("library(") == std::string_view::npos) return std::nullopt;
    auto parsed = parse_syntax_tree(source);
    if (!parsed) return std::nullopt;
    for (const AstStmt& stmt : *parsed) {
        if (stmt.kind != AstStmtKind::ExprStmt || !stmt.value) continue;
        const AstExpr& call = *stmt.value;
        if (call.kind != AstExprKind::Call || call.text != "library") continue;
        const AstArg* title = nullptr;
        for (const AstArg& a : call.args)
            if (a.name == std::optional<std::string>("title")) title = &a;
        // A named title wins wherever it stands; otherwise the first argument counts, if it has no
        // name.
        if (!title && !call.args.empty() && !call.args.front().name) title = &call.args.front();
        if (title && title->value && title->value->kind == AstExprKind::Str) return title->value->text;
    }
    return std::nullopt;
}

std::vector<PineLibrarySource> list_pine_libraries(const std::filesystem::path& folder) {
    std::vector<PineLibrarySource> out;
    for (const std::string& rel : core::list_scripts_tree(folder).files) {
        if (!rel.ends_with(".pine")) continue;
        // Read as a chart script is: never through a link (it may lead outside
        // the folder), only a plain file (a pipe named like a script would
        // never end, and is never waited on) and no larger than a script can be.
        if (!core::script_path_inside(folder, rel)) continue;
        auto read = base::read_regular_file(folder / rel, core::kScriptFileMaxBytes);
        if (!read) continue;
        std::string source = std::move(*read);
        if (!base::is_valid_utf8(source)) continue;
        if (auto title = pine_library_title(source)) out.push_back({std::move(*title), std::move(source)});
    }
    // Libraries with the same title keep the order in which the tree lists them.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
    return out;
}

PineLibraries read_pine_libraries(const std::filesystem::path& folder) {
    PineLibraries out;
    for (PineLibrarySource& lib : list_pine_libraries(folder))
        out.emplace_back(std::move(lib.title), std::move(lib.source));
    return out;
}

LibraryScanner::~LibraryScanner() { settle(); }

void LibraryScanner::settle() {
    if (running_) {
        current_ = running_->get();
        running_.reset();
    }
}

const PineLibraries& LibraryScanner::poll(const std::filesystem::path& folder) {
    // A wait of zero seconds only asks whether the scan is done.
    if (running_ && running_->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        current_ = running_->get();
        running_.reset();
    }
    if (!running_) {
        // The path is copied into the task, which can outlive the caller's reference. Its result
        // is taken by a later poll or by settle.
        if (background) running_ = std::async(std::launch::async, [folder] { return read_pine_libraries(folder); });
        else current_ = read_pine_libraries(folder);
    }
    return current_;
}

}  // namespace orv::pine

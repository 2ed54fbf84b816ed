#include "core/workspace.hpp"
#include "core/workspace_reads.hpp"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "base/regular_file.hpp"
#include "platform/folders.hpp"

namespace orv::core {
namespace {

std::string_view env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string_view(v) : std::string_view();
}

}  // namespace

std::filesystem::path per_user_data_folder() { return platform::user_data_folder(); }

std::filesystem::path data_dir() {
    // An empty value would put the database in whatever folder the program started in.
    if (auto dir = env("ORVANTIS_DATA_DIR"); !dir.empty()) return std::filesystem::path(dir);
    if (auto base = per_user_data_folder(); !base.empty()) return base / "Orvantis" / "data";
    return std::filesystem::path(".orvantis");
}

bool check_updates_flag(std::string_view stored) {
    // Only "0" was ever written for off; "false" from a hand edit means off too.
    return stored != "0" && stored != "false";
}

namespace {

template <class T>
using R = StorageResult<T>;

#define ORV_TRY(var, expr) \
    auto var = (expr);     \
    if (!var) return std::unexpected(std::move(var.error()))

R<void> read_settings(Workspace& ws) {
    return each_row(WorkspaceReads::db(ws), "SELECT key, value FROM settings", [&](Statement& s) -> R<void> {
        ORV_TRY(key, s.text_at(0));
        ORV_TRY(value, s.text_at(1));
        if (*key == "theme") ws.app_settings.theme = std::move(*value);
        else if (*key == "font") ws.app_settings.font = std::move(*value);
        else if (*key == "check_updates") ws.app_settings.check_updates = check_updates_flag(*value);
        return {};
    });
}

R<void> read_documents(Workspace& ws) {
    if (auto r = read_settings(ws); !r) return r;
    if (auto r = each_row(WorkspaceReads::db(ws), "SELECT id, name, updated FROM layouts ORDER BY updated DESC",
                          [&](Statement& s) -> R<void> {
                              ORV_TRY(id, s.int_at(0));
                              ORV_TRY(name, s.text_at(1));
                              ORV_TRY(updated, s.int_at(2));
                              ws.layouts.push_back({*id, std::move(*name), *updated});
                              return {};
                          });
        !r)
        return r;
    if (auto r = each_row(WorkspaceReads::db(ws), "SELECT symbol, json FROM drawings",
                          [&](Statement& s) -> R<void> {
                              ORV_TRY(symbol, s.text_at(0));
                              ORV_TRY(json, s.text_at(1));
                              ws.drawings.insert_or_assign(std::move(*symbol), std::move(*json));
                              return {};
                          });
        !r)
        return r;
    if (auto r = each_row(WorkspaceReads::db(ws), "SELECT id, name, json FROM watchlists ORDER BY pos, id",
                          [&](Statement& s) -> R<void> {
                              ORV_TRY(id, s.int_at(0));
                              ORV_TRY(name, s.text_at(1));
                              ORV_TRY(json, s.text_at(2));
                              ws.watchlists.push_back({*id, std::move(*name), std::move(*json)});
                              return {};
                          });
        !r)
        return r;
    if (auto r = each_row(
            WorkspaceReads::db(ws), "SELECT kind, name, json, is_default FROM templates ORDER BY name",
            [&](Statement& s) -> R<void> {
                ORV_TRY(kind, s.text_at(0));
                ORV_TRY(name, s.text_at(1));
                ORV_TRY(json, s.text_at(2));
                ORV_TRY(is_default, s.int_at(3));
                ws.templates[std::move(*kind)].push_back({std::move(*name), std::move(*json), *is_default != 0});
                return {};
            });
        !r)
        return r;
    if (auto r = each_row(WorkspaceReads::db(ws), "SELECT study, json FROM indicator_defaults",
                          [&](Statement& s) -> R<void> {
                              ORV_TRY(study, s.text_at(0));
                              ORV_TRY(json, s.text_at(1));
                              ws.indicator_defaults.insert_or_assign(std::move(*study), std::move(*json));
                              return {};
                          });
        !r)
        return r;
    return each_row(WorkspaceReads::db(ws), "SELECT kind, key FROM favorites ORDER BY pos, key",
                    [&](Statement& s) -> R<void> {
                        ORV_TRY(kind, s.text_at(0));
                        ORV_TRY(key, s.text_at(1));
                        ws.favorites[std::move(*kind)].push_back(std::move(*key));
                        return {};
                    });
}

#undef ORV_TRY

}  // namespace

Db& WorkspaceReads::db(Workspace& ws) { return ws.db_; }

StorageResult<Workspace> load_workspace(const std::filesystem::path& dir) {
    std::string notice;
    bool read_only = false;
    auto db = open_workspace_db(dir, &notice, &read_only);
    if (!db) return std::unexpected(std::move(db.error()));
    Workspace ws;
    ws.notice = std::move(notice);
    ws.read_only = read_only;
    ws.dir = dir;
    WorkspaceReads::db(ws) = std::move(*db);
    if (auto there = base::look_at_own_file(dir, dir / workspace_db_name);
        there && there->kind == base::OwnEntry::Kind::File) {
        ws.file_device = there->device;
        ws.file_inode = there->inode;
    }
    // On failure `ws` and its connection are dropped here: no partial workspace.
    if (auto r = read_documents(ws); !r) return std::unexpected(std::move(r.error()));
    return ws;
}

std::optional<std::string> workspace_file_gone(Workspace& ws, std::chrono::steady_clock::time_point now) {
    if (ws.file_gone_told || ws.file_inode == 0) return std::nullopt;
    if (ws.file_checked != std::chrono::steady_clock::time_point{} && now - ws.file_checked < std::chrono::seconds(2))
        return std::nullopt;
    ws.file_checked = now;
    const std::filesystem::path file = ws.dir / workspace_db_name;
    if (auto there = base::look_at_own_file(ws.dir, file); there && there->kind == base::OwnEntry::Kind::File &&
                                                           there->device == ws.file_device &&
                                                           there->inode == ws.file_inode)
        return std::nullopt;
    ws.file_gone_told = true;
    std::error_code ec;
    if (!std::filesystem::is_directory(ws.dir, ec))
        return "The workspace folder " + ws.dir.string() +
               " was removed while Orvantis was running, so nothing changed from now on can be saved. Put the "
               "folder back, or quit Orvantis and start it again.";
    return "The workspace file " + file.string() +
           " was removed or replaced while Orvantis was running, so nothing changed from now on can be saved in it. "
           "Quit Orvantis and start it again.";
}

}  // namespace orv::core

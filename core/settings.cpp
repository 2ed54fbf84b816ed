#include "core/settings.hpp"
#include "core/workspace_reads.hpp"

#include "core/row_ids.hpp"
#include "core/scripts_tree.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "base/clock.hpp"
#include "base/diag.hpp"
#include "base/json_read.hpp"
#include "base/text.hpp"

namespace orv::core {
namespace {

constexpr std::string_view upsert_setting_sql =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

StorageResult<void> upsert_setting(Db& db, std::string_view key, std::string_view value) {
    auto stmt = Statement::prepare(db, upsert_setting_sql);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    stmt->bind(1, key).bind(2, value);
    return stmt->run();
}

}  // namespace

StorageResult<void> put_setting(StoreWrite, Workspace& ws, std::string_view key, std::string_view value) {
    return upsert_setting(WorkspaceReads::db(ws), key, value);
}

std::optional<std::string> read_setting(Workspace& ws, std::string_view key) {
    auto got = get_setting(ws, key);
    if (!got) return std::nullopt;
    return *got;
}

void write_setting_quietly(StoreWrite can_write, Workspace& ws, std::string_view key, std::string_view value) {
    (void)put_setting(can_write, ws, key, value);
}

bool keep_unreadable_setting(StoreWrite can_write, Workspace& ws, std::string_view tag, std::string_view key,
                             const base::Unreadable& u) {
    const std::string aside = base::set_aside_key(key);
    const bool kept = read_setting(ws, aside) == std::optional<std::string>(u.text) ||
                      put_setting(can_write, ws, aside, u.text).has_value();
    if (kept) base::log_unreadable(tag, key, u);
    else
        base::write_log_line(
            tag, std::string(key) + " couldn't be read (" + u.error + ") nor kept aside; it is left as it is stored");
    return kept;
}

FolderOverrides folder_settings(Workspace& ws) {
    auto folder = [&](std::string_view key) -> std::optional<std::filesystem::path> {
        auto v = read_setting(ws, key);
        if (!v || v->empty()) return std::nullopt;
        return std::filesystem::path(*v);
    };
    return {folder(kScriptsFolderSetting), folder(setting_key::snapshots_folder)};
}

StorageResult<std::optional<std::string>> get_setting(Workspace& ws, std::string_view key) {
    auto stmt = Statement::prepare(WorkspaceReads::db(ws), "SELECT value FROM settings WHERE key = ?1");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    stmt->bind(1, key);
    auto row = stmt->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::optional<std::string>{};
    auto value = stmt->text_at(0);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::optional<std::string>(std::move(*value));
}

StorageResult<void> save_app_settings(StoreWrite, Workspace& ws, const AppSettings& settings) {
    auto tx = Transaction::begin(WorkspaceReads::db(ws));
    if (!tx) return std::unexpected(std::move(tx.error()));
    if (auto r = upsert_setting(WorkspaceReads::db(ws), "theme", settings.theme); !r) return r;
    if (auto r = upsert_setting(WorkspaceReads::db(ws), "font", settings.font); !r) return r;
    if (auto r = upsert_setting(WorkspaceReads::db(ws), "check_updates", settings.check_updates ? "1" : "0"); !r)
        return r;
    if (auto r = tx->commit(); !r) return r;
    ws.app_settings = settings;
    ++ws.revision;
    return {};
}

StorageResult<void> save_layout(StoreWrite, Workspace& ws, std::int64_t id, std::string_view name,
                                std::string_view json) {
    const std::int64_t updated = base::system_clock().now_ms();
    auto stmt = Statement::prepare(WorkspaceReads::db(ws),
                                   "INSERT INTO layouts (id, name, json, updated) VALUES (?1, ?2, ?3, ?4) "
                                   "ON CONFLICT(id) DO UPDATE SET name = excluded.name, json = excluded.json, "
                                   "updated = excluded.updated");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    stmt->bind(1, id).bind(2, name).bind(3, json).bind(4, updated);
    if (auto r = stmt->run(); !r) return r;
    std::erase_if(ws.layouts, [&](const LayoutSummary& l) { return l.id == id; });
    ws.layouts.insert(ws.layouts.begin(), LayoutSummary{id, std::string(name), updated});
    return {};
}

std::optional<std::string> layout_identity(std::string_view json) {
    // Only a whole, well-formed object: a torn document has no identity to match.
    base::json::Reader r(json);
    if (r.peek() != '{' || !r.enter_object()) return std::nullopt;
    std::optional<std::string> identity;
    bool first = true, more = true;
    for (;;) {
        std::string_view key;
        if (!r.next_key(first, more, key)) return std::nullopt;
        if (!more) break;
        const bool ours = key == layout_identity_key;
        if (!r.colon()) return std::nullopt;
        if (ours && r.peek() == '"') {
            std::string text;
            if (!r.read_string(text)) return std::nullopt;
            identity = std::move(text);
        } else {
            if (ours) identity.reset();
            if (!r.skip_value()) return std::nullopt;
        }
    }
    if (!r.end_object() || !r.finish() || !identity || identity->empty()) return std::nullopt;
    return identity;
}

StorageResult<std::optional<std::string>> load_layout(Workspace& ws, std::int64_t id) {
    auto stmt = Statement::prepare(WorkspaceReads::db(ws), "SELECT json FROM layouts WHERE id = ?1");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    stmt->bind(1, id);
    auto row = stmt->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::optional<std::string>{};
    auto json = stmt->text_at(0);
    if (!json) return std::unexpected(std::move(json.error()));
    return std::optional<std::string>(std::move(*json));
}

StorageResult<void> save_template(StoreWrite, Workspace& ws, std::string_view kind, std::string_view name,
                                  std::string_view json) {
    auto stmt = Statement::prepare(WorkspaceReads::db(ws),
                                   "INSERT INTO templates (kind, name, json) VALUES (?1, ?2, ?3) "
                                   "ON CONFLICT(kind, name) DO UPDATE SET json = excluded.json");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    stmt->bind(1, kind).bind(2, name).bind(3, json);
    if (auto r = stmt->run(); !r) return r;

    auto& list = ws.templates[std::string(kind)];
    auto it = std::find_if(list.begin(), list.end(), [&](const TemplateEntry& t) { return t.name == name; });
    if (it != list.end()) {
        it->json = std::string(json);
    } else {
        list.push_back(TemplateEntry{std::string(name), std::string(json), false});
        std::stable_sort(list.begin(), list.end(), [](const TemplateEntry& a, const TemplateEntry& b) {
            return base::to_lower(a.name) < base::to_lower(b.name);
        });
    }
    ++ws.revision;
    return {};
}

StorageResult<void> delete_template(StoreWrite, Workspace& ws, std::string_view kind, std::string_view name) {
    auto stmt = Statement::prepare(WorkspaceReads::db(ws), "DELETE FROM templates WHERE kind = ?1 AND name = ?2");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    stmt->bind(1, kind).bind(2, name);
    if (auto r = stmt->run(); !r) return r;
    if (auto it = ws.templates.find(std::string(kind)); it != ws.templates.end()) {
        std::erase_if(it->second, [&](const TemplateEntry& t) { return t.name == name; });
    }
    ++ws.revision;
    return {};
}

StorageResult<void> replace_favorites(StoreWrite, Workspace& ws, std::string_view kind,
                                      std::span<const std::string> keys) {
    auto tx = Transaction::begin(WorkspaceReads::db(ws));
    if (!tx) return std::unexpected(std::move(tx.error()));
    {
        auto del = Statement::prepare(WorkspaceReads::db(ws), "DELETE FROM favorites WHERE kind = ?1");
        if (!del) return std::unexpected(std::move(del.error()));
        del->bind(1, kind);
        if (auto r = del->run(); !r) return r;
        auto ins = Statement::prepare(WorkspaceReads::db(ws),
                                      "INSERT OR IGNORE INTO favorites (kind, key, pos) VALUES (?1, ?2, ?3)");
        if (!ins) return std::unexpected(std::move(ins.error()));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            ins->reset();
            ins->bind(1, kind).bind(2, keys[i]).bind(3, static_cast<std::int64_t>(i));
            if (auto r = ins->run(); !r) return r;
        }
    }
    if (auto r = tx->commit(); !r) return r;
    ws.favorites[std::string(kind)] = std::vector<std::string>(keys.begin(), keys.end());
    ++ws.revision;
    return {};
}

std::vector<std::string> favorites_of(const Workspace& ws, std::string_view kind) {
    auto it = ws.favorites.find(std::string(kind));
    return it == ws.favorites.end() ? std::vector<std::string>{} : it->second;
}

StorageResult<void> put_indicator_default(StoreWrite, Workspace& ws, std::string_view study,
                                          std::optional<std::string_view> json) {
    if (json) {
        auto stmt = Statement::prepare(WorkspaceReads::db(ws),
                                       "INSERT INTO indicator_defaults (study, json) VALUES (?1, ?2) "
                                       "ON CONFLICT(study) DO UPDATE SET json = excluded.json");
        if (!stmt) return std::unexpected(std::move(stmt.error()));
        stmt->bind(1, study).bind(2, *json);
        if (auto r = stmt->run(); !r) return r;
        ws.indicator_defaults.insert_or_assign(std::string(study), std::string(*json));
    } else {
        auto stmt = Statement::prepare(WorkspaceReads::db(ws), "DELETE FROM indicator_defaults WHERE study = ?1");
        if (!stmt) return std::unexpected(std::move(stmt.error()));
        stmt->bind(1, study);
        if (auto r = stmt->run(); !r) return r;
        ws.indicator_defaults.erase(std::string(study));
    }
    ++ws.revision;
    return {};
}

StorageResult<std::int64_t> save_alert(StoreWrite, Workspace& ws, std::int64_t id, std::string_view json) {
    if (id == 0) {
        auto free = next_free_row_id(WorkspaceReads::db(ws), "alerts");
        if (!free) return std::unexpected(std::move(free.error()));
        auto stmt = Statement::prepare(WorkspaceReads::db(ws), "INSERT INTO alerts (id, json) VALUES (?1, ?2)");
        if (!stmt) return std::unexpected(std::move(stmt.error()));
        stmt->bind(1, *free).bind(2, json);
        if (auto r = stmt->run(); !r) return std::unexpected(std::move(r.error()));
        return *free;
    }
    auto stmt = Statement::prepare(
        WorkspaceReads::db(ws),
        "INSERT INTO alerts (id, json) VALUES (?1, ?2) ON CONFLICT(id) DO UPDATE SET json = excluded.json");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    stmt->bind(1, id).bind(2, json);
    if (auto r = stmt->run(); !r) return std::unexpected(std::move(r.error()));
    return id;
}

StorageResult<void> delete_alert(StoreWrite, Workspace& ws, std::int64_t id) {
    auto stmt = Statement::prepare(WorkspaceReads::db(ws), "DELETE FROM alerts WHERE id = ?1");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    stmt->bind(1, id);
    return stmt->run();
}

StorageResult<void> append_alert_log(StoreWrite, Workspace& ws, std::int64_t alert_id, std::int64_t time_ms,
                                     std::string_view json, std::int64_t* row_id) {
    // The id comes from the one rule every store keeps (SQLite's own pick
    // past the largest id is a random one); age is the firing time, since
    // ids past a wrap start again from the lowest free one.
    auto id = next_free_row_id(WorkspaceReads::db(ws), "alert_log");
    if (!id) return std::unexpected(std::move(id.error()));
    auto ins = Statement::prepare(WorkspaceReads::db(ws),
                                  "INSERT INTO alert_log (id, alert_id, time, json) VALUES (?1, ?2, ?3, ?4)");
    if (!ins) return std::unexpected(std::move(ins.error()));
    ins->bind(1, *id).bind(2, alert_id).bind(3, time_ms).bind(4, json);
    if (auto r = ins->run(); !r) return r;
    if (row_id) *row_id = *id;
    auto trim = Statement::prepare(WorkspaceReads::db(ws),
                                   "DELETE FROM alert_log WHERE id NOT IN "
                                   "(SELECT id FROM alert_log ORDER BY time DESC, id DESC LIMIT ?1)");
    if (!trim) return std::unexpected(std::move(trim.error()));
    trim->bind(1, alert_log_cap);
    return trim->run();
}

StorageResult<void> replace_alert_log(StoreWrite, Workspace& ws, std::int64_t row_id, std::string_view json) {
    auto up = Statement::prepare(WorkspaceReads::db(ws), "UPDATE alert_log SET json = ?2 WHERE id = ?1");
    if (!up) return std::unexpected(std::move(up.error()));
    up->bind(1, row_id).bind(2, json);
    return up->run();
}

StorageResult<AlertQuery> query_alerts(Workspace& ws) {
    auto stmt = Statement::prepare(WorkspaceReads::db(ws), "SELECT id, json FROM alerts ORDER BY id");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    return AlertQuery(std::move(*stmt));
}

StorageResult<AlertQuery> query_alert_log(Workspace& ws, std::int64_t limit) {
    auto stmt = Statement::prepare(
        WorkspaceReads::db(ws), "SELECT alert_id, time, json, id FROM alert_log ORDER BY time DESC, id DESC LIMIT ?1");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    stmt->bind(1, limit);
    return AlertQuery(std::move(*stmt));
}

std::optional<AlertRow> collect_alert_rows(AlertQuery& query) {
    Statement& s = query.statement();
    for (;;) {
        auto row = s.step();
        if (!row || !*row) return std::nullopt;
        auto id = s.int_at(0);
        if (!id) continue;
        auto json = s.text_at(1);
        return AlertRow{*id, json ? std::move(*json) : s.column_text(1)};
    }
}

std::optional<AlertLogRow> collect_alert_log_rows(AlertQuery& query) {
    Statement& s = query.statement();
    for (;;) {
        auto row = s.step();
        if (!row || !*row) return std::nullopt;
        auto alert_id = s.int_at(0);
        auto time = s.int_at(1);
        auto json = s.text_at(2);
        auto id = s.int_at(3);
        if (alert_id && time && json) return AlertLogRow{*alert_id, *time, std::move(*json), id ? *id : 0};
    }
}

}  // namespace orv::core

#include "core/export/merge.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "core/export/section_shape.hpp"
#include "core/export/sections.hpp"
#include "core/row_ids.hpp"
#include "core/settings.hpp"

namespace orv::core {

namespace {

using base::json::Value;

#define ORV_TRY(expr) \
    if (auto r_ = (expr); !r_) return std::unexpected(std::move(r_.error()));
#define ORV_TAKE(var, expr) \
    auto var = (expr);      \
    if (!var) return std::unexpected(std::move(var.error()));

template <class T>
StorageResult<T> read_record_text(std::string_view text) {
    auto r = read_section_record<T>(text);
    if (!r) return std::unexpected(StorageError::json(r.error()));
    return std::move(*r);
}

StorageResult<void> run(Db& tx, std::string_view sql) { return tx.exec(sql); }

template <class... Args>
StorageResult<void> run_bound(Db& tx, std::string_view sql, const Args&... args) {
    ORV_TAKE(stmt, Statement::prepare(tx, sql));
    int i = 0;
    ((stmt->bind(++i, args)), ...);
    return stmt->run();
}

StorageResult<std::int64_t> single_int(Db& tx, std::string_view sql, std::string_view param = {}, bool bind = false) {
    ORV_TAKE(stmt, Statement::prepare(tx, sql));
    if (bind) stmt->bind(1, param);
    ORV_TAKE(row, stmt->step());
    if (!*row) return std::int64_t{0};
    return stmt->int_at(0);
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string_view trimmed(std::string_view text) {
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && ws(text.front())) text.remove_prefix(1);
    while (!text.empty() && ws(text.back())) text.remove_suffix(1);
    return text;
}

StorageResult<void> merge_setup(Db& tx, std::string_view key, std::string_view text) {
    if (trimmed(text) == "null") return {};
    // A setup that is not JSON would break the screener or the lab at every start.
    if (auto v = base::json::parse_value(text); !v) return std::unexpected(StorageError::json(v.error().message));
    return put_setting_on(tx, key, text);
}

// Reads the array of rows that is the whole of `text` one row at a time into
// `row`, calling `take` after each: a large section is never held twice.
template <class T, class F>
StorageResult<void> each_section_row(std::string_view text, F&& take) {
    base::json::Reader r(text);
    T row{};
    std::optional<StorageError> failed;
    const bool read = base::json::read_array(r, [&](base::json::Reader& rr) {
        if (!read_json(rr, row)) return false;
        if (auto done = take(row); !done) {
            failed = std::move(done.error());
            return false;
        }
        return true;
    });
    if (failed) return std::unexpected(std::move(*failed));
    if (!read || !r.finish()) return std::unexpected(StorageError::json(r.error().text()));
    return {};
}

StorageResult<void> merge_drawings(Db& tx, std::string_view text, bool replace) {
    if (replace) ORV_TRY(run(tx, "DELETE FROM drawings"));
    return each_section_row<DrawingRow>(text, [&](const DrawingRow& r) {
        return run_bound(tx,
                         "INSERT INTO drawings (symbol, json) VALUES (?1, ?2) "
                         "ON CONFLICT(symbol) DO UPDATE SET json = excluded.json",
                         std::string_view(r.symbol), std::string_view(r.json));
    });
}

StorageResult<void> merge_templates(Db& tx, std::string_view text, bool replace) {
    if (replace) {
        ORV_TRY(run(tx, "DELETE FROM templates"));
        ORV_TRY(run(tx, "DELETE FROM indicator_defaults"));
    }
    ORV_TAKE(t, read_record_text<Templates>(text));
    for (const auto& r : t->templates) {
        if (r.is_default)
            ORV_TRY(run_bound(tx, "UPDATE templates SET is_default = 0 WHERE kind = ?1", std::string_view(r.kind)));
        ORV_TRY(
            run_bound(tx,
                      "INSERT INTO templates (kind, name, json, is_default) VALUES (?1, ?2, ?3, ?4) "
                      "ON CONFLICT(kind, name) DO UPDATE SET json = excluded.json, is_default = excluded.is_default",
                      std::string_view(r.kind), std::string_view(r.name), std::string_view(r.json),
                      std::int64_t(r.is_default ? 1 : 0)));
    }
    for (const auto& d : t->defaults)
        ORV_TRY(run_bound(tx,
                          "INSERT INTO indicator_defaults (study, json) VALUES (?1, ?2) "
                          "ON CONFLICT(study) DO UPDATE SET json = excluded.json",
                          std::string_view(d.study), std::string_view(d.json)));
    return {};
}

StorageResult<void> merge_favorites(Db& tx, std::string_view text, bool replace) {
    if (replace) ORV_TRY(run(tx, "DELETE FROM favorites"));
    ORV_TAKE(rows, read_record_text<std::vector<FavoriteRow>>(text));
    for (const auto& r : *rows) {
        std::int64_t pos = r.pos;
        if (!replace) {
            ORV_TAKE(next,
                     single_int(tx, "SELECT COALESCE(MAX(pos), -1) + 1 FROM favorites WHERE kind = ?1", r.kind, true));
            pos = *next;
        }
        ORV_TRY(run_bound(tx, "INSERT OR IGNORE INTO favorites (kind, key, pos) VALUES (?1, ?2, ?3)",
                          std::string_view(r.kind), std::string_view(r.key), pos));
    }
    return {};
}

// A channel counts as set here when any of its keys holds a value.
template <std::size_t N>
StorageResult<void> take_channel(Db& tx, const std::string_view (&keys)[N], const Alerts& file) {
    for (std::string_view key : keys) {
        ORV_TAKE(v, get_setting_on(tx, key));
        if (*v && !(*v)->empty()) return {};
    }
    for (std::string_view key : keys)
        if (auto it = file.settings.find(std::string(key)); it != file.settings.end())
            ORV_TRY(put_setting_on(tx, key, it->second));
    return {};
}

StorageResult<void> merge_alerts(Db& tx, std::string_view text, const MergeOptions& options) {
    ORV_TAKE(alerts, deserialize_alerts_section(text));
    if (options.replace) {
        ORV_TRY(run(tx, "DELETE FROM alerts"));
        ORV_TRY(run(tx, "DELETE FROM alert_log"));
    }
    std::unordered_map<std::string, std::int64_t> index;
    FreeIds ids({});
    {
        ORV_TAKE(stmt, Statement::prepare(tx, "SELECT id, json FROM alerts"));
        for (;;) {
            ORV_TAKE(more, stmt->step());
            if (!*more) break;
            ORV_TAKE(id, stmt->int_at(0));
            ORV_TAKE(json, stmt->text_at(1));
            ids.mark_taken(*id);
            if (auto identity = alert_identity(*json)) index.insert_or_assign(std::move(*identity), *id);
        }
    }
    for (const std::string& a : alerts->rows) {
        auto identity = alert_identity(a);
        auto it = identity ? index.find(*identity) : index.end();
        if (it != index.end()) {
            ORV_TRY(update_alert_json(tx, a, it->second));
        } else {
            ORV_TAKE(id, ids.take_or_error());
            ORV_TRY(run_bound(tx, "INSERT INTO alerts (id, json) VALUES (?1, ?2)", *id, std::string_view(a)));
        }
    }
    if (!options.take_delivery) return {};
    ORV_TRY(take_channel(tx, telegram_delivery_keys, *alerts));
    return take_channel(tx, email_delivery_keys, *alerts);
}

StorageResult<void> merge_indices(Db& tx, std::string_view text, bool replace) {
    ORV_TAKE(file, read_record_text<std::vector<Value>>(text));
    std::vector<Value> result;
    if (replace) {
        result = std::move(*file);
    } else {
        ORV_TAKE(stored, get_setting_on(tx, "custom_indices"));
        std::vector<Value> local;
        if (*stored)
            if (auto v = base::json::parse_value(**stored); v && v->is_array()) local = v->as_array();
        result = merge_keyed_records(std::move(local), std::move(*file), "ticker");
    }
    return put_setting_on(tx, "custom_indices", base::json::to_compact(Value(std::move(result))));
}

StorageResult<void> merge_paper(Db& tx, std::string_view text, bool replace) {
    ORV_TAKE(file, read_record_text<PaperSaved>(text));
    std::optional<Value> active_name;
    if (file->active < file->accounts.size())
        if (const Value& a = file->accounts[file->active]; a.is_object())
            if (const Value* n = a.find("name")) active_name = *n;
    std::vector<Value> list;
    if (replace) {
        list = std::move(file->accounts);
    } else {
        ORV_TAKE(own, read_paper_section(tx));
        list = merge_keyed_records(std::move(own->accounts), std::move(file->accounts), "name");
    }
    PaperSaved out;
    if (active_name)
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].is_object())
                if (const Value* n = list[i].find("name"); n && *n == *active_name) {
                    out.active = i;
                    break;
                }
    out.accounts = std::move(list);
    ORV_TRY(put_setting_on(tx, "paper_accounts", write_section_record(out)));
    return run(tx, "DELETE FROM settings WHERE key = 'paper_account'");
}

StorageResult<void> merge_scripts_meta(Db& tx, std::string_view text, bool replace) {
    ORV_TAKE(meta, read_record_text<ScriptsMeta>(text));
    // Exactly the prefix, byte for byte: LIKE would ignore case and take "_" for any character.
    if (replace)
        ORV_TRY(run_bound(tx, "DELETE FROM settings WHERE substr(key, 1, length(?1)) = ?1", strategy_props_prefix));
    for (const auto& [script, props] : meta->props)
        ORV_TRY(put_setting_on(tx, std::string(strategy_props_prefix) + script, props));
    return {};
}

}  // namespace

StorageResult<Lists> read_lists_section(std::string_view text) { return read_record_text<Lists>(text); }
StorageResult<Alerts> deserialize_alerts_section(std::string_view text) { return read_record_text<Alerts>(text); }

StorageResult<std::int64_t> next_watchlist_pos(Db& tx) {
    return single_int(tx, "SELECT COALESCE(MAX(pos), -1) + 1 FROM watchlists");
}

StorageResult<void> write_list_sections(Db& tx, std::string_view table, std::string_view settings_key, Lists lists,
                                        bool replace) {
    const bool watchlists = table == "watchlists";
    if (replace) ORV_TRY(run(tx, fmt::format("DELETE FROM {}", table)));
    std::unordered_map<std::string, std::vector<std::int64_t>> by_name;
    std::unordered_set<std::int64_t> taken;
    FreeIds ids({});
    {
        ORV_TAKE(stmt, Statement::prepare(tx, fmt::format("SELECT id, name FROM {} ORDER BY id", table)));
        for (;;) {
            ORV_TAKE(more, stmt->step());
            if (!*more) break;
            ORV_TAKE(id, stmt->int_at(0));
            ORV_TAKE(name, stmt->text_at(1));
            by_name[*name].push_back(*id);
            taken.insert(*id);
            ids.mark_taken(*id);
        }
    }
    std::int64_t pos = 0;
    if (watchlists) {
        ORV_TAKE(next, next_watchlist_pos(tx));
        pos = *next;
    }
    std::optional<std::int64_t> active_id;
    for (Row& row : lists.rows) {
        std::int64_t id = 0;
        auto it = by_name.find(row.name);
        if (it != by_name.end() && !it->second.empty()) {
            id = it->second.front();  // ascending, so the smallest
            it->second.erase(it->second.begin());
            ORV_TRY(run_bound(tx, fmt::format("UPDATE {} SET json = ?1 WHERE id = ?2", table),
                              std::string_view(row.json), id));
            if (!watchlists) ORV_TRY(run_bound(tx, "UPDATE layouts SET updated = ?1 WHERE id = ?2", row.updated, id));
        } else {
            id = row.id;
            if (taken.contains(id)) {
                ORV_TAKE(free, ids.take_or_error());
                id = *free;
            }
            taken.insert(id);
            ids.mark_taken(id);
            if (watchlists) {
                ORV_TRY(run_bound(tx, "INSERT INTO watchlists (id, pos, name, json) VALUES (?1, ?2, ?3, ?4)", id, pos++,
                                  std::string_view(row.name), std::string_view(row.json)));
            } else {
                ORV_TRY(run_bound(tx, "INSERT INTO layouts (id, name, json, updated) VALUES (?1, ?2, ?3, ?4)", id,
                                  std::string_view(row.name), std::string_view(row.json), row.updated));
            }
        }
        if (lists.active && !active_id && *lists.active == row.name) active_id = id;
    }
    if (active_id) return put_setting_on(tx, settings_key, std::to_string(*active_id));
    return {};
}

Value json_field_or_null(const Value& v, std::string_view key) {
    if (!v.is_object()) return Value();
    const Value* f = v.find(key);
    return f ? *f : Value();
}

std::vector<Value> merge_keyed_records(std::vector<Value> local, std::vector<Value> incoming, std::string_view key) {
    std::vector<Value> result = std::move(local);
    for (Value& rec : incoming) {
        const Value* k = rec.is_object() ? rec.find(key) : nullptr;
        if (!k) {
            result.push_back(std::move(rec));
            continue;
        }
        const Value wanted = *k;
        auto same = std::find_if(result.begin(), result.end(), [&](const Value& r) {
            const Value* rk = r.is_object() ? r.find(key) : nullptr;
            return rk && *rk == wanted;
        });
        if (same != result.end()) *same = std::move(rec);
        else result.push_back(std::move(rec));
    }
    return result;
}

std::optional<std::string> alert_identity(std::string_view alert_json) {
    auto v = base::json::parse_value(alert_json);
    if (!v) return std::nullopt;
    Value identity = Value::array();
    for (std::string_view key : {"name", "symbol", "tf", "condition", "message"})
        identity.push(json_field_or_null(*v, key));
    return base::json::to_compact(identity);
}

StorageResult<void> update_alert_json(Db& tx, std::string_view json, std::int64_t id) {
    return run_bound(tx, "UPDATE alerts SET json = ?1 WHERE id = ?2", json, id);
}

StorageResult<void> merge_sections(Db& tx, Section section, std::string_view text, const MergeOptions& options) {
    const bool replace = options.replace;
    switch (section) {
        case Section::Screener: return merge_setup(tx, "screener", text);
        case Section::Lab: return merge_setup(tx, "lab", text);
        case Section::Watchlists:
        case Section::Layouts: {
            ORV_TAKE(lists, read_lists_section(text));
            const bool w = section == Section::Watchlists;
            return write_list_sections(tx, w ? "watchlists" : "layouts",
                                       w ? setting_key::active_watchlist : setting_key::active_layout,
                                       std::move(*lists), replace);
        }
        case Section::Drawings: return merge_drawings(tx, text, replace);
        case Section::Templates: return merge_templates(tx, text, replace);
        case Section::Favorites: return merge_favorites(tx, text, replace);
        case Section::Alerts: return merge_alerts(tx, text, options);
        case Section::Indices: return merge_indices(tx, text, replace);
        case Section::Paper: return merge_paper(tx, text, replace);
        case Section::Scripts: return merge_scripts_meta(tx, text, replace);
    }
    return {};
}

StorageError section_read_error(Section section, const StorageError& error) {
    return StorageError::message(
        fmt::format("Couldn't read the {} in that file: {}", lower_ascii(section_label(section)), error.text()));
}

std::uint64_t section_item_count(Section section, std::string_view text, std::uint64_t scripts) {
    return section_shape(section, text, scripts).items;
}

namespace {

std::optional<std::string> section_record_problem(Section section, std::string_view text) {
    auto check = [&]<class T>() -> std::optional<std::string> {
        auto r = read_section_record<T>(text);
        if (r) return std::nullopt;
        return r.error();
    };
    switch (section) {
        case Section::Screener:
        case Section::Lab: {
            if (trimmed(text) == "null") return std::nullopt;
            auto v = base::json::parse_value(text);
            if (v) return std::nullopt;
            return v.error().message;
        }
        case Section::Watchlists:
        case Section::Layouts: return check.template operator()<Lists>();
        case Section::Drawings: {
            auto rows = each_section_row<DrawingRow>(text, [](const DrawingRow&) -> StorageResult<void> { return {}; });
            if (rows) return std::nullopt;
            return rows.error().detail;
        }
        case Section::Templates: return check.template operator()<Templates>();
        case Section::Favorites: return check.template operator()<std::vector<FavoriteRow>>();
        case Section::Alerts: return check.template operator()<Alerts>();
        case Section::Indices: return check.template operator()<std::vector<Value>>();
        case Section::Paper: return check.template operator()<PaperSaved>();
        case Section::Scripts: return check.template operator()<ScriptsMeta>();
    }
    return std::nullopt;
}

}  // namespace

std::optional<StorageError> section_problem_error(Section section, std::string_view text, SectionLoaderCheck loader) {
    if (auto over = section_shape(section, text).over) return section_read_error(section, StorageError::message(*over));
    if (auto problem = section_problem(section, text, loader))
        return section_read_error(section, StorageError::json(*problem));
    return std::nullopt;
}

std::optional<std::string> section_problem(Section section, std::string_view text, SectionLoaderCheck loader) {
    // First what it holds, counted as it streams: more than a workspace holds is refused before any record is built.
    if (auto over = section_shape(section, text).over) return over;
    if (auto problem = section_record_problem(section, text)) return problem;
    return loader ? loader(section, text) : std::nullopt;
}

#undef ORV_TRY
#undef ORV_TAKE

}  // namespace orv::core

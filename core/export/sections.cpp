/*
 * Reads each section of the workspace from the database into the JSON text that an export stores,
 * together with its item count. read_export_section sends a section to its reader; most readers
 * collect rows into a record and write it with write_section_record, while indices and setups pass
 * their stored text on unchanged. Single settings go through get_setting_on, which keeps a missing
 * setting apart from a failed query. Database errors are returned at once, so a section comes out
 * whole or not at all. Script files are only counted here, by walking their folder.
 */
#include "core/export/sections.hpp"

#include "core/export/section_shape.hpp"
#include "core/scripts_tree.hpp"
#include "core/settings.hpp"

#include <algorithm>
#include <charconv>
#include <span>
#include <system_error>

#include "base/text.hpp"

namespace orv::core {

namespace {

// An optional sign and digits only, nothing around them.
std::optional<std::int64_t> parse_active_id(std::string_view text) {
    // Only one sign is removed, so "+12" and "-3" pass, while "+-3", " 12" and "12a" are refused.
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t v = 0;
    // from_chars takes a minus sign but no plus, so the plus is stepped over. `text` has at least
    // one character here, since an empty one has already returned.
    const char* first = text.data() + (text.front() == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(first, text.data() + text.size(), v);
    // A number too large for 64 bits ends here as no id, through `ec`.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return v;
}

StorageResult<SectionData> read_list_section(Db& db, bool watchlists) {
    // The constant 0 stands in for `updated`, so both queries give the same four columns and share
    // one loop.
    const std::string_view sql = watchlists ? "SELECT id, name, json, 0 FROM watchlists ORDER BY pos, id"
                                            : "SELECT id, name, json, updated FROM layouts ORDER BY updated DESC";
    auto stmt = Statement::prepare(db, sql);
    if (!stmt) return std::unexpected(stmt.error());
    Lists lists;
    for (;;) {
        auto more = stmt->step();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        Row row;
        auto id = stmt->int_at(0);
        auto name = stmt->text_at(1);
        auto json = stmt->text_at(2);
        auto updated = stmt->int_at(3);
        if (!id) return std::unexpected(id.error());
        if (!name) return std::unexpected(name.error());
        if (!json) return std::unexpected(json.error());
        if (!updated) return std::unexpected(updated.error());
        lists.rows.push_back(Row{*id, std::move(*name), std::move(*json), *updated});
    }
    // The setting holds an id, but the document names the active list: with "7" stored and row 7
    // called "Tech", `active` becomes "Tech". A setting that is missing, not a number or without a
    // matching row leaves `active` empty and is no error.
    auto active = get_setting_on(db, watchlists ? setting_key::active_watchlist : setting_key::active_layout);
    if (!active) return std::unexpected(active.error());
    if (*active)
        if (auto id = parse_active_id(**active))
            for (const Row& r : lists.rows)
                if (r.id == *id) {
                    lists.active = r.name;
                    break;
                }
    return SectionData{write_section_record(lists), lists.rows.size()};
}

// Declares `var` in the caller's scope and returns its error from the enclosing function or
// lambda. `var` stays a result, so its value is reached with `*var`. It expands to more than one
// statement, so it cannot be the body of an `if` without braces.
#define ORV_TAKE(var, expr) \
    auto var = (expr);      \
    if (!var) return std::unexpected(std::move(var.error()));

StorageResult<SectionData> read_drawings(Db& db) {
    std::vector<DrawingRow> rows;
    std::uint64_t count = 0;
    auto r =
        each_row(db, "SELECT symbol, json FROM drawings ORDER BY symbol", [&](Statement& s) -> StorageResult<void> {
            ORV_TAKE(symbol, s.text_at(0));
            ORV_TAKE(json, s.text_at(1));
            // Counted before the next line moves the text away. The total is drawings, not
            // symbols: one symbol with a list of 3 and one whose row is no list give 4.
            count += count_drawings(*json);
            rows.push_back(DrawingRow{std::move(*symbol), std::move(*json)});
            return {};
        });
    if (!r) return std::unexpected(r.error());
    return SectionData{write_section_record(rows), count};
}

StorageResult<SectionData> read_templates(Db& db) {
    Templates t;
    auto r = each_row(
        db, "SELECT kind, name, json, is_default FROM templates ORDER BY kind, name",
        [&](Statement& s) -> StorageResult<void> {
            ORV_TAKE(kind, s.text_at(0));
            ORV_TAKE(name, s.text_at(1));
            ORV_TAKE(json, s.text_at(2));
            ORV_TAKE(is_default, s.int_at(3));
            t.templates.push_back(TemplateRow{std::move(*kind), std::move(*name), std::move(*json), *is_default != 0});
            return {};
        });
    if (!r) return std::unexpected(r.error());
    r = each_row(db, "SELECT study, json FROM indicator_defaults ORDER BY study",
                 [&](Statement& s) -> StorageResult<void> {
                     ORV_TAKE(study, s.text_at(0));
                     ORV_TAKE(json, s.text_at(1));
                     t.defaults.push_back(DefaultRow{std::move(*study), std::move(*json)});
                     return {};
                 });
    if (!r) return std::unexpected(r.error());
    // Templates and defaults are added together, as section_shape counts them.
    return SectionData{write_section_record(t), t.templates.size() + t.defaults.size()};
}

StorageResult<SectionData> read_favorites(Db& db) {
    std::vector<FavoriteRow> rows;
    auto r = each_row(db, "SELECT kind, key, pos FROM favorites ORDER BY kind, pos, key",
                      [&](Statement& s) -> StorageResult<void> {
                          ORV_TAKE(kind, s.text_at(0));
                          ORV_TAKE(key, s.text_at(1));
                          ORV_TAKE(pos, s.int_at(2));
                          rows.push_back(FavoriteRow{std::move(*kind), std::move(*key), *pos});
                          return {};
                      });
    if (!r) return std::unexpected(r.error());
    return SectionData{write_section_record(rows), rows.size()};
}

StorageResult<SectionData> read_alerts(Db& db) {
    Alerts a;
    auto r = each_row(db, "SELECT json FROM alerts ORDER BY id", [&](Statement& s) -> StorageResult<void> {
        ORV_TAKE(json, s.text_at(0));
        a.rows.push_back(std::move(*json));
        return {};
    });
    if (!r) return std::unexpected(r.error());
    // The delivery settings travel; the secrets beside them never do.
    for (const auto& channel : {std::span<const std::string_view>(telegram_delivery_keys),
                                std::span<const std::string_view>(email_delivery_keys)})
        for (std::string_view key : channel) {
            ORV_TAKE(value, get_setting_on(db, key));
            // Unset and empty settings are both left out, so the document lists only the values
            // that were filled in.
            if (*value && !(*value)->empty()) a.settings.emplace(std::string(key), std::move(**value));
        }
    return SectionData{write_section_record(a), a.rows.size()};
}

StorageResult<SectionData> read_indices(Db& db) {
    ORV_TAKE(value, get_setting_on(db, "custom_indices"));
    // A missing setting becomes an empty list. The stored text is exported as it is; parsing
    // serves the count alone, so text that does not parse still goes out, with a count of 0.
    std::string text = value->value_or("[]");
    auto parsed = base::json::parse_value(text);
    std::uint64_t count = parsed && parsed->is_array() ? parsed->as_array().size() : 0;
    return SectionData{std::move(text), count};
}

StorageResult<SectionData> read_scripts_meta(Db& db, const std::filesystem::path& data_folder) {
    ScriptsMeta meta;
    // The query needs no ORDER BY, because `props` is a map and writes its keys sorted.
    auto r = each_row(db, "SELECT key, value FROM settings WHERE key LIKE 'strategy_props:%'",
                      [&](Statement& s) -> StorageResult<void> {
                          ORV_TAKE(key, s.text_at(0));
                          ORV_TAKE(value, s.text_at(1));
                          // LIKE ignores case and takes "_" for any character: keep the exact prefix only.
                          if (key->starts_with(strategy_props_prefix))
                              meta.props.insert_or_assign(key->substr(strategy_props_prefix.size()), std::move(*value));
                          return {};
                      });
    if (!r) return std::unexpected(r.error());
    ORV_TAKE(folder, scripts_folder_of(db, data_folder));
    // The count is the number of script files, not of stored properties: 5 scripts of which 2 have
    // properties give 5.
    return SectionData{write_section_record(meta), list_script_files(*folder).size()};
}

StorageResult<SectionData> read_setup(Db& db, std::string_view key) {
    ORV_TAKE(value, get_setting_on(db, key));
    // "null" is the text that setup_text_is_null recognises, so a missing setup counts as 0 on
    // both sides.
    if (!*value) return SectionData{"null", 0};
    return SectionData{std::move(**value), 1};
}

// Accounts written anew with sorted keys at every level (the value type keeps them so).
std::string write_paper(const PaperSaved& p) { return write_section_record(p); }

}  // namespace

// There are three outcomes: an error when the query fails, an empty optional when the key has no
// row, and otherwise the stored text, which may itself be empty.
StorageResult<std::optional<std::string>> get_setting_on(Db& db, std::string_view key) {
    ORV_TAKE(stmt, Statement::prepare(db, "SELECT value FROM settings WHERE key = ?1"));
    stmt->bind(1, key);
    ORV_TAKE(row, stmt->step());
    if (!*row) return std::optional<std::string>{};
    ORV_TAKE(text, stmt->text_at(0));
    return std::optional<std::string>(std::move(*text));
}

// One statement covers both cases: a new key is inserted, and an existing one has its value
// replaced. The ON CONFLICT clause needs a unique `key` column in `settings`.
StorageResult<void> put_setting_on(Db& db, std::string_view key, std::string_view value) {
    ORV_TAKE(stmt, Statement::prepare(db,
                                      "INSERT INTO settings (key, value) VALUES (?1, ?2) "
                                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
    stmt->bind(1, key).bind(2, value);
    return stmt->run();
}

// An unset folder setting is passed on as an empty optional, which leaves the choice of folder to
// scripts_folder_path.
StorageResult<std::filesystem::path> scripts_folder_of(Db& db, const std::filesystem::path& data_folder) {
    ORV_TAKE(value, get_setting_on(db, kScriptsFolderSetting));
    return scripts_folder_path(data_folder, *value);
}

// Returns the names sorted, so the order does not depend on how the folder was walked. `left_out`
// may be null; otherwise its old content is replaced by the names that were skipped, each with a
// reason.
std::vector<std::string> list_script_files(const std::filesystem::path& folder, std::vector<LeftOutScript>* left_out) {
    ScriptsTree tree = walk_scripts_folder(folder);
    std::vector<std::string> out;
    // A link could lead out of the folder: only regular files are taken.
    for (auto& f : tree.files)
        if (std::find(tree.links.begin(), tree.links.end(), f) == tree.links.end()) out.push_back(std::move(f));
    if (left_out) {
        left_out->clear();
        for (std::string& name : tree.links) left_out->push_back({std::move(name), "a link"});
        for (std::string& name : tree.not_regular) left_out->push_back({std::move(name), "not a regular file"});
        for (std::string& name : tree.unreadable_names)
            left_out->push_back({std::move(name), "a name that is not UTF-8"});
        std::sort(left_out->begin(), left_out->end(),
                  [](const LeftOutScript& a, const LeftOutScript& b) { return a.name < b.name; });
    }
    std::sort(out.begin(), out.end());
    return out;
}

// "paper_accounts" wins when it reads as a PaperSaved with at least one account. If it is missing,
// unreadable or has an empty list, the single account in "paper_account" is used, with `active` at
// 0. When neither gives an account the result is empty and not an error; only a failed query is
// one.
StorageResult<PaperSaved> read_paper_section(Db& db) {
    ORV_TAKE(list, get_setting_on(db, "paper_accounts"));
    if (*list)
        if (auto saved = read_section_record<PaperSaved>(**list); saved && !saved->accounts.empty()) return *saved;
    ORV_TAKE(legacy, get_setting_on(db, "paper_account"));
    PaperSaved out;
    if (*legacy)
        if (auto v = base::json::parse_value(**legacy)) out.accounts.push_back(std::move(*v));
    return out;
}

// The switch has no default and names each enumerator, so a compiler that warns about unhandled
// enumerators can point out a new section. The error at the end is for values outside the
// enumeration.
StorageResult<SectionData> read_export_section(Db& db, const std::filesystem::path& data_folder, Section section) {
    switch (section) {
        case Section::Watchlists: return read_list_section(db, true);
        case Section::Layouts: return read_list_section(db, false);
        case Section::Drawings: return read_drawings(db);
        case Section::Templates: return read_templates(db);
        case Section::Favorites: return read_favorites(db);
        case Section::Alerts: return read_alerts(db);
        case Section::Indices: return read_indices(db);
        // Unlike indices, paper accounts are parsed and written again, so the exported text can
        // differ from the stored text in layout and key order.
        case Section::Paper: {
            ORV_TAKE(p, read_paper_section(db));
            return SectionData{write_paper(*p), p->accounts.size()};
        }
        case Section::Scripts: return read_scripts_meta(db, data_folder);
        case Section::Screener: return read_setup(db, "screener");
        case Section::Lab: return read_setup(db, "lab");
    }
    return std::unexpected(StorageError::message("unknown section"));
}

#undef ORV_TAKE

}  // namespace orv::core

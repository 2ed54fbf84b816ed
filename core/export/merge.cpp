/*
 * Brings the sections of an export archive into the workspace database, either beside what is
 * there or in its place. merge_import_section is the full path: it drops records the loader can't
 * read, checks what is left, and hands it to merge_sections, which picks the routine for the
 * section. The routines write through the `tx` they are given and return the first error, leaving
 * any undo to the caller. A MergeState links two sections: drawings record which ids they moved
 * and alerts look them up, so one state must serve both, drawings first.
 */
#include "core/export/merge.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/export/section_shape.hpp"
#include "core/export/sections.hpp"
#include "core/row_ids.hpp"
#include "core/settings.hpp"

namespace orv::core {

namespace {

using base::json::Value;

// Leaves the enclosing function with the error if `expr` fails. It expands to a whole if
// statement, so an else can't follow it directly; put it in braces there.
#define ORV_TRY(expr) \
    if (auto r_ = (expr); !r_) return std::unexpected(std::move(r_.error()));
// Declares `var` as the result itself, so the value is read as `*var`. It expands to two
// statements, so it can't be the body of an if without braces: the check would fall outside.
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
    // The fold binds from left to right, so the first argument is ?1, the second ?2 and so on; the
    // order of `args` must follow the numbers in the SQL.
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

// A setup is stored as it arrives, read or not: its own reader refuses it in
// words at its next read and keeps it aside, so it never costs the rest of an
// import.
StorageResult<void> merge_setup(Db& tx, std::string_view key, std::string_view text) {
    // A null setup brings nothing in, so the stored one stays, also in a replace, which this
    // function isn't told about.
    if (setup_text_is_null(text)) return {};
    return put_setting_on(tx, key, text);
}

// Reads the array of rows that is the whole of `text` one row at a time into
// `row`, calling `take` after each: a large section is never held twice.
template <class T, class F>
StorageResult<void> each_section_row(std::string_view text, F&& take) {
    base::json::Reader r(text);
    // One row object serves the whole array, so `take` must copy what it wants to keep past its
    // call.
    T row{};
    // Both a malformed row and a failing `take` stop the reader with false; this tells them apart.
    // It has to be looked at first below, or a storage error would be reported as bad JSON. Rows
    // taken before the failure stay taken.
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

// One step into a stored record: the member `key` of its object form, or the
// element `index` of its array form.
struct PathStep {
    std::string_view key;
    // The default matches no element, so a step given by key alone, such as {"Line"}, finds
    // nothing in an array.
    std::size_t index = std::numeric_limits<std::size_t>::max();
};
constexpr PathStep drawing_id_path[] = {{"id", 0}};
constexpr PathStep alert_symbol_path[] = {{"symbol", 2}};
constexpr PathStep alert_drawing_path[] = {{"condition", 4}, {"Line"}, {"drawing", 6}};
// Where an alert sends its firings beyond this computer, each with the value
// a document that lacks it reads as.
struct Delivery {
    PathStep at;
    std::string_view absent;
};
constexpr Delivery alert_deliveries[] = {
    {{"webhook", 11}, R"("")"}, {{"telegram", 12}, "false"}, {{"email", 13}, "false"}};

// Where the value at `path` sits in `text` (its first byte, one past its
// last); of two members of one name the later, as the readers take it.
std::optional<std::pair<std::size_t, std::size_t>> value_span(std::string_view text, std::span<const PathStep> path) {
    // Each step narrows `text` to the value it found and adds that value's offset to `start`,
    // which keeps the result relative to the whole record. In {"condition":{"Line":{"drawing":7}}}
    // the steps find offsets 13, 8 and 11, so `start` ends at 32 and the span is 32 to 33, the
    // digit 7.
    std::size_t start = 0;
    for (const PathStep& step : path) {
        base::json::Reader r(text);
        std::optional<std::pair<std::size_t, std::size_t>> found;
        bool first = true, more = true;
        const int c = r.peek();
        if (c == '{') {
            if (!r.enter_object()) return std::nullopt;
            for (;;) {
                std::string_view key;
                if (!r.next_key(first, more, key)) return std::nullopt;
                if (!more) break;
                const bool match = key == step.key;
                if (!r.colon()) return std::nullopt;
                // Peeking brings the offset to the value's first byte, so the span leaves out
                // blanks after the colon.
                r.peek();
                const std::size_t from = r.offset();
                if (!r.skip_value()) return std::nullopt;
                // No early exit: a later member of the same name overwrites this, and the rest of
                // the object is still checked to be well formed.
                if (match) found = {from, r.offset()};
            }
        } else if (c == '[') {
            if (!r.enter_array()) return std::nullopt;
            for (std::size_t i = 0;; ++i) {
                if (!r.next_element(first, more)) return std::nullopt;
                if (!more) break;
                r.peek();
                const std::size_t from = r.offset();
                if (!r.skip_value()) return std::nullopt;
                if (i == step.index) found = {from, r.offset()};
            }
        } else {
            return std::nullopt;
        }
        if (!found) return std::nullopt;
        start += found->first;
        text = text.substr(found->first, found->second - found->first);
    }
    return std::pair{start, start + text.size()};
}

std::optional<std::uint64_t> id_at(std::string_view text, std::span<const PathStep> path) {
    const auto span = value_span(text, path);
    if (!span) return std::nullopt;
    auto v = base::json::parse_value(text.substr(span->first, span->second - span->first));
    if (!v || !v->is_unsigned()) return std::nullopt;
    return v->as_unsigned();
}

// The record with the number at `path` changed to `id`; every other byte as stored.
std::string with_id_at(std::string_view text, std::span<const PathStep> path, std::uint64_t id) {
    const auto span = value_span(text, path);
    // A record without that path comes back unchanged. Otherwise only the digits are swapped:
    // {"id":7,"w":1} with 12 becomes {"id":12,"w":1}.
    if (!span) return std::string(text);
    return fmt::format("{}{}{}", text.substr(0, span->first), id, text.substr(span->second));
}

// The file's alert with the stored alert's deliveries in place of its own,
// every other byte as the file gave it; nothing when they cannot be put in
// (an alert of the array form too short to hold them).
std::optional<std::string> with_deliveries_of(std::string_view file_alert, std::string_view stored) {
    std::string out(file_alert);
    for (const Delivery& d : alert_deliveries) {
        const std::span<const PathStep> path(&d.at, 1);
        std::string_view own = d.absent;
        if (const auto span = value_span(stored, path)) own = stored.substr(span->first, span->second - span->first);
        // Looked up afresh in `out` for each delivery, as an earlier replacement may have shifted
        // the offsets.
        if (const auto span = value_span(out, path)) {
            out.replace(span->first, span->second - span->first, own);
            continue;
        }
        // A missing member already reads as this value, so nothing needs to be added.
        if (own == d.absent) continue;
        base::json::Reader r(out);
        if (r.peek() != '{') return std::nullopt;
        // The member is not there, so one put first is the one every reader takes.
        const std::size_t open = r.offset() + 1;
        base::json::Reader rest(std::string_view(out).substr(open));
        // An object with no members must not get a comma after the new one: {} becomes
        // {"email":true}, while {"name":"a"} becomes {"email":true,"name":"a"}.
        const bool empty = rest.peek() == '}';
        out.insert(open, fmt::format(R"("{}":{}{})", d.at.key, own, empty ? "" : ","));
    }
    return out;
}

// A line alert's symbol and the id of the drawing it follows.
std::optional<std::pair<std::string, std::uint64_t>> alert_drawing_of(std::string_view alert_json) {
    const auto id = id_at(alert_json, alert_drawing_path);
    if (!id) return std::nullopt;
    std::string symbol;
    // A missing symbol leaves the empty string and still counts; a symbol that isn't a string
    // makes the alert count as following no drawing.
    if (const auto span = value_span(alert_json, alert_symbol_path)) {
        auto v = base::json::parse_value(alert_json.substr(span->first, span->second - span->first));
        if (!v || !v->is_string()) return std::nullopt;
        symbol = v->as_string();
    }
    return std::pair{std::move(symbol), *id};
}

// The records of a stored drawing list, each as stored, with its id.
struct DrawingRecord {
    // A view into the list passed to drawing_records, which must outlive the records.
    std::string_view text;
    std::optional<std::uint64_t> id;
};
std::optional<std::vector<DrawingRecord>> drawing_records(std::string_view list) {
    base::json::Reader r(list);
    std::vector<DrawingRecord> out;
    const bool read = base::json::read_array(r, [&](base::json::Reader& rr) {
        std::string_view record;
        if (!base::json::capture_value(rr, record)) return false;
        out.push_back({record, id_at(record, drawing_id_path)});
        return true;
    });
    // One bad record, or text after the array, discards the whole result, so callers see all the
    // records or none.
    if (!read || !r.finish()) return std::nullopt;
    return out;
}

bool same_record(std::string_view a, std::string_view b) {
    // Equal bytes settle it without parsing, also for text that isn't JSON. Otherwise the parsed
    // values decide, so spacing alone makes no difference.
    if (a == b) return true;
    auto x = base::json::parse_value(a), y = base::json::parse_value(b);
    return x && y && *x == *y;
}

using IdsBySymbol = std::map<std::string, std::unordered_set<std::uint64_t>, std::less<>>;

// The drawing ids that the stored line alerts follow, by symbol.
StorageResult<IdsBySymbol> alert_drawing_ids(Db& tx) {
    IdsBySymbol out;
    ORV_TAKE(stmt, Statement::prepare(tx, "SELECT json FROM alerts"));
    for (;;) {
        ORV_TAKE(more, stmt->step());
        if (!*more) break;
        ORV_TAKE(json, stmt->text_at(0));
        if (auto line = alert_drawing_of(*json)) out[line->first].insert(line->second);
    }
    return out;
}

StorageResult<std::optional<std::string>> stored_drawing_list(Db& tx, std::string_view symbol) {
    ORV_TAKE(stmt, Statement::prepare(tx, "SELECT json FROM drawings WHERE symbol = ?1"));
    stmt->bind(1, symbol);
    ORV_TAKE(row, stmt->step());
    if (!*row) return std::optional<std::string>();
    ORV_TAKE(json, stmt->text_at(0));
    return std::optional<std::string>(std::move(*json));
}

// The file's drawings of a symbol take the symbol's place, as the file gave
// them, but a stored line alert keeps the drawing it was made for: a file
// drawing with the id such an alert names (and not the same drawing) moves to
// a free id, and, when merging, the alert's own drawing stays beside the
// file's. `named` are the ids the stored alerts name; `local` the stored list.
StorageResult<std::string> drawings_keeping_alerts(std::string_view file_list, const std::optional<std::string>& local,
                                                   const std::unordered_set<std::uint64_t>& named, bool replace,
                                                   MergeState::SymbolDrawings& mine) {
    const auto records = drawing_records(file_list);
    // A list that can't be split into records is stored as it came, and `mine` then has no ids for
    // the alerts to look up.
    if (!records) return std::string(file_list);
    std::vector<DrawingRecord> own;
    if (local)
        if (auto r = drawing_records(*local)) own = std::move(*r);
    // A new id must miss every id in the file's list, in the stored list and in the stored alerts,
    // or the move would create the very clash it avoids.
    BasicFreeIds<std::uint64_t> fresh({});
    for (const DrawingRecord& d : *records)
        if (d.id) {
            fresh.mark_taken(*d.id);
            mine.ids.insert(*d.id);
        }
    for (const DrawingRecord& d : own)
        if (d.id) fresh.mark_taken(*d.id);
    for (std::uint64_t id : named) fresh.mark_taken(id);

    bool changed = false;
    std::vector<std::string> out;
    for (const DrawingRecord& d : *records) {
        // Say an alert follows local drawing 5 and the file has other drawings 5 and 6. Drawing 5
        // is named and differs from the local one, so it takes an id outside {5, 6}; 6, which no
        // alert names, stays. When merging, local 5 is then added at the end and the alert still
        // finds it.
        const bool theirs = d.id && named.contains(*d.id) && !std::ranges::any_of(own, [&](const DrawingRecord& o) {
                                return o.id == d.id && same_record(o.text, d.text);
                            });
        if (!theirs) {
            out.emplace_back(d.text);
            continue;
        }
        ORV_TAKE(id, fresh.take_or_error());
        // Imported alerts look their drawing up here. If two drawings in the file share an id, the
        // first one's new id is what they follow.
        mine.moved.try_emplace(*d.id, *id);
        out.push_back(with_id_at(d.text, drawing_id_path, *id));
        changed = true;
    }
    if (!replace)
        for (const DrawingRecord& o : own) {
            if (!o.id || !named.contains(*o.id)) continue;
            if (mine.ids.contains(*o.id) && !mine.moved.contains(*o.id)) continue;  // the file holds it
            out.emplace_back(o.text);
            changed = true;
        }
    if (!changed) return std::string(file_list);
    return fmt::format("[{}]", fmt::join(out, ","));
}

StorageResult<void> merge_drawings(Db& tx, std::string_view text, bool replace, MergeState& state) {
    ORV_TAKE(named, alert_drawing_ids(tx));
    // What the alerts' symbols hold now, read before a replace clears it.
    std::map<std::string, std::optional<std::string>, std::less<>> local;
    for (const auto& [symbol, ids] : *named) {
        ORV_TAKE(list, stored_drawing_list(tx, symbol));
        local.emplace(symbol, std::move(*list));
    }
    if (replace) ORV_TRY(run(tx, "DELETE FROM drawings"));
    const std::unordered_set<std::uint64_t> none;
    return each_section_row<DrawingRow>(text, [&](const DrawingRow& r) -> StorageResult<void> {
        MergeState::SymbolDrawings& mine = state.drawings[r.symbol];
        // A second row for the symbol starts over, since it takes the place of the first in the
        // table and its ids are the ones alerts must follow.
        mine = {};
        const auto n = named->find(r.symbol);
        const auto l = local.find(r.symbol);
        ORV_TAKE(list, drawings_keeping_alerts(r.json, l == local.end() ? std::nullopt : l->second,
                                               n == named->end() ? none : n->second, replace, mine));
        if (l != local.end()) l->second = *list;  // a second row of the symbol replaces this one
        return run_bound(tx,
                         "INSERT INTO drawings (symbol, json) VALUES (?1, ?2) "
                         "ON CONFLICT(symbol) DO UPDATE SET json = excluded.json",
                         std::string_view(r.symbol), std::string_view(*list));
    });
}

StorageResult<void> merge_templates(Db& tx, std::string_view text, bool replace) {
    if (replace) {
        ORV_TRY(run(tx, "DELETE FROM templates"));
        ORV_TRY(run(tx, "DELETE FROM indicator_defaults"));
    }
    ORV_TAKE(t, read_record_text<Templates>(text));
    for (const auto& r : t->templates) {
        // Clears the kind's present default first, so that the incoming one is the only default of
        // its kind; of several defaults in the file the last wins.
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
            // Asked again for each row, so imported favorites line up after the kind's own. With
            // positions 0 to 2 stored the answer is 3; with none, COALESCE gives -1 + 1 = 0. If
            // the insert below is ignored, the next row of the kind gets the same position and no
            // gap appears.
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
    // One filled key is enough to leave the whole channel alone, so its settings never come half
    // from here and half from the file.
    for (std::string_view key : keys) {
        ORV_TAKE(v, get_setting_on(tx, key));
        if (*v && !(*v)->empty()) return {};
    }
    for (std::string_view key : keys)
        if (auto it = file.settings.find(std::string(key)); it != file.settings.end())
            ORV_TRY(put_setting_on(tx, key, it->second));
    return {};
}

// An imported line alert follows its own drawing: the new id the drawings
// section gave it, or, when no drawing here is its drawing, an id no drawing
// holds (so the list says its drawing is gone) in place of another's.
class ImportedLineAlerts {
public:
    // `taken` must already hold the drawing ids named by both the stored and the file's alerts,
    // and the drawings section must have been merged, before own_drawing is called.
    ImportedLineAlerts(Db& tx, MergeState& state, IdsBySymbol taken)
        : tx_(tx), state_(state), taken_(std::move(taken)) {}

    // The alert's text as it is to be stored; `stored_same` when the workspace
    // holds this very alert.
    StorageResult<std::string> own_drawing(const std::string& alert, bool stored_same) {
        const auto line = alert_drawing_of(alert);
        if (!line) return alert;
        const auto& [symbol, id] = *line;
        const auto file = state_.drawings.find(symbol);
        // If the file brought drawings for the symbol, they decide: a moved drawing gives its new
        // id, an unmoved one leaves the alert as it is. Only without them can an alert already
        // stored here vouch for the drawing here.
        if (file != state_.drawings.end()) {
            if (const auto m = file->second.moved.find(id); m != file->second.moved.end())
                return with_id_at(alert, alert_drawing_path, m->second);
            if (file->second.ids.contains(id)) return alert;
        } else if (stored_same) {
            return alert;  // its drawing is the one here, as it was when it was stored
        }
        ORV_TAKE(stored, drawing_ids(symbol));
        const std::unordered_set<std::uint64_t>& held = **stored;
        // No drawing here has the id, so the alert can't attach itself to a wrong one and may keep
        // it.
        if (!held.contains(id)) return alert;
        const auto key = std::pair{symbol, id};
        // Remembered by symbol and old id, so that several alerts which named the same missing
        // drawing still share one id afterwards.
        auto gone = state_.gone.find(key);
        if (gone == state_.gone.end()) {
            // Say local drawing 7 has nothing to do with the alert's 7. The replacement must avoid
            // the drawings held here, the ids other alerts name, and the replacements already
            // given out for the symbol, or two unrelated alerts would end up on one id.
            BasicFreeIds<std::uint64_t> free({});
            for (std::uint64_t x : held) free.mark_taken(x);
            for (std::uint64_t x : taken_[symbol]) free.mark_taken(x);
            for (const auto& [k, v] : state_.gone)
                if (k.first == symbol) free.mark_taken(v);
            ORV_TAKE(fresh, free.take_or_error());
            gone = state_.gone.emplace(key, *fresh).first;
        }
        return with_id_at(alert, alert_drawing_path, gone->second);
    }

private:
    StorageResult<const std::unordered_set<std::uint64_t>*> drawing_ids(const std::string& symbol) {
        // Read once per symbol and cached, so the drawings table must not change while this object
        // is in use. The returned pointer stays good as the cache grows, because a std::map
        // doesn't move its elements.
        auto it = held_.find(symbol);
        if (it == held_.end()) {
            ORV_TAKE(list, stored_drawing_list(tx_, symbol));
            std::unordered_set<std::uint64_t> ids;
            if (*list)
                if (auto records = drawing_records(**list))
                    for (const DrawingRecord& d : *records)
                        if (d.id) ids.insert(*d.id);
            it = held_.emplace(symbol, std::move(ids)).first;
        }
        return &it->second;
    }

    Db& tx_;
    MergeState& state_;
    IdsBySymbol taken_;  // ids that stored and imported alerts name
    IdsBySymbol held_;   // ids of the drawings stored now
};

StorageResult<void> merge_alerts(Db& tx, std::string_view text, const MergeOptions& options, MergeState& state) {
    ORV_TAKE(alerts, deserialize_alerts_section(text));
    // After these deletes the index below comes out empty, so each alert of the file is inserted
    // as new.
    if (options.replace) {
        ORV_TRY(run(tx, "DELETE FROM alerts"));
        ORV_TRY(run(tx, "DELETE FROM alert_log"));
    }
    struct Stored {
        std::int64_t id = 0;
        std::string json;
    };
    std::unordered_map<std::string, Stored> index;
    FreeIds ids({});
    IdsBySymbol named;
    {
        ORV_TAKE(stmt, Statement::prepare(tx, "SELECT id, json FROM alerts"));
        for (;;) {
            ORV_TAKE(more, stmt->step());
            if (!*more) break;
            ORV_TAKE(id, stmt->int_at(0));
            ORV_TAKE(json, stmt->text_at(1));
            ids.mark_taken(*id);
            // The drawing and the identity are read first, since the last step moves `json` into
            // the index.
            if (auto line = alert_drawing_of(*json)) named[line->first].insert(line->second);
            if (auto identity = alert_identity(*json))
                index.insert_or_assign(std::move(*identity), Stored{*id, std::move(*json)});
        }
    }
    // Ids named by the file's alerts count as taken too, so a replacement id can't land on one
    // that another imported alert uses.
    for (const std::string& a : alerts->rows)
        if (auto line = alert_drawing_of(a)) named[line->first].insert(line->second);
    ImportedLineAlerts lines(tx, state, std::move(named));
    for (const std::string& file_alert : alerts->rows) {
        const auto stored_as = alert_identity(file_alert);
        // Whether the alert is already stored is judged by the file's own text, before its drawing
        // id may change.
        ORV_TAKE(a, lines.own_drawing(file_alert, stored_as && index.contains(*stored_as)));
        // The drawing id is part of the condition and so of the identity; a changed text needs a
        // new one.
        auto identity = *a == file_alert ? stored_as : alert_identity(*a);
        auto it = identity ? index.find(*identity) : index.end();
        if (it != index.end()) {
            // The same alert, but where it posts stays the user's: another
            // workspace's file never redirects a webhook, mail or chat here.
            if (auto merged = with_deliveries_of(*a, it->second.json))
                ORV_TRY(update_alert_json(tx, *merged, it->second.id));
        } else {
            ORV_TAKE(id, ids.take_or_error());
            ORV_TRY(run_bound(tx, "INSERT INTO alerts (id, json) VALUES (?1, ?2)", *id, std::string_view(*a)));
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
    // The active account is held by name, because merging changes positions. With A and B here and
    // the file's B and C, C active at 1, the merged list is A, B, C and `active` becomes 2. The
    // name is copied out now, as the accounts are moved from below.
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
    // If no account has the name, `out.active` keeps its default; of several with it, the first is
    // taken.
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

namespace {

// A local watchlist's entries, then the file list's entries it does not hold
// (the same JSON value), in the file's order; the local text itself when it
// gains none. Nothing when either is not a JSON array.
std::optional<std::string> merged_watchlist(std::string_view local, std::string_view file) {
    auto mine = base::json::parse_value(local);
    auto theirs = base::json::parse_value(file);
    if (!mine || !theirs || !mine->is_array() || !theirs->is_array()) return std::nullopt;
    std::vector<Value> entries = mine->as_array();
    const std::size_t own = entries.size();
    // The search covers entries added in this loop too, so a repeat in the file comes in once:
    // [1,2] with [2,3,3] gives [1,2,3].
    for (const Value& entry : theirs->as_array())
        if (std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(entry);
    if (entries.size() == own) return std::string(local);
    return base::json::to_compact(Value(std::move(entries)));
}

}  // namespace

StorageResult<void> write_list_sections(Db& tx, std::string_view table, std::string_view settings_key, Lists lists,
                                        bool replace) {
    const bool watchlists = table == "watchlists";
    // `table` goes into the SQL as text and can't be bound, so it must be one of the two fixed
    // names merge_sections passes.
    if (replace) ORV_TRY(run(tx, fmt::format("DELETE FROM {}", table)));
    // A watchlist is the same list by its name (one never named is no name);
    // a layout only by the identity its document keeps, since every workspace
    // starts with one of the same name (and one never named has none): a
    // layout without one is always new.
    auto key_of = [&](std::string_view name, std::string_view json) -> std::optional<std::string> {
        if (watchlists) return name.empty() ? std::nullopt : std::optional<std::string>(name);
        return layout_identity(json);
    };
    // Ids per key in ascending order, which the ORDER BY below provides; several lists may share
    // one name.
    std::unordered_map<std::string, std::vector<std::int64_t>> by_key;
    std::unordered_map<std::int64_t, std::string> local_lists;  // watchlists: each one's entries
    std::unordered_set<std::int64_t> taken;
    FreeIds ids({});
    {
        ORV_TAKE(stmt, Statement::prepare(tx, fmt::format("SELECT id, name, json FROM {} ORDER BY id", table)));
        for (;;) {
            ORV_TAKE(more, stmt->step());
            if (!*more) break;
            ORV_TAKE(id, stmt->int_at(0));
            ORV_TAKE(name, stmt->text_at(1));
            ORV_TAKE(json, stmt->text_at(2));
            if (auto key = key_of(*name, *json)) by_key[std::move(*key)].push_back(*id);
            if (watchlists) local_lists.emplace(*id, std::move(*json));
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
        const auto key = key_of(row.name, row.json);
        auto it = key ? by_key.find(*key) : by_key.end();
        // A watchlist of the same name keeps its own entries and gains the
        // file's it lacks: a merge never loses a symbol of the user's. Where
        // either list does not read as entries, the file's is a list of its own.
        std::optional<std::string> json;
        if (it != by_key.end()) {
            std::vector<std::int64_t>& same = it->second;  // ascending, so the smallest first
            for (auto k = same.begin(); k != same.end(); ++k) {
                json =
                    watchlists ? merged_watchlist(local_lists.at(*k), row.json) : std::optional<std::string>(row.json);
                if (json) {
                    id = *k;
                    // A matched list can't match again. With two local watchlists named X and
                    // three in the file, all readable, the first two pair up in id order and the
                    // third is added as new.
                    same.erase(k);
                    break;
                }
            }
        }
        if (json) {
            // The id and name aren't touched, so a layout renamed here keeps its name.
            ORV_TRY(run_bound(tx, fmt::format("UPDATE {} SET json = ?1 WHERE id = ?2", table), std::string_view(*json),
                              id));
            if (!watchlists) ORV_TRY(run_bound(tx, "UPDATE layouts SET updated = ?1 WHERE id = ?2", row.updated, id));
        } else {
            id = row.id;
            // The file's id is kept where no row holds it, so a replace into the emptied table
            // preserves ids unless the file repeats one.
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
        // The file gives its active list by name; the first row with that name decides, by the id
        // it got here. With no match the setting stays as it is.
        if (lists.active && !active_id && *lists.active == row.name) active_id = id;
    }
    if (active_id) return put_setting_on(tx, settings_key, std::to_string(*active_id));
    return {};
}

// A missing member and a null one give the same result, so alert_identity doesn't tell them apart.
Value json_field_or_null(const Value& v, std::string_view key) {
    if (!v.is_object()) return Value();
    const Value* f = v.find(key);
    return f ? *f : Value();
}

// Records are matched by the value of `key`: a match is replaced where it stands, anything else
// goes to the end. Local A, B with incoming B2 (keyed B) and C gives A, B2, C. The search also
// covers records just added, so of two incoming ones with the same key the later stays. A record
// without the key is always added.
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

// The members that make an alert the same alert, as the compact text of an array in fixed order,
// fit to be a map key. Delivery settings aren't among them, so an alert that differs only there is
// matched, not doubled. Text that doesn't parse has no identity, and merge_alerts inserts it as
// new.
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
    // This state ends with the call. An import with both drawings and alerts needs the overload
    // below, or the alerts won't learn of moved drawing ids.
    MergeState alone;
    return merge_sections(tx, section, text, options, alone);
}

// Drawings have to come before Alerts with the same `state`, because merge_alerts reads the ids
// merge_drawings noted in it. The screener and lab cases don't look at `replace`: a setup is a
// single setting that is overwritten.
StorageResult<void> merge_sections(Db& tx, Section section, std::string_view text, const MergeOptions& options,
                                   MergeState& state) {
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
        case Section::Drawings: return merge_drawings(tx, text, replace, state);
        case Section::Templates: return merge_templates(tx, text, replace);
        case Section::Favorites: return merge_favorites(tx, text, replace);
        case Section::Alerts: return merge_alerts(tx, text, options, state);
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

bool is_setup(Section section) { return section == Section::Screener || section == Section::Lab; }

std::optional<std::string> section_record_problem(Section section, std::string_view text) {
    // Uses the same readers as the merge, so text that passes here won't fail to parse halfway
    // through writing.
    auto check = [&]<class T>() -> std::optional<std::string> {
        auto r = read_section_record<T>(text);
        if (r) return std::nullopt;
        return r.error();
    };
    switch (section) {
        case Section::Screener:
        case Section::Lab: return std::nullopt;  // not read here: stored as it arrives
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
    // First what it holds, counted as it streams: more than a workspace holds is refused before any record is built.
    if (auto over = section_shape(section, text).over) return section_read_error(section, StorageError::message(*over));
    if (auto problem = section_problem_within_shape(section, text, loader))
        return section_read_error(section, StorageError::json(*problem));
    return std::nullopt;
}

std::optional<std::string> section_problem_within_shape(Section section, std::string_view text,
                                                        SectionLoaderCheck loader) {
    // The record check runs first, so `loader` gets only text that reads. Setups stop before it:
    // they are stored even if unreadable, and section_warning is where `loader` sees them.
    if (auto problem = section_record_problem(section, text)) return problem;
    if (is_setup(section)) return std::nullopt;
    return loader ? loader(section, text) : std::nullopt;
}

// Tries each watchlist or custom index in a section of its own, so one that `loader` refuses is
// left out and the others still come in. Without a loader, for the other sections, and when the
// section as a whole doesn't parse, the text goes back untouched; in the last case the check that
// follows in merge_import_section reports the error.
ReadableRecords readable_records(Section section, std::string_view text, SectionLoaderCheck loader) {
    ReadableRecords out{std::string(text), {}};
    if (!loader) return out;
    if (section == Section::Watchlists) {
        auto lists = read_lists_section(text);
        if (!lists) return out;
        // The active name is kept even if its list is dropped: unless another row has that name,
        // write_list_sections finds no match and leaves the setting alone.
        Lists kept{lists->active, {}};
        for (Row& row : lists->rows) {
            Lists one{std::nullopt, {row}};
            if (auto why = loader(section, write_section_record(one))) out.left_out.push_back(*why);
            else kept.rows.push_back(std::move(row));
        }
        // Rewritten only if something was dropped; otherwise the file's bytes go on as they are.
        if (!out.left_out.empty()) out.text = write_section_record(kept);
    } else if (section == Section::Indices) {
        auto file = read_record_text<std::vector<Value>>(text);
        if (!file) return out;
        std::vector<Value> kept;
        std::size_t place = 0;
        for (Value& index : *file) {
            ++place;
            const Value one = Value(std::vector<Value>{index});
            if (auto why = loader(section, base::json::to_compact(one))) {
                // Named by its ticker, or by its place in the file when it has none to show.
                const Value ticker = json_field_or_null(index, "ticker");
                out.left_out.push_back(fmt::format(
                    "the custom index {}: {}",
                    ticker.is_string() ? "\"" + ticker.as_string() + "\"" : "number " + std::to_string(place), *why));
            } else {
                kept.push_back(std::move(index));
            }
        }
        if (!out.left_out.empty()) out.text = base::json::to_compact(Value(std::move(kept)));
    }
    return out;
}

std::optional<StorageError> merge_import_section(Db& tx, Section section, std::string_view text,
                                                 const MergeOptions& options, MergeState& state,
                                                 SectionLoaderCheck loader, std::vector<std::string>& left_out) {
    // The checks run on the filtered text, the very text that is then merged. An empty result
    // means success. After an error `tx` may hold part of the section, which the caller has to
    // undo.
    ReadableRecords records = readable_records(section, text, loader);
    if (auto problem = section_problem_error(section, records.text, loader)) return problem;
    if (auto r = merge_sections(tx, section, records.text, options, state); !r)
        return section_read_error(section, r.error());
    // Reported only once the section is in, so a refused one adds nothing to the list.
    left_out.insert(left_out.end(), records.left_out.begin(), records.left_out.end());
    return std::nullopt;
}

std::string left_out_words(const std::vector<std::string>& left_out) {
    // Worded for one entry or more; the caller should skip it when nothing was left out.
    return fmt::format("Everything else came in, but this computer can't read {} of that file, left out: {}.",
                       left_out.size() == 1 ? "this record" : "these records", fmt::join(left_out, "; "));
}

std::optional<std::string> section_warning(Section section, std::string_view text, SectionLoaderCheck loader) {
    // Only setups get a warning in place of a refusal, since merge_setup stores them whatever they
    // hold; a null one isn't stored, so there is nothing to warn of.
    if (!is_setup(section) || setup_text_is_null(text)) return std::nullopt;
    if (auto v = base::json::parse_value(text); !v) return "json: " + v.error().message;
    return loader ? loader(section, text) : std::nullopt;
}

#undef ORV_TRY
#undef ORV_TAKE

}  // namespace orv::core

// A merged or replaced import held to a small model of its rules: generated
// pairs of workspaces (this computer's and an archive's, with layouts never
// named or named alike, alerts alike in what makes them one alert but not in
// where they deliver, setups that do not read, records that do not read)
// applied by the import's own code in one transaction as the start-up does,
// and the workspace afterwards compared, table by table, with what the model
// says it holds. The model is written from the rules alone: plain maps and
// loops, no statement and no reader of the import.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/json_value.hpp"
#include "core/db.hpp"
#include "core/export/digest.hpp"
#include "core/export/merge.hpp"
#include "core/export/pending.hpp"
#include "core/export/records.hpp"
#include "tests/support/generated_docs.hpp"

namespace orv::core::import_props {
namespace {

using base::json::Value;
using test::gen_any_of;
using test::gen_list;
// The largest id a row can have. One more would overflow, so next_id has to treat it apart.
constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max();

// ---- A workspace, as plain data ----

struct Workspace {
    // The defaulted comparisons here and in Watchlist are what lets the whole Workspace be
    // compared with a defaulted one.
    struct Layout {
        std::string name, json;
        std::int64_t updated = 0;
        friend bool operator==(const Layout&, const Layout&) = default;
    };
    struct Watchlist {
        std::int64_t pos = 0;
        std::string name, json;
        friend bool operator==(const Watchlist&, const Watchlist&) = default;
    };
    // Each map is keyed as its table is, so drawing a second row for a key replaces the first, and
    // store never inserts one key twice.
    std::map<std::int64_t, Layout> layouts;
    std::map<std::int64_t, Watchlist> watchlists;
    std::map<std::string, std::string> drawings;
    // From kind and name to the text and whether it is the default of its kind.
    std::map<std::pair<std::string, std::string>, std::pair<std::string, bool>> templates;
    std::map<std::string, std::string> defaults;
    std::map<std::pair<std::string, std::string>, std::int64_t> favorites;
    std::map<std::int64_t, std::string> alerts;
    // Ids alone: store gives the other columns of a log row fixed values, and the import is held
    // only to keeping or clearing the rows.
    std::set<std::int64_t> alert_log;
    std::map<std::string, std::string> settings;
    friend bool operator==(const Workspace&, const Workspace&) = default;
};

// ---- The model ----

std::optional<Value> parsed(std::string_view text) {
    auto v = base::json::parse_value(text);
    if (!v) return std::nullopt;
    return std::move(*v);
}

// The id a new row gets: one past the largest, or the first free one from 1
// once the largest id there is is taken.
std::int64_t next_id(const std::set<std::int64_t>& taken) {
    // Starting from 0 makes 1 the first id when the set is empty or holds only 0 and negative ids.
    // {1, 5} gives 6, and {1, 2, kTop} gives 3.
    std::int64_t largest = 0;
    for (std::int64_t id : taken) largest = std::max(largest, id);
    if (largest < kTop) return largest + 1;
    std::int64_t k = 1;
    while (taken.contains(k)) ++k;
    return k;
}

// A layout is one with another only by the text its object keeps under "uid".
std::optional<std::string> layout_uid(const std::string& json) {
    const auto v = parsed(json);
    if (!v || !v->is_object()) return std::nullopt;
    const Value* uid = v->find("uid");
    // An empty text or a number is no identity: {"uid":""} and {"uid":7} match no layout, not even
    // one with the same text.
    if (!uid || !uid->is_string() || uid->as_string().empty()) return std::nullopt;
    return uid->as_string();
}

// A watchlist met by one of the same name keeps its entries and gains the
// file's it does not hold; lists that are not both arrays do not merge.
std::optional<std::string> merged_entries(const std::string& local, const std::string& file) {
    const auto mine = parsed(local), theirs = parsed(file);
    if (!mine || !theirs || !mine->is_array() || !theirs->is_array()) return std::nullopt;
    std::vector<Value> out = mine->as_array();
    bool gained = false;
    // The search runs over the growing result, so an entry the file repeats is added once. Local
    // ["A"] met by ["B","A"] gives ["A","B"]: the local order stays and the new entries follow.
    for (const Value& v : theirs->as_array())
        if (std::ranges::find(out, v) == out.end()) {
            out.push_back(v);
            gained = true;
        }
    // With nothing gained the local text is returned as it was, not written anew. Watchlists are
    // compared byte for byte (as_values leaves them alone), so the spacing matters here.
    if (!gained) return local;
    return base::json::to_compact(Value(std::move(out)));
}

// Applies the file's rows one after another, for layouts or for watchlists. A row either takes
// over a local row with the same key, each local row at most once, or becomes a new row under a
// free id. On a replace the table is emptied first, so nothing local is left to match.
void model_lists(Workspace& w, bool layouts, const Lists& file, bool replace) {
    if (replace) {
        if (layouts) w.layouts.clear();
        else w.watchlists.clear();
    }
    // The key that makes two rows one: the uid for layouts, the name for watchlists. A nameless
    // watchlist has the key "", but no local row is ever filed under it, so it finds no match.
    auto key_of = [&](const std::string& name, const std::string& json) -> std::optional<std::string> {
        if (layouts) return layout_uid(json);
        return name;
    };
    std::map<std::string, std::vector<std::int64_t>> same;  // ids in ascending order
    std::set<std::int64_t> taken;
    // The position of the next new watchlist, one past the largest stored. Local positions 0 and 6
    // make the first new one 7; after a replace the count starts at 0.
    std::int64_t pos = 0;
    if (layouts) {
        for (const auto& [id, row] : w.layouts) {
            taken.insert(id);
            if (auto k = key_of(row.name, row.json)) same[*k].push_back(id);
        }
    } else {
        for (const auto& [id, row] : w.watchlists) {
            taken.insert(id);
            if (!row.name.empty()) same[row.name].push_back(id);  // a list never named is like no other
            pos = std::max(pos, row.pos + 1);
        }
    }
    std::optional<std::int64_t> active;
    for (const Row& row : file.rows) {
        std::int64_t id = 0;
        const auto k = key_of(row.name, row.json);
        std::optional<std::int64_t> match;
        std::optional<std::string> merged;
        if (k)
            for (std::int64_t local : same[*k]) {
                // When the two texts do not merge, the next local list of that name is tried. If
                // none merges, the file's list becomes a row of its own beside them.
                if (!layouts) merged = merged_entries(w.watchlists[local].json, row.json);
                if (layouts || merged) {
                    match = local;
                    break;
                }
            }
        if (match) {
            id = *match;
            // A local row is used up by its first match. A second file row with the same key goes
            // on to the next local one, or becomes new. The erase has to wait until the loop over
            // this vector has ended.
            std::erase(same[*k], id);
            // The stored layout keeps its id and its name and takes the text and time of the file.
            // A watchlist below keeps its position as well.
            if (layouts) {
                w.layouts[id].json = row.json;
                w.layouts[id].updated = row.updated;
            } else {
                w.watchlists[id].json = *merged;
            }
        } else {
            // The file's id is kept when free, also when it is 0 or negative. With {1, 5} taken, a
            // row of id 5 becomes 6, and a further row of id 5 becomes 7.
            id = taken.contains(row.id) ? next_id(taken) : row.id;
            taken.insert(id);
            if (layouts) w.layouts[id] = {row.name, row.json, row.updated};
            else w.watchlists[id] = {pos++, row.name, row.json};
        }
        // The file names its active row by name, and the first row of that name decides. The id is
        // the one the row ended up with here, which for a matched row is the local one, so this
        // has to come after the match.
        if (file.active && !active && *file.active == row.name) active = id;
    }
    // If no row has the active name, the setting stays as it was, on a replace too.
    if (active) w.settings[layouts ? "layout_id" : "watchlist_id"] = std::to_string(*active);
}

using Identity = std::vector<Value>;
// The five members that make an alert what it is, in a fixed order, with a default Value for a
// missing one. JSON that is no object has none of them, so {}, [1] and "x" share one identity.
// Text that is not JSON has no identity and never matches.
std::optional<Identity> alert_identity_of(const std::string& text) {
    const auto v = parsed(text);
    if (!v) return std::nullopt;
    Identity out;
    for (const char* key : {"name", "symbol", "tf", "condition", "message"}) {
        const Value* f = v->is_object() ? v->find(key) : nullptr;
        out.push_back(f ? *f : Value());
    }
    return out;
}

// Where an alert delivers: its member, or its element in the array form.
struct Delivery {
    const char* key;
    std::size_t index;
    Value absent;
};
const Delivery kDeliveries[] = {
    {"webhook", 11, Value("")}, {"telegram", 12, Value(false)}, {"email", 13, Value(false)}};

// Empty when the alert has no place for the delivery: an object without the member, an array that
// ends before the index, or any other JSON. An array of 12 elements has a webhook at 11 but no
// telegram at 12.
std::optional<Value> delivery_of(const Value& doc, const Delivery& d) {
    if (doc.is_object())
        if (const Value* v = doc.find(d.key)) return *v;
    if (doc.is_array() && d.index < doc.as_array().size()) return doc.as_array()[d.index];
    return std::nullopt;
}

// The file's alert with the stored one's deliveries, or nothing when they do
// not fit (the stored alert then stays as it is).
std::optional<std::string> merged_alert(const std::string& file, const std::string& stored) {
    Value f = *parsed(file);  // it has an identity, so it is JSON
    const std::optional<Value> s = parsed(stored);
    for (const Delivery& d : kDeliveries) {
        // The stored alert decides, also when it says nothing: a file alert with a webhook of its
        // own, merged onto one without, ends with an empty webhook and so never posts to the
        // file's address.
        const Value own = s ? delivery_of(*s, d).value_or(d.absent) : d.absent;
        const bool there = delivery_of(f, d).has_value();
        if (f.is_object()) {
            // A member is not added when the file lacks it and the stored value is the absent one,
            // so an alert without deliveries gains no empty members.
            if (there || own != d.absent) f.set(d.key, own);
        } else if (f.is_array() && there) {
            f.as_array()[d.index] = own;
        } else if (own != d.absent) {
            // A short array or a plain value has nowhere to keep a delivery that is set. A file
            // alert [1] that meets a stored {"telegram":true} is one with it by identity but
            // cannot carry the true, so the merge is given up.
            return std::nullopt;
        }
    }
    return base::json::to_compact(f);
}

// Matches the file's alerts against those stored before the import, then fills in the delivery
// settings if asked. A replace clears the log along with the alerts.
void model_alerts(Workspace& w, const Alerts& file, bool replace, bool take_delivery) {
    if (replace) {
        w.alerts.clear();
        w.alert_log.clear();
    }
    // Built once, before a row of the file is applied, so two alike alerts in the file do not
    // match each other: both become new rows, or both merge into the same stored one in turn.
    std::vector<std::pair<Identity, std::int64_t>> stored;  // in id order: the later of two wins
    for (const auto& [id, json] : w.alerts)
        if (auto identity = alert_identity_of(json)) stored.emplace_back(std::move(*identity), id);
    for (const std::string& text : file.rows) {
        const auto identity = alert_identity_of(text);
        std::optional<std::int64_t> same;
        if (identity)
            for (const auto& [k, id] : stored)
                if (k == *identity) same = id;
        if (same) {
            if (auto m = merged_alert(text, w.alerts[*same])) w.alerts[*same] = *m;
            // Reached even when the deliveries did not fit: the file's alert is then dropped, not
            // added as a second copy.
            continue;
        }
        // Collected anew for each row, so the ids given to earlier rows of the file count as
        // taken.
        std::set<std::int64_t> taken;
        for (const auto& [id, json] : w.alerts) taken.insert(id);
        w.alerts[next_id(taken)] = text;
    }
    if (!take_delivery) return;
    // Each channel is taken whole or not at all. If only "email_smtp_host" is set here, none of
    // the file's four email settings is copied, so one user's server is never paired with
    // another's recipient.
    const std::vector<std::vector<std::string>> channels = {
        {"telegram_chat_id"}, {"email_smtp_host", "email_smtp_port", "email_smtp_user", "email_to"}};
    for (const auto& keys : channels) {
        // An empty text counts as unset, the same as a missing key.
        const bool unset = std::ranges::all_of(keys, [&](const std::string& k) {
            const auto it = w.settings.find(k);
            return it == w.settings.end() || it->second.empty();
        });
        if (!unset) continue;
        // Keys outside the two channels, such as "other" in the generated archives, are never
        // copied.
        for (const std::string& k : keys)
            if (const auto it = file.settings.find(k); it != file.settings.end()) w.settings[k] = it->second;
    }
}

// Keyed records: a record of the key's value takes the place of the first
// one holding an equal value, others go to the end.
std::vector<Value> keyed_merge(std::vector<Value> local, const std::vector<Value>& incoming, const char* key) {
    // The local list grows as it goes, so of two new records in the file with one key the second
    // replaces the first. With {"ticker":"X","v":1} first in the local list, {"ticker":"X","v":2}
    // takes that first place.
    for (const Value& rec : incoming) {
        // A record that is no object, or lacks the key, matches nothing and is appended. A key
        // present with the value null is a key like another.
        const Value* k = rec.is_object() ? rec.find(key) : nullptr;
        auto same = local.end();
        if (k)
            same = std::ranges::find_if(local, [&](const Value& r) {
                const Value* rk = r.is_object() ? r.find(key) : nullptr;
                return rk && *rk == *k;
            });
        if (same != local.end()) *same = rec;
        else local.push_back(rec);
    }
    return local;
}

// The accounts to merge into. The list counts only when "accounts" is a non-empty array and
// "active" an unsigned number; failing that, the text under "paper_account" is taken as one single
// account, and failing that too there are none.
std::vector<Value> own_accounts(const Workspace& w) {
    if (const auto it = w.settings.find("paper_accounts"); it != w.settings.end())
        if (const auto v = parsed(it->second); v && v->is_object())
            if (const Value* a = v->find("accounts"); a && a->is_array() && !a->as_array().empty())
                if (const Value* act = v->find("active"); act && act->is_unsigned()) return a->as_array();
    if (const auto it = w.settings.find("paper_account"); it != w.settings.end())
        if (auto v = parsed(it->second)) return {*v};
    return {};
}

// Merges the accounts by name and then finds the active one again, also by name, because its index
// can shift. Local P and Q met by a file of R and P with R active give P, Q, R, and the active
// index goes from 0 to 2.
void model_paper(Workspace& w, const PaperSaved& file, bool replace) {
    std::optional<Value> active_name;
    if (file.active < file.accounts.size() && file.accounts[file.active].is_object())
        if (const Value* n = file.accounts[file.active].find("name")) active_name = *n;
    const std::vector<Value> list = replace ? file.accounts : keyed_merge(own_accounts(w), file.accounts, "name");
    // Index 0 stands when the file's index is past its list, or when that account is no object or
    // has no name.
    std::uint64_t active = 0;
    for (std::size_t i = 0; active_name && i < list.size(); ++i)
        if (const Value* n = list[i].is_object() ? list[i].find("name") : nullptr; n && *n == *active_name) {
            active = i;
            break;
        }
    Value saved = Value::object();
    saved.set("accounts", Value(list));
    saved.set("active", Value(active));
    w.settings["paper_accounts"] = base::json::to_compact(saved);
    // The list now holds what the single account held, so the single one goes, on a replace as
    // well.
    w.settings.erase("paper_account");
}

// Whether a setup's text is just null with blanks around it. Form feed and vertical tab count as
// blanks here, which JSON does not allow. For " null\n" the first non-blank is at 1 and the last
// at 4, so the four characters between are compared. A text of blanks alone is not null.
bool null_setup(std::string_view text) {
    const auto blank = std::string_view(" \t\n\r\f\v");
    const auto from = text.find_first_not_of(blank);
    if (from == std::string_view::npos) return false;
    return text.substr(from, text.find_last_not_of(blank) + 1 - from) == "null";
}

// ---- An archive ----

struct Archive {
    bool replace = false, take_delivery = false;
    // Whether the program's loaders check the records (`record_loader`).
    bool loader = false;
    std::optional<Lists> watchlists, layouts;
    std::optional<std::vector<DrawingRow>> drawings;
    std::optional<Templates> templates;
    std::optional<std::vector<FavoriteRow>> favorites;
    std::optional<Alerts> alerts;
    std::optional<std::vector<Value>> indices;
    std::optional<PaperSaved> paper;
    std::optional<ScriptsMeta> scripts;
    std::vector<ImportedScript> script_files;
    std::optional<std::string> screener, lab;
    // A chosen section whose text does not read as its record, and that text.
    std::optional<std::pair<Section, std::string>> broken;

    std::optional<std::string> text(Section s) const {
        // The broken text stands in for the section's own, so the import meets it at the section's
        // usual turn, after earlier sections have already been merged.
        if (broken && broken->first == s) return broken->second;
        auto w = [](const auto& r) -> std::optional<std::string> {
            if (!r) return std::nullopt;
            return write_section_record(*r);
        };
        switch (s) {
            case Section::Watchlists: return w(watchlists);
            case Section::Layouts: return w(layouts);
            case Section::Drawings: return w(drawings);
            case Section::Templates: return w(templates);
            case Section::Favorites: return w(favorites);
            case Section::Alerts: return w(alerts);
            case Section::Indices:
                if (!indices) return std::nullopt;
                // Custom indices have no record type of their own here; the section is a bare JSON
                // array.
                return base::json::to_compact(Value(*indices));
            case Section::Paper: return w(paper);
            case Section::Scripts: return w(scripts);
            case Section::Screener: return screener;
            case Section::Lab: return lab;
        }
        return std::nullopt;
    }
};

// The loaders' rule, as the test has it: a watchlist's list is a JSON array,
// a custom index an object with a text under "ticker".
bool readable_list(const Row& row) {
    const auto v = parsed(row.json);
    return v && v->is_array();
}
bool readable_index(const Value& v) {
    const Value* ticker = v.is_object() ? v.find("ticker") : nullptr;
    return ticker && ticker->is_string();
}

// Handed to the import as its check on a section. No value means the section is accepted, a text
// is the refusal in words. Sections other than watchlists and indices are accepted unseen.
std::optional<std::string> record_loader(Section s, std::string_view text) {
    if (s == Section::Watchlists) {
        auto lists = read_lists_section(text);
        if (!lists) return lists.error().text();
        for (const Row& row : lists->rows)
            if (!readable_list(row)) return "the watchlist \"" + row.name + "\": not a list";
    } else if (s == Section::Indices) {
        const auto v = parsed(text);
        if (!v || !v->is_array()) return std::string("not a list");
        for (const Value& index : v->as_array())
            if (!readable_index(index)) return std::string("no ticker");
    }
    return std::nullopt;
}

// The records the loaders refuse, each left out on its own; how many.
std::size_t leave_out_unreadable(Archive& a) {
    // Removes the refused records from the archive passed in and returns their number; the
    // property compares that number with what the import told. A broken archive counts 0, since
    // none of it is applied.
    if (!a.loader || a.broken) return 0;
    std::size_t left = 0;
    if (a.watchlists) left += std::erase_if(a.watchlists->rows, [](const Row& r) { return !readable_list(r); });
    if (a.indices) left += std::erase_if(*a.indices, [](const Value& v) { return !readable_index(v); });
    return left;
}

// Takes both by value, since it edits the workspace and drops unreadable records from the archive,
// while the caller goes on comparing with the originals.
Workspace model_import(Workspace w, Archive a) {
    if (a.broken) return w;  // applied whole or not at all
    (void)leave_out_unreadable(a);
    const bool r = a.replace;
    if (a.watchlists) model_lists(w, false, *a.watchlists, r);
    if (a.layouts) model_lists(w, true, *a.layouts, r);
    if (a.drawings) {
        if (r) w.drawings.clear();
        // A symbol's list is replaced as a whole, in a merge too, and other symbols stay. No
        // drawing id has to move here, as the generated alerts have no line condition and so
        // follow no drawing.
        for (const DrawingRow& d : *a.drawings) w.drawings[d.symbol] = d.json;
    }
    if (a.templates) {
        if (r) {
            w.templates.clear();
            w.defaults.clear();
        }
        for (const TemplateRow& t : a.templates->templates) {
            // A kind has at most one default, so the old one loses its mark before the new one is
            // stored. An incoming template that is not a default but overwrites the default one
            // leaves its kind without any.
            if (t.is_default)
                for (auto& [key, value] : w.templates)
                    if (key.first == t.kind) value.second = false;
            w.templates[{t.kind, t.name}] = {t.json, t.is_default};
        }
        for (const DefaultRow& d : a.templates->defaults) w.defaults[d.study] = d.json;
    }
    if (a.favorites) {
        if (r) w.favorites.clear();
        for (const FavoriteRow& f : *a.favorites) {
            std::int64_t pos = f.pos;
            // Merged favorites go to the end of their kind and the file's positions are ignored:
            // with "tf" holding one at 4, a new one gets 5. A replace keeps the positions of the
            // file.
            if (!r) {
                pos = 0;
                for (const auto& [key, p] : w.favorites)
                    if (key.first == f.kind) pos = std::max(pos, p + 1);
            }
            // A favorite already there keeps its place, and of two alike in the file the first one
            // stands.
            w.favorites.try_emplace({f.kind, f.key}, pos);
        }
    }
    if (a.alerts) model_alerts(w, *a.alerts, r, a.take_delivery);
    if (a.indices) {
        std::vector<Value> list = *a.indices;
        if (!r) {
            // A stored setting that is missing, unreadable or not an array counts as an empty
            // list, so the file's records then make up the whole of it.
            std::vector<Value> local;
            if (const auto it = w.settings.find("custom_indices"); it != w.settings.end())
                if (auto v = parsed(it->second); v && v->is_array()) local = v->as_array();
            list = keyed_merge(std::move(local), *a.indices, "ticker");
        }
        w.settings["custom_indices"] = base::json::to_compact(Value(std::move(list)));
    }
    if (a.paper) model_paper(w, *a.paper, r);
    if (a.scripts) {
        // The prefix is matched exactly. "Strategy_Props:x" and "strategyXprops:y" must survive a
        // replace, though an SQL LIKE pattern would take both, as it ignores case and lets the
        // underscore stand for any character.
        if (r) std::erase_if(w.settings, [](const auto& kv) { return kv.first.starts_with("strategy_props:"); });
        for (const auto& [script, props] : a.scripts->props) w.settings["strategy_props:" + script] = props;
    }
    // A null setup leaves the stored one in place, on a replace too. Anything else is stored as it
    // is, JSON or not, the empty text included.
    if (a.screener && !null_setup(*a.screener)) w.settings["screener"] = *a.screener;
    if (a.lab && !null_setup(*a.lab)) w.settings["lab"] = *a.lab;
    if (a.scripts) {
        // The stored list counts only if every element is a string; "bad" and [1] both start it
        // afresh. A replace does not empty it, so digests already held stay held.
        std::vector<Value> held;
        if (const auto it = w.settings.find("python_held"); it != w.settings.end())
            if (auto v = parsed(it->second);
                v && v->is_array() && std::ranges::all_of(v->as_array(), [](const Value& x) { return x.is_string(); }))
                held = v->as_array();
        for (const ImportedScript& s : a.script_files) {
            // Case counts: "a.py" is held, "b.PY" and "c.pine" are not.
            if (!s.name.ends_with(".py")) continue;
            const Value digest(sha256_hex(s.content));
            // Scripts are held by content, not by name, so a.py and d.py with the same text add
            // one digest.
            if (std::ranges::find(held, digest) == held.end()) held.push_back(digest);
        }
        // Written whenever the scripts section is there, even if no Python came with it; an absent
        // setting then becomes [].
        w.settings["python_held"] = base::json::to_compact(Value(std::move(held)));
    }
    return w;
}

// ---- The real workspace ----

template <class... Args>
void run(Db& db, std::string_view sql, const Args&... args) {
    auto stmt = Statement::prepare(db, sql);
    RC_ASSERT(stmt.has_value());
    // Bound parameters count from 1 and follow the order of the arguments; the comma fold runs
    // from left to right, so ?1 is the first one.
    int i = 0;
    ((stmt->bind(++i, args)), ...);
    RC_ASSERT(stmt->run().has_value());
}

// Writes the generated workspace with plain inserts, without the import's own code. Together with
// load it must give the workspace back exactly, which the property checks before it imports
// anything.
void store(Db& db, const Workspace& w) {
    for (const auto& [id, l] : w.layouts)
        run(db, "INSERT INTO layouts (id, name, json, updated) VALUES (?1, ?2, ?3, ?4)", id, std::string_view(l.name),
            std::string_view(l.json), l.updated);
    for (const auto& [id, l] : w.watchlists)
        run(db, "INSERT INTO watchlists (id, pos, name, json) VALUES (?1, ?2, ?3, ?4)", id, l.pos,
            std::string_view(l.name), std::string_view(l.json));
    for (const auto& [symbol, json] : w.drawings)
        run(db, "INSERT INTO drawings (symbol, json) VALUES (?1, ?2)", std::string_view(symbol),
            std::string_view(json));
    for (const auto& [key, t] : w.templates)
        run(db, "INSERT INTO templates (kind, name, json, is_default) VALUES (?1, ?2, ?3, ?4)",
            std::string_view(key.first), std::string_view(key.second), std::string_view(t.first),
            std::int64_t(t.second));
    for (const auto& [study, json] : w.defaults)
        run(db, "INSERT INTO indicator_defaults (study, json) VALUES (?1, ?2)", std::string_view(study),
            std::string_view(json));
    for (const auto& [key, pos] : w.favorites)
        run(db, "INSERT INTO favorites (kind, key, pos) VALUES (?1, ?2, ?3)", std::string_view(key.first),
            std::string_view(key.second), pos);
    for (const auto& [id, json] : w.alerts)
        run(db, "INSERT INTO alerts (id, json) VALUES (?1, ?2)", id, std::string_view(json));
    for (std::int64_t id : w.alert_log)
        run(db, "INSERT INTO alert_log (id, alert_id, time, json) VALUES (?1, 1, 1, '{}')", id);
    for (const auto& [key, value] : w.settings)
        run(db, "INSERT INTO settings (key, value) VALUES (?1, ?2)", std::string_view(key), std::string_view(value));
}

// Reads every table the model covers back into plain maps. Rows come in any order, since the maps
// sort them.
Workspace load(Db& db) {
    Workspace w;
    auto each = [&](std::string_view sql, auto&& take) {
        auto stmt = Statement::prepare(db, sql);
        RC_ASSERT(stmt.has_value());
        while (stmt->step().value_or(false)) take(*stmt);
    };
    each("SELECT id, name, json, updated FROM layouts", [&](Statement& s) {
        // Column numbers follow the SELECT just above, so changing one means changing the other.
        // The integers are dereferenced unchecked and so must not be null.
        w.layouts[*s.int_at(0)] = {s.column_text(1), s.column_text(2), *s.int_at(3)};
    });
    each("SELECT id, pos, name, json FROM watchlists", [&](Statement& s) {
        w.watchlists[*s.int_at(0)] = {*s.int_at(1), s.column_text(2), s.column_text(3)};
    });
    each("SELECT symbol, json FROM drawings", [&](Statement& s) { w.drawings[s.column_text(0)] = s.column_text(1); });
    each("SELECT kind, name, json, is_default FROM templates", [&](Statement& s) {
        w.templates[{s.column_text(0), s.column_text(1)}] = {s.column_text(2), *s.int_at(3) != 0};
    });
    each("SELECT study, json FROM indicator_defaults",
         [&](Statement& s) { w.defaults[s.column_text(0)] = s.column_text(1); });
    each("SELECT kind, key, pos FROM favorites", [&](Statement& s) {
        w.favorites[{s.column_text(0), s.column_text(1)}] = *s.int_at(2);
    });
    each("SELECT id, json FROM alerts", [&](Statement& s) { w.alerts[*s.int_at(0)] = s.column_text(1); });
    each("SELECT id FROM alert_log", [&](Statement& s) { w.alert_log.insert(*s.int_at(0)); });
    each("SELECT key, value FROM settings", [&](Statement& s) { w.settings[s.column_text(0)] = s.column_text(1); });
    return w;
}

// The import as the start-up applies it: every chosen section in order, then
// the imported Python scripts held, in one transaction committed only whole.
// The records it left out, as it told them.
std::vector<std::string> apply(Db& db, const Archive& a) {
    auto tx = Transaction::begin(db);
    RC_ASSERT(tx.has_value());
    const MergeOptions options{a.replace, a.take_delivery};
    // One state for all sections of the import, as a later section may depend on what an earlier
    // one did.
    MergeState state;
    std::vector<std::string> left_out;
    for (Section s : all_sections) {
        const auto text = a.text(s);
        if (!text) continue;
        // A value returned here is an error. The function leaves without committing and tells of
        // no record, and the property then expects the workspace exactly as it was before.
        if (merge_import_section(db, s, *text, options, state, a.loader ? &record_loader : nullptr, left_out))
            return {};
    }
    // Before the commit, so that no Python script is imported without being held: if this fails,
    // the merged sections do not stay either.
    if (a.scripts && !hold_imported_python(db, a.script_files)) return {};
    RC_ASSERT(tx->commit().has_value());
    return left_out;
}

// JSON texts the import writes anew compare as the values they hold.
Workspace as_values(Workspace w) {
    // Spacing is ironed out for alerts and three settings only. Everything else must match byte
    // for byte, because the import either copies it as it stands or, for a merged watchlist,
    // writes it compactly as the model does. Text that is not JSON is left alone.
    auto value_of = [](std::string& text) {
        if (auto v = parsed(text)) text = base::json::to_compact(*v);
    };
    for (auto& [id, json] : w.alerts) value_of(json);
    for (const char* key : {"custom_indices", "paper_accounts", "python_held"})
        if (auto it = w.settings.find(key); it != w.settings.end()) value_of(it->second);
    return w;
}

std::string describe(const Workspace& w) {
    std::ostringstream os;
    for (const auto& [id, l] : w.layouts)
        os << "layout " << id << " '" << l.name << "' " << l.json << " " << l.updated << "\n";
    for (const auto& [id, l] : w.watchlists)
        os << "watchlist " << id << "@" << l.pos << " '" << l.name << "' " << l.json << "\n";
    for (const auto& [s, j] : w.drawings) os << "drawings " << s << " " << j << "\n";
    for (const auto& [k, t] : w.templates)
        os << "template " << k.first << "/" << k.second << " " << t.first << " " << t.second << "\n";
    for (const auto& [k, j] : w.defaults) os << "default " << k << " " << j << "\n";
    for (const auto& [k, p] : w.favorites) os << "favorite " << k.first << "/" << k.second << "@" << p << "\n";
    for (const auto& [id, j] : w.alerts) os << "alert " << id << " " << j << "\n";
    for (std::int64_t id : w.alert_log) os << "log " << id << "\n";
    for (const auto& [k, v] : w.settings) os << "setting " << k << " = " << v << "\n";
    return os.str();
}

// ---- Generators ----

// Every row is drawn as one list of picks, an index into each of its fields'
// few values (each as likely, simplest first), and made from them in plain
// code: the rows' many types would each instantiate RapidCheck's list and
// shrinking anew, which made this file the slowest of its program to
// compile. The lists and picks shrink as RapidCheck's own would.
using Picks = std::vector<std::size_t>;
rc::Gen<Picks> gen_picks(Picks sizes) {
    return rc::gen::exec([sizes] {
        Picks out;
        for (std::size_t n : sizes) out.push_back(*gen_any_of(n));
        return out;
    });
}
// Up to `most` rows of picks.
std::vector<Picks> drawn_rows(int most, Picks sizes) { return *gen_list(most, gen_picks(std::move(sizes))); }
// The star draws the value at once, which RapidCheck allows only inside a running property or a
// gen::exec, so the generators below are plain functions called from the property.
std::size_t drawn_pick(std::size_t n) { return *gen_any_of(n); }
template <class T>
T drawn_of(const std::vector<T>& pool) {
    return pool[drawn_pick(pool.size())];
}

// A short list makes ids collide often. kTop leads next_id into its search from 1, while 0 and -1
// are ids that a row keeps but that do not count towards the largest.
const std::vector<std::int64_t> kIds = {1, 2, 3, 5, 9, kTop, 0, -1};
// "Untitled" is listed twice to be drawn twice as often. Layouts sharing a name must still not be
// taken for one.
const std::vector<std::string> kLayoutNames = {"", "Untitled", "Untitled", "Day", "day"};
// Several texts share a uid but differ in the rest, so that a match can be seen to change the
// text. The others have no usable uid or no object at all.
const std::vector<std::string> kLayoutDocs = {"{}",
                                              R"({"uid":"a"})",
                                              R"({"uid":"a","v":2})",
                                              R"({"uid":"b"})",
                                              R"({"v":1,"uid":"b"})",
                                              R"({"uid":""})",
                                              R"({"uid":7})",
                                              R"({"uid":"a","uid":"c"})",
                                              "not json",
                                              "[1]",
                                              R"({"uid":"a"} x)",
                                              R"({"charts":[],"uid":"c"})"};
// The first three differ only in case or a trailing blank and must stay three separate lists.
const std::vector<std::string> kWatchNames = {"Main", "main", "Main ", "Watchlist", ""};
const std::vector<std::string> kWatchDocs = {"[]", R"(["A"])", R"(["B","A"])", "x"};

// An alert document as text, every part drawn from a few values, so that
// two alerts are often one alert by what makes them one.
namespace alert_text {
// An empty text here and in the lists below means that the member is left out.
const std::vector<std::string> names = {"", R"("name":"A")", R"("name":"B")"};
const std::vector<std::string> tfs = {"", R"("tf":"1h")"};
// One condition written with its members in two orders, and once with 1.0 for 1, to try whether
// alerts are compared by value and not by text.
const std::vector<std::string> conditions = {"", R"("condition":{"Price":{"op":"Crossing","value":1}})",
                                             R"("condition":{"Price":{"value":1,"op":"Crossing"}})",
                                             R"("condition":{"Price":{"op":"Crossing","value":1.0}})"};
const std::vector<std::string> messages = {"", R"("message":"m")", R"("message":null)"};
const std::vector<std::string> hooks = {"", R"("webhook":"")", R"("webhook":"https://mine/h")",
                                        R"("webhook":"https://theirs/x")"};
const std::vector<std::string> flags = {"", "true", "false"};
const std::vector<std::string> odd = {
    "not json",
    "{}",
    "[1]",
    "[]",
    R"("x")",
    R"({"name":"A"} x)",
    R"([0,"A","X","1h",{"Price":{"op":"Crossing","value":1}},"Once",null,"m",true,true,true,"https://theirs/x",true,false])"};
// The picks of one alert text, from `at` on.
const Picks sizes = {
    6,           names.size(), tfs.size(), conditions.size(), messages.size(), hooks.size(), flags.size(), flags.size(),
    flags.size()};
// Reads nine picks from `at` on. The offset is 1 when an id pick leads the row, as in gen_local,
// and 0 for the file's alerts, which have no id.
std::string made(const Picks& p, std::size_t at = 0) {
    const std::size_t shape = p[at], n = p[at + 1], t = p[at + 2], c = p[at + 3], m = p[at + 4], h = p[at + 5],
                      tg = p[at + 6], em = p[at + 7], ac = p[at + 8];
    if (shape == 0) return odd[n % odd.size()];
    std::vector<std::string> parts;
    for (const std::string& part : {names[n], tfs[t], conditions[c], messages[m], hooks[h]})
        if (!part.empty()) parts.push_back(part);
    if (!flags[tg].empty()) parts.push_back(R"("telegram":)" + flags[tg]);
    if (!flags[em].empty()) parts.push_back(R"("email":)" + flags[em]);
    if (!flags[ac].empty()) parts.push_back(R"("active":)" + flags[ac]);
    // Only the parts that are there get a comma between them: a name and a telegram flag give
    // {"name":"A","telegram":true}, and no parts at all give {}.
    std::string out = "{";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
    return out + "}";
}
}  // namespace alert_text

// Picks of `sizes` after the leading ones of `lead`.
Picks joined_sizes(Picks lead, const Picks& sizes) {
    lead.insert(lead.end(), sizes.begin(), sizes.end());
    return lead;
}

// A setting drawn from its few values, or absent.
void maybe_setting(Workspace& w, const std::string& key, std::vector<std::string> values) {
    // One pick more than there are values; the last one means absent.
    const std::size_t pick = drawn_pick(values.size() + 1);
    if (pick < values.size()) w.settings[key] = values[pick];
}

// Draws this computer's workspace. Names, symbols and keys overlap in part with those gen_archive
// draws, so that a case has both rows that meet and rows that do not.
Workspace gen_local() {
    Workspace w;
    // Rows drawn for one key replace the earlier: the later of two wins.
    for (const Picks& p : drawn_rows(4, {kIds.size(), kLayoutNames.size(), kLayoutDocs.size(), 9}))
        w.layouts[kIds[p[0]]] = {kLayoutNames[p[1]], kLayoutDocs[p[2]], std::int64_t(p[3])};
    // Positions may repeat and leave a gap, so a new list's place has to come from the largest one
    // and not from the number of lists.
    const std::vector<std::int64_t> positions = {0, 1, 6};
    for (const Picks& p : drawn_rows(3, {kIds.size(), positions.size(), kWatchNames.size(), kWatchDocs.size()}))
        w.watchlists[kIds[p[0]]] = {positions[p[1]], kWatchNames[p[2]], kWatchDocs[p[3]]};
    const std::vector<std::string> drawing_syms = {"A", "B", "C"}, drawing_docs = {"[]", R"([{"id":1}])", "x"};
    for (const Picks& p : drawn_rows(3, {drawing_syms.size(), drawing_docs.size()}))
        w.drawings[drawing_syms[p[0]]] = drawing_docs[p[1]];
    const std::vector<std::string> kinds = {"chart", "drawing"}, names = {"x", "y"}, docs = {"{}", "[1]"};
    for (const Picks& p : drawn_rows(3, {kinds.size(), names.size(), docs.size(), 2}))
        w.templates[{kinds[p[0]], names[p[1]]}] = {docs[p[2]], p[3] == 1};
    const std::vector<std::string> studies = {"rsi", "sma"}, study_docs = {"{}", "1"};
    for (const Picks& p : drawn_rows(2, {studies.size(), study_docs.size()}))
        w.defaults[studies[p[0]]] = study_docs[p[1]];
    const std::vector<std::string> fav_kinds = {"tf", "sym"}, fav_keys = {"1D", "4h", "1W"};
    const std::vector<std::int64_t> fav_pos = {0, 4, 7};
    for (const Picks& p : drawn_rows(3, {fav_kinds.size(), fav_keys.size(), fav_pos.size()}))
        w.favorites[{fav_kinds[p[0]], fav_keys[p[1]]}] = fav_pos[p[2]];
    for (const Picks& p : drawn_rows(4, joined_sizes({kIds.size()}, alert_text::sizes)))
        w.alerts[kIds[p[0]]] = alert_text::made(p, 1);
    for (const Picks& p : drawn_rows(2, {3})) w.alert_log.insert(std::int64_t(p[0]) + 1);
    // One list that reads, with a ticker that is no text among its records, and two values that
    // read as no list.
    maybe_setting(w, "custom_indices", {"[]", R"([{"ticker":"X","v":1},{"ticker":1}])", "null", "not json"});
    maybe_setting(
        w, "paper_accounts",
        {R"({"accounts":[{"name":"P","cash":1},{"name":"Q"}],"active":1})", R"({"accounts":[],"active":0})", "bad"});
    maybe_setting(w, "paper_account", {R"({"name":"L"})", "bad"});
    maybe_setting(w, "strategy_props:s1", {"1"});
    maybe_setting(w, "strategy_props:s2", {"2"});
    // This key and the next only resemble the "strategy_props:" prefix; a replace must leave them.
    maybe_setting(w, "Strategy_Props:x", {"3"});
    maybe_setting(w, "strategyXprops:y", {"4"});
    maybe_setting(w, "screener", {R"({"tf":"1D"})"});
    maybe_setting(w, "lab", {R"({"trials":5})"});
    // An empty text is drawn as well as a set one, as both it and a missing setting leave the
    // channel open to the file's.
    maybe_setting(w, "telegram_chat_id", {"", "1"});
    maybe_setting(w, "email_to", {"", "me@here"});
    maybe_setting(w, "email_smtp_host", {"h"});
    maybe_setting(w, "python_held", {R"(["ab"])", "bad", "[1]"});
    maybe_setting(w, "layout_id", {"1", "x"});
    maybe_setting(w, "watchlist_id", {"1"});
    return w;
}

// A section the archive holds, in three cases of four: `draw` draws it.
template <class F>
auto maybe(F draw) -> std::optional<decltype(draw())> {
    // Pick 0 is the absent section, and picks shrink towards it, so a failing case loses the
    // sections it does not need.
    if (drawn_pick(4) == 0) return std::nullopt;
    return draw();
}

Lists drawn_lists(const std::vector<std::string>& names, const std::vector<std::string>& docs) {
    Lists l;
    // The active name may be missing, or be one that no drawn row has.
    if (const std::size_t active = drawn_pick(names.size() + 1); active < names.size()) l.active = names[active];
    // Local times run from 0 to 8 and these from 10 to 18, so a time taken from the file always
    // shows.
    for (const Picks& p : drawn_rows(3, {kIds.size(), names.size(), docs.size(), 9}))
        l.rows.push_back(Row{kIds[p[0]], names[p[1]], docs[p[2]], std::int64_t(p[3]) + 10});
    return l;
}

// Another workspace's copy of one of this one's alerts, where it posts and
// whether it is active drawn anew: one alert by what makes it one.
std::string copied_alert(const std::string& local) {
    // Only "webhook", "telegram", "email" and "active" are touched, none of which is part of the
    // identity, so the copy still matches its original. "active" is no delivery, so after a merge
    // the file's value stands.
    auto v = parsed(local);
    if (!v || !v->is_object()) return local;
    static const std::vector<Value> hooks = {Value(""), Value("https://theirs/x"), Value("https://mine/h")};
    // The last pick leaves the webhook as it was. For the flags below, 0 sets true, 1 sets false
    // and 2 changes nothing.
    const std::size_t hook = drawn_pick(hooks.size() + 1);
    if (hook < hooks.size()) v->set("webhook", hooks[hook]);
    for (const char* flag : {"telegram", "email", "active"})
        if (const std::size_t pick = drawn_pick(3); pick < 2) v->set(flag, Value(pick == 0));
    return base::json::to_compact(*v);
}

// Another workspace's copy of one of this one's layouts: its identity, another text.
std::string copied_layout(const std::string& local) {
    const auto uid = layout_uid(local);
    if (!uid) return local;
    Value v = Value::object();
    v.set("uid", Value(*uid));
    // From 10 to 12, which no text in kLayoutDocs uses, so a copy never equals the layout it was
    // made from.
    v.set("v", Value(std::uint64_t(drawn_pick(3) + 10)));
    return base::json::to_compact(v);
}

// Draws an archive to go with one local workspace. It needs that workspace because independent
// draws would seldom share an identity: about half of the layout rows and two thirds of the alerts
// become copies of local ones.
Archive gen_archive(const Workspace& local) {
    Archive a;
    a.replace = drawn_pick(3) == 0;
    a.take_delivery = drawn_pick(2) == 1;
    a.loader = drawn_pick(2) == 1;
    a.watchlists = maybe([] { return drawn_lists(kWatchNames, kWatchDocs); });
    a.layouts = maybe([] { return drawn_lists(kLayoutNames, kLayoutDocs); });
    // A pick needs at least one row to choose from, so an empty table is passed by.
    if (a.layouts && !local.layouts.empty())
        for (Row& row : a.layouts->rows)
            if (drawn_pick(2) == 0)
                row.json = copied_layout(
                    std::next(local.layouts.begin(), std::ptrdiff_t(drawn_pick(local.layouts.size())))->second.json);
    a.drawings = maybe([] {
        const std::vector<std::string> syms = {"A", "B", "D"}, docs = {"[]", R"([{"id":2}])"};
        std::vector<DrawingRow> rows;
        for (const Picks& p : drawn_rows(3, {syms.size(), docs.size()})) rows.push_back({syms[p[0]], docs[p[1]]});
        return rows;
    });
    a.templates = maybe([] {
        const std::vector<std::string> kinds = {"chart", "drawing"}, names = {"x", "z"}, docs = {"{}", "[2]"};
        const std::vector<std::string> studies = {"rsi", "ema"}, study_docs = {"{}", "2"};
        Templates t;
        for (const Picks& p : drawn_rows(3, {kinds.size(), names.size(), docs.size(), 2}))
            t.templates.push_back({kinds[p[0]], names[p[1]], docs[p[2]], p[3] == 1});
        for (const Picks& p : drawn_rows(2, {studies.size(), study_docs.size()}))
            t.defaults.push_back({studies[p[0]], study_docs[p[1]]});
        return t;
    });
    a.favorites = maybe([] {
        const std::vector<std::string> kinds = {"tf", "sym"}, keys = {"1D", "1W", "5m"};
        const std::vector<std::int64_t> pos = {0, 2, 9};
        std::vector<FavoriteRow> rows;
        for (const Picks& p : drawn_rows(3, {kinds.size(), keys.size(), pos.size()}))
            rows.push_back({kinds[p[0]], keys[p[1]], pos[p[2]]});
        return rows;
    });
    a.alerts = maybe([] {
        const std::vector<std::string> keys = {"telegram_chat_id", "email_to", "email_smtp_host", "other"};
        Alerts out;
        for (const Picks& p : drawn_rows(4, alert_text::sizes)) out.rows.push_back(alert_text::made(p));
        // The value names its key, so a setting copied to the wrong place would show. "other"
        // belongs to no channel and must never arrive.
        for (const Picks& p : drawn_rows(3, {keys.size()})) out.settings[keys[p[0]]] = "from-" + keys[p[0]];
        return out;
    });
    if (a.alerts && !local.alerts.empty())
        for (std::string& row : a.alerts->rows)
            if (drawn_pick(3) != 0)
                row = copied_alert(
                    std::next(local.alerts.begin(), std::ptrdiff_t(drawn_pick(local.alerts.size())))->second);
    static const std::vector<std::string> index_records = {R"({"ticker":"X","v":2})",
                                                           R"({"ticker":1})",
                                                           R"({"ticker":1.0})",
                                                           R"({"ticker":null})",
                                                           R"({"v":3})",
                                                           "5",
                                                           R"("s")"};
    a.indices = maybe([] {
        std::vector<Value> out;
        for (const Picks& p : drawn_rows(3, {index_records.size()})) out.push_back(*parsed(index_records[p[0]]));
        return out;
    });
    static const std::vector<std::string> accounts = {R"({"name":"P","cash":2})", R"({"name":"R"})", R"({"cash":3})",
                                                      "7"};
    a.paper = maybe([] {
        PaperSaved p;
        for (const Picks& row : drawn_rows(3, {accounts.size()})) p.accounts.push_back(*parsed(accounts[row[0]]));
        // At most three accounts are drawn, so 3 always points past the list, and 1 does when
        // there are fewer than two.
        p.active = drawn_of<std::uint64_t>({0, 1, 3});
        return p;
    });
    a.scripts = maybe([] {
        const std::vector<std::string> keys = {"s1", "s3"}, values = {"a", "b"};
        ScriptsMeta meta;
        for (const Picks& p : drawn_rows(3, {keys.size(), values.size()})) meta.props[keys[p[0]]] = values[p[1]];
        return meta;
    });
    if (a.scripts) {
        const std::vector<std::string> names = {"a.py", "b.PY", "c.pine", "d.py"}, contents = {"x", "y"};
        for (const Picks& p : drawn_rows(3, {names.size(), contents.size()}))
            a.script_files.push_back({names[p[0]], contents[p[1]]});
    }
    // Each kind of text a setup can have: null with blanks that JSON allows and with ones it does
    // not, no JSON, nothing, a good one and one cut short.
    static const std::vector<std::string> setups = {"null", " null\n",        "\fnull\v", "not json",
                                                    "",     R"({"tf":"4h"})", R"({"x":)"};
    a.screener = maybe([] { return drawn_of(setups); });
    a.lab = maybe([] { return drawn_of(setups); });
    // Now and then a record section that does not read: nothing of the import stays.
    if (drawn_pick(8) == 0) {
        // Only sections present in this archive can be broken. The two setups are left out because
        // they are stored unread, so bad text there is no reason to refuse the import.
        std::vector<Section> records;
        for (Section s : all_sections)
            if (s != Section::Screener && s != Section::Lab && a.text(s)) records.push_back(s);
        if (!records.empty())
            a.broken = std::pair{records[drawn_pick(records.size())],
                                 drawn_of<std::string>({"not json", "{", R"({"rows":[]} x)"})};
    }
    return a;
}

// What a case reached, for RapidCheck's table of cases: the rules the
// generators are there to meet, each met in a good share of the cases.
void tag_case(const Workspace& local, const Archive& a, const Workspace& want) {
    // Tags only feed the table of cases and decide nothing. They show whether the generators still
    // reach each rule after a change to their values.
    if (a.broken) RC_TAG("a section that does not read");
    Archive readable = a;
    if (leave_out_unreadable(readable) > 0) RC_TAG("a record left out");
    if (a.watchlists && !a.replace && std::ranges::any_of(local.watchlists, [&](const auto& l) {
            return !l.second.name.empty() && std::ranges::any_of(a.watchlists->rows, [&](const Row& r) {
                return r.name == l.second.name && merged_entries(l.second.json, r.json);
            });
        }))
        RC_TAG("a watchlist merged by name");
    if (a.replace) RC_TAG("replace");
    const bool layouts_merged =
        a.layouts && std::ranges::any_of(local.layouts, [&](const auto& l) {
            // The uid is tested before it is compared, since two empty optionals are equal and two
            // layouts without a uid would pass for one.
            const auto uid = layout_uid(l.second.json);
            return uid && std::ranges::any_of(a.layouts->rows, [&](const Row& r) { return layout_uid(r.json) == uid; });
        });
    if (layouts_merged) RC_TAG("a layout of the same identity");
    const bool unnamed =
        a.layouts && std::ranges::any_of(local.layouts, [&](const auto& l) {
            return std::ranges::any_of(a.layouts->rows, [&](const Row& r) { return r.name == l.second.name; });
        });
    if (unnamed) RC_TAG("layouts of one name");
    bool kept = false;
    // An alert whose text changed while it had its own webhook is one where the file's alert was
    // merged over it.
    for (const auto& [id, json] : local.alerts)
        if (want.alerts.contains(id) && want.alerts.at(id) != json && json.find("https://mine/h") != std::string::npos)
            kept = true;
    if (kept && !a.replace) RC_TAG("a merged alert with a webhook of its own");
    const bool alerts_merged = a.alerts && !a.replace && std::ranges::any_of(local.alerts, [&](const auto& l) {
                                   const auto identity = alert_identity_of(l.second);
                                   return identity && std::ranges::any_of(a.alerts->rows, [&](const std::string& r) {
                                              return alert_identity_of(r) == identity;
                                          });
                               });
    if (alerts_merged) RC_TAG("a merged alert");
    if ((a.screener && !null_setup(*a.screener) && !parsed(*a.screener)) ||
        (a.lab && !null_setup(*a.lab) && !parsed(*a.lab)))
        RC_TAG("a setup that is not JSON");
}

// Draws a workspace and an archive, imports the archive into a real database and holds the result
// to model_import. The checks after that do not use the model's result, so a rule that both the
// import and the model got wrong could still be caught.
RC_GTEST_PROP(ImportMerge, AnImportDoesWhatTheModelOfItsRulesSays, ()) {
    const Workspace local = gen_local();
    const Archive archive = gen_archive(local);
    // The workspace's own schema, in memory: a case takes a few milliseconds.
    sqlite3* handle = nullptr;
    RC_ASSERT(sqlite3_open(":memory:", &handle) == SQLITE_OK);
    Db db(handle);
    RC_ASSERT(migrate_workspace_db(db).has_value());
    store(db, local);
    // Shows that store and load lose nothing, so a difference found later comes from the import
    // and not from writing or reading the tables.
    RC_ASSERT(load(db) == local);
    const std::vector<std::string> told = apply(db, archive);
    const Workspace got = load(db);
    const Workspace want = model_import(local, archive);
    tag_case(local, archive, want);
    if (as_values(got) != as_values(want))
        RC_FAIL("the workspace after the import:\n" + describe(got) + "the model's:\n" + describe(want));
    // Each record left out is told, and only those.
    Archive readable = archive;
    // For a broken archive both numbers are 0: the import returns before it tells anything, and
    // the model leaves nothing out.
    RC_ASSERT(told.size() == leave_out_unreadable(readable));
    for (const std::string& words : told) RC_ASSERT(!words.empty());
    // Merged, nothing of the user's is gone: every row is still there, and a
    // layout no file layout is one with keeps its text.
    if (archive.replace || archive.broken) return;
    for (const auto& [id, l] : local.layouts) {
        RC_ASSERT(got.layouts.contains(id));
        RC_ASSERT(got.layouts.at(id).name == l.name);
        const auto uid = layout_uid(l.json);
        // Uses the uid of the stored layout against every row of the file. Where one matches, the
        // text may be the file's; the name and id must hold either way.
        const bool matched = uid && archive.layouts && std::ranges::any_of(archive.layouts->rows, [&](const Row& r) {
                                 return layout_uid(r.json) == uid;
                             });
        if (!matched) RC_ASSERT(got.layouts.at(id).json == l.json);
    }
    // A watchlist keeps every entry it had, whatever list of the file met it.
    for (const auto& [id, l] : local.watchlists) {
        RC_ASSERT(got.watchlists.contains(id));
        RC_ASSERT(got.watchlists.at(id).name == l.name);
        const auto before = parsed(l.json), after = parsed(got.watchlists.at(id).json);
        // A stored text that is not an array cannot be merged into, so its bytes must be
        // untouched.
        if (!before || !before->is_array()) {
            RC_ASSERT(got.watchlists.at(id).json == l.json);
            continue;
        }
        RC_ASSERT(after && after->is_array());
        // Only presence is asked here, as the list may have gained entries; their order was
        // already compared with the model's.
        for (const Value& entry : before->as_array())
            RC_ASSERT(std::ranges::find(after->as_array(), entry) != after->as_array().end());
    }
    // The id alone is checked, as a merged alert may rightly carry the file's text.
    for (const auto& [id, json] : local.alerts) RC_ASSERT(got.alerts.contains(id));
}

}  // namespace
}  // namespace orv::core::import_props

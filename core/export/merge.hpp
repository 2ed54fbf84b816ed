// Applying one section of an import to the workspace database, inside the
// caller's transaction: merged with what is there, or replacing it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/json_value.hpp"
#include "core/db.hpp"
#include "core/export/records.hpp"

namespace orv::core {

struct MergeOptions {
    bool replace = false;
    // Delivery targets (a Telegram chat, an e-mail recipient) route alerts to
    // someone: they come in only when the user ticked them in the preview.
    bool take_delivery = false;
};

// What one import did to drawing ids, kept from the drawings section to the
// alerts section so that an imported line alert names its own drawing's new id.
struct MergeState {
    struct SymbolDrawings {
        std::unordered_set<std::uint64_t> ids;         // the file's drawing ids, as the file gave them
        std::map<std::uint64_t, std::uint64_t> moved;  // a file id that a local alert names: its new id
    };
    std::map<std::string, SymbolDrawings, std::less<>> drawings;  // by symbol, for every symbol the file gave
    // An imported alert's drawing id that names no drawing of the import: an
    // id no drawing holds here, one for each (symbol, id).
    std::map<std::pair<std::string, std::uint64_t>, std::uint64_t> gone;
};

// One section; an import applies its sections in the order of `all_sections`
// with one `MergeState` across them. Without one, the section is applied as
// if no other came with it.
StorageResult<void> merge_sections(Db& tx, Section section, std::string_view text, const MergeOptions& options,
                                   MergeState& state);
StorageResult<void> merge_sections(Db& tx, Section section, std::string_view text, const MergeOptions& options);
// "Couldn't read the <section> in that file: <error>"
StorageError section_read_error(Section section, const StorageError& error);

StorageResult<Lists> read_lists_section(std::string_view text);
StorageResult<Alerts> deserialize_alerts_section(std::string_view text);

StorageResult<void> write_list_sections(Db& tx, std::string_view table, std::string_view settings_key, Lists lists,
                                        bool replace);
StorageResult<std::int64_t> next_watchlist_pos(Db& tx);

std::vector<base::json::Value> merge_keyed_records(std::vector<base::json::Value> local,
                                                   std::vector<base::json::Value> incoming, std::string_view key);
base::json::Value json_field_or_null(const base::json::Value& v, std::string_view key);
// The alert's name, symbol, timeframe, condition and message as one JSON text.
std::optional<std::string> alert_identity(std::string_view alert_json);
StorageResult<void> update_alert_json(Db& tx, std::string_view json, std::int64_t id);

// How the program's own loader reads a section's text (the lab and screener
// setups, the indices, each watchlist): why it would refuse it, or nothing.
// Those readers live above this layer, so the caller hands theirs in; none
// checks the records alone.
using SectionLoaderCheck = std::optional<std::string> (*)(Section section, std::string_view text);

// Why a section's text whose shape (`section_shape`, checked first by the
// caller) is within what an import takes cannot be imported: its records
// and the loader; nothing when it reads. Checked in the preview, again when
// the import is applied, and by the export. A lab or screener setup is
// never refused for what it says: it is stored as it arrives.
std::optional<std::string> section_problem_within_shape(Section section, std::string_view text,
                                                        SectionLoaderCheck loader);
// Why this computer will not read a setup that comes in all the same (not
// JSON, or its loader refuses it), for the preview to say; nothing otherwise.
std::optional<std::string> section_warning(Section section, std::string_view text, SectionLoaderCheck loader);
// The same as the user reads it, "Couldn't read the <section> in that file: <why>".
std::optional<StorageError> section_problem_error(Section section, std::string_view text, SectionLoaderCheck loader);
// A section's text without the records the loader refuses, each checked on
// its own (a watchlist's list, a custom index), and the words that name each
// one left out and why: one record never costs the rest of an import. Any
// other section, a text that does not read as its record, or no loader: the
// text as it is.
struct ReadableRecords {
    std::string text;
    std::vector<std::string> left_out;  // "the watchlist \"Main\": <why>"
};
ReadableRecords readable_records(Section section, std::string_view text, SectionLoaderCheck loader);
// One section of an import, as the applied import takes it: its unreadable
// records left out (added to `left_out`), checked, then merged. The error is
// the one the user reads ("Couldn't read the <section> in that file: ...").
std::optional<StorageError> merge_import_section(Db& tx, Section section, std::string_view text,
                                                 const MergeOptions& options, MergeState& state,
                                                 SectionLoaderCheck loader, std::vector<std::string>& left_out);
// The words that tell the user what an applied import left out.
std::string left_out_words(const std::vector<std::string>& left_out);

// The items a section's text holds, counted as the export counts them; a text
// that does not read holds none. The scripts section counts the `scripts` files.
std::uint64_t section_item_count(Section section, std::string_view text, std::uint64_t scripts);

}  // namespace orv::core

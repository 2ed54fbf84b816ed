/*
 * Holds the fixed tables of a workspace export: names, labels and bounds of the eleven sections,
 * and the JSON fields of each record. The section functions index their tables by the numeric
 * value of Section, so the tables depend on the order of that enumeration. Each field list feeds
 * one record constant, and a macro turns that constant into a read_json and write_json pair, which
 * keeps the keys equal in both directions.
 */
#include "core/export/records.hpp"

namespace orv::core {

namespace {

using base::json::field;
using base::json::Field;
using base::json::Need;
using base::json::Record;

// Entry i belongs to the Section whose value is i, so a new section needs its place in the
// enumeration, in all_sections and in all four tables. With the size fixed at 11, a dropped entry
// would still compile: the later names would shift by one and the last would be empty.
constexpr std::array<std::string_view, 11> kNames = {"watchlists", "layouts",  "drawings", "templates",
                                                     "favorites",  "alerts",   "indices",  "paper",
                                                     "scripts",    "screener", "lab"};
constexpr std::array<std::string_view, 11> kLabels = {"Watchlists",
                                                      "Layouts",
                                                      "Drawings",
                                                      "Templates",
                                                      "Favorites",
                                                      "Alerts",
                                                      "Custom indices",
                                                      "Paper accounts",
                                                      "Scripts",
                                                      "Screener settings",
                                                      "Strategy Lab settings"};

// A large workspace holds a few hundred kilobytes in most sections; drawings
// carry their pictures (up to 2 MiB each), and paper accounts their history.
// The sections whose text becomes a tree (indices, paper accounts, the
// screener and lab setups) cost about ten times their bytes while they are
// read, so theirs are the smallest; an archive holds 128 MiB in all.
constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
// Each bound holds for one section alone. Added up they come to 150 MiB, more than the 128 MiB of
// archive_max_bytes, so sections that each keep their bound can still be too much together.
constexpr std::array<std::uint64_t, 11> kMaxBytes = {
    8 * kMiB,   // watchlists
    32 * kMiB,  // layouts
    64 * kMiB,  // drawings
    8 * kMiB,   // templates
    2 * kMiB,   // favorites
    16 * kMiB,  // alerts
    4 * kMiB,   // indices
    8 * kMiB,   // paper
    4 * kMiB,   // scripts: their strategy properties (the files are bound by the scripts folder's limits)
    2 * kMiB,   // screener
    2 * kMiB};  // lab
// section_shape refuses the first row past the bound: 2,000 watchlists pass, 2,001 do not. It does
// not compare the two bounds of 1, since it counts a setup as 0 or 1.
constexpr std::array<std::uint64_t, 11> kMaxRows = {2'000,   // watchlists
                                                    2'000,   // layouts
                                                    20'000,  // symbols with drawings
                                                    20'000,  // templates, and defaults
                                                    20'000,  // favorites
                                                    20'000,  // alerts
                                                    2'000,   // indices
                                                    1'000,   // paper accounts
                                                    20'000,  // scripts with strategy properties
                                                    1,       // screener
                                                    1};      // lab

// The strings are the JSON keys, so renaming a C++ member leaves the format alone while changing a
// string does not. Of the four fields only `updated` is marked Need::Default; Row starts it at 0,
// which is also what the watchlists query selects.
constexpr Field<Row> row_fields[] = {field<&Row::id>("id"), field<&Row::name>("name"), field<&Row::json>("json"),
                                     field<&Row::updated>("updated", Need::Default)};
constexpr Record<Row> row_record{"struct Row", row_fields};

// section_shape matches the key "rows" by a literal of its own. Renamed only here, the array would
// be skipped there and count as no rows, so the bound would stop working. The same goes for
// "templates", "defaults", "accounts", "props" and the "json" of a drawing.
constexpr Field<Lists> lists_fields[] = {field<&Lists::active>("active", Need::Default), field<&Lists::rows>("rows")};
constexpr Record<Lists> lists_record{"struct Lists", lists_fields};

// `json` is JSON text inside a JSON string, so count_drawings has to parse it a second time.
constexpr Field<DrawingRow> drawing_fields[] = {field<&DrawingRow::symbol>("symbol"), field<&DrawingRow::json>("json")};
constexpr Record<DrawingRow> drawing_record{"struct DrawingRow", drawing_fields};

constexpr Field<TemplateRow> template_fields[] = {field<&TemplateRow::kind>("kind"), field<&TemplateRow::name>("name"),
                                                  field<&TemplateRow::json>("json"),
                                                  field<&TemplateRow::is_default>("is_default")};
constexpr Record<TemplateRow> template_record{"struct TemplateRow", template_fields};

constexpr Field<DefaultRow> default_fields[] = {field<&DefaultRow::study>("study"), field<&DefaultRow::json>("json")};
constexpr Record<DefaultRow> default_record{"struct DefaultRow", default_fields};

constexpr Field<Templates> templates_fields[] = {field<&Templates::templates>("templates"),
                                                 field<&Templates::defaults>("defaults")};
constexpr Record<Templates> templates_record{"struct Templates", templates_fields};

constexpr Field<FavoriteRow> favorite_fields[] = {field<&FavoriteRow::kind>("kind"), field<&FavoriteRow::key>("key"),
                                                  field<&FavoriteRow::pos>("pos")};
constexpr Record<FavoriteRow> favorite_record{"struct FavoriteRow", favorite_fields};

constexpr Field<Alerts> alerts_fields[] = {field<&Alerts::rows>("rows"), field<&Alerts::settings>("settings")};
constexpr Record<Alerts> alerts_record{"struct Alerts", alerts_fields};

constexpr Field<PaperSaved> paper_fields[] = {field<&PaperSaved::accounts>("accounts"),
                                              field<&PaperSaved::active>("active")};
constexpr Record<PaperSaved> paper_record{"struct PaperSaved", paper_fields};

constexpr Field<ScriptsMeta> meta_fields[] = {field<&ScriptsMeta::props>("props")};
constexpr Record<ScriptsMeta> meta_record{"struct ScriptsMeta", meta_fields};

}  // namespace

// `s` must be one of the eleven enumerators, because the index is not checked; the next three
// functions rely on the same.
std::string_view section_name(Section s) { return kNames[static_cast<std::size_t>(s)]; }
std::string_view section_label(Section s) { return kLabels[static_cast<std::size_t>(s)]; }
std::uint64_t section_max_bytes(Section s) { return kMaxBytes[static_cast<std::size_t>(s)]; }
std::uint64_t section_max_rows(Section s) { return kMaxRows[static_cast<std::size_t>(s)]; }
// The argument's value is ignored: its type selects this overload, and the words are the ones
// section_name gives.
std::span<const std::string_view> variant_names(Section) { return kNames; }
// The match is exact: "paper" gives Section::Paper, while "Paper" gives nothing.
std::optional<Section> section_from_name(std::string_view name) {
    for (Section s : all_sections)
        if (section_name(s) == name) return s;
    return std::nullopt;
}

// A new record needs a line in the list below and one in the header's list, which declares the
// pair.
#define ORV_EXPORT_RECORD_IMPL(T, rec)                                                         \
    bool read_json(base::json::Reader& r, T& v) { return base::json::read_record(r, v, rec); } \
    void write_json(base::json::Writer& w, const T& v) { base::json::write_record(w, v, rec); }
ORV_EXPORT_RECORD_IMPL(Row, row_record)
ORV_EXPORT_RECORD_IMPL(Lists, lists_record)
ORV_EXPORT_RECORD_IMPL(DrawingRow, drawing_record)
ORV_EXPORT_RECORD_IMPL(TemplateRow, template_record)
ORV_EXPORT_RECORD_IMPL(DefaultRow, default_record)
ORV_EXPORT_RECORD_IMPL(Templates, templates_record)
ORV_EXPORT_RECORD_IMPL(FavoriteRow, favorite_record)
ORV_EXPORT_RECORD_IMPL(Alerts, alerts_record)
ORV_EXPORT_RECORD_IMPL(PaperSaved, paper_record)
ORV_EXPORT_RECORD_IMPL(ScriptsMeta, meta_record)
#undef ORV_EXPORT_RECORD_IMPL

}  // namespace orv::core

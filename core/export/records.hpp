// The sections of a workspace export and the records their documents hold.
// One field table per record serves both the export and the import.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_read.hpp"
#include "base/json_value.hpp"
#include "base/json_write.hpp"

namespace orv::core {

// The eleven sections in their fixed order: counts, backups and the import go through them so.
enum class Section : std::uint8_t {
    Watchlists,
    Layouts,
    Drawings,
    Templates,
    Favorites,
    Alerts,
    Indices,
    Paper,
    Scripts,
    Screener,
    Lab
};

inline constexpr std::array<Section, 11> all_sections = {
    Section::Watchlists, Section::Layouts, Section::Drawings, Section::Templates, Section::Favorites, Section::Alerts,
    Section::Indices,    Section::Paper,   Section::Scripts,  Section::Screener,  Section::Lab};

// The lower-case word of entry names, the manifest and the staged import.
std::string_view section_name(Section s);
// The section's name in the interface ("Custom indices").
std::string_view section_label(Section s);
std::optional<Section> section_from_name(std::string_view name);
// The longest document of the section that an export writes and an import
// reads: many times what a large workspace holds, and far below what the whole
// archive may, so that one section cannot take an import's memory.
std::uint64_t section_max_bytes(Section s);
// The most rows a section may hold (watchlists, symbols with drawings,
// templates and defaults each, alerts...), and the most drawings of one
// symbol: many times what a large workspace holds, so that an import's time
// and its database writes stay bounded too.
std::uint64_t section_max_rows(Section s);
inline constexpr std::uint64_t max_drawings_per_symbol = 20'000;
// All the entries of one archive together, uncompressed, as an import reads
// them and an export may write them.
inline constexpr std::uint64_t archive_max_bytes = std::uint64_t(128) << 20;
// The manifest, within that.
inline constexpr std::uint64_t manifest_max_bytes = std::uint64_t(1) << 20;
// The names as a unit enumeration reads and writes them.
std::span<const std::string_view> variant_names(Section);

struct Row {
    std::int64_t id = 0;
    std::string name;
    std::string json;
    std::int64_t updated = 0;
};
struct Lists {
    std::optional<std::string> active;
    std::vector<Row> rows;
};
struct DrawingRow {
    std::string symbol;
    std::string json;
};
struct TemplateRow {
    std::string kind;
    std::string name;
    std::string json;
    bool is_default = false;
};
struct DefaultRow {
    std::string study;
    std::string json;
};
struct Templates {
    std::vector<TemplateRow> templates;
    std::vector<DefaultRow> defaults;
};
struct FavoriteRow {
    std::string kind;
    std::string key;
    std::int64_t pos = 0;
};
struct Alerts {
    std::vector<std::string> rows;
    std::map<std::string, std::string> settings;
};
struct PaperSaved {
    std::vector<base::json::Value> accounts;
    std::uint64_t active = 0;
};
struct ScriptsMeta {
    std::map<std::string, std::string> props;
};

#define ORV_EXPORT_RECORD(T)                     \
    bool read_json(base::json::Reader& r, T& v); \
    void write_json(base::json::Writer& w, const T& v);
ORV_EXPORT_RECORD(Row)
ORV_EXPORT_RECORD(Lists)
ORV_EXPORT_RECORD(DrawingRow)
ORV_EXPORT_RECORD(TemplateRow)
ORV_EXPORT_RECORD(DefaultRow)
ORV_EXPORT_RECORD(Templates)
ORV_EXPORT_RECORD(FavoriteRow)
ORV_EXPORT_RECORD(Alerts)
ORV_EXPORT_RECORD(PaperSaved)
ORV_EXPORT_RECORD(ScriptsMeta)
#undef ORV_EXPORT_RECORD

// Reads a whole text as one record: white space around it only.
template <class T>
std::expected<T, std::string> read_section_record(std::string_view text) {
    base::json::Reader r(text);
    T out{};
    if (read_json(r, out) && r.finish()) return out;
    return std::unexpected(r.error().text());
}

template <class T>
std::string write_section_record(const T& v) {
    std::string out;
    base::json::Writer w(out);
    write_json(w, v);
    return out;
}

}  // namespace orv::core

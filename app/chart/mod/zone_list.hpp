// The rows of the chart's time-zone picker: the fixed choices, then the named
// zones ordered by their offset now, filtered by the search text.
#pragma once

#include "app/chart/mod/saved.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace date {
class time_zone;
}

namespace orv::app {

struct NamedZone {
    std::string_view id;     // IANA identifier
    std::string_view label;  // as the list shows it
};

// "UTC", "UTC+5:30", "UTC−8" (U+2212 minus).
std::string zone_offset_text(std::int64_t offset_seconds);

// True when the lower-cased query is empty or any of the texts, lower-cased, holds it.
bool text_matches_query(std::string_view query, std::string_view label, std::string_view name,
                        std::string_view secondary);

struct ZoneRow {
    std::string label;
    std::string secondary;  // offset text
    TzMode value;
    bool selected = false;
};

struct ZoneRows {
    std::vector<ZoneRow> fixed;  // Exchange, UTC, Local as they match
    std::vector<ZoneRow> named;  // by offset, then label
    bool separator() const { return !fixed.empty() && !named.empty(); }
};

inline constexpr std::string_view kNoMatches = "No matches";

// `query` is trimmed and lower-cased by the picker; offsets are those in
// force at `now_ms`. `local_zone` null: the computer's zone is unknown (UTC).
ZoneRows time_zone_rows(std::string_view query, const date::time_zone* exchange_zone, const date::time_zone* local_zone,
                        const TzMode& current, std::int64_t now_ms);

// A click on a row: the choice changes (true) unless the row is already chosen.
bool choose_zone_row(TzMode& current, const ZoneRow& row);

}  // namespace orv::app

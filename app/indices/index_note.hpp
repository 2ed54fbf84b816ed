// The explanatory text under a custom index: how it is weighted, its base,
// the equal-weight fallback, and its last and next rebalance dates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orv::app {

// What the note reads of an index definition.
struct IndexNoteInput {
    std::uint8_t weighting = 0;  // 0 free float, 1 market cap, 2 equal
    double base = 1000.0;
    bool equal_fallback = false;
    bool has_segments = false;
    std::optional<std::int64_t> last_made_ms;  // when the last segment's weights were set
};

std::string index_weighting_note(const IndexNoteInput& def, std::int64_t now_ms);

// The first 1 April or 1 October, 00:00 UTC, after `now_ms`.
std::int64_t next_rebalance_ms(std::int64_t now_ms);
// "5 Mar 2024": day without a leading zero, short month, four-digit year (UTC).
std::string day_month_year(std::int64_t ms);

}  // namespace orv::app

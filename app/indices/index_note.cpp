/*
 * Turns an index's settings and the current time into the lines of text shown under it. Times are
 * milliseconds since the epoch and become calendar dates in UTC, so the text does not depend on
 * the local time zone. The weighting note takes its dates from the rebalance search and passes
 * them through the date formatter. Nothing is stored between calls.
 */
#include "app/indices/index_note.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>

namespace orv::app {

namespace {

constexpr std::array<const char*, 3> kWeightingNames{"Free-float market cap", "Full market cap", "Equal weight"};
constexpr std::array<const char*, 12> kShortMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::chrono::year_month_day index_note_civil(std::int64_t ms) {
    using namespace std::chrono;
    // Flooring rounds towards the earlier day before 1970 too: -1 ms gives 31 December 1969, where
    // plain truncation would give 1 January 1970.
    const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(ms)));
    return year_month_day(day);
}

std::int64_t index_note_ms(std::chrono::year_month_day d) {
    using namespace std::chrono;
    return duration_cast<milliseconds>(sys_days(d).time_since_epoch()).count();
}

}  // namespace

std::string day_month_year(std::int64_t ms) {
    const auto d = index_note_civil(ms);
    return fmt::format("{} {} {}", unsigned(d.day()), kShortMonths[unsigned(d.month()) - 1], int(d.year()));
}

std::int64_t next_rebalance_ms(std::int64_t now_ms) {
    using namespace std::chrono;
    const auto today = index_note_civil(now_ms);
    // Both dates of this year and of the next; the first after now wins.
    for (int y = int(today.year()); y <= int(today.year()) + 1; ++y)
        for (unsigned m : {4u, 10u}) {
            const std::int64_t t = index_note_ms(year(y) / month(m) / day(1));
            // The comparison is strict: at exactly 1 April 00:00 the answer is 1 October, and from
            // 1 October on it is next year's 1 April.
            if (t > now_ms) return t;
        }
    return index_note_ms(year(int(today.year()) + 2) / April / day(1));
}

std::string index_weighting_note(const IndexNoteInput& def, std::int64_t now_ms) {
    // A weighting outside the table reads as equal weight instead of indexing past its end.
    const char* name = kWeightingNames[def.weighting < kWeightingNames.size() ? def.weighting : 2];
    std::string s = fmt::format("{}, base {}.", name, def.base);
    if (def.equal_fallback) s += "\nWeighted equally for now: a member has no share count.";
    if (def.has_segments) {
        if (def.last_made_ms) s += fmt::format("\nLast rebalanced {}.", day_month_year(*def.last_made_ms));
        s += fmt::format("\nNext rebalance {} (1 April and 1 October).", day_month_year(next_rebalance_ms(now_ms)));
    }
    return s;
}

}  // namespace orv::app

// The built-in exchange calendars: holiday lists (assets/holidays), dated
// special hours and India's special sessions.
#include <array>

#include "core/calendar.hpp"

namespace orv::core::detail {
namespace {

// The included rows become the array's initializer. They have to stay in ascending date order, as
// do those of the other calendar markets below, because lookups are binary searches.
constexpr Holiday tokyo_holidays[] = {
#include "assets/holidays/tokyo.inc"
};
constexpr Holiday london_holidays[] = {
#include "assets/holidays/london.inc"
};
constexpr Holiday frankfurt_holidays[] = {
#include "assets/holidays/frankfurt.inc"
};
constexpr Holiday paris_holidays[] = {
#include "assets/holidays/paris.inc"
};
constexpr Holiday zurich_holidays[] = {
#include "assets/holidays/zurich.inc"
};
constexpr Holiday hong_kong_holidays[] = {
#include "assets/holidays/hong_kong.inc"
};
constexpr Holiday shanghai_holidays[] = {
#include "assets/holidays/shanghai.inc"
};
constexpr Holiday seoul_holidays[] = {
#include "assets/holidays/seoul.inc"
};
constexpr Holiday taipei_holidays[] = {
#include "assets/holidays/taipei.inc"
};
constexpr Holiday singapore_holidays[] = {
#include "assets/holidays/singapore.inc"
};
constexpr Holiday sydney_holidays[] = {
#include "assets/holidays/sydney.inc"
};
constexpr Holiday toronto_holidays[] = {
#include "assets/holidays/toronto.inc"
};
constexpr Holiday sao_paulo_holidays[] = {
#include "assets/holidays/sao_paulo.inc"
};
// Not part of the calendars array: this list is reached through india_holiday_table and scanned
// from the front.
constexpr Holiday india_holidays_table[] = {
#include "assets/holidays/india.inc"
};

// Without a lunch break the session is continuous, so an exception built with this form also drops
// the market's regular lunch.
constexpr SessionHours hours(LocalTime open, LocalTime close) { return {open, close, std::nullopt}; }
constexpr SessionHours hours(LocalTime open, LocalTime close, LocalTime lunch_start, LocalTime lunch_end) {
    return {open, close, LunchBreak{lunch_start, lunch_end}};
}

// Closes at 12:30 in place of the regular 16:30.
constexpr SessionHours london_short = hours({8, 0}, {12, 30});
// Usually 24 and 31 December. In 2028 both are Sundays, so the Fridays before them, the 22nd and
// 29th, are listed. Dates after the last row get regular hours, so the list has to be extended
// along with the holidays.
constexpr SessionException london_exceptions[] = {
    {{2025, 12, 24}, london_short}, {{2025, 12, 31}, london_short}, {{2026, 12, 24}, london_short},
    {{2026, 12, 31}, london_short}, {{2027, 12, 24}, london_short}, {{2027, 12, 31}, london_short},
    {{2028, 12, 22}, london_short}, {{2028, 12, 29}, london_short}, {{2029, 12, 24}, london_short},
    {{2029, 12, 31}, london_short}, {{2030, 12, 24}, london_short}, {{2030, 12, 31}, london_short},
    {{2031, 12, 24}, london_short}, {{2031, 12, 31}, london_short},
};

constexpr SessionHours frankfurt_short = hours({9, 0}, {14, 0});
// One short day a year, 30 December or the Friday before when that is a weekend: the 29th in 2028,
// a Saturday case, and the 28th in 2029, a Sunday case.
constexpr SessionException frankfurt_exceptions[] = {
    {{2025, 12, 30}, frankfurt_short}, {{2026, 12, 30}, frankfurt_short}, {{2027, 12, 30}, frankfurt_short},
    {{2028, 12, 29}, frankfurt_short}, {{2029, 12, 28}, frankfurt_short}, {{2030, 12, 30}, frankfurt_short},
    {{2031, 12, 30}, frankfurt_short},
};

constexpr SessionHours paris_short = hours({9, 0}, {14, 5});
// There is no 2028 row: 24 and 31 December are Sundays that year, and the shortened hours are not
// moved to the Friday here as they are for London.
constexpr SessionException paris_exceptions[] = {
    {{2025, 12, 24}, paris_short}, {{2025, 12, 31}, paris_short}, {{2026, 12, 24}, paris_short},
    {{2026, 12, 31}, paris_short}, {{2027, 12, 24}, paris_short}, {{2027, 12, 31}, paris_short},
    {{2029, 12, 24}, paris_short}, {{2029, 12, 31}, paris_short}, {{2030, 12, 24}, paris_short},
    {{2030, 12, 31}, paris_short}, {{2031, 12, 24}, paris_short}, {{2031, 12, 31}, paris_short},
};

// Ends at 12:00, where the regular lunch break begins, so the day is the morning session alone and
// carries no lunch.
constexpr SessionHours hong_kong_short = hours({9, 30}, {12, 0});
constexpr SessionException hong_kong_exceptions[] = {
    {{2025, 1, 28}, hong_kong_short}, {{2025, 12, 24}, hong_kong_short}, {{2025, 12, 31}, hong_kong_short},
    {{2026, 2, 16}, hong_kong_short}, {{2026, 12, 24}, hong_kong_short}, {{2026, 12, 31}, hong_kong_short},
    {{2027, 2, 5}, hong_kong_short},
};

// These rows differ in kind, so each has its own hours. The January days open an hour late and
// close as usual, while 13 November 2025 moves both ends by an hour and keeps the regular six and
// a half hours.
constexpr SessionException seoul_exceptions[] = {
    {{2025, 1, 2}, hours({10, 0}, {15, 30})},
    {{2025, 11, 13}, hours({10, 0}, {16, 30})},
    {{2026, 1, 2}, hours({10, 0}, {15, 30})},
    {{2027, 1, 4}, hours({10, 0}, {15, 30})},
};

constexpr SessionHours singapore_short = hours({9, 0}, {12, 0});
// The rows end with 2026; a later eve gets the regular 09:00-17:00 unless a row is added.
constexpr SessionException singapore_exceptions[] = {
    {{2025, 1, 28}, singapore_short}, {{2025, 12, 24}, singapore_short}, {{2025, 12, 31}, singapore_short},
    {{2026, 2, 16}, singapore_short}, {{2026, 12, 24}, singapore_short}, {{2026, 12, 31}, singapore_short},
};

constexpr SessionHours sydney_short = hours({10, 0}, {14, 10});
// Follows the same dates as London, with the 2028 days moved to Friday the 22nd and 29th.
constexpr SessionException sydney_exceptions[] = {
    {{2025, 12, 24}, sydney_short}, {{2025, 12, 31}, sydney_short}, {{2026, 12, 24}, sydney_short},
    {{2026, 12, 31}, sydney_short}, {{2027, 12, 24}, sydney_short}, {{2027, 12, 31}, sydney_short},
    {{2028, 12, 22}, sydney_short}, {{2028, 12, 29}, sydney_short}, {{2029, 12, 24}, sydney_short},
    {{2029, 12, 31}, sydney_short}, {{2030, 12, 24}, sydney_short}, {{2030, 12, 31}, sydney_short},
    {{2031, 12, 24}, sydney_short}, {{2031, 12, 31}, sydney_short},
};

constexpr SessionHours toronto_short = hours({9, 30}, {13, 0});
// Only 24 December is shortened. 2028 has no row because that day is a Sunday.
constexpr SessionException toronto_exceptions[] = {
    {{2025, 12, 24}, toronto_short}, {{2026, 12, 24}, toronto_short}, {{2027, 12, 24}, toronto_short},
    {{2029, 12, 24}, toronto_short}, {{2030, 12, 24}, toronto_short}, {{2031, 12, 24}, toronto_short},
};

// A late opening with the regular 18:00 close, unlike the early closes above.
constexpr SessionHours sao_paulo_late = hours({13, 0}, {18, 0});
// Each date is Ash Wednesday, 46 days before Easter Sunday: 20 April 2025 gives 5 March.
// easter_sunday can be used to work out further rows.
constexpr SessionException sao_paulo_exceptions[] = {
    {{2025, 3, 5}, sao_paulo_late},  {{2026, 2, 18}, sao_paulo_late}, {{2027, 2, 10}, sao_paulo_late},
    {{2028, 3, 1}, sao_paulo_late},  {{2029, 2, 14}, sao_paulo_late}, {{2030, 3, 6}, sao_paulo_late},
    {{2031, 2, 26}, sao_paulo_late},
};

// Rows are found by position, the numeric value of Market, so their order has to match that enum.
// Swapping two rows would compile and give one exchange another's hours. An empty exceptions entry
// means the market has no dated special hours, and its days are then decided by weekend and
// holiday alone.
const std::array<MarketCalendar, 13> calendars = {{
    {"Asia/Tokyo", tokyo_holidays, {}, hours({9, 0}, {15, 30}, {11, 30}, {12, 30})},
    {"Europe/London", london_holidays, london_exceptions, hours({8, 0}, {16, 30})},
    {"Europe/Berlin", frankfurt_holidays, frankfurt_exceptions, hours({9, 0}, {17, 30})},
    {"Europe/Paris", paris_holidays, paris_exceptions, hours({9, 0}, {17, 30})},
    {"Europe/Zurich", zurich_holidays, {}, hours({9, 0}, {17, 30})},
    {"Asia/Hong_Kong", hong_kong_holidays, hong_kong_exceptions, hours({9, 30}, {16, 0}, {12, 0}, {13, 0})},
    {"Asia/Shanghai", shanghai_holidays, {}, hours({9, 30}, {15, 0}, {11, 30}, {13, 0})},
    {"Asia/Seoul", seoul_holidays, seoul_exceptions, hours({9, 0}, {15, 30})},
    {"Asia/Taipei", taipei_holidays, {}, hours({9, 0}, {13, 30})},
    {"Asia/Singapore", singapore_holidays, singapore_exceptions, hours({9, 0}, {17, 0})},
    {"Australia/Sydney", sydney_holidays, sydney_exceptions, hours({10, 0}, {16, 0})},
    {"America/Toronto", toronto_holidays, toronto_exceptions, hours({9, 30}, {16, 0})},
    {"America/Sao_Paulo", sao_paulo_holidays, sao_paulo_exceptions, hours({10, 0}, {18, 0})},
}};

// Sub-sessions within an entry have to be in time order, since the day's open is taken from the
// first and its close from the last.
constexpr SubSession muhurat_2022[] = {{{18, 15}, {19, 15}}};
constexpr SubSession muhurat_2023[] = {{{18, 15}, {19, 15}}};
// Shared by the 2015, 2020 and 2025 budget dates. These are Saturdays, so the session needs an
// entry even though its hours are the same as the fallback's.
constexpr SubSession budget_day[] = {{{9, 15}, {15, 30}}};
// Two separate windows with a pause of an hour and a half between them; code that needs the pause
// has to read the sub-sessions, not the day's open and close.
constexpr SubSession special_2024_jan[] = {{{9, 15}, {10, 0}}, {{11, 30}, {12, 30}}};
constexpr SubSession special_2024_mar[] = {{{9, 15}, {10, 0}}, {{11, 30}, {12, 30}}};
constexpr SubSession special_2024_may[] = {{{9, 15}, {10, 0}}, {{11, 45}, {12, 40}}};
constexpr SubSession muhurat_2024[] = {{{18, 0}, {19, 0}}};
constexpr SubSession muhurat_2025[] = {{{13, 45}, {14, 45}}};
constexpr SubSession muhurat_2026[] = {{{14, 20}, {15, 30}}};

constexpr std::string_view muhurat = "Muhurat trading";
constexpr std::string_view budget = "Union Budget session";
constexpr std::string_view special = "Special session";

// Entries with empty sub-sessions have no listed hours, and special_session_of_date then answers
// 09:15-15:30. To tell a listed time from that fallback, look at subs through
// special_session_entry. Dates should be unique, as lookups stop at the first match.
const SpecialSession india_special[] = {
    {{2010, 11, 5}, muhurat, {}},
    {{2011, 10, 26}, muhurat, {}},
    {{2012, 11, 13}, muhurat, {}},
    {{2013, 11, 3}, muhurat, {}},
    {{2014, 10, 23}, muhurat, {}},
    {{2015, 2, 28}, budget, budget_day},
    {{2015, 11, 11}, muhurat, {}},
    {{2016, 10, 30}, muhurat, {}},
    {{2017, 10, 19}, muhurat, {}},
    {{2018, 11, 7}, muhurat, {}},
    {{2019, 10, 27}, muhurat, {}},
    {{2020, 2, 1}, budget, budget_day},
    {{2020, 11, 14}, muhurat, {}},
    {{2021, 11, 4}, muhurat, {}},
    {{2022, 10, 24}, muhurat, muhurat_2022},
    {{2023, 11, 12}, muhurat, muhurat_2023},
    {{2024, 1, 20}, special, special_2024_jan},
    {{2024, 3, 2}, special, special_2024_mar},
    {{2024, 5, 18}, special, special_2024_may},
    {{2024, 11, 1}, muhurat, muhurat_2024},
    {{2025, 2, 1}, budget, budget_day},
    {{2025, 10, 21}, muhurat, muhurat_2025},
    {{2026, 11, 8}, muhurat, muhurat_2026},
};

}  // namespace

// The index is not checked, so m has to be a table market; market_calendar makes that test before
// calling.
const MarketCalendar& table_calendar(Market m) { return calendars[static_cast<std::size_t>(m)]; }
// This span and the next view arrays that last as long as the program, so callers may keep them
// and pointers to their entries.
std::span<const Holiday> india_holiday_table() { return india_holidays_table; }
std::span<const SpecialSession> india_special_table() { return india_special; }

}  // namespace orv::core::detail

// The replay start date dialog's date rules: reading the typed date, the
// day's start and end in the chart's zone, and the month the calendar shows.
#pragma once

#include "app/dialogs/small_dialogs_state.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::app {

struct ChartSlot;
struct DialogEnv;
struct DialogsState;
struct NotesState;

// What a date start reads and posts to: whether the layout replay is on and
// its charts, the dialogs' pending start, the notices.
struct ReplayDateContext {
    DialogsState& dialogs;
    NotesState& notes;
    // The layout's replay is on (choosing its start or playing).
    bool layout_replay_on = false;
    // The active chart, and the layout's others (the active index's entry empty).
    const ChartSlot& active_slot;
    const std::vector<std::optional<ChartSlot>>& chart_slots;
    std::uint64_t active_chart_index = 0;
    // Whether every chart of the layout can replay (the layout replay's own test).
    std::function<bool()> layout_ready;
};

// YYYY-MM-DD after trimming; none for anything else or an impossible date.
std::optional<CivilDate> parse_iso_date(std::string_view text);
// 00:00 of the date and of the next day in the zone (ms); none when the date
// is after today, past year 9999, or a boundary does not exist in the zone.
std::optional<std::pair<std::int64_t, std::int64_t>> replay_day_bounds(const CivilDate& date, const CivilDate& today,
                                                                       std::string_view zone);
CivilDate today_in_zone(std::string_view zone, std::int64_t now_ms);
// "All charts · " and the zone's name ("chart time" when it has none).
std::string zone_caption(std::string_view zone);
// The first day of the month that holds `ms` in the zone.
CivilDate month_of(std::string_view zone, std::int64_t ms);
// The shown month (a first day) moved by `months`; unchanged past the dates a calendar can hold.
CivilDate move_month(const CivilDate& first, int months);
// Months after today's are never shown.
bool next_month_allowed(const CivilDate& shown, const CivilDate& today);
// Hands a chosen day to the layout replay's date start; false, with a notice,
// when the layout cannot replay (the dialog then stays open).
bool request_replay_from_date(const ReplayDateContext& cx, std::int64_t day_start, std::int64_t next_day_start);
// The dialog's body; true when a replay start was handed on.
bool go_to_date_body(GoToDateState& s, const ReplayDateContext& cx, DialogEnv& env);
// 0 Monday to 6 Sunday of the month's first day.
int weekday_offset(const CivilDate& first_of_month);
// The calendar's cells, seven to a row: the weekday heads "Mon" to "Sun",
// an empty text for each cell before day 1, then the day numbers.
std::vector<std::string> replay_day_cells(const CivilDate& first_of_month);

}  // namespace orv::app

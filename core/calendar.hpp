// Exchange calendars: which local dates a market trades, with which hours, and
// the names of its holidays. Table markets read built-in data (holiday lists
// for the years the exchanges publish); the U.S. follows rules for any year.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/markets.hpp"

namespace orv::core {

struct CivilDate {
    std::int16_t year = 1970;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    friend constexpr auto operator<=>(const CivilDate&, const CivilDate&) = default;
};

struct LocalTime {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    friend constexpr auto operator<=>(const LocalTime&, const LocalTime&) = default;
    constexpr int minutes() const { return hour * 60 + minute; }
};

struct LunchBreak {
    LocalTime start, end;
    friend constexpr bool operator==(const LunchBreak&, const LunchBreak&) = default;
};

struct SessionHours {
    LocalTime open, close;
    std::optional<LunchBreak> lunch;
    friend constexpr bool operator==(const SessionHours&, const SessionHours&) = default;
};

struct Holiday {
    CivilDate date;
    std::string_view name;  // may be empty
};

struct SessionException {
    CivilDate date;
    SessionHours hours;
};

struct MarketCalendar {
    std::string_view zone;
    std::span<const Holiday> holidays;             // sorted by date
    std::span<const SessionException> exceptions;  // sorted by date
    SessionHours regular;
};

struct SubSession {
    LocalTime start, end;
};

struct SpecialSession {
    CivilDate date;
    std::string_view name;
    std::span<const SubSession> subs;  // may be empty
};

// Open, close and name of a special session day.
struct SpecialSessionDay {
    LocalTime open, close;
    std::string_view name;
    friend constexpr bool operator==(const SpecialSessionDay&, const SpecialSessionDay&) = default;
};

inline constexpr std::string_view unnamed_holiday_text = "Market holiday";

// 1 (Monday) to 7 (Sunday).
unsigned weekday_of(CivilDate d);
bool is_valid_date(CivilDate d);
CivilDate add_days(CivilDate d, int days);
// Days since 1970-01-01.
std::int64_t day_number(CivilDate d);

// The calendar record of a table market; nullptr for the others.
const MarketCalendar* market_calendar(Market m);

// The day's hours, or nothing when the market is closed that day (table markets only).
std::optional<SessionHours> session_hours_on_date(Market m, CivilDate d);
// The holiday's name (possibly empty) when the date is in the market's table.
std::optional<std::string_view> is_market_holiday(Market m, CivilDate d);
// The name of the holiday on that date for any market; unnamed entries read "Market holiday".
std::optional<std::string_view> holiday_name_on_date(Market m, CivilDate d);

std::span<const Holiday> india_holidays();
std::span<const SpecialSession> india_special_sessions();
// The special session of a date (India only): first entry of that date.
const SpecialSession* special_session_entry(Market m, CivilDate d);
// Its open (first start), close (last end) and name; 09:15-15:30 when no hours are listed.
std::optional<SpecialSessionDay> special_session_of_date(Market m, CivilDate d);

// A short list of dates without allocation.
struct DateList {
    std::array<CivilDate, 3> items{};
    std::size_t count = 0;
    const CivilDate* begin() const { return items.data(); }
    const CivilDate* end() const { return items.data() + count; }
    std::size_t size() const { return count; }
    bool contains(CivilDate d) const;
};

// July 3 (Mon-Thu), the day after Thanksgiving, December 24 (Mon-Thu).
DateList us_early_close_days(int year);

// U.S. market holidays of a year, in rule order (at most ten).
struct HolidayList {
    std::array<Holiday, 10> items{};
    std::size_t count = 0;
    const Holiday* begin() const { return items.data(); }
    const Holiday* end() const { return items.data() + count; }
};
HolidayList us_holidays(int year);
// The same rules for one date, without building the year's lists (per-frame paths).
std::optional<std::string_view> us_holiday_on_date(CivilDate d);
bool is_us_early_close(CivilDate d);

// The n-th given weekday (1-7) of the month; n <= 0 asks for the last one.
// Nothing when the month has no such occurrence.
std::optional<CivilDate> nth_weekday_of_month(int year, unsigned month, unsigned weekday, int n);

// A Saturday moves to Friday, a Sunday to Monday.
CivilDate observed_holiday_date(CivilDate d);

// Gregorian Easter Sunday (anonymous computus).
CivilDate easter_sunday(int year);

namespace detail {
// The built-in calendar data.
const MarketCalendar& table_calendar(Market m);
std::span<const Holiday> india_holiday_table();
std::span<const SpecialSession> india_special_table();
}  // namespace detail

}  // namespace orv::core

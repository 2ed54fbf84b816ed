/*
 * Answers what a local date is to an exchange: its trading hours, its holiday, or its shortened or
 * special session. Dates are turned into the date library's day count for arithmetic and weekdays,
 * then back into CivilDate. Table markets are answered by binary search in built-in sorted lists,
 * India by scanning its own tables, and the U.S. by computing rules for the year asked. The U.S.
 * rules are written twice, once as a year's list and once as a test of a single date, so a change
 * to one has to be made in the other. No state is kept between calls.
 */
#include "core/calendar.hpp"

#include <date/date.h>

#include <algorithm>

namespace orv::core {
namespace {

// Does not check the date: a day past the month's end runs on, 30 February 2025 becoming 2 March.
// Use is_valid_date first where that matters.
date::sys_days to_sys(CivilDate d) {
    return date::sys_days(date::year{d.year} / date::month{d.month} / date::day{d.day});
}

CivilDate from_sys(date::sys_days s) {
    const date::year_month_day ymd(s);
    return {static_cast<std::int16_t>(int(ymd.year())), static_cast<std::uint8_t>(unsigned(ymd.month())),
            static_cast<std::uint8_t>(unsigned(ymd.day()))};
}

// The table has to be in ascending date order, or entries are missed. The result points into the
// table, at the first entry when a date is repeated.
template <class T>
const T* find_sorted(std::span<const T> table, CivilDate d) {
    auto it = std::lower_bound(table.begin(), table.end(), d, [](const T& e, CivilDate x) { return e.date < x; });
    // lower_bound stops at the first entry not before d, which may be a later date, so equality is
    // still tested.
    return it != table.end() && it->date == d ? &*it : nullptr;
}

}  // namespace

// ISO numbering puts Sunday at 7, which is why 6 and above means a weekend and 4 and below Monday
// to Thursday in the rules below.
unsigned weekday_of(CivilDate d) { return date::weekday(to_sys(d)).iso_encoding(); }

bool is_valid_date(CivilDate d) { return (date::year{d.year} / date::month{d.month} / date::day{d.day}).ok(); }

CivilDate add_days(CivilDate d, int days) { return from_sys(to_sys(d) + date::days{days}); }

std::int64_t day_number(CivilDate d) { return to_sys(d).time_since_epoch().count(); }

// The test has to come first: table_calendar uses the market as an array index without checking
// it.
const MarketCalendar* market_calendar(Market m) { return is_table_market(m) ? &detail::table_calendar(m) : nullptr; }

// No value stands both for a closed day and for a market without a table; market_calendar tells
// the two apart.
std::optional<SessionHours> session_hours_on_date(Market m, CivilDate d) {
    const MarketCalendar* cal = market_calendar(m);
    if (!cal) return std::nullopt;
    // Dated exceptions are looked up before weekends and holidays, so one can open a day that
    // would otherwise be closed. Its hours replace the regular ones whole, lunch break included.
    if (const auto* ex = find_sorted(cal->exceptions, d)) return ex->hours;
    if (weekday_of(d) >= 6) return std::nullopt;
    if (find_sorted(cal->holidays, d)) return std::nullopt;
    return cal->regular;
}

// An empty name inside the optional is still a holiday, so callers test the optional and not the
// text.
std::optional<std::string_view> is_market_holiday(Market m, CivilDate d) {
    const MarketCalendar* cal = market_calendar(m);
    if (!cal) return std::nullopt;
    if (const auto* h = find_sorted(cal->holidays, d)) return h->name;
    return std::nullopt;
}

std::optional<std::string_view> holiday_name_on_date(Market m, CivilDate d) {
    if (is_table_market(m)) {
        auto name = is_market_holiday(m, d);
        if (name && name->empty()) return unnamed_holiday_text;
        return name;
    }
    if (m == Market::UnitedStates) return us_holiday_on_date(d);
    if (m == Market::India) {
        for (const Holiday& h : india_holidays()) {
            if (h.date == d) return h.name;
        }
    }
    return std::nullopt;
}

std::span<const Holiday> india_holidays() { return detail::india_holiday_table(); }
std::span<const SpecialSession> india_special_sessions() { return detail::india_special_table(); }

const SpecialSession* special_session_entry(Market m, CivilDate d) {
    if (m != Market::India) return nullptr;
    for (const SpecialSession& s : india_special_sessions()) {
        if (s.date == d) return &s;
    }
    return nullptr;
}

std::optional<SpecialSessionDay> special_session_of_date(Market m, CivilDate d) {
    const SpecialSession* s = special_session_entry(m, d);
    if (!s) return std::nullopt;
    // front and back are undefined on an empty span, so an entry without hours has to leave here.
    if (s->subs.empty()) return SpecialSessionDay{{9, 15}, {15, 30}, s->name};
    // Gaps between sub-sessions are not shown: 09:15-10:00 and 11:30-12:30 give 09:15 to 12:30.
    return SpecialSessionDay{s->subs.front().start, s->subs.back().end, s->name};
}

bool DateList::contains(CivilDate d) const { return std::find(begin(), end(), d) != end(); }

DateList us_early_close_days(int year) {
    DateList out;
    const auto y = static_cast<std::int16_t>(year);
    // A Friday is left out because 4 July is then a Saturday and the 3rd is the observed holiday
    // itself, as in 2026. December 24 follows the same reasoning. At most three dates are added,
    // which is all the array holds.
    if (CivilDate jul3{y, 7, 3}; weekday_of(jul3) <= 4) out.items[out.count++] = jul3;
    if (auto thanksgiving = nth_weekday_of_month(year, 11, 4, 4)) out.items[out.count++] = add_days(*thanksgiving, 1);
    if (CivilDate dec24{y, 12, 24}; weekday_of(dec24) <= 4) out.items[out.count++] = dec24;
    return out;
}

std::optional<CivilDate> nth_weekday_of_month(int year, unsigned month, unsigned weekday, int n) {
    if (month < 1 || month > 12 || weekday < 1 || weekday > 7) return std::nullopt;
    const auto y = static_cast<std::int16_t>(year);
    const auto m = static_cast<std::uint8_t>(month);
    const unsigned length = unsigned((date::year{year} / date::month{month} / date::last).day());
    unsigned day;
    if (n <= 0) {
        const unsigned last_wd = weekday_of({y, m, static_cast<std::uint8_t>(length)});
        // Steps back from the month's last day. For the last Monday of May 2025 the 31st is a
        // Saturday, (6 + 7 - 1) % 7 = 5, giving the 26th. The added 7 keeps the unsigned
        // subtraction from wrapping.
        day = length - (last_wd + 7 - weekday) % 7;
    } else {
        const unsigned first_wd = weekday_of({y, m, 1});
        // For the fourth Thursday of November 2025 the 1st is a Saturday, so 1 + (4 + 7 - 6) % 7 +
        // 21 = 27.
        day = 1 + (weekday + 7 - first_wd) % 7 + 7 * (static_cast<unsigned>(n) - 1);
        // n is bounded as well as the day, since a huge n could wrap the product back into the
        // month.
        if (n > 5 || day > length) return std::nullopt;
    }
    return CivilDate{y, m, static_cast<std::uint8_t>(day)};
}

// The result can leave the year: 1 January on a Saturday gives 31 December. The New Year's rules
// below therefore do not use it.
CivilDate observed_holiday_date(CivilDate d) {
    switch (weekday_of(d)) {
        case 6: return add_days(d, -1);
        case 7: return add_days(d, 1);
        default: return d;
    }
}

CivilDate easter_sunday(int y) {
    // Floored division keeps the formula total for years before 1.
    auto div = [](int p, int q) { return p / q - ((p % q != 0) && ((p < 0) != (q < 0))); };
    // With a positive q the result is never negative: mod(-1, 19) is 18, where % gives -1.
    auto mod = [&](int p, int q) { return p - q * div(p, q); };
    const int a = mod(y, 19), b = div(y, 100), c = mod(y, 100), d = div(b, 4), e = mod(b, 4);
    const int f = div(b + 8, 25), g = div(b - f + 1, 3);
    const int h = mod(19 * a + b - d - g + 15, 30), i = div(c, 4), k = mod(c, 4);
    const int l = mod(32 + 2 * e + 2 * i - h - k, 7);
    const int m = div(a + 11 * h + 22 * l, 451);
    // Packs month and day into one number. For 2025, h = 23, l = 6 and m = 0 give t = 143; 143 /
    // 31 = 4 and 143 % 31 + 1 = 20, so 20 April.
    const int t = h + l - 7 * m + 114;
    return {static_cast<std::int16_t>(y), static_cast<std::uint8_t>(t / 31), static_cast<std::uint8_t>(t % 31 + 1)};
}

std::optional<std::string_view> us_holiday_on_date(CivilDate d) {
    // Only the rules of the date's month can match; each rule's date stays in its month.
    auto is = [&](std::optional<CivilDate> rule) { return rule && *rule == d; };
    const int y = d.year;
    switch (d.month) {
        case 1:
            if (d.day == 1 && weekday_of(d) <= 5) return "New Year's Day";
            // A Sunday 1 January is observed on Monday the 2nd; a Saturday one has no observed day
            // in either year.
            if (d.day == 2 && weekday_of(d) == 1) return "New Year's Day";
            if (is(nth_weekday_of_month(y, 1, 1, 3))) return "Martin Luther King Jr. Day";
            return std::nullopt;
        case 2:
            return is(nth_weekday_of_month(y, 2, 1, 3)) ? std::optional<std::string_view>("Washington's Birthday")
                                                        : std::nullopt;
        case 3:
        // Both months are needed because Good Friday can fall in March or April.
        case 4: {
            const CivilDate easter = easter_sunday(y);
            if (is_valid_date(easter) && add_days(easter, -2) == d) return "Good Friday";
            return std::nullopt;
        }
        case 5:
            return is(nth_weekday_of_month(y, 5, 1, 0)) ? std::optional<std::string_view>("Memorial Day")
                                                        : std::nullopt;
        case 6:
            if (y > 2021 && observed_holiday_date({d.year, 6, 19}) == d) return "Juneteenth";
            return std::nullopt;
        case 7:
            if (observed_holiday_date({d.year, 7, 4}) == d) return "Independence Day";
            return std::nullopt;
        case 9:
            return is(nth_weekday_of_month(y, 9, 1, 1)) ? std::optional<std::string_view>("Labor Day") : std::nullopt;
        case 11:
            return is(nth_weekday_of_month(y, 11, 4, 4)) ? std::optional<std::string_view>("Thanksgiving Day")
                                                         : std::nullopt;
        case 12:
            if (observed_holiday_date({d.year, 12, 25}) == d) return "Christmas Day";
            return std::nullopt;
        default: return std::nullopt;
    }
}

// Has to agree with us_early_close_days, which lists the same three days.
bool is_us_early_close(CivilDate d) {
    switch (d.month) {
        case 7: return d.day == 3 && weekday_of(d) <= 4;
        case 11: {
            const auto thanksgiving = nth_weekday_of_month(d.year, 11, 4, 4);
            return thanksgiving && add_days(*thanksgiving, 1) == d;
        }
        case 12: return d.day == 24 && weekday_of(d) <= 4;
        default: return false;
    }
}

// Ten rules fill the ten slots exactly in a year such as 2023, and add does not check for room, so
// another rule needs a larger array in HolidayList.
HolidayList us_holidays(int year) {
    HolidayList out;
    const auto y = static_cast<std::int16_t>(year);
    auto add = [&](std::optional<CivilDate> d, std::string_view name) {
        if (d) out.items[out.count++] = Holiday{*d, name};
    };
    const CivilDate jan1{y, 1, 1};
    switch (weekday_of(jan1)) {
        case 6: break;  // observed on the last day of the year before, which the exchange keeps open
        case 7: add(CivilDate{y, 1, 2}, "New Year's Day"); break;
        default: add(jan1, "New Year's Day");
    }
    add(nth_weekday_of_month(year, 1, 1, 3), "Martin Luther King Jr. Day");
    add(nth_weekday_of_month(year, 2, 1, 3), "Washington's Birthday");
    if (const CivilDate easter = easter_sunday(year); is_valid_date(easter)) add(add_days(easter, -2), "Good Friday");
    add(nth_weekday_of_month(year, 5, 1, 0), "Memorial Day");
    if (year > 2021) add(observed_holiday_date({y, 6, 19}), "Juneteenth");
    add(observed_holiday_date({y, 7, 4}), "Independence Day");
    add(nth_weekday_of_month(year, 9, 1, 1), "Labor Day");
    add(nth_weekday_of_month(year, 11, 4, 4), "Thanksgiving Day");
    add(observed_holiday_date({y, 12, 25}), "Christmas Day");
    return out;
}

}  // namespace orv::core

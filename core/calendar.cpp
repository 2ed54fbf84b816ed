#include "core/calendar.hpp"

#include <date/date.h>

#include <algorithm>

namespace orv::core {
namespace {

date::sys_days to_sys(CivilDate d) {
    return date::sys_days(date::year{d.year} / date::month{d.month} / date::day{d.day});
}

CivilDate from_sys(date::sys_days s) {
    const date::year_month_day ymd(s);
    return {static_cast<std::int16_t>(int(ymd.year())), static_cast<std::uint8_t>(unsigned(ymd.month())),
            static_cast<std::uint8_t>(unsigned(ymd.day()))};
}

template <class T>
const T* find_sorted(std::span<const T> table, CivilDate d) {
    auto it = std::lower_bound(table.begin(), table.end(), d, [](const T& e, CivilDate x) { return e.date < x; });
    return it != table.end() && it->date == d ? &*it : nullptr;
}

}  // namespace

unsigned weekday_of(CivilDate d) { return date::weekday(to_sys(d)).iso_encoding(); }

bool is_valid_date(CivilDate d) {
    return (date::year{d.year} / date::month{d.month} / date::day{d.day}).ok();
}

CivilDate add_days(CivilDate d, int days) { return from_sys(to_sys(d) + date::days{days}); }

std::int64_t day_number(CivilDate d) { return to_sys(d).time_since_epoch().count(); }

CivilDate date_of_day_number(std::int64_t days) { return from_sys(date::sys_days(date::days(days))); }

const MarketCalendar* market_calendar(Market m) {
    return is_table_market(m) ? &detail::table_calendar(m) : nullptr;
}

std::optional<SessionHours> session_hours_on_date(Market m, CivilDate d) {
    const MarketCalendar* cal = market_calendar(m);
    if (!cal) return std::nullopt;
    if (const auto* ex = find_sorted(cal->exceptions, d)) return ex->hours;
    if (weekday_of(d) >= 6) return std::nullopt;
    if (find_sorted(cal->holidays, d)) return std::nullopt;
    return cal->regular;
}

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
    if (m == Market::UnitedStates) {
        for (const Holiday& h : us_holidays(d.year)) {
            if (h.date == d) return h.name;
        }
        return std::nullopt;
    }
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
    if (s->subs.empty()) return SpecialSessionDay{{9, 15}, {15, 30}, s->name};
    return SpecialSessionDay{s->subs.front().start, s->subs.back().end, s->name};
}

bool DateList::contains(CivilDate d) const { return std::find(begin(), end(), d) != end(); }

DateList us_early_close_days(int year) {
    DateList out;
    const auto y = static_cast<std::int16_t>(year);
    if (CivilDate jul3{y, 7, 3}; weekday_of(jul3) <= 4) out.items[out.count++] = jul3;
    if (auto thanksgiving = nth_weekday_of_month(year, 11, 4, 4)) out.items[out.count++] = add_days(*thanksgiving, 1);
    if (CivilDate dec24{y, 12, 24}; weekday_of(dec24) <= 4) out.items[out.count++] = dec24;
    return out;
}

std::optional<CivilDate> nth_weekday_of_month(int year, unsigned month, unsigned weekday, int n) {
    if (month < 1 || month > 12 || weekday < 1 || weekday > 7) return std::nullopt;
    const auto wd = date::weekday(weekday % 7);  // 7 (Sunday) is 0 here
    const date::year y{year};
    const date::month mo{month};
    date::year_month_day ymd;
    if (n <= 0) {
        ymd = date::year_month_day(date::sys_days(y / mo / wd[date::last]));
    } else {
        const auto wdi = y / mo / wd[static_cast<unsigned>(n)];
        if (n > 5 || !wdi.ok()) return std::nullopt;
        ymd = date::year_month_day(date::sys_days(wdi));
    }
    return from_sys(date::sys_days(ymd));
}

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
    auto mod = [&](int p, int q) { return p - q * div(p, q); };
    const int a = mod(y, 19), b = div(y, 100), c = mod(y, 100), d = div(b, 4), e = mod(b, 4);
    const int f = div(b + 8, 25), g = div(b - f + 1, 3);
    const int h = mod(19 * a + b - d - g + 15, 30), i = div(c, 4), k = mod(c, 4);
    const int l = mod(32 + 2 * e + 2 * i - h - k, 7);
    const int m = div(a + 11 * h + 22 * l, 451);
    const int t = h + l - 7 * m + 114;
    return {static_cast<std::int16_t>(y), static_cast<std::uint8_t>(t / 31), static_cast<std::uint8_t>(t % 31 + 1)};
}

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

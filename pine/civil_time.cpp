/*
 * Turns instants into local dates and back, and builds week numbers, period starts, timeframe
 * steps and session tests on those conversions. An instant gets its offset from offset_at and is
 * split into fields by civil_time_at; a local day or month worked out from them returns through
 * local_to_instant. Instants and local times are both plain millisecond counts, so only the offset
 * tells them apart. Where the zone database throws, offset_at and local_to_instant give none, and
 * period_start and add_timeframe then hand back t unchanged. The last zone text parsed is kept per
 * thread.
 */
#include "pine/civil_time.hpp"

#include <date/tz.h>

#include <charconv>
#include <cmath>

#include "base/text.hpp"
#include "core/markets.hpp"
#include "core/zone_rules.hpp"
#include "pine/timeframe_text.hpp"

namespace orv::pine {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// Rounds towards minus infinity, where plain division rounds towards zero and would put times
// before 1970 in the wrong day: floor_div(-1, kDayMs) is -1, not 0. b must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// For a positive b the result lies in 0 ... b - 1 even when a is negative: floor_mod(-1, 12) is
// 11, which keeps month numbers in range.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

// The local times the zone database is asked about stay a little inside its reach.
constexpr std::int64_t kLocalSlackMs = 3 * kDayMs;

bool local_in_reach(std::int64_t local_ms) {
    return local_ms >= series::kMinDatedMs - kLocalSlackMs && local_ms <= series::kMaxDatedMs + kLocalSlackMs;
}

// A whole decimal integer with an optional sign and nothing else.
std::optional<std::int64_t> parse_signed(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    // A sign alone is no number.
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    // Reading into an unsigned type makes from_chars refuse a second sign, so "+-5" fails; the
    // pointer test refuses anything after the digits.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    // The bound keeps both the cast and the negation from overflowing; the most negative 64-bit
    // value is refused with it.
    if (v > std::uint64_t(INT64_MAX)) return std::nullopt;
    return neg ? -std::int64_t(v) : std::int64_t(v);
}

std::int64_t local_midnight_ms(std::int64_t days) { return days * kDayMs; }

}  // namespace

namespace {

std::optional<TimeZone> parse_timezone_text(std::string_view t);

}  // namespace

std::optional<TimeZone> parse_timezone_arg(std::string_view text) {
    // Scripts pass the same zone text on every bar; a failed database look-up
    // costs an exception, so the last answer is kept per thread.
    thread_local std::string last_text;
    // Holds a failed parse too, as an empty optional, so a bad text is not looked up again on the
    // next bar.
    thread_local std::optional<TimeZone> last_zone;
    thread_local bool has_last = false;
    const std::string_view t = base::trim(text);
    // Without has_last, an empty text on a thread's first call would match the initial last_text
    // and never be parsed.
    if (has_last && t == last_text) return last_zone;
    last_zone = parse_timezone_text(t);
    last_text.assign(t);
    has_last = true;
    return last_zone;
}

namespace {

std::optional<TimeZone> parse_timezone_text(std::string_view t) {
    // A name the database knows wins over the offset reading below.
    if (const auto* z = core::find_zone(t)) return TimeZone::named(z);
    if (t.size() < 3 || !(t.starts_with("GMT") || t.starts_with("UTC"))) return std::nullopt;
    std::string_view rest = t.substr(3);
    if (rest.empty()) return TimeZone::utc();
    // The first character alone decides the direction, and no sign means east of UTC. The signs
    // are then stripped, so the hours are read without one.
    const bool negative = rest[0] == '-';
    while (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.remove_prefix(1);
    std::string_view hours_text = rest;
    std::string_view minutes_text;
    bool has_minutes = false;
    // "UTC+5:30" splits into 5 and 30. Without a colon all the digits are hours, so "UTC+530"
    // means 530 hours and fails the range test below.
    if (auto colon = rest.find(':'); colon != std::string_view::npos) {
        hours_text = rest.substr(0, colon);
        minutes_text = rest.substr(colon + 1);
        has_minutes = true;
    }
    auto hours = parse_signed(hours_text);
    if (!hours) return std::nullopt;
    std::int64_t minutes = 0;
    if (has_minutes) {
        auto m = parse_signed(minutes_text);
        if (!m) return std::nullopt;
        minutes = *m;
    }
    // Hours may be any 64-bit count, so the product needs 128 bits. The sign is applied to the
    // sum, not to the hours alone: "UTC-5:30" gives 5 * 3600 + 30 * 60 = 19800, then -19800.
    __int128 offset = __int128(*hours) * 3600 + __int128(minutes) * 60;
    if (negative) offset = -offset;
    // Must come before the narrowing to 32 bits, which would otherwise cut a huge offset down to a
    // plausible one.
    if (offset > kMaxFixedOffset || offset < -kMaxFixedOffset) return std::nullopt;
    if (offset == 0) return TimeZone::utc();
    return TimeZone::fixed(std::int32_t(offset));
}

}  // namespace

std::optional<std::int32_t> offset_at(const TimeZone& zone, std::int64_t t) {
    // A fixed offset holds at every instant, so it needs no range test.
    if (!zone.iana) return zone.fixed_seconds;
    if (!local_in_reach(t)) return std::nullopt;
    try {
        // Rounding down keeps an instant just before a transition on its own side: -1 ms belongs
        // to second -1, not 0.
        const date::sys_seconds s{std::chrono::seconds{floor_div(t, 1000)}};
        return std::int32_t(core::zone_info(*zone.iana, s).offset.count());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string zone_abbreviation(const TimeZone& zone, std::int64_t t) {
    if (zone.iana && local_in_reach(t)) {
        try {
            const date::sys_seconds s{std::chrono::seconds{floor_div(t, 1000)}};
            return core::zone_info(*zone.iana, s).abbrev;
        } catch (const std::exception&) {}
    }
    // A named zone whose look-up failed or was out of reach also arrives here; its fixed_seconds
    // is 0, so it reads "UTC".
    if (zone.fixed_seconds == 0) return "UTC";
    std::int32_t off = zone.fixed_seconds;
    std::string out = off < 0 ? "-" : "+";
    off = off < 0 ? -off : off;
    // Seconds are dropped: 19800 gives "+0530" and -12600 gives "-0330". An offset within
    // kMaxFixedOffset has at most 25 hours, so two digits are enough.
    int h = off / 3600, m = (off % 3600) / 60;
    out += char('0' + h / 10);
    out += char('0' + h % 10);
    out += char('0' + m / 10);
    out += char('0' + m % 10);
    return out;
}

// month must be 1 ... 12; it indexes the table unchecked. February is answered before the table is
// read.
unsigned days_in_month(std::int64_t year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) return series::is_leap_year(year) ? 29 : 28;
    return kDays[month - 1];
}

std::optional<CivilTime> civil_time_at(const TimeZone& zone, std::int64_t t) {
    if (!series::has_civil_date(t)) return std::nullopt;
    auto off = offset_at(zone, t);
    if (!off) return std::nullopt;
    const std::int64_t local = t + std::int64_t(*off) * 1000;
    CivilTime c;
    // Rounding down keeps in_day within 0 ... kDayMs - 1. At t = -1 in UTC, days is -1 and in_day
    // 86,399,999, which is 23:59:59.999 on 31 December 1969.
    c.days = floor_div(local, kDayMs);
    const std::int64_t in_day = local - c.days * kDayMs;
    const series::CivilDate d = series::civil_from_days(c.days);
    c.year = d.year;
    c.month = d.month;
    c.day = d.day;
    c.hour = unsigned(in_day / 3'600'000);
    c.minute = unsigned(in_day / 60'000 % 60);
    c.second = unsigned(in_day / 1000 % 60);
    c.millisecond = unsigned(in_day % 1000);
    c.offset = *off;
    return c;
}

std::optional<std::int64_t> local_to_instant(const TimeZone& zone, std::int64_t local_ms) {
    if (!local_in_reach(local_ms)) return std::nullopt;
    std::int64_t offset = zone.fixed_seconds;
    if (zone.iana) {
        try {
            const date::local_seconds s{std::chrono::seconds{floor_div(local_ms, 1000)}};
            // In a gap and in an overlap alike, `first` holds the offset in force
            // before the transition: after the gap, or the earlier of the two instants.
            offset = core::zone_local_info(*zone.iana, s).first.offset.count();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    const std::int64_t t = local_ms - offset * 1000;
    // The local test above allows some slack, so the instant itself is checked against the dated
    // range.
    if (!series::has_civil_date(t)) return std::nullopt;
    return t;
}

unsigned iso_week_number(std::int64_t days) {
    const series::CivilDate d = series::civil_from_days(days);
    // Week one is the week holding 4 January; this gives the day number of its Monday.
    auto week_one = [](std::int64_t y) {
        const std::int64_t jan4 = series::days_from_civil(y, 1, 4);
        return jan4 - (iso_weekday(jan4) - 1);
    };
    std::int64_t base = week_one(d.year);
    // Early January can belong to the old year's last week. 1 January 2021 comes before Monday 4
    // January, so it counts from 30 December 2019: 368 days on, 368 / 7 + 1 = 53.
    if (days < base) {
        base = week_one(d.year - 1);
    } else if (d.month == 12 && d.day > 28 && d.year <= 9998) {
        // The next year's week one starts on 29 December at the earliest, so earlier days skip
        // this test. 30 December 2024 is itself that Monday and gets week 1.
        const std::int64_t next = week_one(d.year + 1);
        if (days >= next) base = next;
    }
    return unsigned((days - base) / 7 + 1);
}

std::int64_t period_start(std::uint32_t count, core::TimeUnit unit, std::int64_t t, const TimeZone& zone) {
    using core::TimeUnit;
    if (!series::has_civil_date(t)) return t;
    auto civil = civil_time_at(zone, t);
    if (!civil) return t;
    const std::int64_t offset_ms = std::int64_t(civil->offset) * 1000;
    switch (unit) {
        case TimeUnit::Second:
        case TimeUnit::Minute:
        case TimeUnit::Hour: {
            // Periods are counted from local midnight of 1 January 1970. Four hours at +05:30 with
            // t = 0: local 19,800,000 rounds down to 14,400,000, which is 04:00 local, or instant
            // -5,400,000.
            const std::int64_t len = std::int64_t(count) * core::unit_ms(unit);
            return floor_div(t + offset_ms, len) * len - offset_ms;
        }
        case TimeUnit::Day: {
            auto midnight = local_to_instant(zone, local_midnight_ms(civil->days));
            if (count < 2) return midnight ? *midnight : t;
            const std::int64_t m = midnight ? *midnight : t;
            const std::int64_t d = floor_div(m + offset_ms, kDayMs);
            // Longer day periods are blocks counted from day 0, not from the start of a month or
            // year: with count 3, day 10 belongs to the block starting on day 9.
            return floor_div(d, count) * std::int64_t(count) * kDayMs - offset_ms;
        }
        case TimeUnit::Week: {
            const std::int64_t monday = civil->days - (iso_weekday(civil->days) - 1);
            auto start = local_to_instant(zone, local_midnight_ms(monday));
            return start ? *start : t;
        }
        case TimeUnit::Month: {
            // Months are numbered from year 0 so that multiples of count line up with January when
            // count divides 12. May 2024 with count 3: 24292 rounds down to 24291, which is April
            // 2024.
            const std::int64_t k = civil->year * 12 + (civil->month - 1);
            const std::int64_t k2 = floor_div(k, count) * std::int64_t(count);
            const std::int64_t y = floor_div(k2, 12);
            const unsigned m = unsigned(floor_mod(k2, 12)) + 1;
            if (y < -9999 || y > 9999) return t;
            auto start = local_to_instant(zone, local_midnight_ms(series::days_from_civil(y, m, 1)));
            return start ? *start : t;
        }
    }
    return t;
}

std::int64_t add_timeframe(std::uint32_t count, core::TimeUnit unit, std::int64_t t, const TimeZone& zone) {
    // Days and weeks are added as fixed lengths here, so the local hour can move across a clock
    // change; only months follow the calendar.
    if (unit != core::TimeUnit::Month) {
        // count x length stays below 2^62; only the sum can overflow, and it saturates
        // rather than wrapping round to a time long past.
        std::int64_t r = 0;
        return __builtin_add_overflow(t, std::int64_t(count) * core::unit_ms(unit), &r) ? INT64_MAX : r;
    }
    // A failed month step returns t itself, so a caller stepping in a loop can't count on the
    // result being later.
    if (!series::has_civil_date(t) || count > 239'976) return t;
    auto c = civil_time_at(zone, t);
    if (!c) return t;
    const std::int64_t k = c->year * 12 + (c->month - 1) + std::int64_t(count);
    const std::int64_t y = floor_div(k, 12);
    const unsigned m = unsigned(floor_mod(k, 12)) + 1;
    if (y < -9999 || y > 9999) return t;
    // The day is cut to the target month's length: 31 January 2023 plus one month is 28 February.
    const unsigned d = std::min(c->day, days_in_month(y, m));
    const std::int64_t time_of_day =
        ((std::int64_t(c->hour) * 60 + c->minute) * 60 + c->second) * 1000 + c->millisecond;
    auto out = local_to_instant(zone, series::days_from_civil(y, m, d) * kDayMs + time_of_day);
    return out ? *out : t;
}

std::string timeframe_text(std::uint32_t count, core::TimeUnit unit, std::uint8_t version) {
    using core::TimeUnit;
    const std::string n = std::to_string(count);
    switch (unit) {
        case TimeUnit::Second: return n + "S";
        case TimeUnit::Minute: return n;
        // Hours are written as minutes, so 4 hours give "240"; the 64-bit product keeps a large
        // count from wrapping.
        case TimeUnit::Hour: return std::to_string(std::uint64_t(count) * 60);
        case TimeUnit::Day: return count == 1 && version < 6 ? "D" : n + "D";
        case TimeUnit::Week: return count == 1 && version < 6 ? "W" : n + "W";
        case TimeUnit::Month: return count == 1 && version < 6 ? "M" : n + "M";
    }
    return n;
}

namespace {

// HHMM, each half read as a two-character signed integer.
std::optional<int> read_hhmm(std::string_view s) {
    s = base::trim(s);
    if (s.size() != 4) return std::nullopt;
    auto hh = parse_signed(s.substr(0, 2));
    auto mm = parse_signed(s.substr(2, 2));
    if (!hh || !mm) return std::nullopt;
    // "0930" gives 570. "2400" gives 1440, later than every minute of the day, so a range ending
    // there runs to midnight.
    return int(*hh * 60 + *mm);
}

}  // namespace

bool in_session(std::string_view session, std::int64_t t, const TimeZone& zone) {
    auto c = civil_time_at(zone, t);
    if (!c) return false;
    std::string_view range = session;
    if (auto colon = session.find(':'); colon != std::string_view::npos) {
        range = session.substr(0, colon);
        // Session days run from 1 for Sunday to 7 for Saturday: ISO Sunday 7 becomes 7 % 7 + 1 =
        // 1, Monday 2. The day tested is the local date of t.
        const char pine_day = char('0' + iso_weekday(c->days) % 7 + 1);
        if (session.substr(colon + 1).find(pine_day) == std::string_view::npos) return false;
    }
    auto dash = range.find('-');
    if (dash == std::string_view::npos) return true;
    auto start = read_hhmm(range.substr(0, dash));
    auto end = read_hhmm(range.substr(dash + 1));
    // Hours that can't be read restrict nothing, just as a range without a dash; the day test
    // above has already applied.
    if (!start || !end) return true;
    const int m = int(c->hour * 60 + c->minute);
    // A start after the end runs over midnight: with 1700-0900, minute 1200 passes the first test
    // and minute 300 the second. In both forms the end minute is outside.
    if (*start > *end) return m >= *start || m < *end;
    return *start <= m && m < *end;
}

}  // namespace orv::pine

/*
 * Reads a POSIX TZ rule and works out which offset holds at an instant. parse_posix_tz walks the
 * text once with a Cursor and gives up at the first part that does not fit. posix_period turns the
 * rule's two days into UTC instants for the five years around the one asked for, sorts them, drops
 * those that change nothing, and returns the stretch that holds the instant.
 */
#include "core/posix_tz.hpp"

#include <date/date.h>

#include <algorithm>
#include <array>
#include <limits>

namespace orv::core {
namespace {

constexpr std::int64_t kDaySeconds = 86'400;

// Keeps a position in a text it does not own. A failed read may leave the position moved, so the
// callers give up instead of trying another form.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}
    bool done() const { return at_ == text_.size(); }
    char peek() const { return done() ? '\0' : text_[at_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    // Up to `most` digits as a number; none when there is no digit.
    std::optional<int> number(int most) {
        int value = 0, count = 0;
        while (count < most && peek() >= '0' && peek() <= '9') {
            value = value * 10 + (text_[at_++] - '0');
            ++count;
        }
        if (count == 0) return std::nullopt;
        return value;
    }
    // A name: three or more letters, or any text of letters, digits and
    // signs between '<' and '>' ("<+0530>").
    std::optional<std::string> abbrev() {
        const std::size_t from = at_;
        if (take('<')) {
            while (!done() && peek() != '>') {
                const char c = peek();
                const bool ok =
                    (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-';
                if (!ok) return std::nullopt;
                ++at_;
            }
            const std::string name(text_.substr(from + 1, at_ - from - 1));
            // The minimum counts what stands between the brackets, so <+05> passes and <+5> does
            // not.
            if (!take('>') || name.size() < 3) return std::nullopt;
            return name;
        }
        while ((peek() >= 'A' && peek() <= 'Z') || (peek() >= 'a' && peek() <= 'z')) ++at_;
        if (at_ - from < 3) return std::nullopt;
        return std::string(text_.substr(from, at_ - from));
    }
    // [+-]hh[:mm[:ss]] in seconds, hours up to `max_hours`.
    std::optional<std::int32_t> clock(int max_hours) {
        const bool negative = take('-');
        if (!negative) take('+');
        // Three digits are read so that a change time of 167 hours fits; max_hours holds zone
        // offsets to 24.
        const auto h = number(3);
        if (!h || *h > max_hours) return std::nullopt;
        int m = 0, s = 0;
        if (take(':')) {
            const auto mm = number(2);
            if (!mm || *mm > 59) return std::nullopt;
            m = *mm;
            if (take(':')) {
                const auto ss = number(2);
                if (!ss || *ss > 59) return std::nullopt;
                s = *ss;
            }
        }
        const std::int32_t total = *h * 3600 + m * 60 + s;
        return negative ? -total : total;
    }
    bool starts_clock() const {
        const char c = peek();
        return c == '+' || c == '-' || (c >= '0' && c <= '9');
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

std::optional<PosixDay> read_day(Cursor& c) {
    PosixDay d;
    if (c.take('J')) {
        const auto n = c.number(3);
        if (!n || *n < 1 || *n > 365) return std::nullopt;
        d.form = PosixDay::Form::Julian;
        d.n = *n;
    } else if (c.take('M')) {
        const auto m = c.number(2);
        if (!m || *m < 1 || *m > 12 || !c.take('.')) return std::nullopt;
        const auto w = c.number(1);
        if (!w || *w < 1 || *w > 5 || !c.take('.')) return std::nullopt;
        const auto wd = c.number(1);
        if (!wd || *wd > 6) return std::nullopt;
        d.form = PosixDay::Form::MonthWeek;
        d.month = *m;
        d.week = *w;
        d.weekday = *wd;
    } else {
        const auto n = c.number(3);
        if (!n || *n > 365) return std::nullopt;
        d.form = PosixDay::Form::Zero;
        d.n = *n;
    }
    if (c.take('/')) {
        // Times past 24 hours and below zero, as zone files write them.
        const auto t = c.clock(167);
        if (!t) return std::nullopt;
        d.time = *t;
    }
    return d;
}

std::int64_t days_of(std::int64_t y, unsigned m, unsigned d) {
    return date::sys_days{date::year{int(y)} / date::month{m} / date::day{d}}.time_since_epoch().count();
}

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The day number (since 1970) the rule's day falls on in year `y`.
std::int64_t day_in_year(const PosixDay& d, std::int64_t y) {
    const std::int64_t jan1 = days_of(y, 1, 1);
    switch (d.form) {
        // J60 is March 1 in every year. In 2024 February 29 comes before it, so the extra day
        // makes it January 1 plus 60 days instead of 59.
        case PosixDay::Form::Julian: return jan1 + d.n - 1 + (leap(y) && d.n >= 60 ? 1 : 0);
        // In a year of 365 days, n = 365 is January 1 of the next year.
        case PosixDay::Form::Zero: return jan1 + d.n;
        case PosixDay::Form::MonthWeek: break;
    }
    const std::int64_t first = days_of(y, unsigned(d.month), 1);
    const std::int64_t next = d.month == 12 ? days_of(y + 1, 1, 1) : days_of(y, unsigned(d.month + 1), 1);
    const int first_weekday = int(((first + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    // For M3.2.0 in 2024, March 1 is a Friday (5), so the first Sunday is (0 - 5 + 7) % 7 = 2 days
    // later, and week 2 adds 7: March 10. Week 5 can run into the next month; the loop below
    // brings it back to the last such weekday.
    std::int64_t day = first + (d.weekday - first_weekday + 7) % 7 + 7 * (d.week - 1);
    while (day >= next) day -= 7;
    return day;
}

struct Change {
    std::int64_t at;
    bool dst;
};

}  // namespace

std::optional<PosixTz> parse_posix_tz(std::string_view text) {
    Cursor c(text);
    PosixTz z;
    auto std_name = c.abbrev();
    if (!std_name) return std::nullopt;
    const auto std_west = c.clock(24);
    if (!std_west) return std::nullopt;
    z.std_abbrev = std::move(*std_name);
    // The sign turns here from west to east: <+0530>-5:30 reads as -19800 and is kept as 19800.
    z.std_offset = -*std_west;
    if (c.done()) return z;
    auto dst_name = c.abbrev();
    if (!dst_name) return std::nullopt;
    z.has_dst = true;
    z.dst_abbrev = std::move(*dst_name);
    // Daylight time without an offset of its own is one hour ahead of standard time.
    z.dst_offset = z.std_offset + 3600;
    if (c.starts_clock()) {
        const auto dst_west = c.clock(24);
        if (!dst_west) return std::nullopt;
        z.dst_offset = -*dst_west;
    }
    if (c.done()) {
        // The second Sunday of March and the first Sunday of November, both at 02:00 local time.
        z.dst_start = PosixDay{PosixDay::Form::MonthWeek, 0, 3, 2, 0, 7200};
        z.dst_end = PosixDay{PosixDay::Form::MonthWeek, 0, 11, 1, 0, 7200};
        return z;
    }
    if (!c.take(',')) return std::nullopt;
    const auto start = read_day(c);
    if (!start || !c.take(',')) return std::nullopt;
    const auto end = read_day(c);
    if (!end || !c.done()) return std::nullopt;
    z.dst_start = *start;
    z.dst_end = *end;
    return z;
}

PosixPeriod posix_period(const PosixTz& rule, std::int64_t seconds) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // The result's abbrev points into rule, so rule must outlive it; a temporary would leave the
    // view dangling.
    if (!rule.has_dst) return {kMin, kMax, rule.std_offset, false, rule.std_abbrev};
    // The changes of the years around the instant: a change's day moves it at
    // most a week from its date, so two years each side hold the ones next to it.
    const std::int64_t day = seconds >= 0 ? seconds / kDaySeconds : -((-seconds + kDaySeconds - 1) / kDaySeconds);
    // This is the year in UTC. The local year can differ around New Year, which the neighbouring
    // years cover.
    const std::int64_t year = int(date::year_month_day{date::sys_days{date::days{day}}}.year());
    std::array<Change, 10> all{};
    std::size_t n = 0;
    for (std::int64_t y = year - 2; y <= year + 2; ++y) {
        // Local time minus the offset in force before the change gives UTC, so the start uses the
        // standard offset and the end the daylight one. For EST5EDT,M3.2.0,M11.1.0 the start is
        // 02:00 + 5 h = 07:00 UTC and the end 02:00 + 4 h = 06:00 UTC.
        all[n++] = {day_in_year(rule.dst_start, y) * kDaySeconds + rule.dst_start.time - rule.std_offset, true};
        all[n++] = {day_in_year(rule.dst_end, y) * kDaySeconds + rule.dst_end.time - rule.dst_offset, false};
    }
    // At one instant the start is taken last, so that a rule whose daylight
    // time ends where the next begins keeps daylight time all year.
    std::sort(all.begin(), all.end(),
              [](const Change& a, const Change& b) { return a.at != b.at ? a.at < b.at : (!a.dst && b.dst); });
    std::array<Change, 10> kept{};
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Of two changes at one instant the later in sort order stays, which is the start.
        if (i + 1 < n && all[i + 1].at == all[i].at) continue;
        // Dropping an end can leave two starts in a row; the second changes nothing and would
        // split one period in two.
        if (k > 0 && kept[k - 1].dst == all[i].dst) continue;
        kept[k++] = all[i];
    }
    const auto period_of = [&](bool dst, std::int64_t begin, std::int64_t end) {
        return PosixPeriod{begin, end, dst ? rule.dst_offset : rule.std_offset, dst,
                           dst ? std::string_view(rule.dst_abbrev) : std::string_view(rule.std_abbrev)};
    };
    if (k == 1) return period_of(kept[0].dst, kMin, kMax);
    std::size_t i = 0;
    while (i + 1 < k && kept[i + 1].at <= seconds) ++i;
    // The kept changes alternate, so before the first of them the opposite state held.
    if (kept[i].at > seconds) return period_of(!kept[0].dst, kMin, kept[0].at);
    return period_of(kept[i].dst, kept[i].at, i + 1 < k ? kept[i + 1].at : kMax);
}

}  // namespace orv::core

/*
 * Writes instants as text by a letter pattern and reads date texts back into instants.
 * format_time_text makes the civil fields once, then walks the pattern in runs of one repeated
 * character. parse_date_text tries its forms in order, ISO first, then the strptime-style formats
 * with an offset, then those without, each from a fresh Reader and Fields. Fields must pass valid
 * before local_ms turns them into milliseconds; the text's offset is then subtracted, or the zone
 * resolves the local time.
 */
#include "pine/natives/time_text.hpp"

#include <array>

#include "base/text.hpp"

namespace orv::pine {

namespace {

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                 "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kWeekdays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};

// The width counts digits only, not the sign: -5 at width 2 gives -05. A longer number is never
// cut.
void append_padded(std::string& out, std::int64_t v, std::size_t width) {
    const bool neg = v < 0;
    // Negating v + 1 and adding the 1 back unsigned keeps the lowest int64 from overflowing: -5
    // goes through 4 to 5.
    std::string digits = std::to_string(neg ? -(v + 1) + std::uint64_t(1) : std::uint64_t(v));
    if (neg) out += '-';
    // Very long runs are capped so a pattern cannot ask for a huge text.
    width = std::min<std::size_t>(width, 65'535);
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
}

std::string offset_text(std::int32_t off) {
    std::string out = off < 0 ? "-" : "+";
    // The sign is taken off first so that both the quotient and the remainder come out
    // non-negative: -12600 gives -0330.
    if (off < 0) off = -off;
    append_padded(out, off / 3600, 2);
    append_padded(out, off % 3600 / 60, 2);
    return out;
}

}  // namespace

std::string format_time_text(std::int64_t t, std::string_view pattern, const TimeZone& zone) {
    auto c = civil_time_at(zone, t);
    if (!c) return "NaN";
    std::string out;
    std::size_t pos = 0;
    while (pos < pattern.size()) {
        std::size_t at = pos;
        const char32_t ch = base::next_code_point(pattern, pos);
        // Quoted text is copied as it stands, pattern letters included. Two quotes in a row open
        // and close at once and add nothing; an unclosed quote runs to the pattern's end.
        if (ch == U'\'') {
            while (pos < pattern.size()) {
                std::size_t q = pos;
                const char32_t lit = base::next_code_point(pattern, pos);
                if (lit == U'\'') break;
                out.append(pattern.substr(q, pos - q));
            }
            continue;
        }
        // Counts how often ch repeats, in code points. `end` moves only past a match, so the first
        // different character is left to start the next run: yyyy-MM splits into four y, one dash
        // and two M.
        std::size_t n = 1;
        std::size_t end = pos;
        while (end < pattern.size()) {
            std::size_t next = end;
            if (base::next_code_point(pattern, next) != ch) break;
            end = next;
            ++n;
        }
        // The bytes of one character of the run, so that the default case repeats a multi-byte
        // character whole.
        const std::string_view run_char = pattern.substr(at, pos - at);
        pos = end;
        switch (ch) {
            case U'y':
                // Only yy shortens the year, 2024 to 24; y and yyy are written with at least four
                // digits, like yyyy.
                if (n == 2) append_padded(out, c->year % 100, 2);
                else append_padded(out, c->year, n < 5 ? 4 : n);
                break;
            case U'M':
                if (n <= 2) append_padded(out, c->month, n);
                else if (n == 3) out.append(kMonths[c->month - 1], 3);
                else out += kMonths[c->month - 1];
                break;
            case U'd': append_padded(out, c->day, n); break;
            case U'H': append_padded(out, c->hour, n); break;
            // Hours 0 and 12 are both written 12, and 15 is written 3.
            case U'h': append_padded(out, c->hour % 12 == 0 ? 12 : c->hour % 12, n); break;
            case U'm': append_padded(out, c->minute, n); break;
            case U's': append_padded(out, c->second, n); break;
            // The milliseconds are padded to three digits first and then cut, not rounded: 45 ms
            // is 045, so S gives 0 and SS gives 04. More than three S still give three digits.
            case U'S': {
                std::string ms;
                append_padded(ms, c->millisecond, 3);
                out += ms.substr(0, std::min<std::size_t>(n, 3));
                break;
            }
            case U'a': out += c->hour < 12 ? "AM" : "PM"; break;
            case U'E': {
                // ISO weekdays run from 1 for Monday, hence the step down to the table's index.
                const char* name = kWeekdays[iso_weekday(c->days) - 1];
                if (n <= 3) out.append(name, 3);
                else out += name;
                break;
            }
            case U'z': out += zone_abbreviation(zone, t); break;
            case U'Z':
            case U'X': out += offset_text(c->offset); break;
            default:
                for (std::size_t i = 0; i < n; ++i) out += run_char;
                break;
        }
    }
    return out;
}

namespace {

// A cursor over a date text; each reader consumes on success only.
struct Reader {
    std::string_view s;
    std::size_t pos = 0;

    bool done() const { return pos == s.size(); }
    bool peek(char c) const { return pos < s.size() && s[pos] == c; }
    bool take(char c) {
        if (!peek(c)) return false;
        ++pos;
        return true;
    }
    // Exactly n digits.
    std::optional<int> digits(std::size_t n) {
        // `pos` moves only once all n digits are read. read_offset relies on this to try for
        // minutes that may not be there.
        if (pos + n > s.size()) return std::nullopt;
        int v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = s[pos + i];
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        pos += n;
        return v;
    }
    // Between lo and hi digits.
    std::optional<int> digits_between(std::size_t lo, std::size_t hi) {
        std::size_t n = 0;
        int v = 0;
        while (n < hi && pos + n < s.size() && s[pos + n] >= '0' && s[pos + n] <= '9') {
            v = v * 10 + (s[pos + n] - '0');
            ++n;
        }
        if (n < lo) return std::nullopt;
        pos += n;
        return v;
    }
    // strptime: white space in the pattern matches any amount of white space.
    void spaces() {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    }
    // An English month name, abbreviated or full, any letter case.
    std::optional<unsigned> month_name() {
        for (unsigned m = 0; m < 12; ++m) {
            const std::string_view full = kMonths[m];
            // The full name is tried before its first three letters; the other way round, March
            // would be read as Mar and leave "ch" to fail the rest of the format.
            for (std::size_t len : {full.size(), std::size_t(3)}) {
                if (pos + len > s.size()) continue;
                bool same = true;
                for (std::size_t i = 0; i < len && same; ++i) {
                    char a = s[pos + i], b = full[i];
                    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
                    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
                    same = a == b;
                }
                if (same) {
                    pos += len;
                    return m + 1;
                }
            }
        }
        return std::nullopt;
    }
};

// The defaults stand for whatever a form doesn't read, so a date without a time is midnight.
struct Fields {
    std::int64_t year = 1970;
    unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

bool valid(const Fields& f) {
    // The month's range is tested before days_in_month is called, so that call only sees months 1
    // to 12. A second of 60 is refused.
    return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= days_in_month(f.year, f.month) && f.hour <= 23 &&
           f.minute <= 59 && f.second <= 59 && f.year >= -9999 && f.year <= 9999;
}

// Counts the fields as if they were UTC; the caller still has to apply an offset or a zone. 2 Jan
// 1970 01:00 gives 86,400,000 + 3,600,000 = 90,000,000.
std::int64_t local_ms(const Fields& f) {
    return series::days_from_civil(f.year, f.month, f.day) * 86'400'000 +
           ((std::int64_t(f.hour) * 60 + f.minute) * 60 + f.second) * 1000 + f.millisecond;
}

bool read_iso_date(Reader& r, Fields& f) {
    auto y = r.digits(4);
    if (!y || !r.take('-')) return false;
    auto m = r.digits(2);
    if (!m || !r.take('-')) return false;
    auto d = r.digits(2);
    if (!d) return false;
    f.year = *y;
    f.month = unsigned(*m);
    f.day = unsigned(*d);
    return true;
}

// Seconds are optional, and a fraction is read only after them. On failure some fields may already
// be set, so the caller must drop them.
bool read_iso_time(Reader& r, Fields& f) {
    auto h = r.digits(2);
    if (!h || !r.take(':')) return false;
    auto mi = r.digits(2);
    if (!mi) return false;
    f.hour = unsigned(*h);
    f.minute = unsigned(*mi);
    if (r.take(':')) {
        auto sec = r.digits(2);
        if (!sec) return false;
        f.second = unsigned(*sec);
        if (r.take('.') || r.take(',')) {
            std::size_t start = r.pos;
            auto frac = r.digits_between(1, 64);
            if (!frac) return false;
            const std::string_view digits = r.s.substr(start, r.pos - start);
            unsigned ms = 0;
            // Keeps the fraction's first three digits and takes missing ones as 0: .5 is 500 ms,
            // .1239 is 123 ms.
            for (std::size_t i = 0; i < 3; ++i) ms = ms * 10 + (i < digits.size() ? unsigned(digits[i] - '0') : 0);
            f.millisecond = ms;
        }
    }
    return true;
}

// Z, z, or +hh:mm / +hhmm / +hh; seconds east of UTC. Where Z is allowed,
// so are GMT and UTC, alone or with an offset of one or two hour digits
// (GMT+10, UTC-5:30), as dates written for people have them.
std::optional<std::int32_t> read_offset(Reader& r, bool allow_z, bool allow_colon) {
    if (allow_z && (r.take('Z') || r.take('z'))) return 0;
    bool named = false;
    if (allow_z) {
        for (std::string_view name : {"GMT", "UTC"}) {
            if (r.s.substr(r.pos, 3) == name) {
                r.pos += 3;
                named = true;
                break;
            }
        }
        if (named && !(r.peek('+') || r.peek('-'))) return 0;
    }
    if (!(r.peek('+') || r.peek('-'))) return std::nullopt;
    const bool neg = r.s[r.pos] == '-';
    ++r.pos;
    // After a name the hour takes two digits where it can: GMT+530 reads as hour 53 and is refused
    // below, while GMT+5:30 is read.
    auto h = named ? r.digits_between(1, 2) : r.digits(2);
    if (!h) return std::nullopt;
    int m = 0;
    if (allow_colon && r.take(':')) {
        auto mm = r.digits(2);
        if (!mm) return std::nullopt;
        m = *mm;
    } else if (auto mm = r.digits(2)) {
        m = *mm;
    }
    if (*h > 23 || m > 59) return std::nullopt;
    // The sign applies to hours and minutes together: -05:30 is -(18,000 + 1,800) = -19,800.
    const std::int32_t off = *h * 3600 + m * 60;
    return neg ? -off : off;
}

std::optional<std::int64_t> from_local(const Fields& f, const TimeZone& zone) {
    return local_to_instant(zone, local_ms(f));
}

// One strptime-style format over %d %b %Y %m %H %M %S %z and spaces.
bool read_format(std::string_view text, std::string_view format, Fields& f, std::optional<std::int32_t>& offset) {
    Reader r{text};
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // White space in the format may match nothing at all, so 20Feb2020 also fits "%d %b %Y".
        if (c == ' ') {
            r.spaces();
            continue;
        }
        if (c != '%' || i + 1 == format.size()) {
            if (!r.take(c)) return false;
            continue;
        }
        const char spec = format[++i];
        // After the switch `v` only tells whether the field was read; %b and %z store their result
        // elsewhere and set it to 0 as a mark of success.
        std::optional<int> v;
        switch (spec) {
            case 'd':
                v = r.digits_between(1, 2);
                if (v) f.day = unsigned(*v);
                break;
            case 'm':
                v = r.digits_between(1, 2);
                if (v) f.month = unsigned(*v);
                break;
            case 'Y':
                v = r.digits_between(1, 4);
                if (v) f.year = *v;
                break;
            case 'H':
                v = r.digits_between(1, 2);
                if (v) f.hour = unsigned(*v);
                break;
            case 'M':
                v = r.digits_between(1, 2);
                if (v) f.minute = unsigned(*v);
                break;
            case 'S':
                v = r.digits_between(1, 2);
                if (v) f.second = unsigned(*v);
                break;
            case 'b': {
                auto m = r.month_name();
                if (m) {
                    f.month = *m;
                    v = 0;
                }
                break;
            }
            case 'z': {
                offset = read_offset(r, true, true);
                if (offset) v = 0;
                break;
            }
            default: return false;
        }
        if (!v) return false;
    }
    // Text left over refuses the format, so a shorter format can't accept the beginning of a
    // longer text.
    return r.done();
}

}  // namespace

std::optional<std::int64_t> parse_date_text(std::string_view text, const TimeZone& zone) {
    const std::string_view s = base::trim(text);

    // ISO 8601 forms: date, optionally a time, optionally an offset.
    {
        Reader r{s};
        Fields f;
        if (read_iso_date(r, f)) {
            // Once the whole text has the shape of an ISO date, this form decides alone:
            // 2020-02-30 gives none here and the later formats aren't tried.
            if (r.done()) {
                if (!valid(f)) return std::nullopt;
                return from_local(f, zone);
            }
            if (r.take('T') || r.take('t') || r.take(' ')) {
                if (read_iso_time(r, f) && valid(f)) {
                    if (r.done()) return from_local(f, zone);
                    // A space before the offset stops this form, as read_offset skips none;
                    // "2020-02-20 15:30 +0200" falls through to the third format below.
                    auto off = read_offset(r, true, true);
                    if (off) {
                        // A bracketed zone name after the offset is skipped without being compared
                        // with it; the offset alone sets the instant. Without its closing bracket
                        // the form fails.
                        if (r.take('[')) {
                            while (!r.done() && !r.peek(']')) ++r.pos;
                            if (!r.take(']')) off.reset();
                        }
                        if (off && r.done()) {
                            // Offsets are east of UTC, so they are subtracted: 15:30 +02:00 is
                            // 13:30 UTC. That can carry a date at the edge of the calendar past
                            // it, hence the test that follows.
                            const std::int64_t t = local_ms(f) - std::int64_t(*off) * 1000;
                            if (series::has_civil_date(t)) return t;
                        }
                    }
                }
            }
        }
    }

    for (std::string_view fmt : {"%d %b %Y %H:%M %z", "%d %b %Y %H:%M:%S %z", "%Y-%m-%d %H:%M %z"}) {
        Fields f;
        std::optional<std::int32_t> off;
        if (read_format(s, fmt, f, off) && off && valid(f)) {
            const std::int64_t t = local_ms(f) - std::int64_t(*off) * 1000;
            if (series::has_civil_date(t)) return t;
        }
    }
    // These formats have no %z, so `off` stays empty and the fields are resolved as local time in
    // `zone`.
    for (std::string_view fmt : {"%d %b %Y %H:%M", "%d %b %Y"}) {
        Fields f;
        std::optional<std::int32_t> off;
        if (read_format(s, fmt, f, off) && valid(f)) return from_local(f, zone);
    }
    return std::nullopt;
}

}  // namespace orv::pine

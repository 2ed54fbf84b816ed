/*
 * Turns loosely typed JSON arguments into C++ values. The arg_ readers find a member through
 * find_arg and check its JSON type before they read it, so a missing member and one of the wrong
 * type give the same empty result. parse_tool_time scales numbers itself and hands texts to
 * parse_date_text, which tries read_instant first and read_civil second, both walking the text
 * with an IsoReader. No state is kept between calls. arg_str returns a view into the JSON it was
 * given, so that JSON must outlive the view.
 */
#include "agent/tools/args.hpp"

#include "base/text.hpp"
#include "series/civil_date.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace orv::agent {

using nlohmann::json;

namespace {

// The pointer leads into args and lasts only as long as args is neither changed nor destroyed. A
// member that is present but null gives a valid pointer; the callers' type checks are what turn it
// into an absent value.
const json* find_arg(const json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

// m must be 1 to 12, or the table is read outside its bounds; date() checks the month first and
// relies on the short circuit of its condition for that.
unsigned days_in_month(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && series::is_leap_year(y) ? 29 : kDays[m - 1];
}

// Reads ISO 8601 dates and times from left to right; every step either
// takes its part or fails the whole reading.
class IsoReader {
public:
    // Holds a view and no copy, so the text has to outlive the reader.
    explicit IsoReader(std::string_view s) : s_(s) {}

    bool done() const { return pos_ == s_.size(); }
    // Moves on only when the character matches, so a caller can try alternatives one after another
    // at the same place, as with the two signs in date().
    bool take(char c) {
        if (pos_ >= s_.size() || s_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    bool peek_digit() const { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }
    // Exactly `width` digits.
    std::optional<int> digits(std::size_t width) {
        // On failure the position stays where it was, because pos_ moves only after the whole
        // group has been read.
        if (pos_ + width > s_.size()) return std::nullopt;
        int v = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const char c = s_[pos_ + i];
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + (c - '0');
        }
        pos_ += width;
        return v;
    }

    // YYYY-MM-DD or YYYYMMDD, the year also as a sign and six digits; the
    // day as days since 1970.
    std::optional<std::int64_t> date() {
        std::optional<int> year;
        const bool plus = take('+');
        const bool negative = !plus && take('-');
        if (plus || negative) {
            year = digits(6);
            // Year zero has no negative form, so "-000000" is refused while "+000000" reads as
            // year 0.
            if (!year || (negative && *year == 0)) return std::nullopt;
            if (negative) year = -*year;
        } else {
            year = digits(4);
        }
        // Six digits could say up to 999999; the bound keeps years within four digits on both
        // sides of zero.
        if (!year || *year < -9999 || *year > 9999) return std::nullopt;
        // The first hyphen settles the form for the whole date. "2024-03-15" and "20240315" pass;
        // "2024-0315" fails for want of the second hyphen, and "202403-15" fails because the day's
        // digits would start at a hyphen.
        const bool extended = take('-');
        const auto month = digits(2);
        if (!month || (extended && !take('-'))) return std::nullopt;
        const auto day = digits(2);
        // The month has to be tested before days_in_month uses it as an index. 2023-02-29 is
        // refused here, since that February has 28 days.
        if (!day || *month < 1 || *month > 12 || *day < 1 || unsigned(*day) > days_in_month(*year, unsigned(*month)))
            return std::nullopt;
        return series::days_from_civil(*year, unsigned(*month), unsigned(*day));
    }

    // HH[:MM[:SS[.fraction]]] or HH[MM[SS[.fraction]]]; milliseconds of the day,
    // plus the sub-millisecond rest in nanoseconds.
    struct TimeOfDay {
        std::int64_t ms = 0;
        int sub_ms_ns = 0;
    };
    std::optional<TimeOfDay> time_of_day() {
        const auto hour = digits(2);
        if (!hour || *hour > 23) return std::nullopt;
        TimeOfDay t{.ms = std::int64_t(*hour) * 3'600'000};
        const bool extended = take(':');
        // An hour alone is a full time: in "14Z" the reading ends here with 50,400,000 ms, and the
        // Z is left for offset().
        if (!extended && !peek_digit()) return t;
        const auto minute = digits(2);
        if (!minute || *minute > 59) return std::nullopt;
        t.ms += std::int64_t(*minute) * 60'000;
        // The separator must match the one after the hour. "14:00" and "1400" both end here, while
        // "14:0005" also ends here and leaves "05" behind, which makes the caller refuse the text.
        if (extended ? !take(':') : !peek_digit()) return t;
        const auto second = digits(2);
        if (!second || *second > 60) return std::nullopt;
        t.ms += std::int64_t(std::min(*second, 59)) * 1000;  // a leap second reads as :59
        if (!take('.') && !take(',')) return t;
        int count = 0;
        std::int64_t nanos = 0;
        while (peek_digit()) {
            // Nine digits are the limit of nanoseconds; a longer fraction fails the reading rather
            // than being cut.
            if (++count > 9) return std::nullopt;
            nanos = nanos * 10 + (s_[pos_++] - '0');
        }
        if (count == 0) return std::nullopt;
        // Pads the fraction to nanoseconds. ".1234567" is read as 1234567 with a count of 7,
        // becomes 123456700, and splits into 123 ms and a rest of 456700 ns. Without the padding
        // ".5" would count as 5 ns.
        for (int i = count; i < 9; ++i) nanos *= 10;
        t.ms += nanos / 1'000'000;
        t.sub_ms_ns = int(nanos % 1'000'000);
        return t;
    }

    // Z, or a sign with HH, HH:MM or HHMM; the offset in milliseconds.
    std::optional<std::int64_t> offset() {
        if (take('Z') || take('z')) return 0;
        // The sign is looked at before take() steps past it.
        const bool negative = pos_ < s_.size() && s_[pos_] == '-';
        if (!take('+') && !take('-')) return std::nullopt;
        const auto hours = digits(2);
        if (!hours || *hours > 23) return std::nullopt;
        std::optional<int> minutes = 0;
        // After a colon two minute digits are required, so "+05:" fails. Without one they are
        // optional, so "+05" followed by the end or a bracket is five whole hours.
        if (take(':')) minutes = digits(2);
        else if (peek_digit()) minutes = digits(2);
        if (!minutes || *minutes > 59) return std::nullopt;
        // "+05:30" is 330 minutes, or 19,800,000 ms.
        const std::int64_t ms = (std::int64_t(*hours) * 60 + *minutes) * 60'000;
        return negative ? -ms : ms;
    }

    // Bracketed annotations ("[Europe/Paris]", "[u-ca=iso8601]"), which
    // change nothing; true when the text ends after them.
    bool annotations_to_end() {
        while (take('[')) {
            // take() has already passed the opening bracket, so close == pos_ means an empty "[]",
            // which is refused, as are an unclosed bracket and one opened inside another.
            const auto close = s_.find(']', pos_);
            if (close == std::string_view::npos || close == pos_ ||
                s_.substr(pos_, close - pos_).find('[') != std::string_view::npos)
                return false;
            pos_ = close + 1;
        }
        return done();
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

// A space counts as a separator here, but read_civil does not accept one: parse_date_text has
// replaced the spaces by then.
bool take_separator(IsoReader& r) { return r.take('T') || r.take('t') || r.take(' '); }

// A date, a time of day and an offset: one instant, within the dated range.
std::optional<std::int64_t> read_instant(std::string_view s) {
    IsoReader r(s);
    const auto day = r.date();
    if (!day || !take_separator(r)) return std::nullopt;
    const auto time = r.time_of_day();
    if (!time) return std::nullopt;
    const auto offset = r.offset();
    if (!offset || !r.annotations_to_end()) return std::nullopt;
    // The offset is subtracted because the text gives local time: 14:00+05:30 is 08:30 UTC. The
    // time of day is always added forward from midnight, so before 1970 dropping the rest rounds
    // away from zero. 1969-12-31T23:59:59.9995Z comes to -1 ms with 500000 ns left over, and the
    // step below makes it 0.
    std::int64_t ms = *day * 86'400'000 + time->ms - *offset;
    // Sub-millisecond digits go toward zero, also before 1970.
    if (ms < 0 && time->sub_ms_ns != 0) ++ms;
    // date() has bounded the local year, but the offset can still carry the instant over the edge,
    // as 9999-12-31T23:30-01:00 does.
    if (!series::has_civil_date(ms)) return std::nullopt;
    return ms;
}

// A date with an optional time of day and no offset, taken as UTC.
std::optional<std::int64_t> read_civil(std::string_view s) {
    // No range check is needed at the end: the year is bounded by date(), and the time of day adds
    // less than one day.
    IsoReader r(s);
    const auto day = r.date();
    if (!day) return std::nullopt;
    std::int64_t ms = *day * 86'400'000;
    if (r.take('T') || r.take('t')) {
        const auto time = r.time_of_day();
        if (!time) return std::nullopt;
        ms += time->ms;
        if (ms < 0 && time->sub_ms_ns != 0) ++ms;
    }
    // An offset is not read here, so a text with one left over, such as "2024-03-15Z", fails
    // because the end has not been reached.
    if (!r.annotations_to_end()) return std::nullopt;
    return ms;
}

std::optional<std::int64_t> parse_date_text(std::string_view s) {
    // The strict form goes first because it needs an offset to succeed. "2024-03-15 14:00" fails
    // there at the missing offset, becomes "2024-03-15T14:00" and is then read as UTC.
    if (const auto instant = read_instant(s)) return instant;
    std::string civil(s);
    std::ranges::replace(civil, ' ', 'T');
    return read_civil(civil);
}

// The decimal syntax of a number in a text: a sign, digits with a point
// (digits on at least one side), an exponent; or inf, infinity, nan.
std::optional<double> decimal_text(std::string_view text) {
    // The sign is taken off by hand since from_chars does not accept a plus. A second sign, as in
    // "+-5", then fails the digit count below.
    std::string_view body = text;
    const bool negative = body.starts_with('-');
    if (negative || body.starts_with('+')) body.remove_prefix(1);
    const std::string word = base::to_lower(body);
    if (word == "inf" || word == "infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (word == "nan") return std::numeric_limits<double>::quiet_NaN();
    std::size_t i = 0, whole = 0, fraction = 0;
    const auto is_digit = [&](std::size_t k) { return k < body.size() && body[k] >= '0' && body[k] <= '9'; };
    while (is_digit(i)) ++i, ++whole;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (is_digit(i)) ++i, ++fraction;
    }
    // "5." and ".5" pass; a lone "." and an empty text do not.
    if (whole + fraction == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        if (!is_digit(i)) return std::nullopt;
        while (is_digit(i)) ++i;
    }
    if (i != body.size()) return std::nullopt;
    double v = 0.0;
    // from_chars would be content with a number at the front of "12abc". The syntax has been
    // checked up to the last character before this, so such a text never gets here.
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // Out of range: the nearest the type holds, as the syntax is sound.
    if (ec == std::errc::result_out_of_range) {
        // The syntax check guarantees a digit or a sign after the e, so body[e + 1] exists.
        // "1e400" becomes infinity and "1e-400" becomes 0, with the sign put back at the end.
        const auto e = body.find_first_of("eE");
        v = e != std::string_view::npos && body[e + 1] == '-' ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

}  // namespace

std::string_view arg_str(const json& args, std::string_view key) {
    const json* m = find_arg(args, key);
    if (!m || !m->is_string()) return {};
    return base::trim(m->get_ref<const std::string&>());
}

// Copies the trimmed text, for a value that must outlive the arguments.
std::string arg_string(const json& args, std::string_view key) { return std::string(arg_str(args, key)); }

std::string arg_str_raw(const json& args, std::string_view key) {
    const json* m = find_arg(args, key);
    return m && m->is_string() ? m->get<std::string>() : std::string();
}

std::vector<std::string> arg_text_list(const json& args, std::string_view key) {
    std::vector<std::string> out;
    const json* m = find_arg(args, key);
    if (!m) return out;
    if (m->is_array()) {
        for (const auto& e : *m)
            if (e.is_string()) out.push_back(e.get<std::string>());
        return out;
    }
    if (!m->is_string()) return out;
    const std::string_view text = m->get_ref<const std::string&>();
    // start may equal the size, which is the empty piece after a closing comma; it is dropped like
    // other blank ones. "BTC, ,ETH," gives BTC and ETH.
    for (std::size_t start = 0; start <= text.size();) {
        const auto comma = text.find(',', start);
        const auto piece =
            base::trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!piece.empty()) out.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

// The result may be infinite or NaN, because decimal_text accepts those words; a caller that needs
// a finite number has to check. "1.5" reads as 1.5, and "12 USD" as absent.
std::optional<double> arg_f64(const json& args, std::string_view key) {
    const json* m = find_arg(args, key);
    if (!m) return std::nullopt;
    if (m->is_number()) return m->get<double>();
    if (!m->is_string()) return std::nullopt;
    return decimal_text(base::trim(m->get_ref<const std::string&>()));
}

std::uint64_t whole_number(double v) {
    if (std::isnan(v) || v <= 0) return 0;
    const double r = std::round(v);
    // The literal is 2^64, the first double too large for the type. Converting it or anything
    // larger would be undefined behaviour, so the bound is tested before the cast.
    if (r >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(r);
}

std::optional<std::uint64_t> arg_count(const json& args, std::string_view key) {
    const json* m = find_arg(args, key);
    if (!m) return std::nullopt;
    if (m->is_number_unsigned()) return m->get<std::uint64_t>();
    // The JSON library stores parsed non-negative integers as unsigned, but a value built in code
    // from a signed int stays signed, so both kinds are accepted. 5.0 is a floating-point number
    // and reads as absent.
    if (m->is_number_integer() && m->get<std::int64_t>() >= 0) return std::uint64_t(m->get<std::int64_t>());
    return std::nullopt;
}

// An empty result keeps a missing flag apart from one sent as false, so the caller can choose the
// default.
std::optional<bool> arg_flag(const json& args, std::string_view key) {
    const json* m = find_arg(args, key);
    if (!m || !m->is_boolean()) return std::nullopt;
    return m->get<bool>();
}

std::optional<std::int64_t> parse_tool_time(const json& value) {
    if (value.is_number()) {
        const double v = value.get<double>();
        // Not a time at all: 1970 would be a wrong answer, not a default.
        if (std::isnan(v)) return std::nullopt;
        // 1710511200 is taken as seconds and 1710511200000 as milliseconds, and both mean
        // 2024-03-15T14:00Z. A magnitude of exactly 1e11 still counts as seconds.
        const double ms = std::fabs(v) > 100'000'000'000.0 ? v : v * 1000.0;
        constexpr double kMax = 9223372036854775808.0;  // 2^63
        // Both bounds are tested before the cast, which is undefined for a double outside the
        // type's range; the infinities end up at the limits too. The lower test is strict because
        // -2^63 itself fits.
        if (ms >= kMax) return std::numeric_limits<std::int64_t>::max();
        if (ms < -kMax) return std::numeric_limits<std::int64_t>::min();
        return std::int64_t(ms);
    }
    if (!value.is_string()) return std::nullopt;
    // A text is read as a date even when it consists of digits: "20240315" is that day in March
    // 2024, while the number 20240315 is a count of seconds that falls in 1970.
    return parse_date_text(base::trim(value.get_ref<const std::string&>()));
}

// Makes names comparable whatever their spacing, case and punctuation: "Take Profit (%)" and
// "take_profit" both give "takeprofit". A text of punctuation alone gives an empty key, so
// different names can share one.
std::string loose_key(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The loop has no step of its own and relies on next_code_point moving pos forward.
        const char32_t cp = base::next_code_point(text, pos);
        const bool ascii_alnum = (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
        // Letters beyond ASCII are kept as they are; white space and
        // punctuation are what the rule removes.
        if (ascii_alnum || (cp >= 0x80 && !base::is_white_space(cp) && cp != 0x2014 && cp != 0x2013))
            base::append_utf8(out, cp);
    }
    return base::to_lower(out);
}

}  // namespace orv::agent

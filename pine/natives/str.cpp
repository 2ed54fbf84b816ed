/*
 * Implements the str.* builtins: plain functions from values to values, then handlers that fit
 * them to the interpreter, then the table that binds names to handlers. Text is stored as UTF-8
 * bytes, while lengths and positions seen by scripts count code points, so functions that take or
 * return a position convert between the two. Where a result's size can be foretold, a handler asks
 * for room in the text budget before building it, using a size function that has to agree with the
 * one that builds the text. Other results are built first and counted afterwards.
 */
#include "pine/natives/str.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/text.hpp"
#include "pine/natives/args.hpp"
#include "pine/natives/format.hpp"
#include "pine/natives/time_text.hpp"
#include "pine/natives/builtin_families.hpp"
#include "pine/natives/handler_support.hpp"

namespace orv::pine {

namespace {

// A needle that is not a string is one U+0000 character: it matches nothing in ordinary text.
constexpr std::string_view kNoNeedle{"\0", 1};

std::string_view text_of(const Value& v) { return arg_text_or(v, {}); }
// The fallback can't be empty, because an empty needle is found in any text and a non-string
// argument would then match.
std::string_view needle_of(const Value& v) { return arg_text_or(v, kNoNeedle); }

// Byte offset of the code point numbered `index`, or the text's size.
std::size_t byte_of_char(std::string_view s, std::int64_t index) {
    // Walks whole code points, as a character may take several bytes. An index of zero or less
    // gives 0.
    std::size_t pos = 0;
    for (std::int64_t i = 0; i < index && pos < s.size(); ++i) base::next_code_point(s, pos);
    return pos;
}

std::int64_t clamp(std::int64_t x, std::int64_t lo, std::int64_t hi) { return x < lo ? lo : x > hi ? hi : x; }

}  // namespace

Value str_tostring(const Value& value, const Value& format, double mintick) {
    std::optional<std::string_view> pattern;
    // A format that isn't a string leaves the pattern unset, which is different from passing an
    // empty pattern.
    if (format.tag == ValueTag::String) pattern = format.text();
    return Value::string(value_to_string(value, pattern, mintick));
}

// Parses a number strictly, giving na for text that isn't one from end to end. The shape is
// checked by hand before strtod runs, since strtod would accept a valid beginning and also reads
// hexadecimal.
Value str_tonumber(const Value& text) {
    if (text.tag != ValueTag::String) return Value::na();
    const std::string_view s = base::trim(text.text());
    if (s.empty()) return Value::na();
    std::string_view body = s;
    bool neg = false;
    if (body[0] == '+' || body[0] == '-') {
        neg = body[0] == '-';
        body.remove_prefix(1);
    }
    std::string lower;
    // Folds ASCII letters alone, which is enough for the words tested below and doesn't depend on
    // the locale.
    for (char c : body) lower += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "inf" || lower == "infinity") return Value::floating(neg ? -INFINITY : INFINITY);
    // This is a float holding NaN, not the na value that refused text gives; a sign before it has
    // no effect.
    if (lower == "nan") return Value::floating(std::nan(""));
    // Digits with an optional fraction and exponent; hexadecimal and the like are refused.
    std::size_t i = 0, digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." is
    // refused.
    if (digits == 0) return Value::na();
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exp_digits;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" give na.
        if (exp_digits == 0) return Value::na();
    }
    // Anything left over refuses the text: "12px" stops at the p and "0x10" at the x.
    if (i != body.size()) return Value::na();
    // strtod needs a terminating null, which a view into a longer text doesn't have.
    const std::string plain(body);
    const double v = std::strtod(plain.c_str(), nullptr);
    // The sign was cut off before parsing and is put back here, so "-0" gives -0.0.
    return Value::floating(neg ? -v : v);
}

Value str_format(std::span<const Value> args, double mintick) {
    if (args.empty()) return Value::string("");
    // The first argument is the pattern and the rest are the values it refers to.
    return Value::string(expand_format_string(text_of(args[0]), args.subspan(1), mintick));
}

Value str_length(const Value& text) {
    if (text.tag != ValueTag::String) return Value::na();
    std::int64_t n = 0;
    // Counts the bytes that begin a code point by skipping continuation bytes, whose top two bits
    // are 10. In "é", stored as C3 A9, C3 counts and A9 doesn't, so the length is 1.
    for (unsigned char c : text.text())
        if ((c & 0xC0) != 0x80) ++n;
    return Value::integer(n);
}

Value str_contains(const Value& source, const Value& needle) {
    // An empty string as the needle is found in any source, so the answer is then true.
    return Value::boolean(text_of(source).find(needle_of(needle)) != std::string_view::npos);
}

Value str_startswith(const Value& source, const Value& needle) {
    return Value::boolean(text_of(source).starts_with(needle_of(needle)));
}

Value str_endswith(const Value& source, const Value& needle) {
    return Value::boolean(text_of(source).ends_with(needle_of(needle)));
}

Value str_pos(const Value& source, const Value& needle) {
    const std::string_view s = text_of(source);
    const std::size_t at = s.find(needle_of(needle));
    if (at == std::string_view::npos) return Value::na();
    // find gives a byte offset, so the code points before it are counted. In "éa" the "a" is at
    // byte 2 but at position 1.
    return Value::integer(std::int64_t(base::count_code_points(s.substr(0, at))));
}

namespace {

// Where the occurrence numbered `wanted` (from 0) of a non-empty `t` starts in `s`, or npos.
std::size_t nth_occurrence(std::string_view s, std::string_view t, std::int64_t wanted) {
    std::size_t at = s.find(t);
    // The search goes on after the end of a match, so matches don't overlap: in "aaaa", "aa"
    // occurs at 0 and 2, and asking for number 2 gives npos. An empty t would never move forward,
    // hence the callers' checks.
    for (std::int64_t k = 0; at != std::string_view::npos && k < wanted; ++k) at = s.find(t, at + t.size());
    return at;
}

// Negative numbers are raised to 0 and so mean the first occurrence, as does a missing argument.
std::int64_t wanted_occurrence(const Value& occurrence) { return std::max<std::int64_t>(arg_int_or(occurrence, 0), 0); }

// Occurrences of a non-empty `t` in `s` that replace_all replaces, left to right without overlap.
std::uint64_t occurrences(std::string_view s, std::string_view t) {
    std::uint64_t n = 0;
    for (std::size_t at = s.find(t); at != std::string_view::npos; at = s.find(t, at + t.size())) ++n;
    return n;
}

}  // namespace

// Replaces a single occurrence. An empty target, or an occurrence that doesn't exist, gives the
// source back unchanged.
Value str_replace(const Value& source, const Value& target, const Value& replacement, const Value& occurrence) {
    const std::string_view s = text_of(source), t = text_of(target), r = text_of(replacement);
    if (t.empty()) return Value::string(std::string(s));
    const std::size_t at = nth_occurrence(s, t, wanted_occurrence(occurrence));
    if (at == std::string_view::npos) return Value::string(std::string(s));
    std::string out(s.substr(0, at));
    out += r;
    out += s.substr(at + t.size());
    return Value::string(std::move(out));
}

// Foretells the size of str_replace's result without building it. Both use the same tests for an
// empty target and a missing occurrence, and a change to one has to be made in the other or the
// budget is asked for the wrong size.
std::uint64_t str_replace_bytes(const Value& source, const Value& target, const Value& replacement,
                                const Value& occurrence) {
    const std::string_view s = text_of(source), t = text_of(target), r = text_of(replacement);
    if (t.empty() || nth_occurrence(s, t, wanted_occurrence(occurrence)) == std::string_view::npos) return s.size();
    return s.size() - t.size() + r.size();
}

Value str_replace_all(const Value& source, const Value& target, const Value& replacement) {
    const std::string_view s = text_of(source), t = text_of(target), r = text_of(replacement);
    if (t.empty()) return Value::string(std::string(s));
    std::string out;
    std::size_t pos = 0;
    // The search resumes in the source after the match, so inserted text is never searched again:
    // replacing "a" by "aa" in "aba" gives "aabaa" and ends.
    for (std::size_t at = s.find(t); at != std::string_view::npos; at = s.find(t, pos)) {
        out += s.substr(pos, at - pos);
        out += r;
        pos = at + t.size();
    }
    out += s.substr(pos);
    return Value::string(std::move(out));
}

std::uint64_t str_replace_all_bytes(const Value& source, const Value& target, const Value& replacement) {
    const std::string_view s = text_of(source), t = text_of(target), r = text_of(replacement);
    if (t.empty()) return s.size();
    const std::uint64_t n = occurrences(s, t);
    // Matches don't overlap, so n * t.size() is at most s.size() and the subtraction can't wrap.
    // For "a-b-c" with "-" replaced by "--" this is 5 - 2 + 4 = 7.
    return s.size() - n * t.size() + n * r.size();
}

Value str_lower(const Value& source) { return Value::string(base::to_lower(text_of(source))); }
Value str_upper(const Value& source) { return Value::string(base::to_upper(text_of(source))); }
Value str_trim(const Value& source) { return Value::string(std::string(base::trim(text_of(source)))); }

namespace {

// The bytes [first, second) of str.substring's result in `s`.
std::pair<std::size_t, std::size_t> substring_bytes(std::string_view s, const Value& begin, const Value& end) {
    const std::int64_t n = std::int64_t(base::count_code_points(s));
    // Reads a position as an integer; d stands in for other types and for a float that has no
    // integer form. That makes a missing begin the start of the text and a missing end its end.
    auto read = [](const Value& v, std::int64_t d) -> std::int64_t {
        switch (v.tag) {
            case ValueTag::Int: return v.i;
            case ValueTag::Float: return truncate_saturating(v.f).value_or(d);
            case ValueTag::Bool: return v.flag ? 1 : 0;
            default: return d;
        }
    };
    const std::int64_t b = clamp(read(begin, 0), 0, n);
    // Clamping the end to no less than the begin makes a reversed range empty.
    const std::int64_t e = clamp(read(end, n), b, n);
    const std::size_t from = byte_of_char(s, b);
    // The second walk starts at from, so it covers just the characters kept. For "héllo" from 1 to
    // 3, from is 1 and the next two characters take 3 bytes, giving [1, 4), which is "él".
    return {from, from + byte_of_char(s.substr(from), e - b)};
}

}  // namespace

Value str_substring(const Value& source, const Value& begin, const Value& end) {
    const std::string_view s = text_of(source);
    const auto [from, to] = substring_bytes(s, begin, end);
    return Value::string(std::string(s.substr(from, to - from)));
}

std::uint64_t str_substring_bytes(const Value& source, const Value& begin, const Value& end) {
    const auto [from, to] = substring_bytes(text_of(source), begin, end);
    return to - from;
}

PineResult<Value> str_repeat(const Value& source, const Value& count, const Value& separator) {
    const std::string_view s = text_of(source), sep = text_of(separator);
    std::int64_t n = 0;
    switch (count.tag) {
        case ValueTag::Int: n = count.i; break;
        case ValueTag::Float: n = truncate_saturating(count.f).value_or(0); break;
        case ValueTag::Bool: n = count.flag ? 1 : 0; break;
        default: break;
    }
    // The size is worked out from the count as given: a count past what the
    // limit allows fails whatever it is, never giving a shorter text.
    n = std::max<std::int64_t>(n, 0);
    // 128 bits hold the product even for the largest count, where 64 bits could wrap to a small
    // size and pass the limit. The separator is counted once per copy, one more than is written:
    // "ab" three times with "-" counts 9 for an 8-byte text.
    const unsigned __int128 size = (unsigned __int128)(n) * (s.size() + sep.size());
    if (size > 1'000'000) return pine_fail("str.repeat would make a string over a million characters.", 0);
    // Copies of nothing are nothing, however many.
    if (size == 0) return Value::string(std::string());
    std::string out;
    out.reserve(std::size_t(size));
    for (std::int64_t i = 0; i < n; ++i) {
        if (i) out += sep;
        out += s;
    }
    return Value::string(std::move(out));
}

// Formats a time in the given zone, or in the script's zone when the argument names none. A time
// that can't be read as an integer gives na rather than a text.
Value str_format_time(const Value& time, const Value& format, const Value& timezone, const TimeZone& script_zone) {
    std::optional<std::int64_t> t;
    switch (time.tag) {
        case ValueTag::Int: t = time.i; break;
        case ValueTag::Bool: t = time.flag ? 1 : 0; break;
        case ValueTag::Float: t = truncate_saturating(time.f); break;
        default: break;
    }
    if (!t) return Value::na();
    const TimeZone zone = zone_arg_or(timezone, script_zone);
    const std::string_view pattern = arg_text_or(format, "yyyy-MM-dd'T'HH:mm:ssZ");
    return Value::string(format_time_text(*t, pattern, zone));
}

namespace {

using namespace handler_support;

Out h_str_tostring(SymbolContext& c, const Args& a, Value&) {
    const Value& value = arg(a, 0);
    // A string's length is known beforehand, so room is asked for first; other values are turned
    // into text and then counted.
    if (value.tag == ValueTag::String)
        return text_after_room(c, value.len, [&] { return str_tostring(value, arg(a, 1), script_mintick(c)); });
    return counted_text(c, str_tostring(value, arg(a, 1), script_mintick(c)));
}
Out h_str_tonumber(SymbolContext&, const Args& a, Value&) { return str_tonumber(arg(a, 0)); }
Out h_str_format(SymbolContext& c, const Args& a, Value&) {
    // The empty case is kept apart because subspan(1) on an empty span is undefined.
    const std::span<const Value> rest = a.empty() ? std::span<const Value>() : std::span<const Value>(a).subspan(1);
    const std::uint64_t bytes = a.empty() ? 0 : format_string_bytes(text_of(a[0]), rest, script_mintick(c));
    return text_after_room(c, bytes, [&] { return str_format(a, script_mintick(c)); });
}
Out h_str_length(SymbolContext&, const Args& a, Value&) { return str_length(arg(a, 0)); }
Out h_str_contains(SymbolContext&, const Args& a, Value&) { return str_contains(arg(a, 0), arg(a, 1)); }
Out h_str_startswith(SymbolContext&, const Args& a, Value&) { return str_startswith(arg(a, 0), arg(a, 1)); }
Out h_str_endswith(SymbolContext&, const Args& a, Value&) { return str_endswith(arg(a, 0), arg(a, 1)); }
Out h_str_pos(SymbolContext&, const Args& a, Value&) { return str_pos(arg(a, 0), arg(a, 1)); }
Out h_str_replace(SymbolContext& c, const Args& a, Value&) {
    // The size function and the builder must get the same arguments, or the room asked for won't
    // match the text made.
    return text_after_room(c, str_replace_bytes(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)),
                           [&] { return str_replace(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)); });
}
Out h_str_replace_all(SymbolContext& c, const Args& a, Value&) {
    return text_after_room(c, str_replace_all_bytes(arg(a, 0), arg(a, 1), arg(a, 2)),
                           [&] { return str_replace_all(arg(a, 0), arg(a, 1), arg(a, 2)); });
}
// Case mapping may change a text's size by a few bytes a character: the
// budget is asked for the source's size, the result counted as it is.
Out h_str_lower(SymbolContext& c, const Args& a, Value&) {
    if (auto room = check_text_room(c, text_of(arg(a, 0)).size()); !room) return pine_fail(std::move(room.error()));
    return counted_text(c, str_lower(arg(a, 0)));
}
Out h_str_upper(SymbolContext& c, const Args& a, Value&) {
    if (auto room = check_text_room(c, text_of(arg(a, 0)).size()); !room) return pine_fail(std::move(room.error()));
    return counted_text(c, str_upper(arg(a, 0)));
}
Out h_str_trim(SymbolContext& c, const Args& a, Value&) {
    return text_after_room(c, base::trim(text_of(arg(a, 0))).size(), [&] { return str_trim(arg(a, 0)); });
}
Out h_str_substring(SymbolContext& c, const Args& a, Value&) {
    return text_after_room(c, str_substring_bytes(arg(a, 0), arg(a, 1), arg(a, 2)),
                           [&] { return str_substring(arg(a, 0), arg(a, 1), arg(a, 2)); });
}
Out h_str_repeat(SymbolContext& c, const Args& a, Value&) {
    // str_repeat limits its own result to a million bytes, so it can be built before it is
    // counted. Its failure is passed on as it is.
    auto made = str_repeat(arg(a, 0), arg(a, 1), arg(a, 2));
    if (!made) return made;
    return counted_text(c, std::move(*made));
}
Out h_str_format_time(SymbolContext& c, const Args& a, Value&) {
    return counted_text(c, str_format_time(arg(a, 0), arg(a, 1), arg(a, 2), c.zone));
}

}  // namespace

BuiltinRows str_builtins() {
    // The names in a row stand in the order in which its handler reads them through arg(a, n), so
    // changing one means changing the other. The rows without kPure are those whose results depend
    // on the script's mintick or time zone as well as on their arguments.
    static const BuiltinRow rows[] = {
        {"str.tostring", "value,format", kNoFlags, h_str_tostring},
        {"str.tonumber", "string", kPure, h_str_tonumber},
        {"str.format", "*", kNoFlags, h_str_format},
        {"str.length", "string", kPure, h_str_length},
        {"str.contains", "source,str", kPure, h_str_contains},
        {"str.startswith", "source,str", kPure, h_str_startswith},
        {"str.endswith", "source,str", kPure, h_str_endswith},
        {"str.pos", "source,str", kPure, h_str_pos},
        {"str.replace", "source,target,replacement,occurrence", kPure, h_str_replace},
        {"str.replace_all", "source,target,replacement", kPure, h_str_replace_all},
        {"str.lower", "source", kPure, h_str_lower},
        {"str.upper", "source", kPure, h_str_upper},
        {"str.trim", "source", kPure, h_str_trim},
        {"str.substring", "source,begin_pos,end_pos", kPure, h_str_substring},
        {"str.repeat", "source,repeat,separator", kPure, h_str_repeat},
        {"str.format_time", "time,format,timezone", kNoFlags, h_str_format_time},
    };
    return rows;
}

}  // namespace orv::pine

// The strict JSON reader.
#include "base/json_read.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <fmt/format.h>

namespace orv::base::json {
namespace {

// Exactly the four whitespace characters JSON allows. std::isspace would also take vertical tab
// and form feed, and it depends on the locale.
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the UTF-8 sequence starting at s[i], or 0 when it is malformed.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    // Bytes are widened as unsigned: with a signed char, every byte from 0x80 up would compare as
    // negative and miss the lead-byte ranges below.
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80) return 1;
    // The range starts at 0xC2 because 0xC0 and 0xC1 could only begin an overlong form of an ASCII
    // character.
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    // A sequence cut off by the end of the text is malformed. This test must come before the loop,
    // which reads n - 1 further bytes unchecked.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b(i + k) & 0x3F);
    }
    // The lead byte alone cannot rule out these cases: overlong forms (E0 80 80 decodes to 0),
    // values above U+10FFFF, and surrogates (ED A0 80 decodes to 0xD800).
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

constexpr std::uint64_t kEachByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// The eight bytes at `p` as one word.
std::uint64_t word_at(const char* p) {
    // memcpy reads from any alignment without undefined behaviour. The caller must make sure that
    // eight bytes remain at `p`.
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Whether none of eight bytes ends a string's run of plain bytes: a quote, a
// backslash or a control character. Sections hold strings of many
// megabytes, so a string is passed over a word at a step up to its end.
bool plain_word(std::uint64_t w) {
    // Sets the high bit of a byte that is zero: 0x00 - 0x01 borrows to 0xFF, and ~v keeps that bit
    // only where v had it clear. A borrow can also mark the byte above a real zero, so the result
    // tells whether there is a hit, not where. That is enough here, as it is only compared with
    // zero.
    const auto zero_byte = [](std::uint64_t v) { return (v - kEachByte) & ~v & kHighBits; };
    // The same trick for bytes below 0x20: 0x0A - 0x20 gives 0xEA with the high bit set, while
    // 0x20 gives 0. Bytes from 0x80 up are masked out by ~w, so UTF-8 text counts as plain and is
    // checked later by valid_utf8.
    const std::uint64_t control = (w - kEachByte * 0x20) & ~w & kHighBits;
    // XOR with a word of repeated quotes or backslashes turns each matching byte into zero, which
    // zero_byte then finds.
    return (zero_byte(w ^ (kEachByte * '"')) | zero_byte(w ^ (kEachByte * '\\')) | control) == 0;
}

// Checks a whole string, taking eight bytes at a step while they are all ASCII and falling back to
// single characters otherwise. Empty input is valid.
bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        // The length test keeps word_at inside the view; the last seven bytes or fewer go through
        // the single-byte path.
        if (s.size() - i >= 8 && (word_at(s.data() + i) & kHighBits) == 0) {
            i += 8;
            continue;
        }
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = utf8_length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Appends `cp` in the shortest UTF-8 form. U+00E9, for example, gives 0xC0 | 3 = C3 and then 0x80
// | 0x29 = A9. Surrogates are not checked for here, so parse_string must join pairs and reject
// lone halves before calling.
void push_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// A string as error messages quote it.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    // Iterating as unsigned char keeps bytes from 0x80 up out of the control-character test, so
    // UTF-8 text is copied unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", c);
                else out += char(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::string ReadError::text() const { return fmt::format("{} at line {} column {}", message, line, column); }

// Only a view of the text is kept, so the text must outlive the reader and the views it hands out.
// The reader is a cursor (`pos_`) with a nesting count (`depth_`) and a sticky error: once
// `failed_` is set, the read, enter, next and end methods return false at once, so a caller may
// chain calls and look at the error at the end.
Reader::Reader(std::string_view text) : text_(text) {}

// Records the first failure and ignores later ones, so the error names the original cause. It
// returns false in every case, which lets callers write `return fail(...)`. Line and column are
// worked out here by rescanning the text, so successful reads pay nothing for tracking them.
bool Reader::fail_at(std::size_t index, std::string message) {
    if (failed_) return false;
    failed_ = true;
    // fail_next may point one past the end; the clamp makes errors at the end of input report the
    // last position.
    index = std::min(index, text_.size());
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < index; ++i)
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    // `index` counts the bytes consumed, so the column is that of the last consumed byte, counted
    // from 1 and in bytes rather than characters. It is 0 when that byte was a newline.
    error_ = ReadError{std::move(message), line, index - line_start};
    return false;
}

// Blames the byte just consumed, while fail_next blames the one about to be read. In `[1 2]`, with
// `pos_` at 3 in front of the 2, fail_next reports column 4. Which one fits depends on whether the
// caller has already stepped over the bad byte.
bool Reader::fail(std::string message) { return fail_at(pos_, std::move(message)); }
bool Reader::fail_next(std::string message) { return fail_at(pos_ + 1, std::move(message)); }

// Skips whitespace and returns the next byte without consuming it, or -1 at the end. The unsigned
// cast keeps a 0xFF byte from looking like -1. Afterwards `pos_` stands on the token itself, which
// the parse and enter methods rely on.
int Reader::peek() {
    while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
}

// Matches the rest of a literal. What follows is not looked at, so in `nullx` the x is left for
// the next separator or end check to reject.
bool Reader::parse_ident(std::string_view rest) {
    for (char c : rest) {
        if (pos_ >= text_.size()) return fail("EOF while parsing a value");
        // The byte is consumed before the comparison, so the error column is that of the mismatch.
        if (text_[pos_++] != c) return fail("expected ident");
    }
    return true;
}

// `first` must be n, t or f and must be the byte at `pos_`; any letter other than n and t is
// treated as the start of `false`.
bool Reader::parse_literal(char first) {
    ++pos_;
    return parse_ident(first == 'n' ? "ull" : first == 't' ? "rue" : "alse");
}

// Returning true with `was_null` false means that nothing but whitespace was consumed and the
// value is still to be read. An n commits to `null`, so `nul` is an error.
bool Reader::take_null(bool& was_null) {
    if (failed_) return false;
    was_null = false;
    if (peek() != 'n') return true;
    if (!parse_literal('n')) return false;
    was_null = true;
    return true;
}

// Steps over the opening bracket without checking it, so the caller must have seen it through peek
// first. Each successful call must be matched by end_array or end_object, which lower `depth_`
// again.
bool Reader::enter_array() {
    if (failed_) return false;
    if (++depth_ > max_nesting) return fail_next("recursion limit exceeded");
    ++pos_;
    return true;
}

bool Reader::enter_object() { return enter_array(); }

// Shared step of array and object loops. The caller starts with `first` true and calls until
// `more` is false; the closing bracket is left for end_array or end_object to consume. For `[1,]`
// the first call finds the 1, and the second takes the comma, sees `]` and reports a trailing
// comma.
bool Reader::before_item(bool& first, bool& more, char close, std::string_view eof_message) {
    int c = peek();
    if (c == close) {
        more = false;
        return true;
    }
    if (c == ',' && !first) {
        ++pos_;
        c = peek();
    } else if (c >= 0) {
        // A comma before the first item also lands in this branch and passes as an item; the value
        // or key reader that runs next rejects it.
        if (!first) return fail_next(fmt::format("expected `,` or `{}`", close));
    } else {
        return fail_next(std::string(eof_message));
    }
    first = false;
    if (c == close) return fail_next("trailing comma");
    if (c < 0) return fail_next("EOF while parsing a value");
    more = true;
    return true;
}

bool Reader::next_element(bool& first, bool& more) {
    if (failed_) return false;
    return before_item(first, more, ']', "EOF while parsing a list");
}

// Also catches a caller that stops before the array does: if only the first element of `[1,2]` was
// read, the comma followed by 2 gives "trailing characters".
bool Reader::end_array() {
    if (failed_) return false;
    int c = peek();
    if (c == ']') {
        ++pos_;
        --depth_;
        return true;
    }
    if (c == ',') {
        ++pos_;
        if (peek() == ']') return fail_next("trailing comma");
        return fail_next("trailing characters");
    }
    if (c < 0) return fail_next("EOF while parsing a list");
    return fail_next("trailing characters");
}

bool Reader::next_key(bool& first, bool& more, std::string_view& key) {
    if (failed_) return false;
    if (!before_item(first, more, '}', "EOF while parsing an object")) return false;
    // At the closing brace `key` is left untouched, so callers must test `more` before using it.
    if (!more) return true;
    if (peek() == '"') return parse_string(key);
    return fail_next("key must be a string");
}

bool Reader::colon() {
    if (failed_) return false;
    int c = peek();
    if (c == ':') {
        ++pos_;
        return true;
    }
    if (c < 0) return fail_next("EOF while parsing an object");
    return fail_next("expected `:`");
}

bool Reader::end_object() {
    if (failed_) return false;
    int c = peek();
    if (c == '}') {
        ++pos_;
        --depth_;
        return true;
    }
    if (c == ',') return fail_next("trailing comma");
    if (c < 0) return fail_next("EOF while parsing an object");
    return fail_next("trailing characters");
}

// To be called after the top-level value: only whitespace may remain, so `1 2` is refused.
bool Reader::finish() {
    if (failed_) return false;
    if (peek() >= 0) return fail_next("trailing characters");
    return true;
}

// Reads four hex digits, four bits each, so `00e9` gives 0xE9. `pos_` must stand just past the u.
bool Reader::hex4(std::uint32_t& v) {
    if (pos_ + 4 > text_.size()) {
        // Moving to the end makes the error point at the end of the text rather than at the start
        // of the escape.
        pos_ = text_.size();
        return fail("EOF while parsing a string");
    }
    v = 0;
    for (int i = 0; i < 4; ++i) {
        char c = text_[pos_++];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return fail("invalid escape");
        v = v << 4 | std::uint32_t(d);
    }
    return true;
}

// Without escapes `out` is a slice of the input and nothing is copied. With escapes it views
// `scratch_`, which the next call clears, so a caller must use or copy the result before reading
// another string. For `a\nb` the run `a` is appended, then the newline, then the run `b` at the
// closing quote.
bool Reader::parse_string(std::string_view& out) {
    ++pos_;  // opening quote
    std::size_t start = pos_;
    bool escaped = false;
    scratch_.clear();
    while (true) {
        std::size_t run = pos_;
        while (pos_ < text_.size()) {
            // Words are skipped only while they hold no byte that could end the run; the byte loop
            // below then finds the exact stop.
            if (text_.size() - pos_ >= 8 && plain_word(word_at(text_.data() + pos_))) {
                pos_ += 8;
                continue;
            }
            unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"' || c == '\\' || c < 0x20) break;
            ++pos_;
        }
        if (pos_ >= text_.size()) return fail("EOF while parsing a string");
        char c = text_[pos_];
        if (c == '"') {
            if (escaped) {
                scratch_.append(text_.data() + run, pos_ - run);
                out = scratch_;
            } else {
                out = text_.substr(start, pos_ - start);
            }
            ++pos_;
            // The scan lets through any byte from 0x80 up, so the encoding is checked once over
            // the whole result. The quote is already consumed, so the error points at it rather
            // than at the bad byte.
            if (!valid_utf8(out)) return fail("invalid unicode code point");
            return true;
        }
        // The run stops only at a quote, a backslash or a control character, so this is a raw
        // control character, which JSON allows only as an escape.
        if (c != '\\') {
            ++pos_;
            return fail("control character (\\u0000-\\u001F) found while parsing a string");
        }
        if (!escaped) {
            escaped = true;
            scratch_.assign(text_.data() + start, run - start);
        }
        scratch_.append(text_.data() + run, pos_ - run);
        ++pos_;
        if (pos_ >= text_.size()) return fail("EOF while parsing a string");
        char e = text_[pos_++];
        switch (e) {
            case '"': scratch_ += '"'; break;
            case '\\': scratch_ += '\\'; break;
            case '/': scratch_ += '/'; break;
            case 'b': scratch_ += '\b'; break;
            case 'f': scratch_ += '\f'; break;
            case 'n': scratch_ += '\n'; break;
            case 'r': scratch_ += '\r'; break;
            case 't': scratch_ += '\t'; break;
            case 'u': {
                std::uint32_t n;
                if (!hex4(n)) return false;
                if (n >= 0xDC00 && n <= 0xDFFF) return fail("lone leading surrogate in hex escape");
                if (n >= 0xD800 && n <= 0xDBFF) {
                    if (pos_ >= text_.size()) return fail("EOF while parsing a string");
                    if (text_[pos_] != '\\') {
                        ++pos_;
                        return fail("unexpected end of hex escape");
                    }
                    ++pos_;
                    if (pos_ >= text_.size()) return fail("EOF while parsing a string");
                    if (text_[pos_] != 'u') {
                        ++pos_;
                        return fail("unexpected end of hex escape");
                    }
                    ++pos_;
                    std::uint32_t n2;
                    if (!hex4(n2)) return false;
                    if (n2 < 0xDC00 || n2 > 0xDFFF) return fail("lone leading surrogate in hex escape");
                    n = (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
                }
                push_utf8(scratch_, n);
                break;
            }
            default: return fail("invalid escape");
        }
    }
}

// The caller must have peeked a minus sign or a digit, as the first byte is read without a bounds
// check. The JSON grammar is checked by hand first, because from_chars is laxer (it takes `01`);
// the kind is then chosen so that integers stay exact wherever 64 bits can hold them.
bool Reader::parse_number(Number& n) {
    std::size_t start = pos_;
    bool neg = false;
    if (text_[pos_] == '-') {
        neg = true;
        ++pos_;
    }
    if (pos_ >= text_.size()) return fail("EOF while parsing a value");
    const std::size_t int_start = pos_;
    char c = text_[pos_];
    if (c == '0') {
        ++pos_;
        // A zero must stand alone in the integer part, so `01` is refused while `0`, `0.1` and
        // `0e1` go on.
        if (pos_ < text_.size() && is_digit(text_[pos_])) return fail_next("invalid number");
    } else if (c >= '1' && c <= '9') {
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    } else {
        ++pos_;
        return fail("invalid number");
    }
    const std::size_t int_end = pos_;
    bool is_float = false;
    long long exp_value = 0;
    if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        is_float = true;
        if (pos_ >= text_.size()) return fail_next("EOF while parsing a value");
        if (!is_digit(text_[pos_])) return fail_next("invalid number");
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        is_float = true;
        bool neg_exp = false;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) neg_exp = text_[pos_++] == '-';
        if (pos_ >= text_.size()) return fail("EOF while parsing a value");
        if (!is_digit(text_[pos_])) {
            ++pos_;
            return fail("invalid number");
        }
        while (pos_ < text_.size() && is_digit(text_[pos_])) {
            // Capped far beyond any digit count a text can have.
            if (exp_value < 1'000'000'000'000) exp_value = exp_value * 10 + (text_[pos_] - '0');
            ++pos_;
        }
        if (neg_exp) exp_value = -exp_value;
    }
    std::string_view digits = text_.substr(int_start, int_end - int_start);
    // Without a fraction or exponent the digits are tried as a 64-bit magnitude. If they do not
    // fit, control falls through to the float conversion below.
    if (!is_float) {
        std::uint64_t mag = 0;
        auto res = std::from_chars(digits.data(), digits.data() + digits.size(), mag);
        if (res.ec == std::errc{}) {
            if (!neg) {
                n.kind = Number::Unsigned;
                n.u = mag;
                return true;
            }
            // An integer has no negative zero, so `-0` becomes a float to keep its sign. The
            // integer readers therefore refuse it.
            if (mag == 0) {
                n.kind = Number::Float;
                n.f = -0.0;
                return true;
            }
            // 2^63 itself is allowed, being the magnitude of the smallest int64. The unsigned
            // subtraction wraps instead of overflowing, so a magnitude of 5 becomes 2^64 - 5 and
            // converts to -5. Larger magnitudes become floats.
            if (mag <= std::uint64_t(1) << 63) {
                n.kind = Number::Signed;
                n.i = static_cast<std::int64_t>(0 - mag);
                return true;
            }
        }
    }
    // A float, or an integer too large for 64 bits.
    std::string_view all = text_.substr(start, pos_ - start);
    double v = 0;
    auto res = std::from_chars(all.data(), all.data() + all.size(), v);
    // from_chars reports this code for values too large and too small alike. Only the first is an
    // error; a value too small becomes a zero with its sign kept.
    if (res.ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the decimal exponent of the leading
        // nonzero digit, which may sit in the fraction ("0.5e309").
        long long lead = exp_value;
        std::size_t k = 0;
        while (k < digits.size() && digits[k] == '0') ++k;
        if (k < digits.size()) {
            // With a nonzero integer part the leading digit's exponent is the number of digits
            // after it plus the written exponent: `1e400` gives 400 and fails, while `123e-400`
            // gives 2 - 400 = -398 and becomes zero.
            lead += static_cast<long long>(digits.size() - k) - 1;
        } else if (text_[int_end] == '.') {
            std::size_t f = int_end + 1;
            while (f < text_.size() && text_[f] == '0') ++f;
            // The distance counts the point and the zeros skipped: for `0.5e309` it is 1, so
            // `lead` is 308 and the number is out of range.
            lead -= static_cast<long long>(f - int_end);
        } else {
            // An all-zero integer part with no fraction is zero whatever its exponent, so it is
            // never treated as overflow.
            lead = -1;
        }
        if (lead > 0) return fail("number out of range");
        v = neg ? -0.0 : 0.0;
    } else if (res.ec != std::errc{} || !std::isfinite(v)) {
        return fail("number out of range");
    }
    n.kind = Number::Float;
    n.f = v;
    return true;
}

std::string Reader::describe(const Number& n) const {
    switch (n.kind) {
        case Number::Unsigned: return fmt::format("integer `{}`", n.u);
        case Number::Signed: return fmt::format("integer `{}`", n.i);
        case Number::Float: return fmt::format("floating point `{}`", display_float(n.f));
    }
    return {};
}

// Reads the offending scalar so that the message can show it: a boolean wanted where `12` stands
// gives "invalid type: integer `12`, expected a boolean". If the scalar is itself malformed, its
// syntax error is reported instead. Arrays and objects are only named, not consumed. The result is
// always false.
bool Reader::invalid_type(std::string_view expected) {
    if (failed_) return false;
    int c = peek();
    std::string found;
    switch (c) {
        case -1: return fail_next("EOF while parsing a value");
        case 'n':
        case 't':
        case 'f':
            if (!parse_literal(char(c))) return false;
            found = c == 'n' ? "null" : c == 't' ? "boolean `true`" : "boolean `false`";
            break;
        case '"': {
            std::string_view s;
            if (!parse_string(s)) return false;
            found = "string " + quoted(s);
            break;
        }
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        default:
            if (c == '-' || is_digit(char(c))) {
                Number n;
                if (!parse_number(n)) return false;
                found = describe(n);
                break;
            }
            return fail_next("expected value");
    }
    return fail(fmt::format("invalid type: {}, expected {}", found, expected));
}

// Checks the syntax of a whole value while discarding it. `counted` decides whether its nesting
// counts towards `max_nesting`. In `{"a":[1]}` the brace is pushed, the key and colon are read,
// the bracket is pushed and 1 is read; the inner loop then closes both containers and the function
// returns.
bool Reader::skip_value(bool counted) {
    if (failed_) return false;
    // Iterative, so a deep value that nobody reads costs no stack.
    std::string frames;  // '[' or '{' per open container
    int base_depth = depth_;
    auto done = [&] {
        if (counted) depth_ = base_depth;
        return true;
    };
    while (true) {
        int c = peek();
        bool opened = false;
        switch (c) {
            case -1: return fail_next("EOF while parsing a value");
            case 'n':
            case 't':
            case 'f':
                if (!parse_literal(char(c))) return false;
                break;
            case '"': {
                std::string_view s;
                if (!parse_string(s)) return false;
                break;
            }
            case '[':
            case '{':
                if (counted && ++depth_ > max_nesting) return fail_next("recursion limit exceeded");
                frames += char(c);
                ++pos_;
                opened = true;
                break;
            default:
                if (c == '-' || is_digit(char(c))) {
                    Number n;
                    if (!parse_number(n)) return false;
                    break;
                }
                return fail_next("expected value");
        }
        // A scalar at the top level is the whole value, so no separator is looked for.
        if (frames.empty()) return done();
        // Just after an opening bracket, a closing one is allowed but a comma is not; after a
        // finished value one of the two is required.
        bool accept_comma = !opened;
        char frame = frames.back();
        // Close finished containers until a value or a key is due.
        while (true) {
            int d = peek();
            if (d == ',' && accept_comma) {
                ++pos_;
                // The comma only ends the inner loop. In `[1,]` the outer loop then meets `]`
                // where a value is due and reports "expected value".
                break;
            }
            if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
                ++pos_;
                frames.pop_back();
                if (counted) --depth_;
                if (frames.empty()) return done();
                frame = frames.back();
                // The container just closed is itself a finished value of its parent, so a comma
                // or another closing bracket must follow.
                accept_comma = true;
                continue;
            }
            if (d < 0) return fail_next(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
            if (accept_comma) return fail_next(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
            break;
        }
        // Inside an object the next value needs its key and colon first; in an array the outer
        // loop reads the value directly.
        if (frame == '{') {
            int d = peek();
            if (d < 0) return fail_next("EOF while parsing an object");
            if (d != '"') return fail_next("key must be a string");
            std::string_view s;
            if (!parse_string(s)) return false;
            if (!colon()) return false;
        }
    }
}

bool capture_value(Reader& r, std::string_view& text) {
    // Skips leading whitespace first, so the captured text begins at the value itself. The value
    // is checked for syntax and counts towards the nesting limit; `text` is set only on success.
    r.peek();
    std::size_t start = r.offset();
    if (!r.skip_value(true)) return false;
    text = r.slice(start);
    return true;
}

bool Reader::read_bool(bool& v) {
    if (failed_) return false;
    int c = peek();
    if (c == 't' || c == 'f') {
        // `v` is written before the rest of the literal is checked, so it must be ignored when the
        // result is false.
        v = c == 't';
        return parse_literal(char(c));
    }
    return invalid_type("a boolean");
}

// Accepts whole numbers from 0 to `max`. For a u8, `256` and `-1` are invalid values, while `1.0`
// and integers beyond 64 bits arrive as floats and are invalid types. `v` changes only on success.
bool Reader::read_unsigned(std::uint64_t& v, std::uint64_t max, std::string_view type_name) {
    if (failed_) return false;
    int c = peek();
    if (c != '-' && !(c >= '0' && c <= '9')) return invalid_type(type_name);
    Number n;
    if (!parse_number(n)) return false;
    switch (n.kind) {
        case Number::Unsigned:
            if (n.u > max) return fail(fmt::format("invalid value: integer `{}`, expected {}", n.u, type_name));
            v = n.u;
            return true;
        case Number::Signed: return fail(fmt::format("invalid value: integer `{}`, expected {}", n.i, type_name));
        case Number::Float: return fail(fmt::format("invalid type: {}, expected {}", describe(n), type_name));
    }
    return false;
}

bool Reader::read_signed(std::int64_t& v, std::int64_t min, std::int64_t max, std::string_view type_name) {
    if (failed_) return false;
    int c = peek();
    if (c != '-' && !(c >= '0' && c <= '9')) return invalid_type(type_name);
    Number n;
    if (!parse_number(n)) return false;
    switch (n.kind) {
        case Number::Unsigned:
            // parse_number yields Signed only for negative numbers, so a value here can break only
            // the upper limit, and one in the next case only the lower. The cast needs `max` to be
            // non-negative.
            if (n.u > std::uint64_t(max))
                return fail(fmt::format("invalid value: integer `{}`, expected {}", n.u, type_name));
            v = std::int64_t(n.u);
            return true;
        case Number::Signed:
            if (n.i < min) return fail(fmt::format("invalid value: integer `{}`, expected {}", n.i, type_name));
            v = n.i;
            return true;
        case Number::Float: return fail(fmt::format("invalid type: {}, expected {}", describe(n), type_name));
    }
    return false;
}

bool Reader::read_f64(double& v) {
    if (failed_) return false;
    int c = peek();
    if (c != '-' && !(c >= '0' && c <= '9')) return invalid_type("f64");
    Number n;
    if (!parse_number(n)) return false;
    switch (n.kind) {
        // Integers are accepted as floats; above 2^53 the conversion may round.
        case Number::Unsigned: v = double(n.u); break;
        case Number::Signed: v = double(n.i); break;
        case Number::Float: v = n.f; break;
    }
    return true;
}

bool Reader::read_f32(float& v) {
    if (failed_) return false;
    // The type is checked here as well so that the message names f32; read_f64 would say f64.
    if (int c = peek(); c != '-' && !(c >= '0' && c <= '9')) return invalid_type("f32");
    double d = 0;
    if (!read_f64(d)) return false;
    v = static_cast<float>(d);
    return true;
}

bool Reader::read_string(std::string& v) {
    if (failed_) return false;
    if (peek() != '"') return invalid_type("a string");
    std::string_view s;
    if (!parse_string(s)) return false;
    // Copies the characters, since the view may point into `scratch_`, which the next string
    // overwrites.
    v.assign(s);
    return true;
}

bool Reader::read_unit() {
    if (failed_) return false;
    if (peek() == 'n') return parse_literal('n');
    return invalid_type("unit");
}

// ---------------------------------------------------------------------------

bool read_json(Reader& r, bool& v) { return r.read_bool(v); }

template <class U>
static bool read_unsigned_as(Reader& r, U& v, std::string_view name) {
    std::uint64_t x = 0;
    // The limit comes from the target type, so the narrowing cast below cannot lose bits.
    if (!r.read_unsigned(x, std::numeric_limits<U>::max(), name)) return false;
    v = static_cast<U>(x);
    return true;
}

bool read_json(Reader& r, std::uint8_t& v) { return read_unsigned_as(r, v, "u8"); }
bool read_json(Reader& r, std::uint16_t& v) { return read_unsigned_as(r, v, "u16"); }
bool read_json(Reader& r, std::uint32_t& v) { return read_unsigned_as(r, v, "u32"); }
bool read_json(Reader& r, std::uint64_t& v) { return read_unsigned_as(r, v, "u64"); }
// Reads the same range as the u64 overload; only the type name in error messages differs.
bool read_usize(Reader& r, std::uint64_t& v) { return read_unsigned_as(r, v, "usize"); }

bool read_json(Reader& r, std::int32_t& v) {
    std::int64_t x = 0;
    if (!r.read_signed(x, INT32_MIN, INT32_MAX, "i32")) return false;
    v = static_cast<std::int32_t>(x);
    return true;
}

bool read_json(Reader& r, std::int64_t& v) {
    return r.read_signed(v, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), "i64");
}

bool read_json(Reader& r, double& v) { return r.read_f64(v); }
bool read_json(Reader& r, float& v) { return r.read_f32(v); }
bool read_json(Reader& r, std::string& v) { return r.read_string(v); }

template <class F>
static bool read_float_or(Reader& r, F& v, F if_null) {
    bool was_null = false;
    // A false result here means a failed read, not a missing null; only `was_null` tells whether
    // the fallback applies.
    if (!r.take_null(was_null)) return false;
    if (was_null) {
        v = if_null;
        return true;
    }
    return read_json(r, v);
}

bool read_f64_or(Reader& r, double& v, double if_null) { return read_float_or(r, v, if_null); }
bool read_f32_or(Reader& r, float& v, float if_null) { return read_float_or(r, v, if_null); }

bool fail_array_length(Reader& r, std::size_t got, std::size_t n) {
    return r.fail(fmt::format("invalid length {}, expected an array of length {}", got, n));
}

bool fail_record_length(Reader& r, std::string_view name, std::size_t got, std::size_t n) {
    return r.fail(fmt::format("invalid length {}, expected {} with {} element{}", got, name, n, n == 1 ? "" : "s"));
}

// The wording follows the number of names: for `x` against a and b it gives "unknown variant `x`,
// expected `a` or `b`", and from three names on it lists them after "one of".
std::string unknown_variant_message(std::string_view name, std::span<const std::string_view> names) {
    std::string out = fmt::format("unknown variant `{}`, ", name);
    if (names.empty()) return out + "there are no variants";
    out += "expected ";
    if (names.size() == 1) return out + fmt::format("`{}`", names[0]);
    if (names.size() == 2) return out + fmt::format("`{}` or `{}`", names[0], names[1]);
    out += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

// Turns the string at the cursor into its position in `names`. Escapes are decoded before
// comparing, and the first match wins.
static bool variant_index(Reader& r, std::span<const std::string_view> names, std::size_t& index) {
    std::string name;
    if (r.peek() != '"') return r.invalid_type("variant identifier");
    if (!r.read_string(name)) return false;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) {
            index = i;
            return true;
        }
    return r.fail(unknown_variant_message(name, names));
}

// Accepts a bare name, `"A"`, or an object with the name as its key, `{"A": ...}`. In the object
// form the cursor is left just after the colon, and the caller must read the value and then call
// end_variant, which also takes back the nesting level entered here.
bool begin_variant(Reader& r, std::span<const std::string_view> names, VariantTag& tag) {
    if (r.failed()) return false;
    int c = r.peek();
    if (c == '"') {
        tag.object_form = false;
        return variant_index(r, names, tag.index);
    }
    if (c == '{') {
        tag.object_form = true;
        if (!r.enter_object()) return false;
        return variant_index(r, names, tag.index) && r.colon();
    }
    if (c < 0) return r.fail_next("EOF while parsing a value");
    return r.fail_next("expected value");
}

bool end_variant(Reader& r) {
    if (r.failed()) return false;
    int c = r.peek();
    if (c == '}') return r.end_object();
    if (c < 0) return r.fail("EOF while parsing an object");
    // The object form holds exactly one key, so a comma after the value of `{"A":1,"B":2}` is
    // refused here.
    return r.fail("expected value");
}

// For variants without data, `"A"` and `{"A":null}` mean the same. `index` is set before the null
// is checked, so it counts only when the result is true.
bool read_unit_variant(Reader& r, std::span<const std::string_view> names, std::size_t& index) {
    VariantTag tag;
    if (!begin_variant(r, names, tag)) return false;
    index = tag.index;
    if (!tag.object_form) return true;
    return r.read_unit() && end_variant(r);
}

// For a variant that needs data but was given as a bare name; `kind` completes the message.
bool fail_unit_for_data(Reader& r, std::string_view kind) {
    return r.fail(fmt::format("invalid type: unit variant, expected {} variant", kind));
}

}  // namespace orv::base::json

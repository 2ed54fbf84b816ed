// Compact and pretty JSON text.
#include "base/json_write.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace orv::base::json {
namespace {

// The shortest round-trip digits of a finite value and the decimal exponent of
// the first one: the value is d.ddd x 10^exp.
struct Digits {
    bool negative = false;
    // Not null-terminated; `count` gives the length.
    char digits[32];
    int count = 0;
    // 1230 has digits 123 and exponent 3; 0.00123 has the same digits and exponent -3.
    int exp = 0;
};

// Splits the scientific form from `to_chars`: 1.5e-07 gives digits 15 and exponent -7. The value
// must be finite, since "inf" and "nan" have no exponent to parse. Keeping the type `F` matters:
// 0.1f gives the single digit 1, but widened to double it would need many more.
template <class F>
Digits shortest_digits(F v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    Digits d;
    const char* p = buf;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.') d.digits[d.count++] = *p;
    // p at 'e': sign and exponent follow
    ++p;
    bool neg_exp = *p == '-';
    ++p;
    int e = 0;
    for (; p < res.ptr; ++p) e = e * 10 + (*p - '0');
    d.exp = neg_exp ? -e : e;
    return d;
}

// Places the point by exponent. Digits 15 give 0.0015 at exponent -3 and 1500.0 at exponent 3;
// digits 12345 at exponent 1 give 12.345. The added ".0" keeps whole floats from being read back
// as integers.
void append_fixed(std::string& out, const Digits& d) {
    if (d.negative) out += '-';
    if (d.exp < 0) {
        out += "0.";
        out.append(std::size_t(-d.exp - 1), '0');
        out.append(d.digits, std::size_t(d.count));
        return;
    }
    int int_len = d.exp + 1;
    if (d.count <= int_len) {
        out.append(d.digits, std::size_t(d.count));
        out.append(std::size_t(int_len - d.count), '0');
        out += ".0";
    } else {
        out.append(d.digits, std::size_t(int_len));
        out += '.';
        out.append(d.digits + int_len, std::size_t(d.count - int_len));
    }
}

template <class I>
void append_integer(std::string& out, I v) {
    // A 64-bit integer takes at most 20 characters, so the conversion cannot run out of room.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void append_scientific(std::string& out, const Digits& d) {
    if (d.negative) out += '-';
    out += d.digits[0];
    if (d.count > 1) {
        out += '.';
        out.append(d.digits + 1, std::size_t(d.count - 1));
    }
    out += 'e';
    out += d.exp < 0 ? '-' : '+';
    append_integer(out, std::abs(d.exp));
}

template <class F>
void append_float(std::string& out, F v, int lo, int hi) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    Digits d = shortest_digits(v);
    if (d.exp >= lo && d.exp <= hi) append_fixed(out, d);
    else append_scientific(out, d);
}

// Never uses an exponent, so large values print all their zeros. Its words for non-finite values
// are not JSON.
template <class F>
std::string display(F v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    std::string out;
    append_fixed(out, shortest_digits(v));
    return out;
}

const char hex_digits[] = "0123456789abcdef";

}  // namespace

void append_f64(std::string& out, double v) { append_float(out, v, -5, 15); }
void append_f32(std::string& out, float v) { append_float(out, v, -6, 12); }

std::string display_float(double v) { return display(v); }
std::string display_float32(float v) { return display(v); }

// Unescaped stretches are copied in one piece whenever a byte needs escaping. Bytes from 0x80 up
// pass through unchanged, so UTF-8 text is neither escaped nor checked.
void append_string(std::string& out, std::string_view s) {
    out += '"';
    std::size_t run = 0;  // start of the bytes copied as they are
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out += hex_digits[c >> 4];
                out += hex_digits[c & 15];
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

void Writer::newline_indent(std::size_t depth) {
    out_ += '\n';
    out_.append(depth * 2, ' ');
}

// Runs before each key and value to place commas and line breaks. `has_value_` holds one flag per
// open container, telling whether a comma is due. A value right after its key needs neither, and a
// top-level value has no container.
void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_value_.empty()) return;
    if (has_value_.back()) out_ += ',';
    has_value_.back() = true;
    if (pretty_) newline_indent(has_value_.size());
}

// The separator goes before the key; `after_key_` then stops the value from adding another.
void Writer::key(std::string_view k) {
    before_value();
    append_string(out_, k);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

void Writer::open(char c) {
    // Must come before the push, so that the comma and indent belong to the enclosing container.
    before_value();
    out_ += c;
    has_value_.push_back(false);
}

// Needs a matching `open`. Popping first puts the bracket at the parent's indent, and an empty
// container stays on one line as [] or {}.
void Writer::close(char c) {
    bool had = has_value_.back();
    has_value_.pop_back();
    if (pretty_ && had) newline_indent(has_value_.size());
    out_ += c;
}

void Writer::null() {
    before_value();
    out_ += "null";
}

void Writer::boolean(bool v) {
    before_value();
    out_ += v ? "true" : "false";
}

void Writer::uint(std::uint64_t v) {
    before_value();
    append_integer(out_, v);
}

void Writer::sint(std::int64_t v) {
    before_value();
    append_integer(out_, v);
}

void Writer::f64(double v) {
    before_value();
    append_f64(out_, v);
}

void Writer::f32(float v) {
    before_value();
    append_f32(out_, v);
}

void Writer::string(std::string_view v) {
    before_value();
    append_string(out_, v);
}

// The text is inserted unchecked and not re-indented, so the caller must pass one complete JSON
// value.
void Writer::raw(std::string_view json) {
    before_value();
    out_ += json;
}

}  // namespace orv::base::json

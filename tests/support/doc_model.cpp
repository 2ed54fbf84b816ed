// The stored documents' format as a slow, obvious model: a JSON reader and
// writer by the format's rules, a reader of field tables, the generation of
// documents and of their damaged copies, and the comparison with a program's
// reader.
#include "tests/support/doc_model.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <stdexcept>

namespace orv::test::doc {

// ---------------------------------------------------------------- values

void showValue(const Json& v, std::ostream& os) { os << json_text(v); }

Json::Json() = default;
Json::Json(const Json&) = default;
Json::Json(Json&&) noexcept = default;
Json& Json::operator=(const Json&) = default;
Json& Json::operator=(Json&&) noexcept = default;
Json::~Json() = default;

// Leans on a default Json being of the kind Null; a different default kind would turn this and the
// null checks built on it wrong.
Json null_value() { return Json{}; }
Json boolean_value(bool b) {
    Json v;
    v.kind = Json::Kind::Bool;
    v.flag = b;
    return v;
}
Json number_value(std::string text) {
    Json v;
    v.kind = Json::Kind::Number;
    v.text = std::move(text);
    return v;
}
Json string_value(std::string text) {
    Json v;
    v.kind = Json::Kind::String;
    v.text = std::move(text);
    return v;
}
Json array_value(std::vector<Json> items) {
    Json v;
    v.kind = Json::Kind::Array;
    v.items = std::move(items);
    return v;
}
// Splits the pairs into parallel keys and items. Order and repeated keys are kept, so a damaged
// object can hold the same key twice.
Json object_value(std::vector<std::pair<std::string, Json>> members) {
    Json v;
    v.kind = Json::Kind::Object;
    for (auto& [k, m] : members) {
        v.keys.push_back(k);
        v.items.push_back(std::move(m));
    }
    return v;
}

// For constants in tables and tests: text that does not parse is a mistake in the test code, so it
// throws and gives no error value.
Json json_of(std::string_view text) {
    auto v = parse_json(text);
    if (!v) throw std::logic_error("not JSON in a table: " + std::string(text));
    return std::move(*v);
}

// ---------------------------------------------------------------- reading JSON

bool is_integer_text(std::string_view t) { return t.find_first_of(".eE") == std::string_view::npos; }

// Expects the text of a whole JSON number, an optional minus and digits; a point or an exponent
// would be taken for a digit, so callers check is_integer_text first.
std::optional<__int128> integer_value(std::string_view t) {
    const bool negative = t.starts_with('-');
    if (negative) t.remove_prefix(1);
    // Any 38 digits fit, as 2^127 is about 1.7e38, so the loop below cannot overflow. Longer
    // numbers give none, which an integer field treats as out of range and free JSON passes on to
    // the float reading.
    if (t.size() > 38) return std::nullopt;
    __int128 v = 0;
    for (const char c : t) v = v * 10 + (c - '0');
    return negative ? -v : v;
}

std::string integer_text(__int128 v) {
    // The loop below writes nothing for zero, so zero is answered here.
    if (v == 0) return "0";
    const bool negative = v < 0;
    // The smallest __int128 has no positive counterpart, so negating it would overflow. Adding one
    // first, negating, and adding the one back as unsigned gives the right magnitude: -12 goes
    // through 11 to 12.
    unsigned __int128 m = negative ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
    std::string s;
    while (m) {
        s += char('0' + int(m % 10));
        m /= 10;
    }
    // Digits were collected from the last to the first, so the minus goes at the end too, and the
    // reversal puts both right: 21- becomes -12.
    if (negative) s += '-';
    std::reverse(s.begin(), s.end());
    return s;
}

namespace {

// A recursive descent over one text with a single cursor, i_, that moves forward. It keeps a view
// and not a copy, so the text must outlive the parser, and since the cursor and the reason are
// never reset, one parser reads one document.
class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    std::expected<Json, std::string> document() {
        Json v;
        blank();
        if (!value(v, 0)) return std::unexpected(why_);
        blank();
        // One value may be followed by blanks and nothing else, so 1 2 is refused although its
        // start is a value.
        if (i_ != s_.size()) return std::unexpected("text after the document at byte " + std::to_string(i_));
        return v;
    }

private:
    // Keeps the first reason, which lies nearest to the fault. It returns false so that a caller
    // can report and give up in one statement.
    bool fail(std::string why) {
        if (why_.empty()) why_ = why + " at byte " + std::to_string(i_);
        return false;
    }
    void blank() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    bool literal(std::string_view word) {
        // substr stops at the end of the text, so a cut-off nul compares unequal to null without a
        // length check. What follows the word is left to the caller: in nullx the x fails as text
        // after the document.
        if (s_.substr(i_, word.size()) != word) return fail("no such literal");
        i_ += word.size();
        return true;
    }
    bool value(Json& out, int depth) {
        // Far past any limit a reader keeps; only keeps this reader's stack.
        if (depth > 1000) return fail("nested past the model's reach");
        if (i_ >= s_.size()) return fail("the text ends where a value belongs");
        const char c = s_[i_];
        if (c == 'n') {
            // The result is set before the word is checked. After a failure its content means
            // nothing, and document() returns the reason in its place.
            out = null_value();
            return literal("null");
        }
        if (c == 't') {
            out = boolean_value(true);
            return literal("true");
        }
        if (c == 'f') {
            out = boolean_value(false);
            return literal("false");
        }
        if (c == '"') {
            out = string_value("");
            return string(out.text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        if (c == '[') {
            ++i_;
            out = array_value({});
            blank();
            // The empty list is settled before the loop because the loop demands a value after
            // each comma. That is also what refuses [1,]: a bracket stands where a value belongs.
            if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
            for (;;) {
                blank();
                Json item;
                if (!value(item, depth + 1)) return false;
                out.items.push_back(std::move(item));
                blank();
                if (i_ >= s_.size()) return fail("the text ends inside a list");
                if (s_[i_] == ']') return ++i_, true;
                if (s_[i_] != ',') return fail("no comma between list items");
                ++i_;
            }
        }
        if (c == '{') {
            ++i_;
            out = object_value({});
            blank();
            if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
            for (;;) {
                blank();
                if (i_ >= s_.size() || s_[i_] != '"') return fail("a key that is no string");
                std::string key;
                if (!string(key)) return false;
                blank();
                if (i_ >= s_.size() || s_[i_] != ':') return fail("no colon after a key");
                ++i_;
                blank();
                Json item;
                if (!value(item, depth + 1)) return false;
                // Members are kept as they come, repeated keys included. Whether a repetition is
                // an error depends on the type, which Reader knows and the parser does not.
                out.keys.push_back(std::move(key));
                out.items.push_back(std::move(item));
                blank();
                if (i_ >= s_.size()) return fail("the text ends inside an object");
                if (s_[i_] == '}') return ++i_, true;
                if (s_[i_] != ',') return fail("no comma between members");
                ++i_;
            }
        }
        return fail("no value");
    }
    // Reports through its result alone whether at least one digit was there; the wording of the
    // error is left to number(), which knows which part was being read.
    bool digits() {
        const std::size_t from = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        return i_ > from;
    }
    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number(Json& out) {
        const std::size_t from = i_;
        if (s_[i_] == '-') ++i_;
        if (i_ >= s_.size()) return fail("a minus without digits");
        // After a leading zero no further digit belongs to the number. In 01 the number ends after
        // the 0, and the 1 then fails as text where a comma or the end was expected.
        if (s_[i_] == '0') {
            ++i_;
        } else if (!digits()) {
            return fail("a minus without digits");
        }
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (!digits()) return fail("no digits after a point");
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!digits()) return fail("no digits in an exponent");
        }
        // The exact spelling is cut out of the text, not a converted value, because the types
        // judge it differently: 3.0 is a float but no integer.
        out = number_value(std::string(s_.substr(from, i_ - from)));
        return true;
    }
    bool hex4(std::uint32_t& v) {
        // The length is checked once for four characters, so the loop can read without a test at
        // each step.
        if (i_ + 4 > s_.size()) return fail("a short escape");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            // Each digit moves the earlier ones up by four bits: 00e9 ends as 0xE9. Upper and
            // lower case letters are both taken.
            v <<= 4;
            if (c >= '0' && c <= '9') v |= std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') v |= std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= std::uint32_t(c - 'A' + 10);
            else return fail("no hex digit in an escape");
        }
        return true;
    }
    // Takes a code point that string() has already freed of surrogates. U+00E9 falls in the
    // two-byte range: 0xE9 >> 6 is 3, giving C3, and its low six bits are 0x29, giving A9.
    static void put_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    // One UTF-8 character from its lead byte, well formed: no overlong form,
    // no surrogate, nothing past U+10FFFF.
    bool utf8(std::string& out) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s_[k]); };
        const unsigned char lead = b(i_);
        // `n` counts the bytes after the lead, and `lo` and `hi` bound the first of them. Leads
        // E0, ED, F0 and F4 narrow that range: ED A0 80 would be the surrogate U+D800, and with hi
        // at 9F its second byte is refused.
        std::size_t n = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) n = 1;
        else if (lead == 0xE0) n = 2, lo = 0xA0;
        else if (lead >= 0xE1 && lead <= 0xEC) n = 2;
        else if (lead == 0xED) n = 2, hi = 0x9F;
        else if (lead >= 0xEE && lead <= 0xEF) n = 2;
        else if (lead == 0xF0) n = 3, lo = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3) n = 3;
        else if (lead == 0xF4) n = 3, hi = 0x8F;
        else return fail("a byte that starts no UTF-8 character");
        // The last byte needed stands at i_ + n and has to lie inside the text. A two-byte lead as
        // the final byte has i_ + 1 equal to the size and fails here, before the loop reads past
        // the end.
        if (i_ + n >= s_.size()) return fail("a UTF-8 character cut short");
        for (std::size_t k = 1; k <= n; ++k) {
            const unsigned char c = b(i_ + k);
            const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (c < l || c > h) return fail("a broken UTF-8 character");
        }
        out.append(s_.substr(i_, n + 1));
        i_ += n + 1;
        return true;
    }
    // Expects the cursor on the opening quote and appends the decoded characters to `out`, which
    // callers pass in empty.
    bool string(std::string& out) {
        ++i_;  // the opening quote
        for (;;) {
            if (i_ >= s_.size()) return fail("the text ends inside a string");
            // Read as unsigned, since with a signed char the bytes from 0x80 on would be negative
            // and pass for control characters.
            const unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') return ++i_, true;
            if (c < 0x20) return fail("a control character in a string");
            if (c >= 0x80) {
                if (!utf8(out)) return false;
                continue;
            }
            if (c != '\\') {
                out += char(c);
                ++i_;
                continue;
            }
            ++i_;
            if (i_ >= s_.size()) return fail("the text ends inside an escape");
            const char e = s_[i_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    // A trailing half is tested first, as it may appear only after a leading one,
                    // where the code below consumes it.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("a trailing surrogate alone");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        std::uint32_t low = 0;
                        // A leading half must be followed at once by a second escape; other text,
                        // or the end of it, leaves the half alone and the string is refused.
                        if (s_.substr(i_, 2) != "\\u") return fail("a leading surrogate alone");
                        i_ += 2;
                        if (!hex4(low)) return false;
                        if (low < 0xDC00 || low > 0xDFFF) return fail("a leading surrogate alone");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    put_utf8(out, cp);
                    break;
                }
                default: return fail("no such escape");
            }
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
    std::string why_;
};

// Escapes what JSON requires and nothing more: a slash, the byte 0x7F and UTF-8 text go out as
// they are. The choice matters because the program's output is compared with this one byte for
// byte.
void write_string(std::string& out, std::string_view s) {
    out += '"';
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// Writes without blanks and in the order the value holds, sorting nothing. Order and number
// spelling are settled earlier, when Reader builds the value.
void write_value(std::string& out, const Json& v) {
    switch (v.kind) {
        case Json::Kind::Null: out += "null"; break;
        case Json::Kind::Bool: out += v.flag ? "true" : "false"; break;
        case Json::Kind::Number: out += v.text; break;
        case Json::Kind::String: write_string(out, v.text); break;
        case Json::Kind::Array:
            out += '[';
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                if (i) out += ',';
                write_value(out, v.items[i]);
            }
            out += ']';
            break;
        case Json::Kind::Object:
            out += '{';
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                if (i) out += ',';
                write_string(out, v.keys[i]);
                out += ':';
                write_value(out, v.items[i]);
            }
            out += '}';
            break;
    }
}

// The shortest digits of `v` placed by the format's rule: fixed notation for
// decimal exponents `lo`..`hi`.
template <class F>
std::string float_text(F v, int lo, int hi) {
    // JSON has no infinity and no NaN, so they are written as null.
    if (!std::isfinite(v)) return "null";
    char buf[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same F. The
    // digits and the exponent are then taken apart and placed anew, because the standard's own
    // layout differs from the format's.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string sci(buf, r.ptr);
    std::string out;
    std::size_t k = 0;
    if (sci[k] == '-') out += '-', ++k;
    std::string digits;
    for (; sci[k] != 'e'; ++k)
        if (sci[k] != '.') digits += sci[k];
    const int exp = std::stoi(sci.substr(k + 1));
    if (exp >= lo && exp <= hi) {
        if (exp >= 0) {
            // The whole part takes exp + 1 digits and is filled with zeros when there are fewer.
            // 123456.789 has the digits 123456789 and exponent 5, so it splits after six; 100 has
            // the digit 1 and exponent 2, and becomes 100.0.
            std::string whole = digits.substr(0, std::min(digits.size(), std::size_t(exp) + 1));
            while (whole.size() < std::size_t(exp) + 1) whole += '0';
            const std::string fraction =
                digits.size() > std::size_t(exp) + 1 ? digits.substr(std::size_t(exp) + 1) : "0";
            return out + whole + "." + fraction;
        }
        // A negative exponent puts -exp - 1 zeros behind the point: 0.05 has the digit 5 and
        // exponent -2, so one zero is written.
        return out + "0." + std::string(std::size_t(-exp - 1), '0') + digits;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    // The exponent is written from the number and not copied, which drops the padding of to_chars:
    // 1.5e-07 becomes 1.5e-7. A positive one gets its plus sign, as in 2.5e+20.
    return out + "e" + (exp < 0 ? "-" : "+") + std::to_string(std::abs(exp));
}

// A number's value as a 64-bit float: none when it is too large for one; a
// number too small for one reads as zero, which a reader may also refuse.
struct FloatRead {
    std::optional<double> value;
    bool underflow = false;
};
// Expects the text of a JSON number. Too large and too small get different answers, and a true
// zero is not marked as an underflow.
FloatRead float_of(std::string_view t) {
    double d = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), d);
    // from_chars reports both ends with the same error and leaves `d` untouched, so the rest works
    // out from the text which end was passed.
    if (r.ec == std::errc()) return {d, false};
    // Out of range: where the first significant digit stands decides which end.
    std::string_view body = t;
    const bool negative = body.starts_with('-');
    if (negative) body.remove_prefix(1);
    const std::size_t e = body.find_first_of("eE");
    const std::string_view mantissa = body.substr(0, e);
    long long exp = e == std::string_view::npos ? 0 : std::stoll(std::string(body.substr(e + 1)));
    const std::size_t point = mantissa.find('.');
    const std::size_t whole = point == std::string_view::npos ? mantissa.size() : point;
    const std::size_t first = mantissa.find_first_of("123456789");
    // A mantissa of zeros alone is zero whatever its exponent, so it counts neither as too large
    // nor as too small.
    if (first == std::string_view::npos) return {negative ? -0.0 : 0.0, false};
    // Moves the exponent to the first significant digit. In 123e400 that digit stands two places
    // above the units, giving 402; in 0.001e-400 it stands three places behind the point, giving
    // -403.
    exp += first < whole ? (long long)(whole - first) - 1 : -(long long)(first - whole);
    // The number is already known to be out of range, so it lies far from 1 on one side or the
    // other and the sign of the exponent is enough.
    if (exp > 0) return {std::nullopt, false};
    return {negative ? -0.0 : 0.0, true};
}

// Carries a part's permission to refuse up to the whole, keeping the first one found. A single
// doubtful value anywhere inside makes the whole document refusable.
void absorb(Read& into, const Read& part) {
    if (into.may_refuse.empty()) into.may_refuse = part.may_refuse;
}

Read refuse(std::string why) { return Read{std::nullopt, std::move(why), {}}; }
Read value_of(Json v) { return Read{std::move(v), {}, {}}; }

std::string kind_name(const Json& v) {
    switch (v.kind) {
        case Json::Kind::Null: return "null";
        case Json::Kind::Bool: return "a boolean";
        case Json::Kind::Number: return "a number";
        case Json::Kind::String: return "a string";
        case Json::Kind::Array: return "a list";
        case Json::Kind::Object: return "an object";
    }
    return "?";
}

// Looks through a skipped value for a number past the float range. A number too small does not
// count here, as float_of still gives it a value.
bool holds_overflowing_number(const Json& v) {
    if (v.kind == Json::Kind::Number) return !float_of(v.text).value;
    for (const Json& i : v.items)
        if (holds_overflowing_number(i)) return true;
    return false;
}

// Counts nested containers: a scalar is 0, [] is 1 and [[1]] is 2.
int depth_of(const Json& v) {
    if (v.kind != Json::Kind::Array && v.kind != Json::Kind::Object) return 0;
    int d = 0;
    for (const Json& i : v.items) d = std::max(d, depth_of(i));
    return d + 1;
}

// Free JSON as it is kept: objects by key in byte order, the later of a key
// given twice, numbers as the writer writes them again.
Read free_json(const Json& v) {
    switch (v.kind) {
        case Json::Kind::Number: {
            // A whole number within 64 bits stays whole; "-0" is the float
            // negative zero, as a minus sign keeps its zero only there.
            if (is_integer_text(v.text) && v.text != "-0") {
                const auto i = integer_value(v.text);
                // The range runs from the signed minimum to the unsigned maximum.
                // 18446744073709551615 stays whole, while 18446744073709551616 goes on to the
                // float reading and is written as 1.8446744073709552e+19.
                if (i && *i >= std::numeric_limits<std::int64_t>::min() &&
                    *i <= std::numeric_limits<std::uint64_t>::max())
                    return value_of(number_value(integer_text(*i)));
            }
            const FloatRead f = float_of(v.text);
            if (!f.value) return refuse("number out of range");
            // What was spelled as a float stays one in the format's own notation: 3.0 is kept as
            // 3.0, and 1E2 becomes 100.0.
            Read r = value_of(number_value(f64_text(*f.value)));
            if (f.underflow) r.may_refuse = "a number too small for a float";
            return r;
        }
        case Json::Kind::Array: {
            Read out = value_of(array_value({}));
            for (const Json& i : v.items) {
                Read r = free_json(i);
                if (!r.value) return r;
                absorb(out, r);
                out.value->items.push_back(std::move(*r.value));
            }
            return out;
        }
        case Json::Kind::Object: {
            std::map<std::string, Json> members;
            Read out = value_of(object_value({}));
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                Read r = free_json(v.items[i]);
                if (!r.value) return r;
                absorb(out, r);
                // The note is made before the insertion, since afterwards the key would be found
                // in any case. The later value still wins, so a program that accepts the
                // repetition has a definite value to match.
                if (members.contains(v.keys[i]) && out.may_refuse.empty()) out.may_refuse = "a key twice in free JSON";
                members.insert_or_assign(v.keys[i], std::move(*r.value));
            }
            std::vector<std::pair<std::string, Json>> sorted(members.begin(), members.end());
            out.value = object_value(std::move(sorted));
            return out;
        }
        default: return value_of(v);
    }
}

}  // namespace

std::expected<Json, std::string> parse_json(std::string_view text) { return Parser(text).document(); }

std::string json_text(const Json& v) {
    std::string out;
    write_value(out, v);
    return out;
}

// Decimal exponents -5 to 15 are written in fixed notation, so 1e15 is 1000000000000000.0 and 1e16
// is 1e+16.
std::string f64_text(double v) { return float_text(v, -5, 15); }
// The 32-bit range differs at both ends: 1e-6 is 0.000001 here but 1e-6 as a 64-bit float, and
// 1e13 is already 1e+13. The digits are the shortest for a float and not for the double it came
// from.
std::string f32_text(float v) { return float_text(v, -6, 12); }

// ---------------------------------------------------------------- tables

namespace {

TypeRef make_type(Shape shape) {
    auto t = std::make_shared<Type>();
    t->shape = shape;
    return t;
}

}  // namespace

TypeRef boolean() { return make_type(Shape::Bool); }
// Both bounds belong to the range. They are __int128 so that a signed and an unsigned 64-bit type
// can be described alike.
TypeRef integer(__int128 lo, __int128 hi) {
    auto t = std::make_shared<Type>();
    t->shape = Shape::Int;
    t->lo = lo;
    t->hi = hi;
    return t;
}
TypeRef u8() { return integer(0, 255); }
TypeRef u16() { return integer(0, 65535); }
TypeRef u32() { return integer(0, 4294967295LL); }
TypeRef u64() { return integer(0, std::numeric_limits<std::uint64_t>::max()); }
TypeRef i64() { return integer(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()); }
TypeRef f64() { return make_type(Shape::F64); }
TypeRef f32() { return make_type(Shape::F32); }
TypeRef text() { return make_type(Shape::Text); }
TypeRef optional(TypeRef inner) {
    auto t = std::make_shared<Type>();
    t->shape = Shape::Optional;
    t->inner = std::move(inner);
    return t;
}
TypeRef list(TypeRef inner) {
    auto t = std::make_shared<Type>();
    t->shape = Shape::List;
    t->inner = std::move(inner);
    return t;
}
TypeRef array(TypeRef inner, std::size_t length) {
    auto t = std::make_shared<Type>();
    t->shape = Shape::Array;
    t->inner = std::move(inner);
    t->length = length;
    return t;
}
TypeRef map(TypeRef inner) {
    auto t = std::make_shared<Type>();
    t->shape = Shape::Map;
    t->inner = std::move(inner);
    return t;
}
TypeRef record(std::vector<Field> fields) {
    auto t = std::make_shared<Type>();
    t->shape = Shape::Record;
    t->fields = std::move(fields);
    return t;
}
TypeRef enumeration(std::vector<Variant> variants) {
    auto t = std::make_shared<Type>();
    t->shape = Shape::Enum;
    t->variants = std::move(variants);
    return t;
}
// An enum of bare names: the null data marks a variant as having none, which the generator and
// Reader both test.
TypeRef units(const std::vector<std::string>& names) {
    std::vector<Variant> v;
    for (const auto& n : names) v.push_back({n, nullptr});
    return enumeration(std::move(v));
}
TypeRef tuple(std::vector<TypeRef> items) {
    auto t = std::make_shared<Type>();
    t->shape = Shape::Tuple;
    t->items = std::move(items);
    return t;
}
TypeRef any_json() { return make_type(Shape::Any); }
// The order of the alternatives is part of the type, as Reader takes the first that reads. A wide
// one placed early hides the later ones.
TypeRef untagged(std::vector<TypeRef> alternatives) {
    auto t = std::make_shared<Type>();
    t->shape = Shape::Untagged;
    t->items = std::move(alternatives);
    return t;
}
// `read` takes over the whole reading of the value, and `make` supplies generated ones. An empty
// `make` is enough for reading, but generating such a type throws.
TypeRef custom(std::function<Read(const Json&, Reader&)> read, std::function<Json()> make) {
    auto t = std::make_shared<Type>();
    t->shape = Shape::Custom;
    t->custom = std::move(read);
    t->make = std::move(make);
    return t;
}
// Changes a copy, so other tables that share `t` keep their rules. The copy is shallow: inner
// types are still shared and must not be changed through it.
TypeRef adjusted(const TypeRef& t, const std::function<void(Type&)>& change) {
    auto copy = std::make_shared<Type>(*t);
    change(*copy);
    return copy;
}
TypeRef null_reads_as(const TypeRef& t, std::string_view value) {
    // The text is parsed once, when the table is built, so a bad constant fails there and not in
    // the middle of a read.
    return adjusted(t, [v = json_of(value)](Type& x) { x.null_reads = v; });
}
TypeRef object_only(TypeRef t) {
    // Closes the list form, so that the record is read from an object alone.
    return adjusted(t, [](Type& x) { x.object_only = true; });
}

Field required(std::string key, TypeRef type) { return Field{std::move(key), std::move(type), Need::Required, {}, {}}; }
Field defaulted(std::string key, TypeRef type, std::string_view fallback_json) {
    return Field{std::move(key), std::move(type), Need::Default, json_of(fallback_json), {}};
}
// Missing from an object, the field reads as null. In a record's list form it may not be missing,
// unlike a defaulted field.
Field optional_field(std::string key, TypeRef type) {
    return Field{std::move(key), std::move(type), Need::Optional, null_value(), {}};
}
Field read_only_field(std::string key, TypeRef type, std::string_view fallback_json) {
    Field f = defaulted(std::move(key), std::move(type), fallback_json);
    // The field is still read and checked like others, so a bad value refuses the document;
    // put_field then keeps it out of what is written.
    f.never_written = true;
    return f;
}
Field left_out_at_default(std::string key, TypeRef type, std::string_view fallback_json) {
    Field f = defaulted(std::move(key), std::move(type), fallback_json);
    // Omitted value and fallback are the same, so a field left out when written reads back as the
    // value it had.
    f.omit = f.fallback;
    return f;
}

// ---------------------------------------------------------------- reading by the tables

void put_field(std::vector<std::pair<std::string, Json>>& out, const Field& f, Json v) {
    // The generator and Reader both build records through this function, so they agree on which
    // members appear in the text.
    if (f.never_written || (f.omit && *f.omit == v)) return;
    out.emplace_back(f.key, std::move(v));
}

namespace {

// The deepest level still read: with 127 containers open, one more is refused. The parser goes far
// deeper, so that this limit is applied by type and a skipped value does not fall under it.
constexpr int kMaxNesting = 127;

}  // namespace

// Returns the value as the program should write it, not merely a verdict: fields in table order,
// maps sorted, numbers respelled. A refusal deep inside comes back unchanged through the callers,
// apart from untagged types, which put their own in its place.
Read Reader::read(const Type& t, const Json& v) {
    // A type may give null a meaning of its own. Optional is left out because null is a proper
    // value there. This return comes before the end of the method, so `after` does not see the
    // substituted value.
    if (v.kind == Json::Kind::Null && t.null_reads && t.shape != Shape::Optional) return value_of(*t.null_reads);
    // A list or an object read as one counts a level; a value skipped does not.
    const bool counted = (v.kind == Json::Kind::Array || v.kind == Json::Kind::Object) &&
                         (t.shape == Shape::List || t.shape == Shape::Array || t.shape == Shape::Map ||
                          t.shape == Shape::Record || t.shape == Shape::Enum || t.shape == Shape::Tuple);
    if (counted && depth + 1 > kMaxNesting) return refuse("nested past the limit");
    // Takes the level back on whichever return leaves the method. Without it an early refusal or a
    // finished sibling would leave the depth too high for what is read next.
    struct Level {
        Reader& r;
        bool on;
        Level(Reader& r, bool on) : r(r), on(on) { r.depth += on; }
        ~Level() { r.depth -= on; }
    } level(*this, counted);
    Read out;
    switch (t.shape) {
        case Shape::Bool:
            if (v.kind != Json::Kind::Bool) return refuse("expected a boolean, found " + kind_name(v));
            out = value_of(v);
            break;
        case Shape::Int: {
            // The spelling decides and not the value: 3.0 and 1E2 are refused although they are
            // whole.
            if (v.kind != Json::Kind::Number || !is_integer_text(v.text))
                return refuse("expected an integer, found " + kind_name(v) + " " + v.text);
            const auto i = integer_value(v.text);
            if (!i || *i < t.lo || *i > t.hi) return refuse("integer out of range: " + v.text);
            // Written anew from the number, so -0 comes out as 0; the next line lets a program
            // refuse it too.
            out = value_of(number_value(integer_text(*i)));
            if (v.text == "-0") out.may_refuse = "-0 as an integer";
            break;
        }
        case Shape::F64:
        case Shape::F32: {
            if (v.kind != Json::Kind::Number) return refuse("expected a number, found " + kind_name(v));
            const FloatRead f = float_of(v.text);
            if (!f.value) return refuse("number out of range: " + v.text);
            if (t.shape == Shape::F64) {
                out = value_of(number_value(f64_text(*f.value)));
            } else {
                // The number is read as a 64-bit float first and then narrowed. One that becomes
                // infinite, 1e300 for instance, is written as null, and a program may also refuse
                // it.
                const float narrow = float(*f.value);
                out = value_of(std::isfinite(narrow) ? number_value(f32_text(narrow)) : null_value());
                if (!std::isfinite(narrow)) out.may_refuse = "a number too large for a 32-bit float";
            }
            if (f.underflow) out.may_refuse = "a number too small for a float";
            break;
        }
        case Shape::Text:
            if (v.kind != Json::Kind::String) return refuse("expected a string, found " + kind_name(v));
            out = value_of(v);
            break;
        case Shape::Optional:
            if (v.kind == Json::Kind::Null) return value_of(null_value());
            // The inner type gets the same value at the same depth; it counts the level itself if
            // it is a container.
            out = read(*t.inner, v);
            break;
        case Shape::List:
        case Shape::Array:
        case Shape::Tuple: {
            if (v.kind != Json::Kind::Array) return refuse("expected a list, found " + kind_name(v));
            // A fixed array must match its length exactly, both ways, and so must a tuple below. A
            // plain list takes any number of items.
            if (t.shape == Shape::Array && v.items.size() != t.length)
                return refuse("a list of " + std::to_string(v.items.size()) + " where " + std::to_string(t.length) +
                              " belong");
            if (t.shape == Shape::Tuple && v.items.size() != t.items.size())
                return refuse("a tuple of " + std::to_string(v.items.size()));
            out = value_of(array_value({}));
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                Read r = read(t.shape == Shape::Tuple ? *t.items[i] : *t.inner, v.items[i]);
                // The first bad item refuses the whole list, with the item's own reason.
                if (!r.value) return r;
                absorb(out, r);
                out.value->items.push_back(std::move(*r.value));
            }
            break;
        }
        case Shape::Map: {
            if (v.kind != Json::Kind::Object) return refuse("expected a map, found " + kind_name(v));
            std::map<std::string, Json> entries;
            // The null is a placeholder that makes the result count as read while the entries are
            // gathered; it is replaced after the loop.
            out = value_of(null_value());
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                Read r = read(*t.inner, v.items[i]);
                if (!r.value) return r;
                absorb(out, r);
                // A key given twice keeps its later value, and the map puts the keys in byte
                // order: b:1, a:2, b:3 is written as a:2, b:3. The earlier value was read all the
                // same, so a bad one still refuses the document.
                entries.insert_or_assign(v.keys[i], std::move(*r.value));
            }
            out.value = object_value(std::vector<std::pair<std::string, Json>>(entries.begin(), entries.end()));
            break;
        }
        case Shape::Record: {
            // One slot for each field of the table. An empty slot means not seen yet, which serves
            // to find both repeated and missing fields.
            std::vector<std::optional<Json>> got(t.fields.size());
            out = value_of(null_value());
            if (v.kind == Json::Kind::Object) {
                for (std::size_t m = 0; m < v.items.size(); ++m) {
                    std::size_t f = 0;
                    while (f < t.fields.size() && t.fields[f].key != v.keys[m]) ++f;
                    if (f == t.fields.size()) {
                        // A key of no field: skipped, its value only well formed.
                        if (out.may_refuse.empty() && holds_overflowing_number(v.items[m]))
                            out.may_refuse = "a number too large for a float in a skipped value";
                        continue;
                    }
                    // Tested before the value is read, so a repeated field is refused even if its
                    // second value is the same or is bad. Unknown keys left the loop above and may
                    // repeat freely.
                    if (got[f]) return refuse("duplicate field `" + v.keys[m] + "`");
                    Read r = read(*t.fields[f].type, v.items[m]);
                    if (!r.value) return r;
                    absorb(out, r);
                    got[f] = std::move(*r.value);
                }
                for (std::size_t f = 0; f < t.fields.size(); ++f) {
                    if (got[f]) continue;
                    if (t.fields[f].need == Need::Required) return refuse("missing field `" + t.fields[f].key + "`");
                    // An optional field has null as its fallback and a defaulted one its own
                    // constant, so the same line serves both.
                    got[f] = t.fields[f].fallback;
                }
            } else if (v.kind == Json::Kind::Array && !t.object_only) {
                // In the list form position stands for the key: the first value belongs to the
                // first field of the table. A longer list is refused, where an object may carry
                // unknown members.
                if (v.items.size() > t.fields.size()) return refuse("more values than the record has fields");
                for (std::size_t f = 0; f < t.fields.size(); ++f) {
                    if (f >= v.items.size()) {
                        // The list may stop early only where the remaining fields have defaults.
                        // With a required and b defaulted, [1] is read and [] is refused at a.
                        if (t.fields[f].need != Need::Default)
                            return refuse("a record's list ends before `" + t.fields[f].key + "`");
                        got[f] = t.fields[f].fallback;
                        continue;
                    }
                    Read r = read(*t.fields[f].type, v.items[f]);
                    if (!r.value) return r;
                    absorb(out, r);
                    got[f] = std::move(*r.value);
                }
            } else {
                return refuse("expected a record, found " + kind_name(v));
            }
            std::vector<std::pair<std::string, Json>> members;
            // The slots are filled by now, from the document or from a fallback, so they can be
            // taken without a test. Members come out in table order, whatever order the keys had.
            for (std::size_t f = 0; f < t.fields.size(); ++f) put_field(members, t.fields[f], std::move(*got[f]));
            out.value = object_value(std::move(members));
            break;
        }
        case Shape::Enum: {
            const auto find = [&](const std::string& name) -> const Variant* {
                for (const Variant& var : t.variants)
                    if (var.name == name) return &var;
                return nullptr;
            };
            if (v.kind == Json::Kind::String) {
                const Variant* var = find(v.text);
                if (!var) return refuse("unknown variant `" + v.text + "`");
                // A variant with data needs its object form; the name alone is refused even if the
                // data could be null.
                if (var->data) return refuse("the name alone of a variant with data: " + v.text);
                out = value_of(v);
                break;
            }
            // The object form holds one member exactly, so {} and an object with two keys are
            // refused, even when one of the keys is a known variant.
            if (v.kind != Json::Kind::Object || v.items.size() != 1)
                return refuse("expected a variant, found " + kind_name(v));
            const Variant* var = find(v.keys[0]);
            if (!var) return refuse("unknown variant `" + v.keys[0] + "`");
            if (!var->data) {
                // A unit variant may also come as an object with null, {"A":null}, and is written
                // back as the plain string "A".
                if (v.items[0].kind != Json::Kind::Null) return refuse("a unit variant with data");
                out = value_of(string_value(var->name));
                break;
            }
            Read r = read(*var->data, v.items[0]);
            if (!r.value) return r;
            // The whole Read is copied first to keep its permission to refuse; then its value is
            // wrapped under the variant's name.
            out = r;
            out.value = object_value({{var->name, std::move(*r.value)}});
            break;
        }
        case Shape::Any: {
            // free_json does not count levels, so the height of the value is measured beforehand.
            // At depth 120 a value of height 7 reaches 127 and is read; one of height 8 is
            // refused.
            if (depth + depth_of(v) > kMaxNesting) return refuse("nested past the limit");
            out = free_json(v);
            break;
        }
        case Shape::Untagged: {
            for (const TypeRef& alt : t.items) {
                // An attempt gets its own Reader at the current depth, so what a failed
                // alternative did to its Reader does not reach the next one or the caller. Of the
                // attempts, the first that reads supplies the value and its permission to refuse.
                Reader again;
                again.depth = depth;
                Read r = again.read(*alt, v);
                if (r.value) {
                    out = std::move(r);
                    break;
                }
            }
            // The reasons of the single alternatives are dropped, as none of them speaks for the
            // whole.
            if (!out.value) return refuse("data did not match any variant of untagged enum");
            break;
        }
        // The custom reader is given this Reader, so values it reads through it go on counting
        // from the present depth.
        case Shape::Custom: out = t.custom(v, *this); break;
    }
    // The last step for a value that was read, after its parts are in place; it gets the whole
    // result and not the value alone. A refusal is returned without it.
    if (out.value && t.after) t.after(out);
    return out;
}

// Text that is not JSON and JSON that does not fit the type both come back as a refusal, so
// callers need to look in one place. The type is not consulted until the whole text has been
// parsed.
Read read_document(const TypeRef& t, std::string_view text) {
    auto v = parse_json(text);
    if (!v) return refuse("not JSON: " + v.error());
    Reader r;
    return r.read(*t, *v);
}

}  // namespace orv::test::doc

// A tolerant reader of the structured text some small stores use:
// records `Name(field: value, ...)`, tuples, lists `[...]`, maps `{k: v}`,
// `Some(x)` / `None`, unit variants by name, booleans, numbers and strings.
// White space, trailing commas and unknown fields are accepted; anything
// else fails with the byte position, and the caller keeps its defaults.
#pragma once

#include "base/json_read.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace orv::base {

namespace struct_text {
// Brackets may stand open this many deep: `enter` accepts the 128th level and fails at the 129th.
// That bounds the recursion of `skip_value` and `skip_fields`, and so the stack that deeply nested
// text can use up.
inline constexpr int max_depth = 128;
inline bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// For a decimal number ("-12.5e40") that no float can hold: whether it lies
// beyond the largest one rather than below the smallest, from the decimal
// exponent of its leading digit.
inline bool beyond_range_is_large(std::string_view number) {
    // Worked through for "-12.5e40": the mantissa is "-12.5" and the exponent 40. The point stands
    // at index 3 and the leading digit at 1, so that digit's own exponent is 3 - 1 - 1 = 1, and 1
    // + 40 = 41 means too large.
    const auto e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view text = number.substr(e + 1);
        const bool minus = !text.empty() && text[0] == '-';
        if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
        for (char c : text) {
            exponent = exponent * 10 + (c - '0');
            if (exponent > 1'000'000'000) break;  // far beyond any float either way
        }
        if (minus) exponent = -exponent;
    }
    // Without a point the integer part ends where the mantissa does. A sign moves `point` and
    // `lead` by the same step, so their distance stays right.
    const auto point = std::min(mantissa.find('.'), mantissa.size());
    const auto lead = mantissa.find_first_of("123456789");
    // A mantissa of zeros alone has no leading digit and can't be too large.
    if (lead == std::string_view::npos) return false;
    // Left of the point the units digit has exponent 0. Right of it the count starts at -1: in
    // "0.001" the point is at 1 and the digit at 4, which gives -3.
    const long long lead_exponent =
        lead < point ? static_cast<long long>(point - lead) - 1 : -static_cast<long long>(lead - point);
    // The sign is enough because the number is already known not to fit: floats end near 1e38 on
    // one side and near 1e-45 on the other, so nothing close to 1 gets here.
    return lead_exponent + exponent > 0;
}

}  // namespace struct_text

// A cursor over the text. The reading methods skip white space, take what they expect and return
// false on failure. Neither the position nor the depth is put back reliably after a failure, so
// the caller has to stop at the first false. The read methods take a value whose type is known,
// while `skip_value` passes over one that nobody wants, such as an unknown field's.
class StructTextReader {
public:
    // Only a view is kept, so the text has to outlive the reader and the names `ident` hands out.
    explicit StructTextReader(std::string_view text) : s_(text) {}

    const std::string& error() const { return error_; }

    // Keeps the first message only: callers up the chain may fail again as they unwind, and the
    // innermost place is the useful one. Returning false lets a method write `return fail(...)`.
    bool fail(std::string_view what) {
        if (error_.empty()) error_ = fmt::format("{} at byte {}", what, pos_);
        return false;
    }

    void ws() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }

    // The next byte after white space, not taken, or -1 at the end. Going through unsigned char
    // keeps bytes from 0x80 up positive, so that 0xFF isn't mistaken for the end.
    int peek() {
        ws();
        return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_]) : -1;
    }

    bool eat(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }

    bool expect(char c) { return eat(c) || fail(fmt::format("expected `{}`", c)); }

    // `out` is a view into the text being read, not a copy, and is set only on success.
    bool ident(std::string_view& out) {
        ws();
        std::size_t start = pos_;
        if (pos_ >= s_.size() || !struct_text::is_ident_start(s_[pos_])) return fail("expected an identifier");
        while (pos_ < s_.size() && struct_text::is_ident_char(s_[pos_])) ++pos_;
        out = s_.substr(start, pos_ - start);
        return true;
    }

    // Each successful call needs a `leave` once the bracket's contents are read. A failed read may
    // skip it, since the reader isn't used further.
    bool enter() { return ++depth_ <= struct_text::max_depth || fail("exceeded the nesting limit"); }
    void leave() { --depth_; }

    bool at_end() {
        ws();
        return pos_ == s_.size();
    }

    // Items up to `close`, separated by commas, a trailing comma allowed;
    // the opening bracket is already taken.
    template <class Item>
    bool items_until(char close, Item&& item) {
        // Looking for the bracket before each item is what allows both `[]` and `[1, 2,]`. A lone
        // comma as in `[,]` still fails, because the item is read first.
        while (!eat(close)) {
            if (!item()) return false;
            // With no comma after an item only the closing bracket may follow, so `[1 2]` fails
            // here.
            if (!eat(',')) return expect(close);
        }
        return true;
    }

    template <class E>
    bool read_enum(E& out) {
        std::string_view name;
        if (!ident(name)) return false;
        auto e = base::json::enum_from_name<E>(name);
        // The name is already taken, so the position reported is the one just after it.
        if (!e) return fail(fmt::format("unknown variant `{}`", name));
        out = *e;
        return true;
    }

    // Reads `None` or `Some(Variant)`. `out` changes only once the closing parenthesis is read, so
    // a failure part of the way leaves the caller's value alone.
    template <class E>
    bool read_option(std::optional<E>& out) {
        std::string_view name;
        if (!ident(name)) return false;
        if (name == "None") {
            out.reset();
            return true;
        }
        if (name != "Some") return fail("expected an option");
        E e{};
        if (!expect('(') || !enter() || !read_enum(e)) return false;
        leave();
        if (!expect(')')) return false;
        out = e;
        return true;
    }

    // The whole word is taken before it is compared, so `trueish` is an unknown word and not
    // `true` with something left over.
    bool read_bool(bool& out) {
        std::string_view name;
        if (!ident(name)) return false;
        if (name == "true") out = true;
        else if (name == "false") out = false;
        else return fail("expected a boolean");
        return true;
    }

    // Copies the number into `digits` in the form `std::from_chars` takes, without a plus sign in
    // front or underscores, and converts that copy. `1_000.5` becomes "1000.5".
    bool read_f32(float& out) {
        ws();
        std::size_t start = pos_;
        bool negative = false;
        // Only a minus is remembered: `std::from_chars` refuses a leading plus.
        if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) negative = s_[pos_++] == '-';
        std::string_view rest = s_.substr(pos_);
        if (rest.starts_with("inf")) {
            pos_ += 3;
            out = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        } else if (rest.starts_with("NaN")) {
            pos_ += 3;
            out = std::copysign(std::numeric_limits<float>::quiet_NaN(), negative ? -1.0f : 1.0f);
        } else {
            std::string digits;
            if (negative) digits += '-';
            // The count includes underscores, but an underscore can't come first, so a count above
            // zero means that a digit was read.
            auto run = [&] {  // digits, with underscores after a digit ignored
                std::size_t n = 0;
                while (pos_ < s_.size() && (struct_text::is_digit(s_[pos_]) || (s_[pos_] == '_' && n > 0))) {
                    if (s_[pos_] != '_') digits += s_[pos_];
                    ++pos_;
                    ++n;
                }
                return n;
            };
            // A digit has to stand before the point: `.5` fails here, while `5.` passes.
            if (run() == 0) return fail("expected a float");
            if (pos_ < s_.size() && s_[pos_] == '.') {
                digits += '.';
                ++pos_;
                run();
            }
            if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
                digits += 'e';
                ++pos_;
                if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) digits += s_[pos_++];
                if (run() == 0) return fail("expected an exponent");
            }
            if (digits.back() == '.') digits += '0';
            float v = 0;
            auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
            // On this error `std::from_chars` leaves `v` as it was, so the value has to be chosen
            // here: 1e50 becomes infinity and -1e-60 becomes -0.
            if (res.ec == std::errc::result_out_of_range) {
                // Beyond the float range: the magnitude decides between infinity and zero.
                v = std::copysign(
                    struct_text::beyond_range_is_large(digits) ? std::numeric_limits<float>::infinity() : 0.0f,
                    negative ? -1.0f : 1.0f);
            } else if (res.ec != std::errc{} || res.ptr != digits.data() + digits.size()) {
                // Going back makes the message name the number's first byte instead of its end.
                pos_ = start;
                return fail("expected a float");
            }
            out = v;
        }
        // A type suffix directly after the number, as in `1.5f32`, is accepted and dropped.
        if (s_.substr(pos_).starts_with("f32")) pos_ += 3;
        return true;
    }

    // Any well-formed value, dropped.
    bool skip_value() {
        int c = peek();
        if (c < 0) return fail("expected a value");
        if (c == '"' || c == '\'') {
            char quote = char(c);
            // A backslash takes the byte after it along, so the quote in `"a\"b"` doesn't end the
            // string. That step may land past the end of the text, hence the `>=` in the check
            // that follows.
            ++pos_;
            while (pos_ < s_.size() && s_[pos_] != quote) pos_ += s_[pos_] == '\\' ? 2 : 1;
            if (pos_ >= s_.size()) return fail("unterminated string");
            ++pos_;
            return true;
        }
        if (c == '[' || c == '{') {
            bool map = c == '{';
            ++pos_;
            if (!enter()) return false;
            // A map's item is a key, a colon and a value, and the key may be a value of any kind.
            // A list's item is the value alone.
            bool ok = items_until(map ? '}' : ']', [&] {
                if (!skip_value()) return false;
                return !map || (expect(':') && skip_value());
            });
            if (!ok) return false;
            leave();
            return true;
        }
        if (c == '(') {
            ++pos_;
            return skip_fields();
        }
        // The number is passed over loosely, not checked: letters, digits, underscores and points
        // all belong to it, which covers `-inf`, `0x1F` and `1.5f32`. A sign belongs to it only
        // straight after an e, as in `1e-5`.
        if (struct_text::is_digit(char(c)) || c == '+' || c == '-' || c == '.') {
            ++pos_;
            while (pos_ < s_.size()) {
                char d = s_[pos_];
                bool sign_after_e = (d == '+' || d == '-') && (s_[pos_ - 1] == 'e' || s_[pos_ - 1] == 'E');
                if (!struct_text::is_ident_char(d) && d != '.' && !sign_after_e) break;
                ++pos_;
            }
            return true;
        }
        if (struct_text::is_ident_start(char(c))) {
            std::string_view name;
            ident(name);
            // A name followed by a parenthesis is a record or `Some(x)`; a bare one is a unit
            // variant, a boolean or `None`.
            if (eat('(')) return skip_fields();
            return true;
        }
        return fail("expected a value");
    }

    // The inside of "( ... )" after its opening parenthesis: values or
    // `name: value` fields, separated by commas.
    bool skip_fields() {
        if (!enter()) return false;
        bool ok = items_until(')', [&] {
            // A name alone doesn't tell a field from a value: `x: 1` and `x` begin alike. Without
            // a colon after the name the cursor goes back, and the item is read again as a value.
            std::size_t save = pos_;
            std::string_view name;
            if (peek() >= 0 && struct_text::is_ident_start(s_[pos_]) && ident(name) && eat(':')) return skip_value();
            pos_ = save;
            return error_.empty() && skip_value();
        });
        if (!ok) return false;
        leave();
        return true;
    }

private:
    std::string_view s_;
    // The next byte to read. Error messages report it as it stands when `fail` is called.
    std::size_t pos_ = 0;
    int depth_ = 0;
    std::string error_;
};

}  // namespace orv::base

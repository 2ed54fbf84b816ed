/*
 * Implements the script's tagged values: their ownership, conversions, printing and binary
 * operators. Texts and tuples live in reference-counted blocks that copies share, while built-in
 * state is cloned for each copy. A text block made while the thread has a text account is charged
 * to it until the last holder lets go. Printing runs from value_to_string through the number
 * formats down to one fixed-point helper, and binary_op draws on the same conversions, so na and
 * mixed kinds follow the rules set here.
 */
#include "pine/value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/fault.hpp"
#include "base/text.hpp"
#include "pine/operations.hpp"

namespace orv::pine {

// The account that texts made on this thread are charged to; null leaves them uncounted. Each
// block remembers its own account, so changing this pointer later doesn't disturb the texts
// already made.
constinit thread_local TextAccount* t_text_account = nullptr;

Value Value::string(std::string s) {
    Value v;
    v.tag = ValueTag::String;
    v.len = s.size();
    auto* b = new TextBlock;
    b->text = std::move(s);
    if (TextAccount* a = t_text_account) {
        // The block keeps the account alive with its own hold, which Value::release gives back
        // after the last use of the text.
        a->retain();
        a->add(text_block_bytes(*b));
        b->account = a;
    }
    v.text_block = b;
    return v;
}

Value Value::make_tuple(std::vector<Value> items) {
    Value v;
    v.tag = ValueTag::Tuple;
    // `len` mirrors the number of items, as it mirrors the byte count for a string. Only the texts
    // inside are charged to an account, not the tuple block itself.
    v.len = items.size();
    auto* b = new TupleBlock;
    b->items = std::move(items);
    v.tuple_block = b;
    return v;
}

Value Value::builtin_state(std::unique_ptr<BuiltinState> s, std::uint64_t length) {
    Value v;
    if (!s) return Value::absent();
    v.tag = ValueTag::BuiltinState;
    // Ownership passes to the value: Value::release deletes the state.
    v.state = s.release();
    v.len = length;
    return v;
}

// A snapshot that other threads may outdate at once. Kinds without a shared block give 0, built-in
// state included, since its copies are clones.
std::uint64_t Value::share_count() const {
    if (tag == ValueTag::String) return text_block->refs.load(std::memory_order_relaxed);
    if (tag == ValueTag::Tuple) return tuple_block->refs.load(std::memory_order_relaxed);
    return 0;
}

// Grows the text without a new block, but only for its sole holder: other values sharing the block
// carry their own `len` and must not see the text change. False means nothing was changed. The
// acquire load pairs with the decrement in Value::release, so a former holder's reads are over
// before the block is written.
bool Value::append_in_place(std::string_view more) {
    if (tag != ValueTag::String || text_block->refs.load(std::memory_order_acquire) != 1) return false;
    auto* block = const_cast<TextBlock*>(text_block);
    const std::uint64_t before = text_block_bytes(*block);
    block->text.append(more);
    len = block->text.size();
    // Value::release removes the block's size as it is then, so growth has to be charged now or
    // the account would end up out of balance.
    if (block->account) block->account->add(text_block_bytes(*block) - before);
    return true;
}

// Called on a value whose fields were already copied from another. Relaxed order is enough for the
// counts, because the source still holds its reference.
void Value::retain() {
    switch (tag) {
        case ValueTag::String: const_cast<TextBlock*>(text_block)->refs.fetch_add(1, std::memory_order_relaxed); break;
        case ValueTag::Tuple: const_cast<TupleBlock*>(tuple_block)->refs.fetch_add(1, std::memory_order_relaxed); break;
        // The copied pointer still belongs to the source value, so it is replaced by a clone and
        // not deleted.
        case ValueTag::BuiltinState: state = state->clone().release(); break;
        default: break;
    }
}

void Value::release() {
    switch (tag) {
        case ValueTag::String:
            if (const_cast<TextBlock*>(text_block)->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                // The account is settled before the block is deleted, as both the size and the
                // account pointer are read from the block. The hold on the account goes last,
                // since it may be what keeps the account alive.
                if (TextAccount* a = text_block->account) {
                    a->remove(text_block_bytes(*text_block));
                    a->release();
                }
                delete text_block;
            }
            break;
        case ValueTag::Tuple:
            // The elements are released by the vector's destructor, in order.
            if (const_cast<TupleBlock*>(tuple_block)->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
                delete tuple_block;
            break;
        case ValueTag::BuiltinState: delete state; break;
        default: break;
    }
    // Marks the value empty, so a second release does nothing.
    tag = ValueTag::Na;
}

// There are two forms of na, the tag and a float NaN, so testing the tag alone misses some.
bool is_na(const Value& v) { return v.tag == ValueTag::Na || (v.tag == ValueTag::Float && std::isnan(v.f)); }

bool truth(const Value& v) {
    switch (v.tag) {
        case ValueTag::Na: return false;
        case ValueTag::Bool: return v.flag;
        case ValueTag::Int: return v.i != 0;
        case ValueTag::Float: return v.f != 0.0 && !std::isnan(v.f);
        // Everything that isn't na, a bool or a number counts as true, even an empty string.
        default: return true;
    }
}

double numeric_view(const Value& v) {
    switch (v.tag) {
        case ValueTag::Bool: return v.flag ? 1.0 : 0.0;
        case ValueTag::Int: return double(v.i);
        case ValueTag::Float: return v.f;
        // NaN stands in for kinds with no number, so ordered comparisons and equality on them come
        // out false.
        default: return std::numeric_limits<double>::quiet_NaN();
    }
}

std::string_view value_type_name(const Value& v) {
    switch (v.tag) {
        case ValueTag::Na: return "na";
        case ValueTag::Bool: return "bool";
        case ValueTag::Int: return "int";
        case ValueTag::Float: return "float";
        case ValueTag::Color: return "color";
        case ValueTag::String: return "string";
        case ValueTag::Tuple: return "tuple";
        default: return "object";
    }
}

std::int64_t saturating_int(double x) {
    if (std::isnan(x)) return 0;
    // 2^63 is exact as a double while the largest int64 is not, so the upper test includes its
    // bound. -2^63 does fit, so the lower test excludes it. Converting a value outside this range
    // would be undefined behaviour.
    if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (x < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(x);
}

Value cast_int(const Value& x) {
    switch (x.tag) {
        case ValueTag::Bool: return Value::integer(x.flag ? 1 : 0);
        case ValueTag::Int: return x;
        // Finite values drop their fraction towards zero, 2.9 to 2 and -2.9 to -2, and saturate at
        // the int64 ends. Infinities and NaN become na.
        case ValueTag::Float: return std::isfinite(x.f) ? Value::integer(saturating_int(x.f)) : Value::na();
        default: return Value::na();
    }
}

Value cast_float(const Value& x) {
    switch (x.tag) {
        case ValueTag::Na: return Value::na();
        case ValueTag::Bool: return Value::floating(x.flag ? 1.0 : 0.0);
        case ValueTag::Int: return Value::floating(double(x.i));
        case ValueTag::Float: return x;
        default: return Value::floating(std::nan(""));
    }
}

namespace {

// Fixed-point text of x with exactly `decimals` digits, correctly rounded
// (ties to even on the exact binary value).
std::string fixed(double x, int decimals) {
    if (decimals > 65535) decimals = 65535;
    // The largest double has 309 digits before the point, so 330 beyond the decimals also leaves
    // room for the sign and the point.
    std::string buf(std::size_t(decimals) + 330, '\0');
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, decimals);
    buf.resize(std::size_t(r.ptr - buf.data()));
    return buf;
}

bool is_digit_char(char c) { return c == '0' || c == '#'; }

// Scales by magnitude, so negative volumes shorten alike: 1534000 gives "1.534M" and -2500 gives
// "-2.5K".
std::string volume_form(double x) {
    const double a = std::fabs(x);
    const char* letter = "";
    if (a >= 1e9) {
        x /= 1e9;
        letter = "B";
    } else if (a >= 1e6) {
        x /= 1e6;
        letter = "M";
    } else if (a >= 1e3) {
        x /= 1e3;
        letter = "K";
    }
    return format_number(x, "#.###") + letter;
}

}  // namespace

std::string float_to_string(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    // Below 1e15 a whole double converts to an integer exactly, which prints without a point or
    // trailing zeros.
    if (x == std::trunc(x) && std::fabs(x) < 1e15) return std::to_string(std::int64_t(x));
    // Ten decimals, then the padding is stripped: 0.1 prints as "0.1000000000" and ends as "0.1".
    // The zeros stop at the point, so those of the whole part are kept.
    std::string s = fixed(x, 10);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Prints x by a named format or a digit pattern. The pattern is split at its first and last '0' or
// '#' into prefix, number and suffix, and the outer parts are copied as they stand. With
// "#,##0.00", 1234567.891 is rounded to "1234567.89", then grouped into "1,234,567.89".
std::string format_number(double x, std::string_view pattern) {
    if (std::isnan(x)) return "NaN";
    if (pattern.empty() || pattern == "price" || pattern == "inherit" || pattern == "format.price" ||
        pattern == "format.inherit")
        return float_to_string(x);
    if (pattern == "percent" || pattern == "format.percent") return format_number(x, "#.##") + "%";
    if (pattern == "volume" || pattern == "format.volume") return volume_form(x);

    const auto first = pattern.find_first_of("0#");
    if (first == std::string_view::npos) return float_to_string(x);
    const auto last = pattern.find_last_of("0#");
    const std::string_view prefix = pattern.substr(0, first);
    const std::string_view number = pattern.substr(first, last - first + 1);
    const std::string_view suffix = pattern.substr(last + 1);
    // A percent sign outside the digits scales the number and is still printed: 0.5 with "0%"
    // gives "50%".
    const bool percent = prefix.find('%') != std::string_view::npos || suffix.find('%') != std::string_view::npos;
    const double g = percent ? 100.0 * x : x;

    int max_dec = 0, min_dec = 0, min_int = 0;
    bool grouping = false;
    const auto dot = number.find('.');
    const std::string_view int_pat = number.substr(0, dot);
    if (dot != std::string_view::npos) {
        for (char c : number.substr(dot + 1)) {
            // Each digit place after the point allows a decimal, and each '0' among them also
            // requires one.
            if (is_digit_char(c)) ++max_dec;
            if (c == '0') ++min_dec;
        }
    }
    for (char c : int_pat) {
        if (c == '0') ++min_int;
        if (c == ',') grouping = true;
    }

    // Works on the magnitude, so padding and grouping see digits only; the sign is put back at the
    // end.
    std::string printed = fixed(std::fabs(g), max_dec);
    if (max_dec > min_dec) {
        const auto p = printed.find('.');
        if (p != std::string::npos) {
            std::size_t decimals = printed.size() - p - 1;
            // Drops optional zeros down to the required count: with "#.0#", 1.5 goes from "1.50"
            // to "1.5" and 2 from "2.00" to "2.0". With "#.##", 2 loses its point as well.
            while (decimals > std::size_t(min_dec) && printed.back() == '0') {
                printed.pop_back();
                --decimals;
            }
            if (printed.back() == '.') printed.pop_back();
        }
    }
    std::string int_digits, frac;
    bool has_frac = false;
    if (const auto p = printed.find('.'); p != std::string::npos) {
        int_digits = printed.substr(0, p);
        frac = printed.substr(p + 1);
        has_frac = true;
    } else {
        int_digits = printed;
    }
    // A zero before the point shows only if the pattern asks for it: 0.5 is ".5" with "#.##" but
    // "0.5" with "0.##".
    if (int_digits == "0" && min_int == 0 && has_frac) int_digits.clear();
    while (int_digits.size() < std::size_t(min_int)) int_digits.insert(int_digits.begin(), '0');
    // Comes after the zero padding, so the added zeros are grouped too.
    if (grouping) int_digits = base::group_thousands(int_digits);
    std::string num = int_digits;
    if (has_frac) num += "." + frac;
    // A char, not "0": g++ 12 sees a copy that overlaps in assigning the literal here.
    if (num.empty()) num.push_back('0');
    // The sign needs a non-zero digit left after rounding: -0.001 with "0.00" prints "0.00".
    const bool negative = g < 0 && num.find_first_of("123456789") != std::string::npos;
    std::string out;
    out.reserve(prefix.size() + num.size() + suffix.size() + 1);
    out += prefix;
    if (negative) out += '-';
    out += num;
    out += suffix;
    return out;
}

namespace {

// Rounds x to the nearest multiple of m and prints it with the decimals m needs. For m = 0.25 the
// loop goes 0.25, 2.5, 25, so k is 2; 10.13 / 0.25 is 40.52, which rounds to 41 steps and prints
// "10.25". The tolerance absorbs binary error in steps such as 0.1, and the cap ends the loop for
// steps with no short decimal form. A zero m gives "NaN".
std::string mintick_text(double x, double m) {
    double t = m;
    int k = 0;
    while (std::fabs(t - std::round(t)) > 0.000000001 && k < 12) {
        t *= 10.0;
        ++k;
    }
    const double y = std::floor(x / m + 0.5) * m;
    if (std::isnan(y)) return "NaN";
    if (std::isinf(y)) return y > 0 ? "Infinity" : "-Infinity";
    return fixed(y, k);
}

std::string number_with_format(double x, std::string_view format, double mintick) {
    // Handled apart because format_number isn't given the tick size.
    if (format == "format.mintick") return mintick_text(x, mintick);
    return format_number(x, format);
}

}  // namespace

// The format applies to ints and floats only, and reaches those inside tuples through the
// recursion; other kinds print the same with or without it.
std::string value_to_string(const Value& v, std::optional<std::string_view> format, double mintick) {
    switch (v.tag) {
        case ValueTag::Bool: return v.flag ? "true" : "false";
        case ValueTag::Int:
            if (format) return number_with_format(double(v.i), *format, mintick);
            return std::to_string(v.i);
        case ValueTag::Float:
            if (format) return number_with_format(v.f, *format, mintick);
            return float_to_string(v.f);
        case ValueTag::Color: {
            char buf[16];
            static const char* hex = "0123456789ABCDEF";
            buf[0] = '#';
            // Takes four bits at a time from the top, so 0xFF000080 prints as "#FF000080". The
            // buffer has no terminator, hence the explicit length of 9.
            for (int k = 0; k < 8; ++k) buf[1 + k] = hex[(v.small >> (28 - 4 * k)) & 0xF];
            return std::string(buf, 9);
        }
        case ValueTag::String: return std::string(v.text());
        case ValueTag::Tuple: {
            std::string out = "[";
            bool first = true;
            for (const Value& e : v.items()) {
                if (!first) out += ", ";
                first = false;
                out += value_to_string(e, format, mintick);
            }
            return out + "]";
        }
        case ValueTag::Object: return "object";
        default: return "NaN";
    }
}

// The form a value takes when joined to a string with +. It differs from value_to_string: bools
// give "1" or "0", and colors, tuples and objects give "NaN".
std::string value_to_text(const Value& v) {
    switch (v.tag) {
        case ValueTag::Bool: return v.flag ? "1" : "0";
        case ValueTag::Int: return float_to_string(double(v.i));
        case ValueTag::Float: return float_to_string(v.f);
        case ValueTag::String: return std::string(v.text());
        default: return "NaN";
    }
}

namespace {
bool is_number(const Value& v) { return v.tag == ValueTag::Bool || v.tag == ValueTag::Int || v.tag == ValueTag::Float; }
}  // namespace

bool values_equal(const Value& a, const Value& b) {
    // An na equals nothing, not even another na.
    if (a.tag == ValueTag::Na || b.tag == ValueTag::Na) return false;
    if (a.tag == b.tag) {
        switch (a.tag) {
            case ValueTag::Bool: return a.flag == b.flag;
            case ValueTag::Int: return a.i == b.i;
            case ValueTag::Color: return a.small == b.small;
            case ValueTag::String: return a.text() == b.text();
            case ValueTag::Object: return a.small == b.small;
            default: break;
        }
    }
    // Mixed number kinds compare by value, so true equals 1 and 1 equals 1.0. Tuples reach the
    // final false even against themselves.
    if (is_number(a) && is_number(b)) return numeric_view(a) == numeric_view(b);
    return false;
}

namespace detail {
void no_such_operator(Operator op) {
    base::panic("Pine operator code " + std::to_string(unsigned(op)) + " where an operator of another kind belongs");
}
}  // namespace detail

// The order of the checks matters. Joining texts comes before the na test, so "a" + na gives
// "aNaN" and not na; arithmetic comes next, and what remains is comparison.
Value binary_op(Operator code, const Value& l, const Value& r, std::uint8_t version) {
    if (code == Operator::Add && (l.tag == ValueTag::String || r.tag == ValueTag::String)) {
        // Made at its exact size, with one copy of each side: a kept text holds no room it never uses.
        std::string ls, rs;
        // `ls` and `rs` are declared outside because the views may point into them until the join
        // is done.
        const std::string_view a = l.tag == ValueTag::String ? l.text() : std::string_view(ls = value_to_text(l));
        const std::string_view b = r.tag == ValueTag::String ? r.text() : std::string_view(rs = value_to_text(r));
        std::string joined;
        joined.reserve(a.size() + b.size());
        joined.append(a).append(b);
        return Value::string(std::move(joined));
    }
    if (is_arithmetic(code)) {
        if (is_na(l) || is_na(r)) return Value::na();
        // One definition of each operator and its rules (pine/operations.hpp).
        if (l.tag == ValueTag::Int && r.tag == ValueTag::Int) {
            if (detail::int_op_na(code, r.i)) return Value::na();
            // Two ints divide as doubles and give a float; the other operators keep them ints.
            if (code == Operator::Div) return Value::floating(detail::float_op(code, double(l.i), double(r.i)));
            return Value::integer(detail::int_op(code, l.i, r.i));
        }
        return Value::floating(detail::float_op(code, numeric_view(l), numeric_view(r)));
    }
    // Has to come before equality: values_equal is false for na, so != would otherwise turn true.
    // From version 6 each comparison with na is false, != included; earlier versions pass the na
    // on.
    if (is_na(l) || is_na(r)) return version >= 6 ? Value::boolean(false) : Value::na();
    if (code == Operator::Eq) return Value::boolean(values_equal(l, r));
    if (code == Operator::Ne) return Value::boolean(!values_equal(l, r));
    // Lt to Ge here (operations.hpp's compare).
    if (l.tag == ValueTag::String && r.tag == ValueTag::String)
        return Value::boolean(detail::compare(code, l.text().compare(r.text()), 0));  // unsigned bytes
    // Compared as integers, because above 2^53 neighbouring ints can become the same double.
    if (l.tag == ValueTag::Int && r.tag == ValueTag::Int) return Value::boolean(detail::compare(code, l.i, r.i));
    return Value::boolean(detail::compare(code, numeric_view(l), numeric_view(r)));
}

// Maps 0 to 100 percent transparency onto alpha 255 to 0: 50 gives 127.5, rounded to 128. NaN is
// caught first, as clamp would let it through to the integer conversion.
std::uint8_t alpha_of_transparency(double t) {
    if (std::isnan(t)) return 0;
    const double c = std::clamp(t, 0.0, 100.0);
    return std::uint8_t(std::round((100.0 - c) * 255.0 / 100.0));
}

// Rounding to whole percents undoes the loss in the 255 steps: alpha 128 gives about 49.8, so 50
// comes back.
double transparency_of_alpha(std::uint8_t alpha) { return std::round(100.0 - double(alpha) * 100.0 / 255.0); }

}  // namespace orv::pine

// The window arrangement's structured text.
#include "app/main/arrangement_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/json_read.hpp"
#include "base/json_write.hpp"

namespace orv::app {
namespace {

// Turns an Arrangement into parenthesised `name:value` text and reads such text back. Writing
// walks field_names and lets write_field add each value; reading runs a TextReader over the text,
// looks each name up in field_names and hands its index to read_field. That shared index ties the
// table and both switches together. The reader carries one cursor, a nesting depth and the first
// error, and its parsing methods return false to unwind to read_arrangement, which then gives an
// error in place of a half-filled result. arrangement_or_default turns that error into the
// defaults.
constexpr std::string_view widget_names[] = {"Watchlist", "Alerts", "ObjectTree",    "Hotlists", "Dom",
                                             "Calendar",  "News",   "Notifications", "Claude"};
constexpr std::string_view bottom_tab_names[] = {"Screener", "Seasonality", "Indices", "Editor",
                                                 "Report",   "Lab",         "Paper",   "AlertLog"};

// Bounds the recursion of skip_value and skip_fields, so a deeply nested unknown value ends in an
// error instead of exhausting the stack. The outer parenthesis of the arrangement already counts
// as one level.
constexpr int max_depth = 128;

// NaN is written here with its sign, in the two spellings read_f32 takes back, so a NaN width
// still gives text that reads.
void write_f32(std::string& out, float v) {
    if (std::isnan(v)) out += std::signbit(v) ? "-NaN" : "NaN";
    else out += base::json::display_float32(v);  // "inf" and "-inf" for infinities
}

template <class E>
void write_name(std::string& out, E e) {
    out += base::json::enum_name(e);
}

template <class E>
void write_option(std::string& out, const std::optional<E>& v) {
    if (!v) {
        out += "None";
        return;
    }
    out += "Some(";
    write_name(out, *v);
    out += ')';
}

void write_bool(std::string& out, bool v) { out += v ? "true" : "false"; }

bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A reader of the structured text: whatever the writer produces plus the
// tolerances listed in the header, and nothing else.
class TextReader {
public:
    explicit TextReader(std::string_view text) : s_(text) {}

    const std::string& error() const { return error_; }

    // Keeps only the first error, since later ones merely follow from it while the calls unwind.
    // It returns false so that a caller can write `return fail(...)`. The position is the cursor
    // at that moment, as in "expected `:` at byte 8".
    bool fail(std::string_view what) {
        if (error_.empty()) error_ = fmt::format("{} at byte {}", what, pos_);
        return false;
    }

    void ws() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
    }

    // Gives the next byte after whitespace without taking it, or -1 at the end. The cast to
    // unsigned char keeps bytes from 0x80 up positive, so none of them can pass for the end.
    int peek() {
        ws();
        return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_]) : -1;
    }

    // A mismatch is no error, which lets callers probe for optional punctuation; whitespace before
    // it is skipped either way. Use expect where the character is required.
    bool eat(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }

    bool expect(char c) { return eat(c) || fail(fmt::format("expected `{}`", c)); }

    // `out` is a view into the text being read, not a copy, so it lasts only as long as that text.
    bool ident(std::string_view& out) {
        ws();
        std::size_t start = pos_;
        if (pos_ >= s_.size() || !is_ident_start(s_[pos_])) return fail("expected an identifier");
        while (pos_ < s_.size() && is_ident_char(s_[pos_])) ++pos_;
        out = s_.substr(start, pos_ - start);
        return true;
    }

    // The 128th level still passes and the 129th fails. Each successful path pairs this with
    // leave(); failing paths don't, because a failure ends the whole read and the depth is not
    // used again.
    bool enter() { return ++depth_ <= max_depth || fail("exceeded the nesting limit"); }
    void leave() { --depth_; }

    bool at_end() {
        ws();
        return pos_ == s_.size();
    }

    // Items up to `close`, separated by commas, a trailing comma allowed;
    // the opening bracket is already taken.
    template <class Item>
    bool items_until(char close, Item&& item) {
        // Looking for `close` before each item is what admits both an empty list and a trailing
        // comma: in `[a,]` the comma is eaten, then the next turn finds `]`. Without a comma the
        // list has to end, so `[a b]` fails with "expected `]`".
        while (!eat(close)) {
            if (!item()) return false;
            if (!eat(',')) return expect(close);
        }
        return true;
    }

    // An unknown name is an error, so one unknown variant in a known field rejects the whole
    // arrangement. `out` is assigned only on success.
    template <class E>
    bool read_enum(E& out) {
        std::string_view name;
        if (!ident(name)) return false;
        auto e = base::json::enum_from_name<E>(name);
        if (!e) return fail(fmt::format("unknown variant `{}`", name));
        out = *e;
        return true;
    }

    template <class E>
    bool read_option(std::optional<E>& out) {
        std::string_view name;
        if (!ident(name)) return false;
        if (name == "None") {
            out.reset();
            return true;
        }
        if (name != "Some") return fail("expected an option");
        // The value is read into a local and stored only after the closing parenthesis, so a
        // broken `Some(` leaves `out` as it was.
        E e{};
        if (!expect('(') || !enter() || !read_enum(e)) return false;
        leave();
        if (!expect(')')) return false;
        out = e;
        return true;
    }

    bool read_bool(bool& out) {
        std::string_view name;
        if (!ident(name)) return false;
        if (name == "true") out = true;
        else if (name == "false") out = false;
        else return fail("expected a boolean");
        return true;
    }

    bool read_f32(float& out) {
        ws();
        std::size_t start = pos_;
        bool negative = false;
        // A leading plus is consumed but not copied into `digits`, because std::from_chars doesn't
        // accept one.
        if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) negative = s_[pos_++] == '-';
        std::string_view rest = s_.substr(pos_);
        if (rest.starts_with("inf")) {
            pos_ += 3;
            out = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        } else if (rest.starts_with("NaN")) {
            pos_ += 3;
            out = std::copysign(std::numeric_limits<float>::quiet_NaN(), negative ? -1.0f : 1.0f);
        } else {
            // The number is rebuilt without its underscores, which std::from_chars would stop at:
            // `1_000.5` becomes `1000.5`.
            std::string digits;
            if (negative) digits += '-';
            auto run = [&] {  // digits, with underscores after a digit ignored
                // Underscores count towards `n`, but the first character has to be a digit, so a
                // result of 0 means that no digit was found.
                std::size_t n = 0;
                while (pos_ < s_.size() && (is_digit(s_[pos_]) || (s_[pos_] == '_' && n > 0))) {
                    if (s_[pos_] != '_') digits += s_[pos_];
                    ++pos_;
                    ++n;
                }
                return n;
            };
            // At least one digit must precede the point, so `.5` is refused; the run after the
            // point may be empty, so `5.` is accepted.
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
            if (res.ec == std::errc::result_out_of_range) {
                // Beyond the float range: the magnitude decides between infinity and zero.
                double d = 0;
                std::from_chars(digits.data(), digits.data() + digits.size(), d);
                v = static_cast<float>(d);
            } else if (res.ec != std::errc{} || res.ptr != digits.data() + digits.size()) {
                // Goes back to the start of the number, so that the error names where it begins
                // and not where it ends.
                pos_ = start;
                return fail("expected a float");
            }
            out = v;
        }
        // The type suffix is optional and is taken after `inf` and `NaN` as well as after digits,
        // as in `280f32`.
        if (s_.substr(pos_).starts_with("f32")) pos_ += 3;
        return true;
    }

    // Pairs are kept in the order of the text, and a group listed twice stays twice. `out` is
    // cleared first and filled as pairs are read, so after a failure it may hold some of them;
    // read_arrangement then drops the whole arrangement.
    bool read_pairs(std::vector<std::pair<Group, DrawTool>>& out) {
        out.clear();
        if (!expect('[') || !enter()) return false;
        bool ok = items_until(']', [&] {
            std::pair<Group, DrawTool> p;
            if (!expect('(') || !enter() || !read_enum(p.first) || !expect(',') || !read_enum(p.second)) return false;
            // Allows a trailing comma inside a pair, as items_until does for lists.
            eat(',');
            if (!expect(')')) return false;
            leave();
            out.push_back(p);
            return true;
        });
        if (!ok) return false;
        leave();
        return true;
    }

    // Any well-formed value, dropped.
    bool skip_value() {
        int c = peek();
        if (c < 0) return fail("expected a value");
        // Both quote styles are skipped alike. A backslash takes the following byte with it, so an
        // escaped quote doesn't end the string.
        if (c == '"' || c == '\'') {
            char quote = char(c);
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
            bool ok = items_until(map ? '}' : ']', [&] {
                if (!skip_value()) return false;
                // A map entry is a key, a colon and a value, and the key may itself be any value;
                // a list item stops after the first skip.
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
        // Only the extent of a number is found; its digits are not checked. A sign is taken inside
        // it only right after an `e`, so `1e-5` is passed whole, and letters are taken too, which
        // covers `-inf` and the `f32` suffix.
        if (is_digit(char(c)) || c == '+' || c == '-' || c == '.') {
            ++pos_;
            while (pos_ < s_.size()) {
                char d = s_[pos_];
                bool sign_after_e = (d == '+' || d == '-') && (s_[pos_ - 1] == 'e' || s_[pos_ - 1] == 'E');
                if (!is_ident_char(d) && d != '.' && !sign_after_e) break;
                ++pos_;
            }
            return true;
        }
        if (is_ident_start(char(c))) {
            std::string_view name;
            ident(name);
            // A name followed by a parenthesis is a value with contents, such as `Some(3)`; a bare
            // one, such as `true` or `None`, ends here.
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
            // A name may start a `name: value` field or be a value itself, and only the colon
            // tells. Without one the cursor goes back: in `(Some(3))`, `Some` is read as a name,
            // no colon follows, and skip_value starts again at `Some`.
            std::size_t save = pos_;
            std::string_view name;
            if (peek() >= 0 && is_ident_start(s_[pos_]) && ident(name) && eat(':')) return skip_value();
            pos_ = save;
            return error_.empty() && skip_value();
        });
        if (!ok) return false;
        leave();
        return true;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    std::string error_;
};

// The fields in the order they are written.
constexpr std::string_view field_names[] = {"widget",        "widget_w",      "tab",           "panel_h",
                                            "tool",          "group_tools",   "magnet",        "stay_drawing",
                                            "lock_drawings", "hide_drawings", "panel_max",     "toolbar",
                                            "overview"};

// The case numbers are positions in field_names and have to match write_field as well: 3 is
// `panel_h` in all three. The last field falls to `default`, so a field appended to the table
// needs its own case in both switches, or it would be handled as `overview`.
bool read_field(TextReader& r, std::size_t index, Arrangement& a) {
    switch (index) {
        case 0: return r.read_option(a.widget);
        case 1: return r.read_f32(a.widget_w);
        case 2: return r.read_option(a.tab);
        case 3: return r.read_f32(a.panel_h);
        case 4: return r.read_enum(a.tool);
        case 5: return r.read_pairs(a.group_tools);
        case 6: return r.read_bool(a.magnet);
        case 7: return r.read_bool(a.stay_drawing);
        case 8: return r.read_bool(a.lock_drawings);
        case 9: return r.read_bool(a.hide_drawings);
        case 10: return r.read_bool(a.panel_max);
        case 11: return r.read_bool(a.toolbar);
        default: return r.read_bool(a.overview);
    }
}

void write_field(std::string& out, std::size_t index, const Arrangement& a) {
    switch (index) {
        case 0: return write_option(out, a.widget);
        case 1: return write_f32(out, a.widget_w);
        case 2: return write_option(out, a.tab);
        case 3: return write_f32(out, a.panel_h);
        case 4: return write_name(out, a.tool);
        case 5:
            out += '[';
            for (std::size_t i = 0; i < a.group_tools.size(); ++i) {
                if (i) out += ',';
                out += '(';
                write_name(out, a.group_tools[i].first);
                out += ',';
                write_name(out, a.group_tools[i].second);
                out += ')';
            }
            out += ']';
            return;
        case 6: return write_bool(out, a.magnet);
        case 7: return write_bool(out, a.stay_drawing);
        case 8: return write_bool(out, a.lock_drawings);
        case 9: return write_bool(out, a.hide_drawings);
        case 10: return write_bool(out, a.panel_max);
        case 11: return write_bool(out, a.toolbar);
        default: return write_bool(out, a.overview);
    }
}

}  // namespace

// The argument only selects the overload by its type; its value is not used.
std::span<const std::string_view> variant_names(Widget) { return widget_names; }
std::span<const std::string_view> variant_names(BottomTab) { return bottom_tab_names; }

std::string arrangement_to_text(const Arrangement& a) {
    std::string out;
    for (std::size_t i = 0; i < std::size(field_names); ++i) {
        // The opening parenthesis takes the place of the first comma, so the text begins
        // `(widget:` with no type name before it; read_arrangement accepts it with or without the
        // name.
        out += i ? ',' : '(';
        out += field_names[i];
        out += ':';
        write_field(out, i, a);
    }
    out += ')';
    return out;
}

base::Result<Arrangement> read_arrangement(std::string_view text) {
    TextReader r(text);
    // Starts from the defaults, so a field the text doesn't mention keeps its default value.
    Arrangement a;
    auto failed = [&] { return base::fail(r.error()); };
    // Empty text also comes this way, since peek gives -1, and fails with "expected an identifier
    // at byte 0".
    if (r.peek() != '(') {
        std::string_view name;
        if (!r.ident(name)) return failed();
        if (name != "Arrangement") {
            r.fail("expected `Arrangement`");
            return failed();
        }
    }
    if (!r.expect('(') || !r.enter()) return failed();
    // One bit per entry of field_names: reading `panel_h`, index 3, sets the value 8. Thirty-two
    // bits limit the table to 32 fields.
    std::uint32_t seen = 0;
    bool ok = r.items_until(')', [&] {
        std::string_view key;
        if (!r.ident(key) || !r.expect(':')) return false;
        std::size_t i = 0;
        while (i < std::size(field_names) && field_names[i] != key) ++i;
        // A field not in the table is skipped, whatever its value, so text holding extra fields
        // still reads. Such names are not tracked and may repeat; a known field given twice is an
        // error.
        if (i == std::size(field_names)) return r.skip_value();
        if (seen >> i & 1) return r.fail(fmt::format("duplicate field `{}`", key));
        seen |= 1u << i;
        return read_field(r, i, a);
    });
    if (!ok) return failed();
    // Only whitespace may follow the closing parenthesis; anything else rejects the text even
    // though every field was read.
    if (!r.at_end()) {
        r.fail("trailing characters");
        return failed();
    }
    return a;
}

// Absent text and unreadable text give the same defaults, and the error message is dropped here.
// Call read_arrangement directly where the reason matters.
Arrangement arrangement_or_default(std::optional<std::string_view> text) {
    if (!text) return Arrangement{};
    auto a = read_arrangement(*text);
    return a ? std::move(*a) : Arrangement{};
}

}  // namespace orv::app

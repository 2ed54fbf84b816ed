/*
 * Bounds from above how many pieces stroke dashing can cut an SVG's outlines into. tag and sheet
 * gather dash patterns, font sizes and shape sizes as text; finish, run after all of them, boils
 * these down to one density, one font size and one CSS size; outline and glyph_outline then give
 * lengths, which dash_pieces multiplies by a density and caps. Nothing records which rule applies
 * to which shape, so the largest value found stands for all. A pattern or shape size that cannot
 * be read counts as unbounded, not as zero.
 */
#include "app/logos/svg_dashes.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

namespace orv::app {
namespace {

constexpr double kNoBound = DashScan::kUnbounded;
// Text size assumed where none is set, and the largest a size keyword names.
constexpr double kLargestKeywordFont = 48.0;
// A glyph's outline, in font sizes: a few for a Latin letter, more for the
// densest ideographs.
constexpr double kGlyphOutlineInFontSizes = 20.0;

bool dash_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ','; }

// Commas stay on: "5," then leaves "," as the unit in user_length and is refused, where a bare 5
// would be accepted.
std::string_view dash_trimmed(std::string_view s) {
    while (!s.empty() && dash_separator(s.front()) && s.front() != ',') s.remove_prefix(1);
    while (!s.empty() && dash_separator(s.back()) && s.back() != ',') s.remove_suffix(1);
    return s;
}

char svg_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal is given no end for b and would read past
    // it.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return svg_lower(x) == svg_lower(y); });
}

// One number of SVG's grammar at the front of `s` (a "+" allowed), moving past it.
std::optional<double> take_number(std::string_view& s) {
    std::string_view rest = s;
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    // from_chars would also accept words such as "inf" and "nan"; the test of the first character
    // turns them away.
    if (rest.empty() || !(rest.front() == '-' || rest.front() == '.' || (rest.front() >= '0' && rest.front() <= '9')))
        return std::nullopt;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
    if (end == rest.data()) return std::nullopt;
    // Measured from s, not rest, so a leading plus is passed over too. On the failures above s is
    // left as it was.
    s.remove_prefix(std::size_t(end - s.data()));
    // Out of range reads as the largest number: its length is then unbounded.
    if (ec == std::errc::result_out_of_range) return kNoBound;
    return v;
}

// A length in user units: a number with no unit or an absolute one, or a
// percentage of `percent_of`; none for a relative unit or anything else.
std::optional<double> user_length(std::string_view text, double percent_of) {
    text = dash_trimmed(text);
    // take_number moves text past the number, so what remains is the unit: "2em" leaves "em",
    // since an e without digits is no exponent.
    auto v = take_number(text);
    if (!v) return std::nullopt;
    const std::string_view unit = dash_trimmed(text);
    struct Unit {
        std::string_view name;
        double scale;
    };
    static constexpr Unit units[] = {{"", 1.0},           {"px", 1.0},         {"pt", 96.0 / 72.0}, {"pc", 16.0},
                                     {"mm", 96.0 / 25.4}, {"cm", 96.0 / 2.54}, {"in", 96.0}};
    // The sign is dropped, so "-72pt" gives 72 * 96 / 72 = 96. Callers want sizes that never lower
    // a bound.
    for (const Unit& u : units)
        if (equal_ignoring_case(unit, u.name)) return std::fabs(*v) * u.scale;
    if (unit == "%") return std::fabs(*v) * percent_of / 100.0;
    return std::nullopt;
}

// Pieces per unit of length that one dash pattern makes; unbounded when the
// pattern cannot be read (a relative unit, a character reference).
double pattern_density(std::string_view pattern, double percent_of) {
    pattern = dash_trimmed(pattern);
    // These words draw solid or take a pattern set elsewhere, so they add no density of their own.
    if (pattern.empty() || equal_ignoring_case(pattern, "none") || equal_ignoring_case(pattern, "inherit") ||
        equal_ignoring_case(pattern, "initial") || equal_ignoring_case(pattern, "unset") ||
        equal_ignoring_case(pattern, "revert"))
        return 0.0;
    double sum = 0.0;
    std::size_t n = 0;
    while (!pattern.empty()) {
        std::size_t end = 0;
        while (end < pattern.size() && !dash_separator(pattern[end])) ++end;
        const auto v = user_length(pattern.substr(0, end), percent_of);
        // One unreadable item spoils the whole pattern: "5 2em" has no known period, so it is
        // taken as endlessly dense.
        if (!v) return kNoBound;
        sum += *v;
        ++n;
        pattern.remove_prefix(end);
        while (!pattern.empty() && dash_separator(pattern.front())) pattern.remove_prefix(1);
    }
    // An odd list repeats once to make the pattern; a pattern of nothing draws solid.
    if (n == 0 || !(sum > 0.0)) return 0.0;
    // "4 1" has one dash in 5 units, a density of 0.2. "5 3 2" is walked twice, as 5 3 2 5 3 2,
    // which makes three dashes in 20 units, or 0.15.
    const double period = n % 2 ? 2.0 * sum : sum;
    const double on = n % 2 ? double(n) : double(n / 2);
    return on / period;
}

bool css_hex_digit(char c) { return (c >= '0' && c <= '9') || (svg_lower(c) >= 'a' && svg_lower(c) <= 'f'); }
// Needs a character that css_hex_digit accepts. Digits come before letters in ASCII, so one
// comparison tells them apart; 'F' gives 5 + 10 = 15.
int css_hex_value(char c) { return c <= '9' ? c - '0' : svg_lower(c) - 'a' + 10; }

// A code point as the one ASCII character it is, else a placeholder.
char ascii_or_placeholder(std::uint32_t cp) { return cp > 0 && cp < 0x80 ? char(cp) : '?'; }

// The '?' placeholder is not a name character, so a decoded character outside ASCII breaks a
// property name in two.
bool css_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Takes tokens off the front of a text it does not own, so the decoded string must outlive the
// reader. Besides path data it reads view boxes and point lists. peek and advance need a character
// to be there, which done() returning false guarantees.
class PathReader {
public:
    explicit PathReader(std::string_view d) : s_(d) {}
    void skip() {
        while (!s_.empty() && dash_separator(s_.front())) s_.remove_prefix(1);
    }
    bool done() {
        skip();
        return s_.empty();
    }
    char peek() const { return s_.front(); }
    void advance() { s_.remove_prefix(1); }
    bool number(double& v) {
        skip();
        auto n = take_number(s_);
        if (!n) return false;
        v = *n;
        return true;
    }
    // An arc's flags are single characters that may run into the next number. In "a5 5 0 0110 10"
    // the flags are 0 and 1 and the end point is 10 10; number() would swallow "0110" as 110.
    bool flag(double& v) {
        skip();
        if (s_.empty() || (s_.front() != '0' && s_.front() != '1')) return false;
        v = s_.front() == '1';
        s_.remove_prefix(1);
        return true;
    }
    // In an arc's seven arguments the fourth and fifth are the flags. Reading stops at the first
    // argument that fails.
    bool numbers(double* out, std::size_t count, bool arc) {
        for (std::size_t i = 0; i < count; ++i)
            if (!(arc && (i == 3 || i == 4) ? flag(out[i]) : number(out[i]))) return false;
        return true;
    }

private:
    std::string_view s_;
};

// The largest size_t marks a character that is no command, which keeps it apart from z, a command
// with zero arguments.
std::size_t argument_count(char command) {
    switch (svg_lower(command)) {
        case 'm':
        case 'l':
        case 't': return 2;
        case 'h':
        case 'v': return 1;
        case 'c': return 6;
        case 's':
        case 'q': return 4;
        case 'a': return 7;
        case 'z': return 0;
        default: return std::size_t(-1);
    }
}

// Bounds an arc by its whole ellipse, and that by the circle of the larger radius, so the two
// flags need not be looked at. The end point in a[5] and a[6] must already be absolute.
double arc_bound(double x0, double y0, const double* a) {
    const double x = a[5], y = a[6];
    const double rx = std::fabs(a[0]), ry = std::fabs(a[1]);
    // SVG draws an arc with a zero radius as a straight line; this also keeps the divisions below
    // from dividing by zero.
    if (rx == 0.0 || ry == 0.0) return std::hypot(x - x0, y - y0);
    // Radii too small to reach the end point grow until they do.
    const double phi = a[2] * std::numbers::pi / 180.0;
    const double dx = (x0 - x) / 2.0, dy = (y0 - y) / 2.0;
    const double xp = std::cos(phi) * dx + std::sin(phi) * dy, yp = -std::sin(phi) * dx + std::cos(phi) * dy;
    // With both radii 5 and an end point 20 away, half the distance is 10, so grow is sqrt(100 /
    // 25) = 2 and the bound is 2 * pi * 5 * 2, about 62.8.
    const double grow = std::max(1.0, std::sqrt((xp * xp) / (rx * rx) + (yp * yp) / (ry * ry)));
    return 2.0 * std::numbers::pi * std::max(rx, ry) * grow;
}

}  // namespace

std::string xml_decoded(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t semi = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        // An ampersand with no semicolon within the next 12 characters is copied as plain text.
        if (semi == std::string_view::npos || semi - i > 12) {
            out += text[i++];
            continue;
        }
        const std::string_view ref = text.substr(i + 1, semi - i - 1);
        struct Named {
            std::string_view name;
            char c;
        };
        static constexpr Named named[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        std::optional<char> c;
        for (const Named& n : named)
            if (ref == n.name) c = n.c;
        // The digits must fill the reference to its end: "&#x35;" becomes 5, while "&#5z;" is no
        // number and stays as written.
        if (!c && ref.size() >= 2 && ref[0] == '#') {
            const bool hex = ref[1] == 'x' || ref[1] == 'X';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            std::uint32_t cp = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size())
                c = ascii_or_placeholder(cp);
        }
        // An unknown reference keeps its ampersand, so a length holding one fails to parse and
        // ends up unbounded.
        if (!c) {
            out += text[i++];
            continue;
        }
        out += *c;
        // The output is not scanned again, so "&amp;#53;" becomes "&#53;" and not 5, as XML asks.
        i = semi + 1;
    }
    return out;
}

std::string css_decoded(std::string_view text) {
    if (text.find('\\') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i++];
            continue;
        }
        ++i;
        if (text[i] == '\n') {  // a line continued
            ++i;
            continue;
        }
        if (!css_hex_digit(text[i])) {
            out += text[i++];
            continue;
        }
        // Up to six hex digits make one character, and a single blank after them belongs to the
        // escape: "\73 troke" reads as "stroke". Six digits cannot overflow 32 bits.
        std::uint32_t cp = 0;
        for (int n = 0; n < 6 && i < text.size() && css_hex_digit(text[i]); ++n, ++i)
            cp = cp * 16 + std::uint32_t(css_hex_value(text[i]));
        if (i < text.size() &&
            (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\f'))
            ++i;
        out += ascii_or_placeholder(cp);
    }
    return out;
}

double path_outline(std::string_view d) {
    // Adds up the segments in drawing order, each at its length or an upper bound of it. "M0 0 H3
    // V4 z" gives 3, then 4, then 5 for the closing line, 12 in all.
    const std::string decoded = xml_decoded(d);
    PathReader r(decoded);
    double x = 0, y = 0, start_x = 0, start_y = 0, control_x = 0, control_y = 0, total = 0;
    char command = 0, previous = 0;
    while (!r.done()) {
        // Anything but a command letter means more arguments for the last command. That cannot
        // follow z, which consumes nothing: the loop would never move on.
        if (argument_count(r.peek()) != std::size_t(-1)) {
            command = r.peek();
            r.advance();
        } else if (command == 0 || svg_lower(command) == 'z') {
            break;  // the library draws up to the first error
        }
        const char c = svg_lower(command);
        // A lower-case letter is its own lower form, which marks coordinates as relative to the
        // current point.
        const bool rel = command == c;
        double a[7] = {};
        if (c == 'z') {
            // Closing draws a line back to where the subpath began, and later relative commands
            // count from there.
            total += std::hypot(start_x - x, start_y - y);
            x = start_x, y = start_y;
            previous = command;
            continue;
        }
        // A command with missing arguments ends the path; the length gathered so far stands.
        if (!r.numbers(a, argument_count(c), c == 'a')) break;
        const double ox = rel ? x : 0.0, oy = rel ? y : 0.0;
        auto line_to = [&](double nx, double ny) {
            total += std::hypot(nx - x, ny - y);
            x = nx, y = ny;
        };
        switch (c) {
            case 'm':
                x = ox + a[0], y = oy + a[1];
                start_x = x, start_y = y;
                command = rel ? 'l' : 'L';  // further pairs draw lines
                break;
            case 'l': line_to(ox + a[0], oy + a[1]); break;
            case 'h': line_to(ox + a[0], y); break;
            case 'v': line_to(x, oy + a[0]); break;
            case 'c':
            case 's': {
                // k is the index in a of the second control point: 2 after an explicit first one,
                // 0 for s, which leaves the first to be worked out.
                double c1x = 0, c1y = 0, k = 0;
                if (c == 'c') {
                    c1x = ox + a[0], c1y = oy + a[1], k = 2;
                } else {
                    // The first control point mirrors the last one through the current point, but
                    // only after another cubic: at x 10 with the last control at 8 it lies at 12.
                    // Otherwise it is the current point itself.
                    const bool smooth = svg_lower(previous) == 'c' || svg_lower(previous) == 's';
                    c1x = smooth ? 2 * x - control_x : x, c1y = smooth ? 2 * y - control_y : y;
                }
                const double c2x = ox + a[std::size_t(k)], c2y = oy + a[std::size_t(k) + 1];
                const double px = ox + a[std::size_t(k) + 2], py = oy + a[std::size_t(k) + 3];
                // A Bezier curve is never longer than the polygon through its control points, so
                // the three sides bound it.
                total +=
                    std::hypot(c1x - x, c1y - y) + std::hypot(c2x - c1x, c2y - c1y) + std::hypot(px - c2x, py - c2y);
                control_x = c2x, control_y = c2y, x = px, y = py;
                break;
            }
            case 'q':
            case 't': {
                double c1x = 0, c1y = 0, px = 0, py = 0;
                if (c == 'q') {
                    c1x = ox + a[0], c1y = oy + a[1], px = ox + a[2], py = oy + a[3];
                } else {
                    const bool smooth = svg_lower(previous) == 'q' || svg_lower(previous) == 't';
                    c1x = smooth ? 2 * x - control_x : x, c1y = smooth ? 2 * y - control_y : y;
                    px = ox + a[0], py = oy + a[1];
                }
                total += std::hypot(c1x - x, c1y - y) + std::hypot(px - c1x, py - c1y);
                // The worked-out control point is kept as well, because a following t mirrors it
                // in turn.
                control_x = c1x, control_y = c1y, x = px, y = py;
                break;
            }
            case 'a': {
                // A copy with the end point made absolute, as arc_bound expects; radii, rotation
                // and flags do not depend on the current point.
                double end[7];
                std::copy(a, a + 7, end);
                end[5] += ox, end[6] += oy;
                total += arc_bound(x, y, end);
                x = end[5], y = end[6];
                break;
            }
            default: break;
        }
        previous = c == 'm' ? 'm' : command;
        // Once the sum has overflowed, no later segment can bring it back.
        if (!std::isfinite(total)) return kNoBound;
    }
    return std::isfinite(total) ? total : kNoBound;
}

std::uint64_t dash_pieces(double length, double per_unit, std::uint64_t top) {
    // Written as negated comparisons so that NaN gives 0 as well, like a zero or negative value.
    if (!(length > 0.0) || !(per_unit > 0.0)) return 0;
    const double pieces = std::ceil(length * per_unit);
    // The cap is tested before the cast, since converting a double too large for the integer type
    // is undefined. A length of 10 at density 0.15 gives 1.5, rounded up to 2 pieces.
    return pieces >= double(top) || !std::isfinite(pieces) ? top : std::uint64_t(pieces);
}

void DashScan::tag(const DashAttributes& a) {
    // Attribute values get XML decoding alone; the style attribute holds declarations and so goes
    // through css, where backslash escapes count too.
    if (!a.dasharray.empty()) patterns_.push_back(xml_decoded(a.dasharray));
    if (!a.font_size.empty()) font_sizes_.push_back(xml_decoded(a.font_size));
    if (!a.style.empty()) css(a.style);
    if (a.name != "svg") return;
    // The viewports percentages are taken of.
    auto viewport = [&](double v) {
        // Both extremes are kept because they serve opposite ends: percentages in dash patterns
        // are taken of the smallest viewport, which makes dashes short and dense, and percentages
        // in shape sizes of the largest.
        viewport_min_ = std::min(viewport_min_, v);
        viewport_max_ = std::max(viewport_max_, v);
    };
    const std::string box = xml_decoded(a.view_box);
    double n[4];
    int got = 0;
    for (PathReader r(box); got < 4 && r.number(n[got]); ++got) {}
    // The third and fourth numbers are width and height: "0 0 200 100" offers 200 and 100. A box
    // with fewer than four numbers is ignored.
    if (got == 4) viewport(std::fabs(n[2])), viewport(std::fabs(n[3]));
    for (std::string_view raw : {a.width, a.height}) {
        const std::string side = xml_decoded(raw);
        // A percentage would come out as 0 here and pass for the smallest viewport, so such a side
        // is left out.
        if (auto v = user_length(side, 0.0); v && !side.empty() && side.find('%') == std::string::npos) viewport(*v);
    }
}

void DashScan::sheet(std::string_view text) { css(text); }

void DashScan::css(std::string_view raw) {
    // A reference or an escape can spell any property name.
    const std::string text = css_decoded(xml_decoded(raw));
    // Every colon is tried as a declaration, without following the sheet's structure. A false
    // match, say inside a comment, can only add a candidate, and since finish takes maxima it
    // cannot lower a bound.
    for (std::size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
        std::size_t end = colon;
        while (end > 0 && dash_separator(text[end - 1]) && text[end - 1] != ',') --end;
        std::size_t begin = end;
        while (begin > 0 && css_name_char(text[begin - 1])) --begin;
        const std::string_view name = std::string_view(text).substr(begin, end - begin);
        // Stopping at "!" keeps "!important" out of the value, where it would make a readable
        // pattern unreadable.
        const std::size_t stop = text.find_first_of(";}{!\"'<", colon + 1);
        const std::string value = text.substr(colon + 1, (stop == std::string::npos ? text.size() : stop) - colon - 1);
        if (equal_ignoring_case(name, "stroke-dasharray")) patterns_.push_back(value);
        else if (equal_ignoring_case(name, "font-size") || equal_ignoring_case(name, "font"))
            font_sizes_.push_back(value);
        else if (equal_ignoring_case(name, "r") || equal_ignoring_case(name, "rx") || equal_ignoring_case(name, "ry") ||
                 equal_ignoring_case(name, "width") || equal_ignoring_case(name, "height"))
            sizes_.push_back(value);
    }
}

void DashScan::length_of(std::string_view text, bool relative_unbounded, double& largest) const {
    // A value that cannot be read sets largest to unbounded instead of being skipped. With
    // relative_unbounded a percentage is treated that way too; otherwise it is taken of the
    // largest viewport.
    const auto v = relative_unbounded && text.find('%') != std::string_view::npos ? std::nullopt
                                                                                  : user_length(text, viewport_max_);
    largest = v ? std::max(largest, *v) : kNoBound;
}

void DashScan::finish() {
    // When no viewport was found a side of 1 stands in, so percentages still give a density: "10%"
    // is 0.1 units, one dash in 0.2, or 5 per unit.
    if (viewport_min_ == kNoBound) viewport_min_ = 1.0, viewport_max_ = std::max(viewport_max_, 1.0);
    per_unit_ = 0.0;
    // The densest pattern is used for every shape.
    for (std::string_view p : patterns_) per_unit_ = std::max(per_unit_, pattern_density(p, viewport_min_));
    // A font shorthand or size holds sizes among other words; a size
    // relative to another (em, %) could compound, so it is not bounded.
    font_size_ = kLargestKeywordFont;
    for (std::string_view f : font_sizes_) {
        for (std::size_t i = 0; i < f.size();) {
            std::string_view rest = f.substr(i);
            const bool starts = (rest.front() >= '0' && rest.front() <= '9') || rest.front() == '.';
            // A digit straight after a name character belongs to a word, such as a font name
            // ending in a number, and is no size.
            if (!starts || (i > 0 && css_name_char(f[i - 1]))) {
                ++i;
                continue;
            }
            std::size_t end = 0;
            while (end < rest.size() && !dash_separator(rest[end]) && rest[end] != '/') ++end;
            // "bold 60px/1.5 Arial" yields 60 and then 1.5; the line height does no harm because
            // the maximum is kept. "1.2em" makes the font size unbounded.
            length_of(rest.substr(0, end), true, font_size_);
            i += end;
        }
    }
    // CSS can override a shape's attributes, so outline takes the larger of the attribute and this
    // size. A word such as "auto" makes it unbounded.
    for (std::string_view s : sizes_) length_of(s, false, css_size_);
}

double DashScan::outline(const ShapeAttributes& s) const {
    // A size that is set but cannot be read may be anything.
    auto size = [&](std::string_view text) -> double {
        if (text.empty()) return 0.0;
        const auto v = user_length(xml_decoded(text), viewport_max_);
        return v ? *v : kNoBound;
    };
    double length = 0.0;
    if (s.name == "path") {
        length = path_outline(s.d);
    } else if (s.name == "line") {
        // size() has dropped the signs, so the coordinates are added, not subtracted: x from 10 to
        // 30 counts as 40 instead of 20, and from -10 to 30 as the true 40.
        length = std::hypot(size(s.x2) + size(s.x1), size(s.y2) + size(s.y1));
    } else if (s.name == "polyline" || s.name == "polygon") {
        std::vector<double> v;
        double n = 0;
        const std::string points = xml_decoded(s.points);
        for (PathReader r(points); r.number(n);) v.push_back(n);
        // Integer division drops a last x without its y. With fewer than two points there is no
        // edge and the length stays 0.
        const std::size_t pairs = v.size() / 2;
        for (std::size_t i = 1; i < pairs; ++i)
            length += std::hypot(v[2 * i] - v[2 * i - 2], v[2 * i + 1] - v[2 * i - 1]);
        if (s.name == "polygon" && pairs >= 2) length += std::hypot(v[0] - v[2 * pairs - 2], v[1] - v[2 * pairs - 1]);
    } else if (s.name == "rect") {
        // Rounded corners only shorten the outline, so the plain rectangle is enough.
        length = 2.0 * (std::max(size(s.width), css_size_) + std::max(size(s.height), css_size_));
    } else if (s.name == "circle") {
        length = 2.0 * std::numbers::pi * std::max(size(s.r), css_size_);
    } else if (s.name == "ellipse") {
        // The circle of the larger radius is at least as long as the ellipse.
        length = 2.0 * std::numbers::pi * std::max({size(s.rx), size(s.ry), css_size_});
    } else {
        // Other elements have no outline of their own here; the length of text comes from
        // glyph_outline.
        return 0.0;
    }
    // A length the author declares rescales the pattern along the shape.
    if (!s.path_length.empty()) length = std::max(length, size(s.path_length));
    // Sums that overflowed or became NaN turn into the unbounded value, because dash_pieces would
    // count NaN as no pieces.
    return std::isfinite(length) ? length : kNoBound;
}

// Valid once finish has set the font size. With no larger size found that is 48, so one glyph
// counts as 20 * 48 = 960 units.
double DashScan::glyph_outline() const { return kGlyphOutlineInFontSizes * font_size_; }

}  // namespace orv::app

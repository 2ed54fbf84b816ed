// Lexing works line by line: Pine's layout rules (strings carried over a line
// end, continuation lines, indentation levels) are settled here so the parser
// sees one logical line per statement.
#include "pine/lexer.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "pine/unicode.hpp"

namespace orv::pine {

namespace {

using detail::is_alnum;
using detail::is_alpha;
using detail::is_white;
using detail::next_char;

// The first entry that fits wins, so each two-character operator stands before its one-character
// prefix: with "=" ahead of "==", `a == b` would give two "=" tokens.
constexpr std::array<std::string_view, 30> kPunct = {
    ":=", "+=", "-=", "*=", "/=", "%=", "==", "!=", "<=", ">=", "=>", "=", "<", ">", "+",
    "-",  "*",  "/",  "%",  "?",  ":",  ",",  "(",  ")",  "[",  "]",  ".", "!", "{", "}"};

// Blank lines are kept, so an index plus one is the line's number. A final newline adds no empty
// line: "a\r\nb\n" gives "a" and "b". The results are views into `src`, which must outlive them.
std::vector<std::string_view> physical_lines(std::string_view src) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < src.size()) {
        std::size_t nl = src.find('\n', start);
        std::string_view line = src.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!line.empty() && line.back() == '\r' && nl != std::string_view::npos) line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

// Whether the text ends inside a string literal.
bool ends_in_string(std::string_view s) {
    // Holds the quote that opened the string, or 0 outside one. The other kind of quote is plain
    // text inside, so "it's" closes at its second double quote.
    char quote = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quote) {
            // The character after a backslash is skipped, so an escaped quote doesn't close the
            // string.
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
        } else {
            if (c == '"' || c == '\'') quote = c;
            else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') return false;
        }
    }
    return quote != 0;
}

// ASCII digits only. A byte of 0x80 or more widens to a value above '9' whether or not char is
// signed, so text bytes can be passed directly.
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Digits with at most one point and at least one digit, then an optional
// exponent with an optional sign and at least one digit.
bool valid_float_text(std::string_view t) {
    std::size_t i = 0, digits = 0, points = 0;
    for (; i < t.size() && (is_digit(t[i]) || t[i] == '.'); ++i) {
        if (t[i] == '.') ++points;
        else ++digits;
    }
    // "." fails for having no digit and "1.2.3" for its second point.
    if (digits == 0 || points > 1) return false;
    if (i == t.size()) return true;
    if (t[i] != 'e' && t[i] != 'E') return false;
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    for (; i < t.size() && is_digit(t[i]); ++i) ++exp_digits;
    // Both halves count: "1e" has no exponent digit, and anything left after the exponent makes
    // the text invalid.
    return exp_digits > 0 && i == t.size();
}

// Makes the tokens of one joined line. `text` is only a view, so the caller's string must stay
// alive during the run. `line` is the number errors report, that of the first physical line where
// several were joined.
struct LineLexer {
    std::string_view text;
    std::uint32_t line;
    std::vector<Token> tokens;

    // Each branch starts with `pos` just past the character in `c`, and `start` at its first byte.
    // The order of the tests matters: numbers and comments come before punctuation, which would
    // otherwise take their "." or "/".
    PineResult<Unit> run() {
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t start = pos;
            char32_t c = next_char(text, pos);
            if (is_white(c)) continue;
            if (c == '"' || c == '\'') {
                auto r = lex_string(char(c), pos);
                if (!r) return pine_fail(r.error());
                continue;
            }
            if (c == '#') {
                std::size_t e = pos;
                while (e < text.size() && is_hex(text[e])) ++e;
                // The whole run of hex digits is taken before its length is checked, so "#FF00001"
                // is refused for seven digits instead of being read as a colour and a number.
                std::string_view digits = text.substr(pos, e - pos);
                if (digits.size() != 6 && digits.size() != 8)
                    return pine_fail("\"#" + std::string(digits) + "\" isn't a colour (use #RRGGBB or #RRGGBBAA).",
                                     line);
                std::uint32_t v = 0;
                std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
                // Colours are held as RRGGBBAA. Six digits are moved up a byte and made opaque:
                // #112233 becomes 0x112233FF.
                tokens.push_back(Token::colour(digits.size() == 6 ? (v << 8) | 0xFF : v));
                pos = e;
                continue;
            }
            // A point starts a number only with a digit after it: ".5" is a number, while the
            // point in `a.b` is punctuation. A sign is never part of a number, so "-5" gives two
            // tokens.
            if (is_digit(c) || (c == '.' && pos < text.size() && is_digit(text[pos]))) {
                auto r = lex_number(start, pos);
                if (!r) return pine_fail(r.error());
                continue;
            }
            if (c == '/' && pos < text.size() && text[pos] == '/') break;
            if (is_alpha(c) || c == '_') {
                // Names are scanned by whole characters, not bytes. `e` moves only past accepted
                // ones, so the character that ends the name is left for the next round.
                std::size_t e = pos;
                while (e < text.size()) {
                    std::size_t p = e;
                    char32_t d = next_char(text, p);
                    if (!(d == '_' || is_alnum(d))) break;
                    e = p;
                }
                tokens.push_back(Token::name(std::string(text.substr(start, e - start))));
                pos = e;
                continue;
            }
            // Two bytes cover the longest entry. At the end of the text `rest` is a single byte,
            // which can't equal a two-character operator.
            std::string_view rest = text.substr(start, 2);
            bool matched = false;
            for (auto p : kPunct) {
                if (rest.substr(0, p.size()) == p) {
                    tokens.push_back(Token::punct(std::string(p)));
                    pos = start + p.size();
                    matched = true;
                    break;
                }
            }
            if (!matched) {
                if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
                    // An invisible character is named by its code, never copied into the text.
                    char code[16];
                    std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
                    return pine_fail(std::string("Unexpected character ") + code + ".", line);
                }
                std::string shown;
                detail::append_utf8(shown, c);  // a malformed byte shows as U+FFFD
                return pine_fail("Unexpected character '" + shown + "'.", line);
            }
        }
        return Unit{};
    }

    // Expects `pos` just past the opening quote and leaves it just past the closing one. The token
    // holds the text with its escapes already resolved.
    PineResult<Unit> lex_string(char quote, std::size_t& pos) {
        std::string out;
        while (pos < text.size()) {
            // Going by bytes is enough here, since in UTF-8 a quote or backslash byte never occurs
            // inside a longer character.
            char c = text[pos++];
            if (c == quote) {
                tokens.push_back(Token::string(std::move(out)));
                return Unit{};
            }
            if (c == '\\' && pos < text.size()) {
                std::size_t p = pos;
                char32_t e = next_char(text, p);
                pos = p;
                if (e == 'n') out += '\n';
                else if (e == 't') out += '\t';
                else detail::append_utf8(out, e);
                continue;
            }
            out += c;
        }
        return pine_fail("This string isn't closed.", line);
    }

    // Scans again from `start`, as the caller has already passed the first character. The scan is
    // loose and the checks come after, so "1.2.3" is reported whole as one bad number.
    PineResult<Unit> lex_number(std::size_t start, std::size_t& pos) {
        std::size_t e = start;
        while (e < text.size() && (is_digit(text[e]) || text[e] == '.' || text[e] == '_')) ++e;
        bool exponent = false;
        // An e right after the digits is taken as an exponent whatever follows, so "3em" fails as
        // "3e" and isn't split into a number and a name.
        if (e < text.size() && (text[e] == 'e' || text[e] == 'E')) {
            exponent = true;
            ++e;
            if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
            while (e < text.size() && is_digit(text[e])) ++e;
        }
        std::string t;
        // Underscores only group digits: "1_000" reads as 1000.
        for (std::size_t i = start; i < e; ++i)
            if (text[i] != '_') t += text[i];
        pos = e;
        // A point or an exponent makes a float, even for a whole value: "5." and "1e3" are floats,
        // "5" is an int.
        if (exponent || t.find('.') != std::string::npos) {
            double v = 0;
            if (valid_float_text(t)) {
                // from_chars does not take a bare trailing point or a leading point alone.
                std::string norm = t;
                if (!norm.empty() && norm[0] == '.') norm.insert(norm.begin(), '0');
                // A digit is put after a bare point, at the end or before an exponent: "5."
                // becomes "5.0" and "5.e3" becomes "5.0e3".
                auto dot = norm.find('.');
                if (dot != std::string::npos && (dot + 1 == norm.size() || !is_digit(norm[dot + 1])))
                    norm.insert(dot + 1, "0");
                auto res = std::from_chars(norm.data(), norm.data() + norm.size(), v);
                if (res.ec == std::errc() && res.ptr == norm.data() + norm.size()) {
                    tokens.push_back(Token::floating(v));
                    return Unit{};
                }
                if (res.ec == std::errc::result_out_of_range && res.ptr == norm.data() + norm.size()) {
                    // Too large or too small for a double: read it the usual way (infinity or zero).
                    tokens.push_back(Token::floating(std::strtod(norm.c_str(), nullptr)));
                    return Unit{};
                }
            }
            return pine_fail("Bad number " + t + ".", line);
        }
        std::int64_t v = 0;
        // An integer beyond 64 signed bits is an error and doesn't turn into a float:
        // 9223372036854775807 is the largest taken.
        auto res = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size())
            return pine_fail("Bad number " + t + ".", line);
        tokens.push_back(Token::integer(v));
        return Unit{};
    }
};

// Above zero while a bracket is open: `f(a, [1` gives 2. Round and square brackets share one
// count, so their pairing isn't checked here. Brackets inside strings don't count, being part of a
// string token.
int bracket_balance(const std::vector<Token>& tokens) {
    int b = 0;
    for (const auto& t : tokens) {
        if (t.kind != TokenKind::Punct) continue;
        if (t.text == "(" || t.text == "[") ++b;
        else if (t.text == ")" || t.text == "]") --b;
    }
    return b;
}

}  // namespace

// Whether the last token leaves its statement unfinished, as an operator, a comma or an opening
// bracket does.
bool continues_line(const std::vector<Token>& tokens) {
    if (tokens.empty()) return false;
    const Token& t = tokens.back();
    if (t.kind == TokenKind::Name) return t.text == "and" || t.text == "or" || t.text == "not";
    if (t.kind != TokenKind::Punct) return false;
    // "=>" isn't among these, so a line ending in it closes its record, and a body indented by
    // whole levels below it gets records of its own.
    static constexpr std::array<std::string_view, 18> kOpen = {"%", "(", "*", "+", ",",  "-",  "/",  ":",  "<",
                                                               "=", ">", "?", "[", ":=", "==", "!=", "<=", ">="};
    for (auto p : kOpen)
        if (t.text == p) return true;
    return false;
}

// Turns the source into one record per logical line, in source order. The first error ends the
// whole run, with no partial result. `continuation` tells whether the record last added is still
// open when the next line is read.
PineResult<std::vector<SourceLine>> pine_lex(std::string_view source) {
    std::vector<std::string_view> phys = physical_lines(source);
    std::vector<SourceLine> out;
    bool continuation = false;
    std::string joined;
    for (std::size_t i = 0; i < phys.size(); ++i) {
        // Fixed before any joining moves `i` on, so tokens and errors of a joined string carry the
        // line it began on.
        std::uint32_t number = std::uint32_t(i + 1);
        joined.assign(phys[i]);
        // Step 1: a string that runs over the line end takes the next indented line.
        while (ends_in_string(joined)) {
            if (i + 1 >= phys.size()) break;  // the token step reports it
            std::string_view next = phys[i + 1];
            // The next line must start with a space or a tab; an empty or unindented one means the
            // string was left open.
            if (next.empty() || (next[0] != ' ' && next[0] != '\t'))
                return pine_fail("This string isn't closed.", number);
            std::size_t p = 0, keep = 0;
            while (p < next.size()) {
                std::size_t q = p;
                if (!is_white(next_char(next, q))) break;
                p = q;
                keep = p;
            }
            // The indentation is dropped and nothing is put in its place: a string broken after
            // "ab" with "  cd" below reads "abcd".
            joined.append(next.substr(keep));
            // Marks the line as used, or the outer loop would lex it a second time. The test then
            // runs again, so a string can span more than two lines.
            ++i;
        }
        // Step 2: tabs count as four spaces everywhere, strings included.
        std::string text;
        text.reserve(joined.size());
        for (char c : joined) {
            if (c == '\t') text.append("    ");
            else text += c;
        }
        // Counted in bytes after tabs were expanded, so one leading tab is a width of 4, the same
        // as four spaces.
        std::size_t width = 0, p = 0;
        while (p < text.size()) {
            std::size_t q = p;
            if (!is_white(next_char(text, q))) break;
            width += q - p;
            p = q;
        }
        // Step 3: tokens.
        LineLexer lx{text, number, {}};
        if (auto r = lx.run(); !r) return pine_fail(r.error());
        // Blank and comment-only lines leave `continuation` as it was, so they may stand inside an
        // open bracket without ending the record.
        if (lx.tokens.empty()) continue;
        // Step 4: continuation lines join the record before them.
        if ((continuation || width % 4 != 0) && !out.empty()) {
            // A width that isn't a multiple of four joins by itself: 6 spaces continue the record
            // above, while 8 start a new one unless that record is open. The joined record keeps
            // the indent and number of its first line.
            auto& toks = out.back().tokens;
            for (auto& t : lx.tokens) toks.push_back(std::move(t));
        } else {
            out.push_back(SourceLine{std::move(lx.tokens), std::uint32_t(width / 4), number});
        }
        const auto& rec = out.back().tokens;
        // Judged on the whole record, because the open bracket may lie several lines back: `f(a,`
        // leaves a balance of 1, and `b)` below brings it to 0.
        continuation = bracket_balance(rec) > 0 || continues_line(rec);
    }
    return out;
}

namespace {

// The names after which "<" opens type arguments and isn't a comparison, as in `array<float>` or
// `array.new<float>`.
bool is_generic_head(const Token& t) {
    return t.kind == TokenKind::Name && (t.text == "array" || t.text == "matrix" || t.text == "map" || t.text == "new");
}

// Whether a '>' at the end of `piece` closes a generic bracket opened in it.
bool closes_generic(const std::vector<Token>& piece) {
    // The ">" being judged isn't in `piece` yet. For `map<string, array<float>>` the count is 2 at
    // the first ">" and 1 at the second, so both close a bracket.
    int count = 0;
    for (std::size_t i = 0; i + 1 < piece.size(); ++i) {
        const Token& a = piece[i];
        const Token& b = piece[i + 1];
        if (b.is_punct("<") && is_generic_head(a)) ++count;
        else if (b.is_punct(">") && count > 0) --count;
    }
    return count > 0;
}

}  // namespace

// Splits each record at its top-level commas, so `a = 1, b = 2` becomes two records with the same
// indent and line, while `f(a, b)` and `[a, b]` stay whole. It needs records already joined by
// pine_lex, since a bracket may close on a later physical line.
std::vector<SourceLine> pine_token_pass(std::vector<SourceLine> lines) {
    std::vector<SourceLine> out;
    out.reserve(lines.size());
    for (auto& line : lines) {
        // Starts with one empty piece, so `back()` is valid from the first token on.
        std::vector<std::vector<Token>> pieces(1);
        int depth = 0;
        bool stop_splitting = false;
        for (std::size_t i = 0; i < line.tokens.size(); ++i) {
            Token& t = line.tokens[i];
            auto& piece = pieces.back();
            if (t.kind == TokenKind::Punct) {
                if (t.text == "(" || t.text == "[") ++depth;
                else if (t.text == ")" || t.text == "]") {
                    // After a surplus closing bracket the depth can no longer be relied on: in
                    // `a), (b, c` it is back at 0 inside the second bracket. The rest of such a
                    // line is therefore left unsplit.
                    if (--depth < 0) stop_splitting = true;
                } else if (t.text == "<") {
                    // A plain comparison leaves the depth alone, so `x = a < b, y = 2` still
                    // splits at its comma.
                    if (!piece.empty() && is_generic_head(piece.back())) ++depth;
                } else if (t.text == ">") {
                    // Without the look back, the ">" in `f(a > b, c)` would lower the depth to 0
                    // and the comma after it would cut the call in two.
                    if (depth >= 1 && closes_generic(piece)) --depth;
                } else if (t.text == "," && depth == 0 && !stop_splitting) {
                    pieces.emplace_back();
                    // The comma itself is dropped and belongs to neither piece.
                    continue;
                }
            }
            piece.push_back(std::move(t));
        }
        // Pieces with no tokens, as between two commas in a row, give no record.
        for (auto& p : pieces)
            if (!p.empty()) out.push_back(SourceLine{std::move(p), line.indent, line.line});
    }
    return out;
}

}  // namespace orv::pine

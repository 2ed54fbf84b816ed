/*
 * Splits Luau source into a flat token list in one left-to-right pass, already rewriting literals
 * into forms Lua 5.1 can read. A single loop skips blanks and comments, notes the line, and picks
 * a branch from the next character; the helpers share one cursor and one line counter, so each
 * must leave the cursor just past what it consumed and count the newlines it crosses. String
 * contents are first decoded to raw bytes and then re-quoted, so every kind of string leaves here
 * as an ordinary double-quoted literal. The first malformed literal or unknown character stops the
 * pass with a message and a line.
 */
#include "script/luau/translate_lexer.hpp"

#include <cctype>

#include <fmt/format.h>

namespace orv::script::luau::lexing {

// Turns raw bytes into a double-quoted literal of printable ASCII. A newline in the body becomes
// an escape, so a string that spanned several source lines still fits on the one line its token
// carries.
std::string quote(std::string_view bytes) {
    std::string out = "\"";
    // Reading as unsigned char keeps bytes from 0x80 up in the range 128 to 255, which the decimal
    // escape below needs; a signed char would format as a negative number.
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            // Always three digits, because Lua reads up to three after the backslash. A newline
            // followed by the character 1 gives \0101; written as \10 it would run into the 1 and
            // read as \101, the letter e.
            out += fmt::format("\\{:03d}", c);
        }
    }
    out += '"';
    return out;
}

namespace {

// Encodes one code point as one to four bytes; the caller has already limited it to 0x10FFFF. For
// 0xE9 the two-byte form applies: 0xC0 | 3 gives 0xC3 and 0x80 | 0x29 gives 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
    else if (cp < 0x10000)
        out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    else
        out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F)), out += char(0x80 | ((cp >> 6) & 0x3F)),
            out += char(0x80 | (cp & 0x3F));
}

// Holds a view, not a copy, so the source text must outlive the lexer. The cursor and line counter
// only move forward, so one object serves one run.
class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    bool run(std::vector<Token>& out, SyntaxError& err) {
        // A stack, since an expression inside an interpolated string may itself contain another
        // one. The innermost is on top.
        std::vector<int> interp;  // brace depth at each open interpolation
        // Counts only ordinary braces. Those that open and close an interpolated expression are
        // consumed with the string pieces and never change it.
        int brace = 0;
        while (true) {
            skip_space();
            if (i_ >= s_.size()) break;
            // Saved before the token is read, because a string may advance the line counter; the
            // token and most of its errors belong to the line where it starts.
            const std::size_t line = line_;
            const char c = s_[i_];
            // The cast matters: the ctype functions are undefined for negative values, which a
            // plain char can hold for non-ASCII bytes.
            if (std::isalpha((unsigned char)c) || c == '_') {
                std::size_t b = i_;
                while (i_ < s_.size() && (std::isalnum((unsigned char)s_[i_]) || s_[i_] == '_')) ++i_;
                out.push_back({T::Name, std::string(s_.substr(b, i_ - b)), line});
            } else if (std::isdigit((unsigned char)c) ||
                       (c == '.' && i_ + 1 < s_.size() && std::isdigit((unsigned char)s_[i_ + 1]))) {
                out.push_back({T::Number, number(), line});
            } else if (c == '"' || c == '\'') {
                std::string body;
                if (!quoted(c, body, err)) return false;
                out.push_back({T::String, quote(body), line});
            } else if (c == '[' && long_bracket_level() >= 0) {
                std::string body;
                if (!long_string(body, err)) return false;
                out.push_back({T::String, quote(body), line});
            } else if (c == '`' || (c == '}' && !interp.empty() && interp.back() == brace)) {
                // Reached by an opening backtick or by the brace that ends an embedded expression,
                // recognised by the depth being back to what it was at the opening. In `{ {1} }`
                // the stack holds 0; the inner brace raises the depth to 1, so the first closing
                // brace is a plain operator and the second resumes the string.
                const bool begin = c == '`';
                if (!begin) interp.pop_back();
                ++i_;
                std::string body;
                bool opened = false;
                while (true) {
                    if (i_ >= s_.size() || s_[i_] == '\n') {
                        err = {"Malformed interpolated string, did you forget to add a '`'?", line};
                        return false;
                    }
                    char d = s_[i_];
                    if (d == '`') {
                        ++i_;
                        break;
                    }
                    if (d == '{') {
                        ++i_;
                        opened = true;
                        break;
                    }
                    if (d == '\\') {
                        if (!escape(body, err)) return false;
                        continue;
                    }
                    body += d;
                    ++i_;
                }
                // The kind follows from how the piece starts and how it stops: `hi` is one
                // InterpSimple, while `a{x}b{y}c` gives InterpBegin a, the tokens of x, InterpMid
                // b, the tokens of y, and InterpEnd c.
                T kind = begin ? (opened ? T::InterpBegin : T::InterpSimple) : (opened ? T::InterpMid : T::InterpEnd);
                if (opened) interp.push_back(brace);
                out.push_back({kind, quote(body), line});
            } else {
                // The first match wins, so a longer operator must stand before its own prefix:
                // with // ahead of //=, the latter would split into // and =.
                static constexpr std::string_view ops[] = {"...", "..=", "//=", "..", "==", "~=", "<=", ">=", "//",
                                                           "+=",  "-=",  "*=",  "/=", "%=", "^=", "->", "::"};
                std::size_t len = 1;
                for (auto op : ops)
                    if (s_.substr(i_, op.size()) == op) {
                        len = op.size();
                        break;
                    }
                if (len == 1) {
                    if (c == '{') ++brace;
                    if (c == '}') --brace;
                    static constexpr std::string_view singles = "+-*/%^#&|~<>=(){}[];:,.?@!";
                    if (singles.find(c) == std::string_view::npos) {
                        err = {fmt::format("Unexpected character '{}'", std::string(1, c)), line};
                        return false;
                    }
                }
                out.push_back({T::Op, std::string(s_.substr(i_, len)), line});
                i_ += len;
            }
        }
        // The closing marker carries the last line reached, so an error about input that ends too
        // early has a line to report.
        out.push_back({T::Eof, "<eof>", line_});
        return true;
    }

private:
    void skip_space() {
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (c == '\n') {
                ++line_;
                ++i_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
                ++i_;
            } else if (s_.substr(i_, 2) == "--") {
                i_ += 2;
                if (i_ < s_.size() && s_[i_] == '[' && long_bracket_level() >= 0) {
                    // A block comment is read as a long string and its text dropped, which also
                    // keeps the line count right across it. If it is never closed, the rest of the
                    // source counts as comment.
                    std::string ignored;
                    SyntaxError e;
                    if (!long_string(ignored, e)) i_ = s_.size();
                } else {
                    while (i_ < s_.size() && s_[i_] != '\n') ++i_;
                }
            } else {
                return;
            }
        }
    }
    // Expects the cursor on a [ and moves nothing. Returns the number of = signs before a second
    // [, so [[ gives 0 and [==[ gives 2; -1 means a plain bracket, as in t[1].
    int long_bracket_level() const {
        std::size_t k = i_ + 1;
        int level = 0;
        while (k < s_.size() && s_[k] == '=') ++k, ++level;
        return k < s_.size() && s_[k] == '[' ? level : -1;
    }
    // Call only after long_bracket_level has returned 0 or more, as the level is used unchecked.
    // Backslashes stay as they are, since long strings have no escapes.
    bool long_string(std::string& body, SyntaxError& err) {
        const std::size_t line = line_;
        int level = long_bracket_level();
        i_ += std::size_t(level) + 2;
        if (i_ < s_.size() && s_[i_] == '\r') ++i_;
        // A line break right after the opening bracket is not part of the string, but it still
        // counts as a line.
        if (i_ < s_.size() && s_[i_] == '\n') ++i_, ++line_;
        std::string close = "]" + std::string(std::size_t(level), '=') + "]";
        std::size_t e = s_.find(close, i_);
        if (e == std::string_view::npos) {
            err = {"Malformed multi-line string, did you forget to close it?", line};
            return false;
        }
        body.assign(s_.substr(i_, e - i_));
        for (char ch : body)
            if (ch == '\n') ++line_;
        i_ = e + close.size();
        return true;
    }
    // Decodes one escape into body, for quoted and interpolated strings alike. It starts on the
    // backslash and, on success, ends just past the escape, so callers continue their loop without
    // advancing.
    bool escape(std::string& body, SyntaxError& err) {
        ++i_;  // the backslash
        if (i_ >= s_.size()) {
            err = {"Malformed string", line_};
            return false;
        }
        char e = s_[i_];
        switch (e) {
            case 'a':
                body += '\a';
                ++i_;
                return true;
            case 'b':
                body += '\b';
                ++i_;
                return true;
            case 'f':
                body += '\f';
                ++i_;
                return true;
            case 'n':
                body += '\n';
                ++i_;
                return true;
            case 'r':
                body += '\r';
                ++i_;
                return true;
            case 't':
                body += '\t';
                ++i_;
                return true;
            case 'v':
                body += '\v';
                ++i_;
                return true;
            case '\n':
                body += '\n';
                ++i_;
                ++line_;
                return true;
            // Skips all following whitespace and adds nothing, which lets a string run across line
            // breaks that would otherwise end it as malformed.
            case 'z':
                ++i_;
                while (i_ < s_.size() && std::isspace((unsigned char)s_[i_])) {
                    if (s_[i_] == '\n') ++line_;
                    ++i_;
                }
                return true;
            case 'x': {
                int v = 0;
                // Exactly two digits are required: \x41 gives 4 * 16 + 1 = 65, the letter A.
                for (int k = 0; k < 2; ++k) {
                    ++i_;
                    if (i_ >= s_.size() || !std::isxdigit((unsigned char)s_[i_])) {
                        err = {"Invalid hexadecimal escape sequence", line_};
                        return false;
                    }
                    v = v * 16 +
                        (std::isdigit((unsigned char)s_[i_]) ? s_[i_] - '0' : (std::tolower(s_[i_]) - 'a' + 10));
                }
                ++i_;
                body += char(v);
                return true;
            }
            case 'u': {
                ++i_;
                if (i_ >= s_.size() || s_[i_] != '{') {
                    err = {"Invalid unicode escape sequence", line_};
                    return false;
                }
                ++i_;
                std::uint32_t cp = 0;
                std::size_t digits = 0;
                while (i_ < s_.size() && std::isxdigit((unsigned char)s_[i_])) {
                    cp = cp * 16 + std::uint32_t(std::isdigit((unsigned char)s_[i_])
                                                     ? s_[i_] - '0'
                                                     : (std::tolower(s_[i_]) - 'a' + 10));
                    ++i_;
                    // Checked after each digit, so the value stops growing as soon as it passes
                    // the limit and cannot overflow 32 bits.
                    if (++digits > 8 || cp > 0x10FFFF) break;
                }
                if (i_ >= s_.size() || s_[i_] != '}' || digits == 0 || cp > 0x10FFFF) {
                    err = {"Invalid unicode escape sequence", line_};
                    return false;
                }
                ++i_;
                append_utf8(body, cp);
                return true;
            }
            default:
                if (std::isdigit((unsigned char)e)) {
                    int v = 0;
                    // Takes at most three digits, so \0655 is byte 65 followed by the character 5.
                    // Values above 255 do not fit a byte and are rejected.
                    for (int k = 0; k < 3 && i_ < s_.size() && std::isdigit((unsigned char)s_[i_]); ++k)
                        v = v * 10 + (s_[i_++] - '0');
                    if (v > 255) {
                        err = {"Invalid decimal escape sequence", line_};
                        return false;
                    }
                    body += char(v);
                    return true;
                }
                body += e;  // \\ \" \' \` \{ and any other character stand for themselves
                ++i_;
                return true;
        }
    }
    // Starts on the opening quote and returns the decoded bytes without quotes. A bare newline
    // ends the string as an error, reported at the line it opened on; only an escape can carry it
    // over a line break.
    bool quoted(char q, std::string& body, SyntaxError& err) {
        const std::size_t line = line_;
        ++i_;
        while (true) {
            if (i_ >= s_.size() || s_[i_] == '\n') {
                err = {"Malformed string, did you forget to close it?", line};
                return false;
            }
            char c = s_[i_];
            if (c == q) {
                ++i_;
                return true;
            }
            if (c == '\\') {
                if (!escape(body, err)) return false;
                continue;
            }
            body += c;
            ++i_;
        }
    }
    std::string number() {
        std::size_t b = i_;
        // Prefixed numbers need their own path because e is a hex digit: in 0x1e+2 the general
        // loop would take the plus as an exponent sign.
        if (s_.substr(i_, 2) == "0x" || s_.substr(i_, 2) == "0X" || s_.substr(i_, 2) == "0b" ||
            s_.substr(i_, 2) == "0B") {
            const bool bin = s_[i_ + 1] == 'b' || s_[i_ + 1] == 'B';
            i_ += 2;
            std::string digits;
            while (i_ < s_.size() && (std::isxdigit((unsigned char)s_[i_]) || s_[i_] == '_')) {
                if (s_[i_] != '_') digits += s_[i_];
                ++i_;
            }
            if (bin) {
                // Lua 5.1 has no binary literals, so the value is worked out and written in
                // decimal: 0b1010 runs through 1, 2, 5, 10. It is a double, as Lua's numbers are,
                // so beyond 2^53 low bits are rounded away.
                double v = 0;
                for (char d : digits) v = v * 2 + (d == '1' ? 1 : 0);
                return fmt::format("{}", v);
            }
            return "0x" + digits;
        }
        std::string out;
        while (i_ < s_.size()) {
            char c = s_[i_];
            if (std::isdigit((unsigned char)c) || c == '.') {
                out += c;
            } else if (c == '_') {
            } else if ((c == 'e' || c == 'E')) {
                out += c;
                // A sign belongs to the number only directly after the exponent letter, so 1e-5 is
                // one token but 1-5 is three. The increment here steps onto the sign and the one
                // at the end of the loop steps past it.
                if (i_ + 1 < s_.size() && (s_[i_ + 1] == '+' || s_[i_ + 1] == '-')) out += s_[++i_];
            } else {
                break;
            }
            ++i_;
        }
        (void)b;
        return out;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    std::size_t line_ = 1;
};

}  // namespace

// Appends to out without clearing it. On false, err is filled in and out keeps the tokens read
// before the error, with no Eof at the end.
bool lex(std::string_view source, std::vector<Token>& out, SyntaxError& err) { return Lexer(source).run(out, err); }

}  // namespace orv::script::luau::lexing

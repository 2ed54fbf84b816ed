/*
 * Cuts source text into coloured runs in one pass from left to right, without parsing it. At each
 * position highlight_code_into tries comment, string, number, word, operator and punctuation in
 * that order, and the first that fits consumes its bytes. Text that earns no colour becomes plain
 * runs between the others, so the runs are in order and cover the whole text without gaps. Offsets
 * in a run are bytes, not characters. Nothing is remembered between calls, so text that starts
 * inside a string is read as code.
 */
#include "app/editor/highlight.hpp"

#include "app/editor/code_palette.hpp"
#include "app/editor/languages.hpp"
#include "base/text.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <span>

namespace orv::app {

namespace {

constexpr std::array<std::string_view, 25> kPythonKeywords{
    "def", "return", "if",    "elif", "else",   "for",   "while", "in",     "not",  "and",  "or",    "import",  "from",
    "as",  "True",   "False", "None", "lambda", "class", "try",   "except", "with", "pass", "break", "continue"};
constexpr std::array<std::string_view, 30> kPineKeywords{
    "if",    "else", "for",    "to",    "by",     "while",  "switch", "var",    "varip",    "and",
    "or",    "not",  "true",   "false", "na",     "import", "export", "method", "type",     "int",
    "float", "bool", "string", "color", "series", "simple", "const",  "in",     "continue", "break"};
constexpr std::array<std::string_view, 24> kLuauKeywords{
    "local", "function", "end", "if", "then", "else", "elseif", "for", "in",    "do",       "while", "repeat",
    "until", "return",   "and", "or", "not",  "true", "false",  "nil", "break", "continue", "type",  "export"};
constexpr std::array<std::string_view, 33> kJsKeywords{
    "const",  "let",    "var",     "function", "return",   "if",      "else",      "for",  "of",
    "in",     "while",  "do",      "break",    "continue", "true",    "false",     "null", "undefined",
    "new",    "typeof", "class",   "switch",   "case",     "default", "interface", "type", "as",
    "number", "string", "boolean", "void",     "export",   "import"};
constexpr std::array<std::string_view, 3> kPythonConstants{"True", "False", "None"};
constexpr std::array<std::string_view, 3> kPineConstants{"true", "false", "na"};
constexpr std::array<std::string_view, 3> kLuauConstants{"true", "false", "nil"};
constexpr std::array<std::string_view, 6> kJsConstants{"true", "false", "null", "undefined", "NaN", "Infinity"};

struct HighlightTables {
    std::span<const std::string_view> keywords;
    std::span<const std::string_view> constants;
    std::string_view comment;
    bool backtick_strings;
};

// A language without a case of its own gets the Pine tables.
HighlightTables highlight_tables(std::uint8_t lang) {
    switch (lang) {
        case kLangPython: return {kPythonKeywords, kPythonConstants, "#", false};
        case kLangLuau: return {kLuauKeywords, kLuauConstants, "--", false};
        case kLangJs:
        case kLangTs: return {kJsKeywords, kJsConstants, "//", true};
        default: return {kPineKeywords, kPineConstants, "//", false};
    }
}

bool in_list(std::span<const std::string_view> list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

bool ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool unicode_numeric(char32_t c) {
    const auto t = u_charType(static_cast<UChar32>(c));
    return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}
bool operator_char(char32_t c) {
    return c < 128 && std::string_view("+-*/%=<>!&|^~?:").find(char(c)) != std::string_view::npos;
}
bool punctuation_char(char32_t c) {
    return c < 128 && std::string_view("()[]{},;.").find(char(c)) != std::string_view::npos;
}
// Letters, dots and underscores keep 0xFF, 1.5e3 and 1_000 in one run. A sign is not included, so
// 1e-5 becomes number, operator, number.
bool number_char(char32_t c) { return ascii_alpha(c) || ascii_digit(c) || c == '.' || c == '_'; }

// The code point before byte `pos` (0 at the start).
char32_t code_point_before(std::string_view s, std::size_t pos) {
    if (pos == 0) return 0;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, going at most 4 bytes
    // back, the longest a code point can be.
    std::size_t start = pos - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && pos - start < 4) --start;
    std::size_t p = start;
    return base::next_code_point(s, p);
}

// Needs pos inside the text. Sets next to the byte after the code point; ASCII is answered without
// decoding.
char32_t code_point_at(std::string_view s, std::size_t pos, std::size_t& next) {
    const unsigned char b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
        next = pos + 1;
        return b;
    }
    next = pos;
    return base::next_code_point(s, next);
}

}  // namespace

bool code_word_start(char32_t c) {
    return ascii_alpha(c) || c == '_' || (c > 0xA9 && u_isUAlphabetic(static_cast<UChar32>(c)));
}

// Wider than code_word_start: digits and other numeric characters may continue a word but not
// begin one, so "x²" is one word.
bool code_word_char(char32_t c) {
    if (ascii_alpha(c) || ascii_digit(c) || c == '_') return true;
    if (c > 0xA9 && u_isUAlphabetic(static_cast<UChar32>(c))) return true;
    return c >= 0xB2 && unicode_numeric(c);
}

// Clears out but keeps its capacity, so a caller that highlights often can reuse one vector. Empty
// text gives no runs.
void highlight_code_into(std::string_view text, std::uint8_t lang, std::vector<CodeRun>& out) {
    out.clear();
    const HighlightTables tables = highlight_tables(lang);
    const std::size_t n = text.size();
    std::size_t plain_from = 0;
    // Fills the gap since the last run with plain text first, so calls must come in ascending
    // order. For "x = 1" the runs are plain 0-2, operator 2-3, plain 3-4, constant 4-5.
    auto emit = [&](std::size_t from, std::size_t to, std::uint8_t colour, bool italic) {
        if (plain_from < from) out.push_back({std::uint32_t(plain_from), std::uint32_t(from), kCodePlain, false});
        out.push_back({std::uint32_t(from), std::uint32_t(to), colour, italic});
        plain_from = to;
    };
    std::size_t p = 0;
    while (p < n) {
        // Tried first, or "//" would be taken for an operator. The run stops before the newline.
        if (text.compare(p, tables.comment.size(), tables.comment) == 0) {
            std::size_t end = text.find('\n', p);
            if (end == std::string_view::npos) end = n;
            emit(p, end, kCodeComment, true);
            p = end;
            continue;
        }
        std::size_t next = 0;
        const char32_t c = code_point_at(text, p, next);
        if (c == '"' || c == '\'' || (c == '`' && tables.backtick_strings)) {
            std::size_t q = p + 1;
            while (q < n) {
                const char ch = text[q];
                // Skips the backslash and the whole code point after it, so an escaped quote does
                // not close the string.
                if (ch == '\\') {
                    q += 1;
                    if (q < n) code_point_at(text, q, q);
                    continue;
                }
                if (static_cast<char32_t>(static_cast<unsigned char>(ch)) == c) {
                    ++q;
                    break;
                }
                // An unclosed quote colours no further than its own line, while a backtick string
                // may span lines.
                if (ch == '\n' && c != '`') {
                    ++q;
                    break;
                }
                ++q;
            }
            emit(p, std::min(q, n), kCodeString, false);
            p = std::min(q, n);
            continue;
        }
        // A digit directly after a word character is not a number of its own: the 5 in "²5" stays
        // plain.
        if (ascii_digit(c) && (p == 0 || !code_word_char(code_point_before(text, p)))) {
            std::size_t q = p + 1;
            while (q < n && number_char(static_cast<unsigned char>(text[q]))) ++q;
            emit(p, q, kCodeConstant, false);
            p = q;
            continue;
        }
        if (code_word_start(c)) {
            std::size_t q = next;
            while (q < n) {
                std::size_t after = 0;
                if (!code_word_char(code_point_at(text, q, after))) break;
                q = after;
            }
            const std::string_view word = text.substr(p, q - p);
            // The order decides: a word in both lists takes the keyword colour, and the characters
            // after the word count only when neither list has it. In "ta.sma(close, 14)" ta is a
            // namespace, sma a call and close stays plain.
            if (in_list(tables.keywords, word)) {
                emit(p, q, kCodeKeyword, false);
            } else if (in_list(tables.constants, word)) {
                emit(p, q, kCodeConstant, false);
            } else if (q < n && text[q] == '.') {
                emit(p, q, kCodeNamespace, false);
            } else {
                // Spaces may stand between a name and its "(", but not between a name and its dot.
                // A word that is no call is not emitted and joins the next plain run.
                std::size_t r = q;
                while (r < n && text[r] == ' ') ++r;
                if (r < n && text[r] == '(') emit(p, q, kCodeCall, false);
            }
            p = q;
            continue;
        }
        if (operator_char(c)) {
            std::size_t q = p + 1;
            // Neighbouring operators form one run, which stops where a comment begins: in Luau
            // "x=--y" only the "=" is an operator.
            while (q < n && operator_char(static_cast<unsigned char>(text[q])) &&
                   text.compare(q, tables.comment.size(), tables.comment) != 0)
                ++q;
            emit(p, q, kCodeOperator, false);
            p = q;
            continue;
        }
        if (punctuation_char(c)) {
            emit(p, p + 1, kCodePunctuation, false);
            p += 1;
            continue;
        }
        p = next;
    }
    // Emits the plain text left after the last coloured run.
    if (plain_from < n) out.push_back({std::uint32_t(plain_from), std::uint32_t(n), kCodePlain, false});
}

std::vector<CodeRun> highlight_code(std::string_view text, std::uint8_t lang) {
    std::vector<CodeRun> out;
    highlight_code_into(text, lang, out);
    return out;
}

}  // namespace orv::app

/*
 * Decodes and encodes UTF-8 one character at a time and classifies characters, answering ASCII
 * directly and asking ICU about the rest. The trimming runs on the decoder, so it works on whole
 * characters and never cuts inside a well-formed one.
 */
#include "pine/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace orv::pine::detail {

// `pos` must be below s.size(), as the first byte is read unchecked. Every path advances `pos`, so
// loops over a text end even on malformed bytes.
char32_t next_char(std::string_view s, std::size_t& pos) {
    auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len = 0;
    char32_t c = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        c = b0 & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + len > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i < len; ++i) {
        auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    bool overlong = (len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
    // Refuses longer encodings than needed, surrogates and values past Unicode's end. The bytes C0
    // 80 decode to 0, which is below 0x80 for two bytes, so they give U+FFFD.
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += len;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) out += char(c);
    else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool is_white(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(UChar32(c));
}

bool is_alpha(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return u_isUAlphabetic(UChar32(c));
}

bool is_alnum(char32_t c) {
    if (c < 0x80) return is_alpha(c) || (c >= '0' && c <= '9');
    if (u_isUAlphabetic(UChar32(c))) return true;
    auto cat = u_charType(UChar32(c));
    // Letter numbers and other numbers count too, so a character such as U+00B2 (superscript two)
    // passes.
    return cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER;
}

std::string lower_utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return out;
    }
    UChar src[2];
    int32_t n = 0;
    // Characters above U+FFFF take two UTF-16 units, hence the room for two in `src`.
    U16_APPEND_UNSAFE(src, n, UChar32(c));
    UChar dst[8];
    UErrorCode err = U_ZERO_ERROR;
    // The empty locale name picks ICU's root rules, so the result doesn't depend on the machine's
    // language. One character may become several: U+0130 gives "i" and a combining dot, which the
    // loop below writes out in turn.
    int32_t m = u_strToLower(dst, 8, src, n, "", &err);
    if (U_FAILURE(err)) {
        append_utf8(out, c);
        return out;
    }
    for (int32_t i = 0; i < m;) {
        UChar32 cp;
        U16_NEXT(dst, i, m, cp);
        append_utf8(out, char32_t(cp));
    }
    return out;
}

std::string_view trim_white(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t p = start;
        if (!is_white(next_char(s, p))) break;
        start = p;
    }
    s.remove_prefix(start);
    // Trim from the end: walk forward remembering the end of the last non-white char.
    std::size_t end = 0, p = 0;
    while (p < s.size()) {
        char32_t c = next_char(s, p);
        if (!is_white(c)) end = p;
    }
    // For "a b " `end` moves to 1, then 3, and the last blank is dropped. A text of white space
    // only leaves `end` at 0.
    return s.substr(0, end);
}

}  // namespace orv::pine::detail

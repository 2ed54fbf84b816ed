// Bytes a script hands the host become UTF-8 the same way whatever their
// shape: generated texts of valid and broken sequences at every alignment
// read as a byte-at-a-time model of the rule reads them.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "script/value.hpp"

namespace orv::script {
namespace {

// The rule, a byte at a time: a lead byte and the continuation bytes it
// names make a code point when it is no overlong form, no surrogate and no
// more than U+10FFFF; anything else is one U+FFFD for the lead byte and the
// continuation bytes that follow it, up to as many as it named.
std::string sanitize_model(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += s[i++];
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0;
        std::uint32_t least = 0;
        if (c >= 0xC0 && c < 0xE0) len = 2, cp = c & 0x1Fu, least = 0x80;
        if (c >= 0xE0 && c < 0xF0) len = 3, cp = c & 0x0Fu, least = 0x800;
        if (c >= 0xF0 && c < 0xF8) len = 4, cp = c & 0x07u, least = 0x10000;
        bool whole = len > 0 && i + len <= s.size();
        for (std::size_t k = 1; whole && k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            whole = d >= 0x80 && d < 0xC0;
            cp = (cp << 6) | (d & 0x3Fu);
        }
        if (whole && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
            out += s.substr(i, len);
            i += len;
            continue;
        }
        out += "\xEF\xBF\xBD";
        ++i;
        for (std::size_t k = 1; k < len && i < s.size(); ++k, ++i) {
            const auto d = static_cast<unsigned char>(s[i]);
            if (d < 0x80 || d >= 0xC0) break;
        }
    }
    return out;
}

// Pieces a text is made of: ASCII of lengths around a word of eight, valid
// sequences of each length, and every way a sequence can be broken.
const std::vector<std::string> kPieces = {
    "a",
    "abcdefg",
    "abcdefghijklmnopq",
    "\xC3\xA9",          // é
    "\xE2\x82\xAC",      // €
    "\xF0\x9F\x98\x80",  // an emoji
    "\xEF\xBF\xBD",      // U+FFFD itself
    "\x80",              // a continuation byte alone
    "\xBF\xBF",
    "\xC3",  // a lead byte cut short
    "\xE2\x82",
    "\xF0\x9F\x98",
    "\xC0\x80",  // overlong forms
    "\xE0\x80\xAF",
    "\xED\xA0\x80",      // a surrogate
    "\xF4\x90\x80\x80",  // past U+10FFFF
    "\xF8\x88\x80\x80\x80",
    "\xFF",
    std::string(1, '\0'),
};

RC_GTEST_PROP(Utf8Sanitize, EveryTextReadsAsTheByteAtATimeRuleReadsIt, ()) {
    const auto picks = *rc::gen::container<std::vector<std::size_t>>(rc::gen::inRange<std::size_t>(0, kPieces.size()));
    std::string text;
    for (const std::size_t p : picks) text += kPieces[p];
    const std::string clean = utf8_sanitize(text);
    RC_ASSERT(clean == sanitize_model(text));
    RC_ASSERT(base::is_valid_utf8(clean));
    RC_ASSERT(utf8_sanitize(clean) == clean);
}

}  // namespace
}  // namespace orv::script

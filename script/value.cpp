/*
 * Reads, prints, sorts and cleans the values that pass between host and engine. Display text is
 * built by one recursive walk that appends to a single string, with numbers going through
 * script_number_text. Maps are plain vectors of pairs, so lookup is linear and key order matters
 * only after sort_map_by_key.
 */
#include "script/value.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace orv::script {

const ScriptValue* ScriptValue::get(std::string_view key) const {
    if (!is_map()) return nullptr;
    for (const auto& [k, v] : as_map())
        if (k == key) return &v;
    return nullptr;
}

// Whole numbers print without a decimal point and others with up to eight places: 3.0 gives "3",
// and 0.1 + 0.2 gives "0.3".
std::string script_number_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    // The 1e15 limit keeps the cast well inside int64 range, where doubles still hold whole
    // numbers exactly.
    if (d == std::trunc(d) && std::fabs(d) < 1e15) return fmt::format("{}", std::int64_t(d));
    std::string s = fmt::format("{:.8f}", d);
    while (!s.empty() && s.back() == '0') s.pop_back();
    // Trimming stops at the point, so zeros of the whole part survive: "1000000000000000.00000000"
    // ends as "1000000000000000".
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative such as -0.000000001 rounds to "-0.00000000" and is trimmed to "-0".
    if (s == "-0") s = "0";
    return s;
}

namespace {
void append_text(std::string& out, const ScriptValue& v) {
    switch (v.tag()) {
        case ValueTag::Null: out += "nil"; break;
        case ValueTag::Bool: out += v.as_bool() ? "true" : "false"; break;
        case ValueTag::Number: out += script_number_text(v.as_number()); break;
        // Strings go in bare at every depth, so a list of "a" and 1 reads [a, 1].
        case ValueTag::String: out += v.as_string(); break;
        case ValueTag::List: {
            out += '[';
            bool first = true;
            for (const auto& item : v.as_list()) {
                if (!first) out += ", ";
                first = false;
                append_text(out, item);
            }
            out += ']';
            break;
        }
        case ValueTag::Map: {
            out += '{';
            bool first = true;
            for (const auto& [k, item] : v.as_map()) {
                if (!first) out += ", ";
                first = false;
                out += k;
                out += ": ";
                append_text(out, item);
            }
            out += '}';
            break;
        }
    }
}
}  // namespace

std::string script_value_text(const ScriptValue& v) {
    std::string out;
    append_text(out, v);
    return out;
}

// Strings aren't parsed: "5" gives NaN, as do null and a missing argument.
double script_number(const ScriptValue* v) {
    if (!v) return std::nan("");
    if (v->is_number()) return v->as_number();
    if (v->is_bool()) return v->as_bool() ? 1.0 : 0.0;
    return std::nan("");
}

// Stability keeps duplicate keys in the order added, so get() finds the same entry before and
// after sorting.
void sort_map_by_key(ScriptMap& m) {
    std::stable_sort(m.begin(), m.end(), [](const auto& a, const auto& b) {
        return std::string_view(a.first) < std::string_view(b.first);
    });
}

// Valid bytes are copied a run at a time, and ASCII is passed over eight
// bytes at a step: a script hands texts of megabytes to the host on every
// bar, and a byte-at-a-time copy was most of such a run's time.
std::string utf8_sanitize(std::string_view s) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t run = 0;  // the start of the valid bytes not yet copied
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            // The mask tests the top bit of each byte, so byte order doesn't matter; a word with
            // any such bit falls through to the single-byte path.
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        std::uint32_t cp = 0, min = 0;
        // `min` is the smallest code point that needs this length. A stray continuation byte
        // matches no case and leaves `len` at 0, which marks it invalid.
        if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F, min = 0x80;
        else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F, min = 0x800;
        else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07, min = 0x10000;
        bool ok = len != 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong forms, values past the Unicode range and surrogates. C0 AF decodes to
        // 0x2F, below the two-byte minimum of 0x80.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            i += len;
            continue;
        }
        // One bad byte grows to three, so n + 2 fits a text with a single fault; more make the
        // string grow.
        if (out.empty()) out.reserve(n + 2);
        out.append(s.substr(run, i - run));
        out += "\xEF\xBF\xBD";
        // Skip the lead byte and any continuation bytes that belong to it.
        ++i;
        // Takes at most len - 1 continuation bytes, so E2 82 41 becomes one U+FFFD followed by
        // "A".
        while (i < n && (p[i] & 0xC0) == 0x80 && len > 1) {
            ++i;
            --len;
        }
        run = i;
    }
    // Each replacement leaves `run` at 1 or more, so 0 means nothing was invalid and the input is
    // copied whole.
    if (run == 0) return std::string(s);
    out.append(s.substr(run));
    return out;
}

}  // namespace orv::script

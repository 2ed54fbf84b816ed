/*
 * Reads text a line at a time with plain string tests, carrying nothing from one line to the next.
 * script_outline trims each line and hands it to outline_line, which picks its tests by language,
 * and keeps the hits that have a name. Apart from that, error_line_in_output searches an error
 * text for a line number and leaves the reading of a single line to line_number_in_text.
 */
#include "app/editor/outline.hpp"

#include "app/editor/code_text.hpp"
#include "app/editor/highlight.hpp"
#include "app/editor/languages.hpp"
#include "base/text.hpp"

#include <limits>

namespace orv::app {

namespace {

bool outline_ident_char(char32_t c) { return c == '_' || code_word_char(c) || (c >= '0' && c <= '9'); }

std::string_view skip_space(std::string_view s) { return s.substr(leading_space_bytes(s)); }

// The identifier at the start of s (after white space) and what follows it.
std::string_view ident_at(std::string_view s, std::string_view* rest = nullptr) {
    s = skip_space(s);
    std::size_t pos = 0;
    while (pos < s.size()) {
        // `next` is a trial position. pos follows it only once the code point is accepted, so the
        // cut never falls inside a multi-byte character.
        std::size_t next = pos;
        if (!outline_ident_char(base::next_code_point(s, next))) break;
        pos = next;
    }
    if (rest) *rest = s.substr(pos);
    return s.substr(0, pos);
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// `name` points into the line it was read from, so script_outline copies it. A hit can be matched
// and still have an empty name, as for "def (", and is then dropped.
struct OutlineHit {
    std::string_view name;
    OutlineKind kind;
    bool matched = false;
};

OutlineHit outline_after(std::string_view t, std::string_view prefix, OutlineKind kind) {
    return {ident_at(t.substr(prefix.size())), kind, true};
}

// Expects `t` without its leading white space, since the prefixes are tested at its start;
// `indented` carries what the trimming lost.
OutlineHit outline_line(std::string_view t, bool indented, std::uint8_t lang) {
    switch (lang) {
        case kLangPython:
            // Functions and classes count at each depth, so methods are listed too. Inputs count
            // only at the left margin.
            if (t.starts_with("def ")) return outline_after(t, "def ", OutlineKind::Function);
            if (t.starts_with("class ")) return outline_after(t, "class ", OutlineKind::Type);
            if (!indented && contains(t, "= input.")) return {ident_at(t), OutlineKind::Input, true};
            return {};
        case kLangPine: {
            if (indented) return {};
            for (std::string_view p : {"type ", "export type ", "enum "})
                if (t.starts_with(p)) return outline_after(t, p, OutlineKind::Type);
            for (std::string_view p : {"method ", "export method "})
                if (t.starts_with(p)) return outline_after(t, p, OutlineKind::Function);
            std::string_view u = t.starts_with("export ") ? t.substr(7) : t;
            std::string_view rest;
            std::string_view x = ident_at(u, &rest);
            rest = skip_space(rest);
            // For "export f(x) => x + 1", u is "f(x) => x + 1", x is "f" and the rest starts with
            // "(", which makes it a function. This has to come before the input test, which drops
            // "var " from u.
            if (!x.empty() && rest.starts_with('(') && contains(t, "=>")) return {x, OutlineKind::Function, true};
            if (u.starts_with("var ")) u = u.substr(4);
            x = ident_at(u, &rest);
            rest = skip_space(rest);
            // The name must be followed directly by a single "=": "var n = input.int(5)" gives n,
            // while a comparison with "==" or a reassignment with ":=" gives nothing.
            if (!x.empty() && rest.starts_with('=') && !rest.starts_with("==") && contains(rest, "input"))
                return {x, OutlineKind::Input, true};
            return {};
        }
        case kLangLuau:
            for (std::string_view p : {"local function ", "function "})
                if (t.starts_with(p)) return outline_after(t, p, OutlineKind::Function);
            if (!indented && contains(t, "input.") && t.starts_with("local "))
                return outline_after(t, "local ", OutlineKind::Input);
            return {};
        // JavaScript, TypeScript and unknown numbers. Indented functions are listed, but const and
        // let only at the left margin.
        default:
            for (std::string_view p : {"function ", "export function "})
                if (t.starts_with(p)) return outline_after(t, p, OutlineKind::Function);
            if (indented) return {};
            for (std::string_view p : {"const ", "let "})
                if (t.starts_with(p))
                    return outline_after(t, p, contains(t, "input.") ? OutlineKind::Input : OutlineKind::Constant);
            return {};
    }
}

std::string_view line_without_cr(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

}  // namespace

std::vector<OutlineItem> script_outline(std::string_view text, std::uint8_t lang) {
    std::vector<OutlineItem> items;
    if (text.empty()) return items;
    std::uint64_t line_no = 0;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t nl = text.find('\n', from);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view piece = text.substr(from, nl - from);
        const bool indented = !piece.empty() && (piece[0] == ' ' || piece[0] == '\t');
        const OutlineHit hit = outline_line(base::trim(piece), indented, lang);
        if (hit.matched && !hit.name.empty()) items.push_back({std::string(hit.name), line_no, hit.kind});
        // Counts each line, matched or not, because the items carry positions in the text.
        ++line_no;
        from = nl + 1;
    }
    return items;
}

std::optional<std::uint64_t> line_number_in_text(std::string_view line) {
    const std::string lower = base::to_lower(line);
    const std::size_t at = lower.find("line ");
    if (at == std::string::npos) return std::nullopt;
    std::size_t p = at + 5;
    if (p >= lower.size() || lower[p] < '0' || lower[p] > '9') return std::nullopt;
    std::uint64_t v = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; p < lower.size() && lower[p] >= '0' && lower[p] <= '9'; ++p) {
        const std::uint64_t d = static_cast<std::uint64_t>(lower[p] - '0');
        // True exactly when v * 10 + d would pass kMax, so a number too large gives no value and
        // never a wrapped one. With v at 1844674407370955161 a next digit of 5 still fits and a 6
        // does not.
        if (v > (kMax - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::optional<std::uint64_t> error_line_in_output(std::string_view text, std::string_view needle) {
    for (int pass = 0; pass < 2; ++pass) {
        std::size_t from = 0;
        while (from <= text.size()) {
            std::size_t nl = text.find('\n', from);
            if (nl == std::string_view::npos) nl = text.size();
            const std::string_view line = line_without_cr(text.substr(from, nl - from));
            if (pass == 1 || (!needle.empty() && line.find(needle) != std::string_view::npos))
                if (auto n = line_number_in_text(line)) return n;
            from = nl + 1;
        }
    }
    return std::nullopt;
}

}  // namespace orv::app

#include "app/editor/edit_commands.hpp"

#include "app/editor/code_text.hpp"
#include "app/editor/languages.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

namespace orv::app {

namespace {

struct LineBlock {
    std::size_t start = 0, end = 0;
};

LineBlock line_block(std::string_view text, std::size_t start, std::size_t end) {
    LineBlock b;
    const std::size_t nl = start == 0 ? std::string_view::npos : text.rfind('\n', start - 1);
    b.start = nl == std::string_view::npos ? 0 : nl + 1;
    std::size_t e = end;
    if (end > start && text[end - 1] == '\n') --e;
    const std::size_t next = text.find('\n', e);
    b.end = next == std::string_view::npos ? text.size() : next;
    if (b.end < b.start) b.end = b.start;
    return b;
}

std::vector<std::string> split_block(std::string_view block) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (true) {
        const std::size_t nl = block.find('\n', from);
        if (nl == std::string_view::npos) {
            lines.emplace_back(block.substr(from));
            break;
        }
        lines.emplace_back(block.substr(from, nl - from));
        from = nl + 1;
    }
    return lines;
}

TextSelection replace_block(std::string& text, LineBlock b, const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) joined += '\n';
        joined += lines[i];
    }
    text.replace(b.start, b.end - b.start, joined);
    return {b.start + joined.size(), b.start};
}

bool is_blank(std::string_view line) { return base::trim(line).empty(); }

std::string indent_unit(std::uint8_t lang) { return std::string(editor_language(lang).indent, ' '); }

bool ends_with_word(std::string_view s, std::string_view w) { return s.ends_with(w); }

bool opens_block(std::string_view trimmed, std::uint8_t lang) {
    switch (lang) {
        case kLangPython: return trimmed.ends_with(':');
        case kLangPine: {
            if (trimmed.ends_with("=>")) return true;
            const std::string_view body = trimmed.substr(std::min(trimmed.find_first_not_of(" \t"), trimmed.size()));
            const std::string_view first = body.substr(0, body.find_first_of(" \t"));
            static constexpr std::array<std::string_view, 7> kOpeners{"if",    "for",    "else",  "type",
                                                                      "while", "switch", "method"};
            if (std::find(kOpeners.begin(), kOpeners.end(), first) != kOpeners.end()) return true;
            return trimmed.ends_with('=') && !trimmed.ends_with("==") && first != "//";
        }
        case kLangLuau:
            return ends_with_word(trimmed, "then") || ends_with_word(trimmed, "do") ||
                   ends_with_word(trimmed, "else") || ends_with_word(trimmed, "repeat") || trimmed.ends_with('{') ||
                   (trimmed.find("function") != std::string_view::npos && trimmed.ends_with(')'));
        default: return trimmed.ends_with('(') || trimmed.ends_with('[') || trimmed.ends_with('{');
    }
}

// The prefix without trailing white space.
std::string_view trim_end(std::string_view s) {
    const std::string_view t = base::trim(s);
    if (t.empty()) return {};
    return s.substr(0, static_cast<std::size_t>(t.data() - s.data()) + t.size());
}

}  // namespace

TextSelection insert_indent(std::string& text, TextSelection sel, std::uint8_t lang) {
    const std::size_t start = std::min({sel.cursor, sel.anchor, text.size()});
    const std::size_t end = std::min(std::max(sel.cursor, sel.anchor), text.size());
    const std::string unit = indent_unit(lang);
    text.replace(start, end - start, unit);
    return {start + unit.size(), start + unit.size()};
}

TextSelection newline_with_indent(std::string& text, TextSelection sel, std::uint8_t lang) {
    const std::size_t start = std::min({sel.cursor, sel.anchor, text.size()});
    const std::size_t end = std::min(std::max(sel.cursor, sel.anchor), text.size());
    const std::size_t nl = start == 0 ? std::string::npos : text.rfind('\n', start - 1);
    const std::size_t line_start = nl == std::string::npos ? 0 : nl + 1;
    const std::string_view prefix(text.data() + line_start, start - line_start);
    const std::size_t carried = std::min(prefix.find_first_not_of(" \t"), prefix.size());
    std::string inserted = "\n";
    inserted += prefix.substr(0, carried);
    if (opens_block(trim_end(prefix), lang)) inserted += indent_unit(lang);
    text.replace(start, end - start, inserted);
    return {start + inserted.size(), start + inserted.size()};
}

TextSelection shift_lines(std::string& text, TextSelection sel, std::uint8_t lang, bool right) {
    const std::size_t start = std::min({sel.cursor, sel.anchor, text.size()});
    const std::size_t end = std::min(std::max(sel.cursor, sel.anchor), text.size());
    const LineBlock b = line_block(text, start, end);
    std::vector<std::string> lines = split_block(std::string_view(text).substr(b.start, b.end - b.start));
    const std::string unit = indent_unit(lang);
    for (std::string& line : lines) {
        if (right) {
            if (!line.empty()) line.insert(0, unit);
        } else if (line.starts_with(unit)) {
            line.erase(0, unit.size());
        } else if (line.starts_with('\t')) {
            line.erase(0, 1);
        } else {
            line.erase(0, std::min(line.find_first_not_of(' '), line.size()));
        }
    }
    return replace_block(text, b, lines);
}

TextSelection toggle_line_comments(std::string& text, TextSelection sel, std::uint8_t lang) {
    const std::size_t start = std::min({sel.cursor, sel.anchor, text.size()});
    const std::size_t end = std::min(std::max(sel.cursor, sel.anchor), text.size());
    const LineBlock b = line_block(text, start, end);
    std::vector<std::string> lines = split_block(std::string_view(text).substr(b.start, b.end - b.start));
    const std::string_view marker = editor_language(lang).comment;
    bool all = true;
    std::size_t common = std::string::npos;
    for (const std::string& line : lines) {
        if (is_blank(line)) continue;
        const std::size_t lead = leading_space_bytes(line);
        if (!std::string_view(line).substr(lead).starts_with(marker)) all = false;
        common = std::min(common, base::count_code_points(std::string_view(line).substr(0, lead)));
    }
    if (common == std::string::npos) common = 0;
    for (std::string& line : lines) {
        if (is_blank(line)) continue;
        if (all) {
            const std::size_t lead = leading_space_bytes(line);
            std::size_t cut = marker.size();
            if (lead + cut < line.size() && line[lead + cut] == ' ') ++cut;
            line.erase(lead, cut);
        } else {
            // The first `common` characters, then the marker and a blank.
            std::size_t pos = 0;
            for (std::size_t i = 0; i < common && pos < line.size(); ++i) base::next_code_point(line, pos);
            std::string inserted(marker);
            inserted += ' ';
            line.insert(pos, inserted);
        }
    }
    return replace_block(text, b, lines);
}

std::optional<TextSelection> code_key_commands(std::string& text, TextSelection sel, std::uint8_t lang, CodeKeys keys) {
    sel.cursor = std::min(sel.cursor, text.size());
    sel.anchor = std::min(sel.anchor, text.size());
    if (keys.enter) return newline_with_indent(text, sel, lang);
    const std::size_t start = std::min(sel.cursor, sel.anchor), end = std::max(sel.cursor, sel.anchor);
    const bool multi_line = text.find('\n', start) < end;
    if (keys.tab && !multi_line) return insert_indent(text, sel, lang);
    if (keys.tab) return shift_lines(text, sel, lang, true);
    if (keys.shift_tab) return shift_lines(text, sel, lang, false);
    if (keys.toggle_comment) return toggle_line_comments(text, sel, lang);
    return std::nullopt;
}

std::optional<std::size_t> indent_stop_before(std::string_view text, std::size_t cursor, std::uint8_t lang) {
    if (cursor == 0 || cursor > text.size()) return std::nullopt;
    const std::size_t nl = text.rfind('\n', cursor - 1);
    const std::size_t line = nl == std::string_view::npos ? 0 : nl + 1;
    if (cursor == line) return std::nullopt;
    for (std::size_t i = line; i < cursor; ++i)
        if (text[i] != ' ') return std::nullopt;
    const std::size_t unit = std::max<std::size_t>(editor_language(lang).indent, 1);
    const std::size_t column = cursor - line;
    return line + (column - 1) / unit * unit;
}

}  // namespace orv::app

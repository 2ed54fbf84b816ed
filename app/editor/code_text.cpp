/*
 * Maps between byte offsets, lines, characters, words and visual columns in UTF-8 text. The line
 * functions share a table of line starts that compute_line_starts fills and that must be rebuilt
 * whenever the text changes. Word steps work on character classes, built on the single-character
 * steps.
 */
#include "app/editor/code_text.hpp"

#include "app/editor/highlight.hpp"
#include "base/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orv::app {

void compute_line_starts(std::string_view text, std::vector<std::uint32_t>& starts) {
    starts.clear();
    starts.push_back(0);
    const char* base = text.data();
    const char* end = base + text.size();
    for (const char* p = base; p < end;) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (!nl) break;
        p = static_cast<const char*>(nl) + 1;
        starts.push_back(static_cast<std::uint32_t>(p - base));
    }
}

std::size_t line_of_offset(const std::vector<std::uint32_t>& starts, std::size_t offset) {
    auto it = std::upper_bound(starts.begin(), starts.end(), static_cast<std::uint32_t>(offset));
    return it == starts.begin() ? 0 : static_cast<std::size_t>(it - starts.begin()) - 1;
}

std::size_t line_end(std::string_view text, const std::vector<std::uint32_t>& starts, std::size_t line) {
    // The byte before the next start is the line feed itself; a carriage return ahead of it still
    // counts as part of the line.
    if (line + 1 < starts.size()) return starts[line + 1] - 1;
    return text.size();
}

std::size_t next_char(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    base::next_code_point(text, pos);
    return pos;
}

std::size_t leading_space_bytes(std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t next = pos;
        if (!base::is_white_space(base::next_code_point(line, next))) break;
        pos = next;
    }
    return pos;
}

std::size_t prev_char(std::string_view text, std::size_t pos) {
    if (pos == 0) return 0;
    // Steps back over UTF-8 continuation bytes (binary 10xxxxxx) to the byte that leads the
    // character.
    --pos;
    while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
    return pos;
}

namespace {

char32_t char_at(std::string_view text, std::size_t pos) {
    std::size_t p = pos;
    return base::next_code_point(text, p);
}

// Classes: 0 blanks, 1 word characters, 2 other characters, 3 line feed, which stands apart so
// that no word run crosses a line.
int char_class(char32_t c) {
    if (c == '\n') return 3;
    if (c == ' ' || c == '\t') return 0;
    return code_word_char(c) ? 1 : 2;
}

}  // namespace

std::size_t next_word(std::string_view text, std::size_t pos) {
    while (pos < text.size() && char_class(char_at(text, pos)) == 0) pos = next_char(text, pos);
    if (pos >= text.size()) return text.size();
    const int cls = char_class(char_at(text, pos));
    // A line feed is a step of its own; otherwise the run of one class is skipped, so "foo  bar"
    // steps from 0 to 3, then to 8.
    if (cls == 3) return pos + 1;
    while (pos < text.size() && char_class(char_at(text, pos)) == cls) pos = next_char(text, pos);
    return pos;
}

std::size_t prev_word(std::string_view text, std::size_t pos) {
    while (pos > 0 && char_class(char_at(text, prev_char(text, pos))) == 0) pos = prev_char(text, pos);
    if (pos == 0) return 0;
    const int cls = char_class(char_at(text, prev_char(text, pos)));
    if (cls == 3) return pos - 1;
    while (pos > 0 && char_class(char_at(text, prev_char(text, pos))) == cls) pos = prev_char(text, pos);
    return pos;
}

std::pair<std::size_t, std::size_t> word_at(std::string_view text, std::size_t pos) {
    // At a line feed or the text's end the range is empty; on blanks it is the whole run of
    // blanks.
    if (pos >= text.size() || char_class(char_at(text, pos)) == 3) return {pos, pos};
    const int cls = char_class(char_at(text, pos));
    std::size_t a = pos, b = pos;
    while (a > 0 && char_class(char_at(text, prev_char(text, a))) == cls) a = prev_char(text, a);
    while (b < text.size() && char_class(char_at(text, b)) == cls) b = next_char(text, b);
    return {a, b};
}

std::size_t visual_columns(std::string_view text, std::size_t from, std::size_t to) {
    std::size_t cols = 0;
    for (std::size_t p = from; p < to;) {
        const unsigned char b = static_cast<unsigned char>(text[p]);
        if (b == '\t') cols += kTabColumns;
        else if ((b & 0xC0) != 0x80) ++cols;
        ++p;
    }
    return cols;
}

std::size_t offset_at_column(std::string_view text, std::size_t from, std::size_t to, double column) {
    double col = 0.0;
    std::size_t p = from;
    while (p < to) {
        const double w = text[p] == '\t' ? kTabColumns : 1.0;
        // The switch comes at half a character's width: for a leading tab, column 1.9 gives the
        // offset before it and 2.1 the one after.
        if (column < col + w * 0.5) return p;
        col += w;
        p = next_char(text, p);
    }
    return to;
}

std::size_t offset_of_line(std::string_view text, std::uint64_t line) {
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < line; ++i) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) return text.size();
        pos = nl + 1;
    }
    return pos;
}

}  // namespace orv::app

/*
 * Turns an answer's text into positioned text runs, boxes and lines, paints them, and finds script
 * names in them. lay_out_step works in bounded steps: it reads a line or a table, decides its
 * kind, and either finishes it or opens a line that continue_line wraps slice by slice.
 * LayoutProgress carries the position between steps and LaidMessage collects the output, so a long
 * text can be spread over frames. lay_out_text runs the steps to the end at once, while
 * MessageLayoutCache runs them within a budget that begin_frame resets. split_message_blocks is a
 * separate pass that measures nothing.
 */
#include "app/agent/message_layout.hpp"

#include "agent/tools/table_rows.hpp"
#include "base/text.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::app {

namespace {

constexpr float kMsgLineHeight = 21.0f;
constexpr float kMsgHeadingLineHeight = 22.0f;
constexpr float kMsgCodeLineHeight = 16.0f;
constexpr float kMsgBlockGap = 4.0f;
// The right padding of 28 keeps code clear of the square that close_code places from `width - 26`
// to `width - 4`.
constexpr float kMsgCodePadLeft = 10.0f, kMsgCodePadRight = 28.0f, kMsgCodePadTop = 8.0f, kMsgCodePadBottom = 8.0f;
constexpr float kMsgCellPad = 6.0f;
constexpr FontSpec kMsgLabelFont{FontFamily::Proportional, 11.0f};

std::string_view msg_rtrim(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Spaces between the marks are allowed, so "* * *" is a rule. The first byte sets the mark and the
// others must match it: "-*-" is text, and so is "--", which is too short.
bool is_rule_line(std::string_view t) {
    t = base::trim(t);
    if (t.size() < 3) return false;
    const char c = t[0];
    if (c != '-' && c != '*' && c != '_') return false;
    return std::all_of(t.begin(), t.end(), [c](char x) { return x == c || x == ' '; });
}

// A line of a table: one that begins with "|" once trimmed.
bool is_table_line(std::string_view line) { return base::trim(line).starts_with('|'); }

// An alignment line written without its outer bars ("---", "--- | ---") keeps
// the table whole when the table goes on after it, rather than ending it as a rule.
bool keeps_table_open(std::string_view line, std::string_view next) {
    return agent::is_markdown_table_separator(line) && is_table_line(next);
}

// What a (trimmed) line of an answer is, and where its text starts in it.
struct LineKind {
    BlockKind kind = BlockKind::Paragraph;
    std::size_t text_from = 0;  // in the trimmed line
    std::string_view marker;    // a list item's "•" or "12."
};

// The order of the tests matters: a rule is looked for before a bullet, or "* * *" would become a
// bullet with the text "* *". The line comes without leading blanks, since the tests look at its
// start.
LineKind classify_line(std::string_view t) {
    if (t.empty()) return {BlockKind::Blank, 0, {}};
    if (is_rule_line(t)) return {BlockKind::Rule, 0, {}};
    if (t.starts_with('>')) {
        const auto from = t.find_first_not_of(" \t", 1);
        return {BlockKind::Quote, from == std::string_view::npos ? t.size() : from, {}};
    }
    if (t.size() >= 2 && (t.starts_with("- ") || t.starts_with("* "))) return {BlockKind::Bullet, 2, "•"};
    // A number of one to three digits: "12. Tea" has its dot at 2, so the marker is "12." and the
    // text starts at 4. "1234. Tea" has it at 4 and stays a paragraph.
    if (const auto dot = t.find(". ");
        dot >= 1 && dot <= 3 && dot != std::string_view::npos &&
        std::all_of(t.begin(), t.begin() + dot, [](char c) { return c >= '0' && c <= '9'; }))
        return {BlockKind::Bullet, dot + 2, t.substr(0, dot + 1)};
    // Any number of '#' gives the same kind, and no space is needed after them. A line of '#'
    // alone is a heading with empty text.
    if (t.starts_with('#')) {
        const auto from = t.find_first_not_of('#');
        if (from == std::string_view::npos) return {BlockKind::Heading, t.size(), {}};
        const auto text = t.find_first_not_of(" \t", from);
        return {BlockKind::Heading, text == std::string_view::npos ? t.size() : text, {}};
    }
    return {BlockKind::Paragraph, 0, {}};
}
}  // namespace

// Fences and tables take further lines themselves through next_line; any other line is a block of
// its own. Empty text gives one Blank block. The blocks hold copies, so they may outlive `text`.
std::vector<MessageBlock> split_message_blocks(std::string_view text) {
    std::vector<MessageBlock> out;
    std::size_t pos = 0;
    auto next_line = [&](std::string_view& line) {
        // A `pos` equal to the size still yields an empty last line; one past it means there are
        // no more. "a\n" gives "a", then "", and stops with `pos` at 3.
        if (pos > text.size()) return false;
        const auto nl = text.find('\n', pos);
        line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (line.ends_with('\r')) line.remove_suffix(1);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        return true;
    };
    std::string_view line;
    while (next_line(line)) {
        const std::string_view t = base::trim(line);
        // What follows the opening ticks becomes the block's marker. Without a closing fence the
        // block runs to the end of the text.
        if (t.starts_with("```")) {
            MessageBlock b{BlockKind::Code, {}, std::string(base::trim(t.substr(3))), 0, {}};
            std::string_view inner;
            bool first = true;
            while (next_line(inner)) {
                if (base::trim(inner).starts_with("```")) break;
                // The first line is known by a flag rather than by an empty `b.text`, so a blank
                // line at the start of the code is kept.
                if (!first) b.text += '\n';
                b.text += inner;
                first = false;
            }
            out.push_back(std::move(b));
            continue;
        }
        if (is_table_line(line)) {
            std::vector<std::string_view> lines{line};
            // The position after the last line taken into the table. The line that ends the table
            // rewinds to it, so the outer loop reads that line again as a block of its own.
            std::size_t mark = pos;
            std::string_view more;
            while (next_line(more)) {
                if (!is_table_line(more)) {
                    const std::size_t after_more = pos;
                    std::string_view after;
                    if (!next_line(after) || !keeps_table_open(more, after)) {
                        pos = mark;
                        break;
                    }
                    // The line after the separator was only looked at: the loop reads it again and
                    // adds it in its turn.
                    pos = after_more;
                }
                lines.push_back(more);
                mark = pos;
            }
            out.push_back({BlockKind::Table, {}, {}, 0, agent::markdown_table_rows(lines)});
            continue;
        }
        const LineKind k = classify_line(t);
        // Leading blanks in bytes, found as the distance between the untrimmed and trimmed starts.
        // Only bullets keep it.
        const int indent = int(t.data() - line.data());
        switch (k.kind) {
            case BlockKind::Blank:
            case BlockKind::Rule: out.push_back({k.kind, {}, {}, 0, {}}); break;
            case BlockKind::Bullet:
                out.push_back({k.kind, std::string(t.substr(k.text_from)), std::string(k.marker), indent, {}});
                break;
            default: out.push_back({k.kind, std::string(t.substr(k.text_from)), {}, 0, {}}); break;
        }
    }
    return out;
}

// The pieces are views into `text`, which must outlive them. Spans do not nest: in "a `**b**` c"
// the tick is nearer, so the code piece is "**b**" with its stars.
std::vector<StyledPiece> inline_pieces(std::string_view text, FontSpec font) {
    std::vector<StyledPiece> out;
    const StyledPiece code{{}, {FontFamily::Monospace, font.size - 1.0f}, RunColour::Code};
    const StyledPiece bold{{}, {FontFamily::Semibold, font.size}, RunColour::Strong};
    while (!text.empty()) {
        // A missing marker is npos, the largest value, so it loses the comparison below. With both
        // missing, `open` is npos too and the rest is plain.
        const auto tick = text.find('`');
        const auto stars = text.find("**");
        // The nearer marker opens a span: a code span or a bold run.
        const bool is_code = tick < stars;
        const std::string_view marker = is_code ? "`" : "**";
        const auto open = is_code ? tick : stars;
        const auto close = open == std::string_view::npos ? open : text.find(marker, open + marker.size());
        // An opener without a closer ends the search: the rest goes out as written, marker
        // included.
        if (close == std::string_view::npos) {
            out.push_back({text, font, RunColour::Strong});
            break;
        }
        if (open) out.push_back({text.substr(0, open), font, RunColour::Strong});
        StyledPiece span = is_code ? code : bold;
        span.text = text.substr(open + marker.size(), close - open - marker.size());
        out.push_back(span);
        text.remove_prefix(close + marker.size());
    }
    return out;
}

namespace {

// A chunk longer than this is never measured whole: only as much of it as a line holds.
constexpr std::size_t kMsgMeasureWhole = 256;
// A long line is laid out this many bytes at a time.
constexpr std::size_t kMsgSliceBytes = 2048;
// A line is classified within this many bytes; a longer one is a paragraph
// (never a table row, a rule or a fence), and a table holds at most this much.
constexpr std::size_t kMsgLineWindow = 16384;

// Steps back from a UTF-8 continuation byte to the start of its character: for a two-byte
// character at 0, an `n` of 1 gives 0. The byte at `n` must be inside `s` for this to work; an `n`
// at or past the size comes back as it is.
std::size_t code_point_floor(std::string_view s, std::size_t n) {
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}

// The longest prefix of `s` (whole code points) no wider than `room`, and its
// width: grown by doubling, then halved, so a line costs about its own length
// however long `s` is.
std::pair<std::size_t, float> fitting_prefix(const Painter& measure, FontSpec font, std::string_view s, float room) {
    // `lo` is the longest length found to fit and `hi` the shortest found too wide, at first one
    // past the size. The search relies on a longer prefix being no narrower.
    std::size_t lo = 0, hi = s.size() + 1;
    float lo_width = 0.0f;
    auto probe = [&](std::size_t n) {
        const float w = measure.text_size(font, s.substr(0, n)).x;
        if (w <= room) {
            lo = n;
            lo_width = w;
            return true;
        }
        hi = n;
        return false;
    };
    // With 100 ASCII characters of 7 points each and a room of 200, 16 fits at 112 and 32 is too
    // wide at 224. Halving then tries 24, 28, 30 and 29, and the result is 28 bytes, 196 wide.
    for (std::size_t n = 16;; n *= 2) {
        const std::size_t c = code_point_floor(s, std::min(n, s.size()));
        if (c > lo && !probe(c)) break;
        if (c == s.size()) return {lo, lo_width};
    }
    // Ends once the next whole character after `lo` reaches `hi`. A middle that falls back onto
    // `lo` is moved on by one character, so each probe narrows the range.
    for (;;) {
        std::size_t next = lo;
        base::next_code_point(s, next);
        if (next >= hi) break;
        std::size_t mid = code_point_floor(s, lo + (hi - lo) / 2);
        if (mid <= lo) mid = next;
        probe(mid);
    }
    return {lo, lo_width};
}

// Places the pieces word by word, starting a new line where a word does not fit. The position is
// kept in `st` relative to `at`, so a line cut into slices goes on where the last call stopped,
// provided `at`, `width` and `line_height` stay the same.
void wrap_on(const Painter& measure, const std::vector<StyledPiece>& pieces, Vec2 at, float width, float line_height,
             std::vector<TextRun>& out, WrapState& st) {
    // Callers subtract paddings and indents, which can leave nothing or less than nothing in a
    // narrow view.
    width = std::max(width, 8.0f);
    // The tests on y and `line_empty` keep a word from joining a run of an earlier line, or one
    // the caller put on this line, such as a bullet's marker.
    auto emit = [&](const StyledPiece& p, std::string_view word, float w) {
        // Joins a word to the run before it when the style is the same.
        if (!out.empty() && !st.line_empty && out.back().font == p.font && out.back().colour == p.colour &&
            out.back().pos.y == at.y + st.y) {
            out.back().text += word;
            out.back().width += w;
        } else {
            out.push_back({{at.x + st.x, at.y + st.y}, p.font, p.colour, std::string(word), w});
        }
        st.x += w;
        st.line_empty = false;
    };
    auto new_line = [&] {
        st.x = 0.0f;
        st.y += line_height;
        st.line_empty = true;
    };
    // An infinite width sends a long chunk down the path to fitting_prefix, which measures only
    // parts of it.
    auto chunk_width = [&](const StyledPiece& p, std::string_view chunk) {
        return chunk.size() <= kMsgMeasureWhole ? measure.text_size(p.font, chunk).x
                                                : std::numeric_limits<float>::infinity();
    };
    for (const auto& p : pieces) {
        std::string_view rest = p.text;
        while (!rest.empty()) {
            // A word with the spaces before it.
            std::size_t end = rest.find_first_not_of(' ');
            if (end == std::string_view::npos) end = rest.size();
            const std::size_t word_end = std::min(rest.find(' ', end), rest.size());
            std::string_view chunk = rest.substr(0, word_end);
            float w = chunk_width(p, chunk);
            // On an empty line there is no break, and the chunk keeps its leading spaces: that is
            // how the indentation of code survives.
            if (st.x + w > width && !st.line_empty) {
                new_line();
                chunk = chunk.substr(end);  // the spaces go with the break
                w = chunk_width(p, chunk);
            }
            if (st.x + w > width) {
                // Longer than the line: as much as it holds, broken between characters.
                auto [cut, cut_width] = fitting_prefix(measure, p.font, chunk, width - st.x);
                // Not even one character fits. One is placed anyway, since a cut of 0 would repeat
                // this pass forever.
                if (cut == 0) {
                    base::next_code_point(chunk, cut);
                    cut = std::clamp<std::size_t>(cut, 1, chunk.size());
                    cut_width = measure.text_size(p.font, chunk.substr(0, cut)).x;
                }
                emit(p, chunk.substr(0, cut), cut_width);
                if (cut < chunk.size()) new_line();
                // `chunk` may have lost its leading spaces, so the distance from `rest` to it goes
                // as well: with two spaces dropped and a cut of 5, 7 bytes are removed.
                rest.remove_prefix(std::min(rest.size(), std::size_t(chunk.data() - rest.data()) + cut));
                continue;
            }
            if (!chunk.empty()) emit(p, chunk, w);
            rest.remove_prefix(word_end);
        }
    }
}

// Lays the rows out from `y` and leaves `y` at the table's bottom. Row 0 is the header and is
// semibold both when measured and when placed, which must agree for the widths to hold. Rows
// shorter than the longest are filled up with empty cells.
void lay_out_table(const Painter& measure, const std::vector<std::vector<std::string>>& rows, float width, float& y,
                   LaidMessage& m) {
    std::size_t cols = 0;
    for (const auto& r : rows) cols = std::max(cols, r.size());
    if (!cols) return;
    // Columns share the width by their widest cell, each at least 40 points.
    std::vector<float> want(cols, 0.0f);
    for (std::size_t ri = 0; ri < rows.size(); ++ri)
        for (std::size_t c = 0; c < rows[ri].size(); ++c)
            want[c] = std::max(
                want[c], measure.text_size(ri ? kMessageFont : FontSpec{FontFamily::Semibold, 13.5f}, rows[ri][c]).x +
                             2 * kMsgCellPad);
    float total = 0.0f;
    for (float w : want) total += w;
    std::vector<float> colw(cols);
    // Columns keep their own widths when these fit. Otherwise wants of 100 and 500 in a width of
    // 300 become 50 and 250.
    for (std::size_t c = 0; c < cols; ++c)
        colw[c] = total <= width ? want[c] : std::max(40.0f, width * want[c] / total);
    const float top = y;
    float table_w = 0.0f;
    for (float w : colw) table_w += w;
    for (std::size_t ri = 0; ri < rows.size(); ++ri) {
        float x = 0.0f, row_h = kMsgLineHeight;
        const FontSpec font = ri ? kMessageFont : FontSpec{FontFamily::Semibold, 13.5f};
        for (std::size_t c = 0; c < cols; ++c) {
            const std::string_view cell = c < rows[ri].size() ? std::string_view(rows[ri][c]) : std::string_view();
            // The tallest cell sets the row's height, with one text line as the least. The 6
            // points added below cover the 3 left above the text and 3 under it.
            row_h = std::max(row_h, wrap_pieces(measure, inline_pieces(cell, font), {x + kMsgCellPad, y + 3.0f},
                                                colw[c] - 2 * kMsgCellPad, kMsgLineHeight, m.runs));
            x += colw[c];
        }
        y += row_h + 6.0f;
        if (ri + 1 < rows.size()) m.rules.push_back({{0.0f, y}, {table_w, y}});
    }
    m.table_frames.push_back({{0.0f, top}, {table_w, y}});
    // The column lines come last because only now is `y` the bottom of the table.
    float x = 0.0f;
    for (std::size_t c = 0; c + 1 < cols; ++c) {
        x += colw[c];
        m.rules.push_back({{x, top}, {x, y}});
    }
}

// The line at `at`: within the window, whether it ends there, and where the next starts.
struct WindowLine {
    std::string_view text;     // without its newline and '\r'
    bool complete = false;     // its newline is in the window
    bool reaches_end = false;  // it runs to the end of the text
    std::size_t next = 0;      // where the next line starts (past the end: none)
};

// For "ab\ncd", 0 gives "ab", complete, with `next` 3; 3 gives "cd", reaching the end, with `next`
// 6, one past the size. A line longer than the window sets neither flag, and `next` is then where
// the window stopped, in the middle of the line.
WindowLine window_line(std::string_view text, std::size_t at, std::size_t window) {
    WindowLine l;
    const std::string_view w = text.substr(std::min(at, text.size()), window);
    const auto nl = w.find('\n');
    l.complete = nl != std::string_view::npos;
    l.text = l.complete ? w.substr(0, nl) : w;
    l.reaches_end = !l.complete && at + w.size() >= text.size();
    l.next = l.complete ? at + nl + 1 : l.reaches_end ? text.size() + 1 : at + w.size();
    // Only at a known line end does a '\r' belong to the line break; at the window's edge it
    // stays, as more of the line follows.
    if (l.complete || l.reaches_end)
        if (l.text.ends_with('\r')) l.text.remove_suffix(1);
    return l;
}

// Prepares a line for continue_line: `from` is the byte where its text starts, `at` the place
// where it is drawn. The quote flag is cleared here, so a quote has to set it after this call.
void begin_line(LayoutProgress& pr, std::size_t from, Vec2 at, float width, FontSpec font, float line_height,
                bool rich) {
    pr.in_line = true;
    pr.at = from;
    pr.line_rich = rich;
    pr.line_quote = false;
    pr.line_at = at;
    pr.line_width = width;
    pr.line_font = font;
    pr.line_height = line_height;
    pr.line_top = at.y;
    pr.wrap = {};
}

// The next slice of the line under way; true when it read the text's end.
bool continue_line(const Painter& measure, std::string_view text, LayoutProgress& pr, LaidMessage& m,
                   std::size_t& work) {
    // Until the line ends, only `pr.at` and `pr.wrap` move on. `in_line` stays true, which brings
    // lay_out_step straight back here.
    const WindowLine l = window_line(text, pr.at, kMsgSliceBytes);
    std::string_view slice = l.text;
    std::size_t next = l.next;
    const bool line_ends = l.complete || l.reaches_end;
    if (line_ends) {
        // Rich lines lose their trailing blanks; plain and code text stays as written.
        if (pr.line_rich)
            slice = base::trim(slice).empty() ? std::string_view() : slice.substr(0, slice.find_last_not_of(" \t") + 1);
    } else {
        // A cut between whole characters, at a space when there is one near the end.
        std::size_t cut = code_point_floor(text.substr(pr.at), slice.size());
        // The space stays for the next slice, where it leads its word as wrap_on expects. It must
        // lie less than 256 bytes before the cut, and one at 0 is passed over because it would
        // leave an empty slice.
        if (const auto space = slice.substr(0, cut).rfind(' ');
            space != std::string_view::npos && space + 256 > cut && space > 0)
            cut = space;
        if (cut == 0) cut = slice.size();
        slice = slice.substr(0, cut);
        next = pr.at + cut;
    }
    const std::vector<StyledPiece> pieces = pr.line_rich
                                                ? inline_pieces(slice, pr.line_font)
                                                : std::vector<StyledPiece>{{slice, pr.line_font, RunColour::Strong}};
    wrap_on(measure, pieces, pr.line_at, pr.line_width, pr.line_height, m.runs, pr.wrap);
    work += next - pr.at;
    pr.at = next;
    // The wrapped height is known only now, so this is where `pr.y` moves below the line and a
    // quote gets its bar.
    if (line_ends) {
        pr.in_line = false;
        pr.y = pr.line_at.y + pr.wrap.y + pr.line_height;
        if (pr.line_quote) m.quote_bars.push_back({{0.0f, pr.line_top + 2.0f}, {3.0f, pr.y - 2.0f}});
    }
    return l.reaches_end;
}

// Counts the block even when it adds no gap. Two paragraphs with one blank line between them stand
// 8 + 4 = 12 points apart: the blank's own height, then the second paragraph's gap.
void gap_before(LayoutProgress& pr, BlockKind kind) {
    if (pr.blocks++) pr.y += kind == BlockKind::Blank ? 0.0f : kMsgBlockGap;
}

// `from` is the byte where the code starts, kept for close_code to copy from. The text begins 8
// points down without a label, or 6 + 16 = 22 with one.
void open_code(LayoutProgress& pr, std::string_view label, const Painter& measure, LaidMessage& m, std::size_t from) {
    pr.in_code = true;
    pr.code_top = pr.y;
    pr.code_from = from;
    pr.code_blanks = 0;
    pr.y += label.empty() ? kMsgCodePadTop : 6.0f;
    if (!label.empty()) {
        m.runs.push_back({{kMsgCodePadLeft, pr.y},
                          kMsgLabelFont,
                          RunColour::Faint,
                          std::string(label),
                          measure.text_size(kMsgLabelFont, label).x});
        pr.y += 16.0f;
    }
}

// `code_end` is exclusive: with a closing fence it is the newline before the fence. In an empty
// block that lies before `code_from`, and the length test turns it into 0 bytes.
void close_code(std::string_view text, std::size_t code_end, float width, LayoutProgress& pr, LaidMessage& m) {
    pr.in_code = false;
    pr.y += kMsgCodePadBottom;  // blank lines at the end are left out
    pr.code_blanks = 0;
    std::string code;
    const std::string_view raw =
        text.substr(std::min(pr.code_from, text.size()), code_end > pr.code_from ? code_end - pr.code_from : 0);
    code.reserve(raw.size());
    // Drops a '\r' only before a newline or at the very end; one inside a line is kept.
    for (std::size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && (i + 1 == raw.size() || raw[i + 1] == '\n'))) code += raw[i];
    code.resize(msg_rtrim(code).size());
    const Rect box{{0.0f, pr.code_top}, {width, pr.y}};
    // The second rectangle is a 22 by 22 square in the box's top right corner. The last value
    // numbers the code blocks from the top.
    m.code.push_back({box,
                      {{width - 26.0f, pr.code_top + 4.0f}, {width - 4.0f, pr.code_top + 26.0f}},
                      std::move(code),
                      pr.fences++});
}

}  // namespace

// Returns the height used, last line included, so an empty list of pieces still takes one line.
float wrap_pieces(const Painter& measure, const std::vector<StyledPiece>& pieces, Vec2 at, float width,
                  float line_height, std::vector<TextRun>& out) {
    WrapState st;
    wrap_on(measure, pieces, at, width, line_height, out, st);
    return st.y + line_height;
}

// Goes on with an open line, closes the layout at the end, or starts the next line or table.
// Returns whether the step looked as far as the end of the text, in which case added text could
// change its result. `pr` and `m` belong together and are passed again until `pr.done`; `work`
// grows by roughly the bytes read.
bool lay_out_step(const Painter& measure, std::string_view text, float width, TextForm form, LayoutProgress& pr,
                  LaidMessage& m, std::size_t& work) {
    m.width = width;
    if (pr.in_line) return continue_line(measure, text, pr, m, work);
    // The last line leaves `pr.at` one past the size. When it equals the size, there is still an
    // empty line to lay out.
    if (pr.at > text.size()) {
        // The end: an open code block (a fence still streaming, or code text) closes here.
        if (pr.in_code) close_code(text, text.size(), width, pr, m);
        pr.done = true;
        return true;
    }
    // Code text is a single unlabelled block from byte 0. Counting it at once keeps later steps
    // from opening it again.
    if (form == TextForm::Code && pr.blocks == 0) {
        ++pr.blocks;
        open_code(pr, {}, measure, m, 0);
    }
    const std::size_t start = pr.at;
    const WindowLine l = window_line(text, pr.at, kMsgLineWindow);
    const bool long_line = !l.complete && !l.reaches_end;
    ++work;
    if (pr.in_code) {
        const std::string_view t = base::trim(l.text);
        // Only rich text closes a block at a fence; in code text three ticks are code like the
        // rest.
        if (form == TextForm::Rich && !long_line && t.starts_with("```")) {
            close_code(text, start ? start - 1 : 0, width, pr, m);
            work += l.next - start;
            pr.at = l.next;
            return l.reaches_end;
        }
        if (t.empty() && !long_line) {
            // A blank line counts only when code follows it.
            ++pr.code_blanks;
            work += l.next - start;
            pr.at = l.next;
            return l.reaches_end;
        }
        // The blank lines held back get their height now that code follows. Those before a closing
        // fence never come here, so the box leaves them out.
        pr.y += kMsgCodeLineHeight * float(pr.code_blanks);
        pr.code_blanks = 0;
        begin_line(pr, start, {kMsgCodePadLeft, pr.y}, width - kMsgCodePadLeft - kMsgCodePadRight, kMsgCodeFont,
                   kMsgCodeLineHeight, false);
        // The window of 16384 bytes may have seen the end where the slice of 2048 did not, and the
        // choice above rested on it. continue_line has to stand first, or `||` could skip it.
        return continue_line(measure, text, pr, m, work) || l.reaches_end;
    }
    if (form == TextForm::Plain) {
        begin_line(pr, start, {0.0f, pr.y}, width, FontSpec{FontFamily::Proportional, 13.0f}, 19.0f, false);
        return continue_line(measure, text, pr, m, work) || l.reaches_end;
    }
    // The end of a long line is unknown, so only its leading blanks are cut. The min turns npos
    // into the line's size when the window holds nothing but blanks.
    const std::string_view t =
        long_line ? l.text.substr(std::min(l.text.size(), l.text.find_first_not_of(" \t"))) : base::trim(l.text);
    if (!long_line && t.starts_with("```")) {
        gap_before(pr, BlockKind::Code);
        open_code(pr, base::trim(t.substr(3)), measure, m, l.next);
        work += l.next - start;
        pr.at = l.next;
        return l.reaches_end;
    }
    if (!long_line) {
        if (is_table_line(l.text)) {
            // The table's lines, up to a bounded size: more lines start another table.
            std::vector<std::string_view> lines{l.text};
            std::size_t pos = l.next, used = l.text.size();
            // Also set below by lines that are looked at but not taken: text added to them could
            // still make them part of the table.
            bool reached_end = l.reaches_end;
            while (pos <= text.size() && used < kMsgLineWindow) {
                const WindowLine more = window_line(text, pos, kMsgLineWindow - used);
                reached_end = reached_end || more.reaches_end;
                // The line does not fit in what is left of the bound, so it is left for the next
                // step.
                if (!more.complete && !more.reaches_end) break;
                if (!is_table_line(more.text)) {
                    if (more.reaches_end || more.next > text.size()) break;
                    // What `more` and its newline leave of the bound. The inner min stops the
                    // unsigned subtraction at 0.
                    const std::size_t room =
                        kMsgLineWindow - used - std::min(kMsgLineWindow - used, more.text.size() + 1);
                    const WindowLine after = window_line(text, more.next, room);
                    reached_end = reached_end || after.reaches_end;
                    if ((!after.complete && !after.reaches_end) || !keeps_table_open(more.text, after.text)) break;
                }
                lines.push_back(more.text);
                used += more.text.size() + 1;
                pos = more.next;
            }
            gap_before(pr, BlockKind::Table);
            lay_out_table(measure, agent::markdown_table_rows(lines), width, pr.y, m);
            work += pos - start;
            pr.at = pos;
            return reached_end || pos > text.size();
        }
    }
    LineKind k = classify_line(t);
    // Both kinds depend on the whole line, which is not known here. A quote, bullet or heading
    // shows at the start and keeps its kind.
    if (long_line && (k.kind == BlockKind::Rule || k.kind == BlockKind::Blank)) k = {BlockKind::Paragraph, 0, {}};
    gap_before(pr, k.kind);
    // Turns an offset in the trimmed line into one in the whole text: for "  - item" at byte 10
    // the trimmed line starts at 12 and the item's text at 14.
    const std::size_t text_from = std::size_t(t.data() - text.data()) + k.text_from;
    switch (k.kind) {
        case BlockKind::Blank:
            pr.y += 8.0f;
            work += l.next - start;
            pr.at = l.next;
            return l.reaches_end;
        case BlockKind::Rule:
            m.rules.push_back({{0.0f, pr.y + 6.0f}, {width, pr.y + 6.0f}});
            pr.y += 12.0f;
            work += l.next - start;
            pr.at = l.next;
            return l.reaches_end;
        case BlockKind::Heading:
            pr.y += 6.0f;
            begin_line(pr, text_from, {0.0f, pr.y}, width, kHeadingFont, kMsgHeadingLineHeight, true);
            break;
        case BlockKind::Quote:
            begin_line(pr, text_from, {12.0f, pr.y}, width - 12.0f, kMessageFont, kMsgLineHeight, true);
            pr.line_quote = true;
            break;
        case BlockKind::Bullet: {
            // Four points for each leading blank: two spaces give 2 * 4 + 2 = 10. With a marker 6
            // wide the text then starts at 22, and its wrapped lines start there too.
            const float left = float(t.data() - l.text.data()) * 4.0f + 2.0f;
            const float marker_w = measure.text_size(kMessageFont, k.marker).x;
            m.runs.push_back({{left, pr.y}, kMessageFont, RunColour::Faint, std::string(k.marker), marker_w});
            const float text_x = left + marker_w + 6.0f;
            begin_line(pr, text_from, {text_x, pr.y}, width - text_x, kMessageFont, kMsgLineHeight, true);
            break;
        }
        default: begin_line(pr, text_from, {0.0f, pr.y}, width, kMessageFont, kMsgLineHeight, true); break;
    }
    // Counts the blanks and the marker before the text; continue_line counts from `text_from` on.
    work += text_from - start;
    return continue_line(measure, text, pr, m, work) || l.reaches_end;
}

// Runs without a budget. The loop ends because each step either moves `pr.at` forward or sets
// `done`.
LaidMessage lay_out_text(const Painter& measure, std::string_view text, float width, TextForm form) {
    LaidMessage m;
    m.width = width;
    LayoutProgress pr;
    std::size_t work = 0;
    while (!pr.done) lay_out_step(measure, text, width, form, pr, m, work);
    m.height = pr.y;
    return m;
}

LaidMessage lay_out_message(const Painter& measure, std::string_view text, float width) {
    return lay_out_text(measure, text, width, TextForm::Rich);
}

// Boxes, frames and lines are painted first so that the text lies on top. `laid` is relative to
// `origin`, while `visible` is compared after the shift and leaves out runs only.
void paint_message(Painter& painter, const ThemePalette& palette, const LaidMessage& laid, Vec2 origin,
                   Rgba code_colour, std::optional<Rect> visible) {
    auto at = [&](Rect r) { return r.translated(origin); };
    for (const auto& box : laid.code) {
        painter.rect_filled(at(box.rect), palette[kBackground], 8.0f);
        painter.rect_stroke(at(box.rect), fade(palette[kBorder], 0.6f), 8.0f, 1.0f);
    }
    for (const auto& f : laid.table_frames) painter.rect_stroke(at(f), fade(palette[kBorder], 0.8f), 6.0f, 1.0f);
    for (const auto& [a, b] : laid.rules)
        painter.line({a.x + origin.x, a.y + origin.y}, {b.x + origin.x, b.y + origin.y}, fade(palette[kBorder], 0.6f),
                     1.0f);
    for (const auto& q : laid.quote_bars) painter.rect_filled(at(q), palette[kBorder], 1.5f);
    for (const auto& r : laid.runs) {
        // A run is taken to be twice its font size high. It is skipped rather than ending the loop
        // because runs are not sorted by y: a table row's second cell starts above the last line
        // of a wrapped first cell.
        if (visible &&
            (r.pos.y + origin.y > visible->max.y || r.pos.y + origin.y + r.font.size * 2.0f < visible->min.y))
            continue;
        Rgba c = palette[kStrongText];
        if (r.colour == RunColour::Weak) c = palette[kWeakText];
        else if (r.colour == RunColour::Faint) c = palette[kFaintText];
        else if (r.colour == RunColour::Code) c = code_colour;
        painter.text({r.pos.x + origin.x, r.pos.y + origin.y + 2.0f}, r.font, c, r.text);
    }
}

namespace {

// u_isalnum accepts letters and digits of any script, so names need not be ASCII.
bool is_link_char(char32_t c) {
    return c == '-' || c == '.' || c == '/' || c == '_' || u_isalnum(static_cast<UChar32>(c));
}

// `s` without what is no name character at its ends, then without trailing dots.
std::string_view link_core(std::string_view s) {
    // Moves in from both ends by whole characters: "(bot.lua)," becomes "bot.lua". A dot is a name
    // character, so the last one in "bot.lua." goes only in the final loop. The result is a view
    // into `s`, and run_script_links relies on that to find its offset.
    std::size_t from = 0;
    while (from < s.size()) {
        std::size_t next = from;
        if (is_link_char(base::next_code_point(s, next))) break;
        from = next;
    }
    std::size_t to = s.size();
    while (to > from) {
        std::size_t back = to - 1;
        while (back > from && (static_cast<unsigned char>(s[back]) & 0xC0) == 0x80) --back;
        std::size_t probe = back;
        if (is_link_char(base::next_code_point(s, probe))) break;
        to = back;
    }
    s = s.substr(from, to - from);
    while (s.ends_with('.')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<std::string> resolve_script_link(std::string_view text, const std::vector<std::string>& known) {
    text = link_core(text);
    while (text.starts_with("./")) text.remove_prefix(2);
    const auto dot = text.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? text : text.substr(dot + 1);
    static constexpr std::string_view kScriptExtensions[] = {"js", "ts", "py", "lua", "pine", "luau"};
    if (std::find(std::begin(kScriptExtensions), std::end(kScriptExtensions), ext) == std::end(kScriptExtensions))
        return std::nullopt;
    for (const auto& k : known)
        if (k == text) return k;
    auto file_name = [](std::string_view p) {
        const auto slash = p.find_last_of("/\\");
        return slash == std::string_view::npos ? p : p.substr(slash + 1);
    };
    const std::string_view name = file_name(text);
    const std::string* found = nullptr;
    for (const auto& k : known)
        if (file_name(k) == name) {
            if (found) return std::nullopt;  // several share it: no guess
            found = &k;
        }
    return found ? std::optional<std::string>(*found) : std::nullopt;
}

// The rectangles use the same coordinates as the run, so they need the same shift as the painted
// text. Faint runs, which are code labels and list markers here, give no links.
std::vector<ScriptLink> run_script_links(const Painter& measure, const TextRun& run,
                                         const std::vector<std::string>& known) {
    std::vector<ScriptLink> out;
    if (known.empty() || run.colour == RunColour::Faint || run.font == kMsgCodeFont) return out;
    // As high as the line the run sits on.
    const float height = std::round(1.55f * std::max(run.font.size, kMessageFont.size));
    if (run.colour == RunColour::Code) {
        // A code run is one candidate as a whole, so a name with a space in it can match; in prose
        // below, spaces separate the candidates.
        if (auto path = resolve_script_link(run.text, known))
            out.push_back({{run.pos, {run.pos.x + run.width, run.pos.y + height}}, std::move(*path)});
        return out;
    }
    const std::string_view text = run.text;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
        const std::string_view word = text.substr(start, end - start);
        // Moved on before the tests below, or a word that is no link would be read again forever.
        at = end;
        // Only words with a dot can name a script.
        if (word.find('.') == std::string_view::npos) continue;
        auto path = resolve_script_link(word, known);
        if (!path) continue;
        // The core is taken again to place the link: its x is the width of the text before it, so
        // brackets and commas around the name stay outside the rectangle.
        const std::string_view core = link_core(word);
        const float x =
            run.pos.x + measure.text_size(run.font, text.substr(0, std::size_t(core.data() - text.data()))).x;
        const float w = measure.text_size(run.font, core).x;
        out.push_back({{{x, run.pos.y}, {x + w, run.pos.y + height}}, std::move(*path)});
    }
    return out;
}

// Goes before a frame's calls to get, which share one budget. After them `pending_` tells whether
// any layout was left unfinished.
void MessageLayoutCache::begin_frame() {
    spent_ = 0;
    pending_ = false;
}

// Returns the layout as far as the frame's budget brought it. An equal length is taken as
// unchanged text and a greater one as the old text with more appended; a shorter text or a new
// width starts over. The result is the cache's own entry, which a later call for the same key may
// change in place.
const LaidMessage& MessageLayoutCache::get(const Painter& measure, std::uint64_t chat, std::size_t item,
                                           std::string_view text, float width, TextForm form) {
    auto [it, fresh] = entries_.try_emplace(Key{chat, item, form});
    Entry& e = it->second;
    if (fresh || e.width != width || text.size() < e.length) {
        e = Entry{};
        e.width = width;
        e.laid.width = width;
        ++made_;
    } else if (text.size() != e.length) {
        // Transcript items only grow (a streaming answer): what came before
        // the first step that read the old end stays as it was laid out.
        if (e.end_mark) {
            // When "a\nb" grows to "a\nbc", the step that read "b" saw the old end, so the state
            // before it comes back: "a" stays and the second line is laid out again. Without a
            // mark no step got that far, and the layout just goes on.
            const Mark& k = *e.end_mark;
            e.pr = k.pr;
            e.laid.runs.resize(k.runs);
            e.laid.code.resize(k.code);
            e.laid.table_frames.resize(k.frames);
            e.laid.rules.resize(k.rules);
            e.laid.quote_bars.resize(k.bars);
            // Later steps may have joined words to the last run that is kept, so its text and
            // width are cut back too.
            if (!e.laid.runs.empty()) {
                e.laid.runs.back().text.resize(k.last_run_bytes);
                e.laid.runs.back().width = k.last_run_width;
            }
            // Comes last because `k` refers into the mark.
            e.end_mark.reset();
        }
        ++made_;
    }
    e.length = text.size();
    // The budget is tested before a step, so the last one may run past it. Once it is spent, items
    // asked for later in the frame get no step.
    while (!e.pr.done && spent_ < kFrameBudget) {
        Mark before{e.pr,
                    e.laid.runs.size(),
                    e.laid.code.size(),
                    e.laid.table_frames.size(),
                    e.laid.rules.size(),
                    e.laid.quote_bars.size(),
                    e.laid.runs.empty() ? 0 : e.laid.runs.back().text.size(),
                    e.laid.runs.empty() ? 0.0f : e.laid.runs.back().width};
        std::size_t work = 0;
        const bool read_end = lay_out_step(measure, text, width, form, e.pr, e.laid, work);
        // The closing step reports no work, so a step counts as 1 at least.
        spent_ += std::max<std::size_t>(work, 1);
        // Only the first such step is marked, since those after it build on its result.
        if (read_end && !e.end_mark) e.end_mark = std::move(before);
    }
    // `pr.y` stays at the top of a line until the line ends, so an open one takes its height from
    // the wrap state.
    e.laid.height = e.pr.in_line ? e.pr.line_at.y + e.pr.wrap.y + e.pr.line_height : e.pr.y;
    if (!e.pr.done) {
        // Until it is laid out, the rest is as high as plain text of its length would be.
        pending_ = true;
        // Reckons 7 points a byte: a width of 350 holds 50 bytes a line, so 1200 bytes left add 24
        // lines of 21, or 504 points.
        const float per_line = std::max(1.0f, std::floor(std::max(width, 60.0f) / 7.0f));
        // `pr.at` can be one past the size; the min keeps the unsigned difference from wrapping
        // round.
        const std::size_t left = text.size() - std::min(text.size(), e.pr.at);
        e.laid.height += kMsgLineHeight * std::ceil(float(left) / per_line);
    }
    return e.laid;
}

// References that get returned for other chats are invalid after this.
void MessageLayoutCache::keep_only(std::uint64_t chat) {
    std::erase_if(entries_, [chat](const auto& e) { return e.first.chat != chat; });
}

}  // namespace orv::app

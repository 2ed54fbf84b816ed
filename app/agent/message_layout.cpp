#include "app/agent/message_layout.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

constexpr float kMsgLineHeight = 21.0f;
constexpr float kMsgHeadingLineHeight = 22.0f;
constexpr float kMsgCodeLineHeight = 16.0f;
constexpr float kMsgBlockGap = 4.0f;
constexpr float kMsgCodePadLeft = 10.0f, kMsgCodePadRight = 28.0f, kMsgCodePadTop = 8.0f, kMsgCodePadBottom = 8.0f;
constexpr float kMsgCellPad = 6.0f;
constexpr FontSpec kMsgLabelFont{FontFamily::Proportional, 11.0f};

std::string_view msg_rtrim(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

bool is_rule_line(std::string_view t) {
    t = base::trim(t);
    if (t.size() < 3) return false;
    const char c = t[0];
    if (c != '-' && c != '*' && c != '_') return false;
    return std::all_of(t.begin(), t.end(), [c](char x) { return x == c || x == ' '; });
}

bool is_table_separator_row(const std::vector<std::string>& cells) {
    return !cells.empty() && std::all_of(cells.begin(), cells.end(), [](const std::string& c) {
               return !c.empty() && c.find_first_not_of("-: ") == std::string::npos && c.find('-') != std::string::npos;
           });
}

}  // namespace

std::optional<std::vector<std::string>> table_cells(std::string_view line) {
    line = base::trim(line);
    if (line.size() < 2 || line.front() != '|') return std::nullopt;
    line.remove_prefix(1);
    if (!line.empty() && line.back() == '|') line.remove_suffix(1);
    std::vector<std::string> cells;
    std::string cell;
    bool in_code = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (c == '`') {
            in_code = !in_code;
            cell += c;
        } else if (c == '|' && !in_code) {
            cells.emplace_back(base::trim(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.emplace_back(base::trim(cell));
    return cells;
}

std::vector<MessageBlock> split_message_blocks(std::string_view text) {
    std::vector<MessageBlock> out;
    std::size_t pos = 0;
    auto next_line = [&](std::string_view& line) {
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
        if (t.starts_with("```")) {
            MessageBlock b{BlockKind::Code, {}, std::string(base::trim(t.substr(3))), 0, {}};
            std::string_view inner;
            bool first = true;
            while (next_line(inner)) {
                if (base::trim(inner).starts_with("```")) break;
                if (!first) b.text += '\n';
                b.text += inner;
                first = false;
            }
            out.push_back(std::move(b));
            continue;
        }
        if (auto cells = table_cells(line)) {
            MessageBlock b{BlockKind::Table, {}, {}, 0, {}};
            b.rows.push_back(std::move(*cells));
            std::size_t mark = pos;
            std::string_view more;
            while (next_line(more)) {
                auto c = table_cells(more);
                if (!c) {
                    pos = mark;
                    break;
                }
                if (!is_table_separator_row(*c)) b.rows.push_back(std::move(*c));
                mark = pos;
            }
            out.push_back(std::move(b));
            continue;
        }
        if (t.empty()) {
            out.push_back({BlockKind::Blank, {}, {}, 0, {}});
            continue;
        }
        if (is_rule_line(t)) {
            out.push_back({BlockKind::Rule, {}, {}, 0, {}});
            continue;
        }
        if (t.starts_with('>')) {
            out.push_back({BlockKind::Quote, std::string(base::trim(t.substr(1))), {}, 0, {}});
            continue;
        }
        const int indent = int(line.size() - base::trim(line).size() - (line.size() - msg_rtrim(line).size()));
        if (t.size() >= 2 && (t.starts_with("- ") || t.starts_with("* "))) {
            out.push_back({BlockKind::Bullet, std::string(t.substr(2)), "•", indent, {}});
            continue;
        }
        if (const auto dot = t.find(". "); dot >= 1 && dot <= 3 && dot != std::string_view::npos &&
                                           std::all_of(t.begin(), t.begin() + dot, [](char c) { return c >= '0' && c <= '9'; })) {
            out.push_back({BlockKind::Bullet, std::string(t.substr(dot + 2)), std::string(t.substr(0, dot + 1)), indent, {}});
            continue;
        }
        if (t.starts_with('#')) {
            out.push_back({BlockKind::Heading, std::string(base::trim(t.substr(t.find_first_not_of('#') == std::string_view::npos ? t.size() : t.find_first_not_of('#')))), {}, 0, {}});
            continue;
        }
        out.push_back({BlockKind::Paragraph, std::string(t), {}, 0, {}});
    }
    return out;
}

std::vector<StyledPiece> inline_pieces(std::string_view text, FontSpec font) {
    std::vector<StyledPiece> out;
    const StyledPiece code{{}, {FontFamily::Monospace, font.size - 1.0f}, RunColour::Code};
    const StyledPiece bold{{}, {FontFamily::Semibold, font.size}, RunColour::Strong};
    while (!text.empty()) {
        const auto tick = text.find('`');
        const auto stars = text.find("**");
        // The nearer marker opens a span: a code span or a bold run.
        const bool is_code = tick < stars;
        const std::string_view marker = is_code ? "`" : "**";
        const auto open = is_code ? tick : stars;
        const auto close = open == std::string_view::npos ? open : text.find(marker, open + marker.size());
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

float wrap_pieces(const Painter& measure, const std::vector<StyledPiece>& pieces, Vec2 at, float width,
                  float line_height, std::vector<TextRun>& out) {
    width = std::max(width, 8.0f);
    float x = 0.0f, y = 0.0f;
    bool line_empty = true;
    auto emit = [&](const StyledPiece& p, std::string_view word, float w) {
        // Joins a word to the run before it when the style is the same.
        if (!out.empty() && !line_empty && out.back().font == p.font && out.back().colour == p.colour &&
            out.back().pos.y == at.y + y) {
            out.back().text += word;
            out.back().width += w;
        } else {
            out.push_back({{at.x + x, at.y + y}, p.font, p.colour, std::string(word), w});
        }
        x += w;
        line_empty = false;
    };
    auto new_line = [&] {
        x = 0.0f;
        y += line_height;
        line_empty = true;
    };
    for (const auto& p : pieces) {
        std::string_view rest = p.text;
        while (!rest.empty()) {
            // A word with the spaces before it.
            std::size_t end = rest.find_first_not_of(' ');
            if (end == std::string_view::npos) end = rest.size();
            const std::size_t word_end = std::min(rest.find(' ', end), rest.size());
            std::string_view chunk = rest.substr(0, word_end);
            float w = measure.text_size(p.font, chunk).x;
            if (x + w > width && !line_empty) {
                new_line();
                chunk = chunk.substr(end);  // the spaces go with the break
                w = measure.text_size(p.font, chunk).x;
            }
            if (w > width) {
                // Longer than a line: break between characters.
                std::size_t cut = 0, at_char = 0;
                while (at_char < chunk.size()) {
                    std::size_t next = at_char;
                    base::next_code_point(chunk, next);
                    if (measure.text_size(p.font, chunk.substr(0, next)).x > width - x && cut > 0) break;
                    cut = next;
                    at_char = next;
                }
                if (cut == 0) cut = std::max<std::size_t>(1, at_char);
                emit(p, chunk.substr(0, cut), measure.text_size(p.font, chunk.substr(0, cut)).x);
                new_line();
                rest.remove_prefix(std::min(rest.size(), std::size_t(chunk.data() - rest.data()) + cut));
                continue;
            }
            if (!chunk.empty()) emit(p, chunk, w);
            rest.remove_prefix(word_end);
        }
    }
    return y + line_height;
}

LaidMessage lay_out_message(const Painter& measure, std::string_view text, float width) {
    LaidMessage m;
    m.width = width;
    float y = 0.0f;
    std::uint32_t fences = 0;
    const auto blocks = split_message_blocks(text);
    for (std::size_t bi = 0; bi < blocks.size(); ++bi) {
        const auto& b = blocks[bi];
        if (bi) y += b.kind == BlockKind::Blank ? 0.0f : kMsgBlockGap;
        switch (b.kind) {
            case BlockKind::Blank: y += 8.0f; break;
            case BlockKind::Rule:
                m.rules.push_back({{0.0f, y + 6.0f}, {width, y + 6.0f}});
                y += 12.0f;
                break;
            case BlockKind::Paragraph:
                y += wrap_pieces(measure, inline_pieces(b.text, kMessageFont), {0.0f, y}, width, kMsgLineHeight, m.runs);
                break;
            case BlockKind::Heading:
                y += 6.0f;
                y += wrap_pieces(measure, inline_pieces(b.text, kHeadingFont), {0.0f, y}, width, kMsgHeadingLineHeight, m.runs);
                break;
            case BlockKind::Quote: {
                const float h = wrap_pieces(measure, inline_pieces(b.text, kMessageFont), {12.0f, y}, width - 12.0f, kMsgLineHeight, m.runs);
                m.quote_bars.push_back({{0.0f, y + 2.0f}, {3.0f, y + h - 2.0f}});
                y += h;
                break;
            }
            case BlockKind::Bullet: {
                const float left = float(b.indent) * 4.0f + 2.0f;
                m.runs.push_back({{left, y}, kMessageFont, RunColour::Faint, b.marker, measure.text_size(kMessageFont, b.marker).x});
                const float text_x = left + measure.text_size(kMessageFont, b.marker).x + 6.0f;
                y += wrap_pieces(measure, inline_pieces(b.text, kMessageFont), {text_x, y}, width - text_x, kMsgLineHeight, m.runs);
                break;
            }
            case BlockKind::Code: {
                const std::string_view code = msg_rtrim(b.text);
                const bool label = !b.marker.empty();
                const float top = y;
                y += label ? 6.0f : kMsgCodePadTop;
                if (label) {
                    m.runs.push_back({{kMsgCodePadLeft, y}, kMsgLabelFont, RunColour::Faint, b.marker, measure.text_size(kMsgLabelFont, b.marker).x});
                    y += 16.0f;
                }
                const float inner = width - kMsgCodePadLeft - kMsgCodePadRight;
                std::size_t p = 0;
                while (p <= code.size()) {
                    const auto nl = code.find('\n', p);
                    std::string_view line = code.substr(p, nl == std::string_view::npos ? std::string_view::npos : nl - p);
                    if (line.empty()) y += kMsgCodeLineHeight;
                    else y += wrap_pieces(measure, {{line, kCodeFont, RunColour::Strong}}, {kMsgCodePadLeft, y}, inner, kMsgCodeLineHeight, m.runs);
                    if (nl == std::string_view::npos) break;
                    p = nl + 1;
                }
                y += kMsgCodePadBottom;
                const Rect box{{0.0f, top}, {width, y}};
                m.code.push_back({box, {{width - 26.0f, top + 4.0f}, {width - 4.0f, top + 26.0f}}, std::string(code), fences++});
                break;
            }
            case BlockKind::Table: {
                std::size_t cols = 0;
                for (const auto& r : b.rows) cols = std::max(cols, r.size());
                if (!cols) break;
                // Columns share the width by their widest cell, each at least 40 points.
                std::vector<float> want(cols, 0.0f);
                for (std::size_t ri = 0; ri < b.rows.size(); ++ri)
                    for (std::size_t c = 0; c < b.rows[ri].size(); ++c)
                        want[c] = std::max(want[c], measure.text_size(ri ? kMessageFont : FontSpec{FontFamily::Semibold, 13.5f}, b.rows[ri][c]).x + 2 * kMsgCellPad);
                float total = 0.0f;
                for (float w : want) total += w;
                std::vector<float> colw(cols);
                for (std::size_t c = 0; c < cols; ++c)
                    colw[c] = total <= width ? want[c] : std::max(40.0f, width * want[c] / total);
                const float top = y;
                float table_w = 0.0f;
                for (float w : colw) table_w += w;
                for (std::size_t ri = 0; ri < b.rows.size(); ++ri) {
                    float x = 0.0f, row_h = kMsgLineHeight;
                    const FontSpec font = ri ? kMessageFont : FontSpec{FontFamily::Semibold, 13.5f};
                    for (std::size_t c = 0; c < cols; ++c) {
                        const std::string_view cell = c < b.rows[ri].size() ? std::string_view(b.rows[ri][c]) : std::string_view();
                        row_h = std::max(row_h, wrap_pieces(measure, inline_pieces(cell, font), {x + kMsgCellPad, y + 3.0f},
                                                            colw[c] - 2 * kMsgCellPad, kMsgLineHeight, m.runs));
                        x += colw[c];
                    }
                    y += row_h + 6.0f;
                    if (ri + 1 < b.rows.size()) m.rules.push_back({{0.0f, y}, {table_w, y}});
                }
                m.table_frames.push_back({{0.0f, top}, {table_w, y}});
                float x = 0.0f;
                for (std::size_t c = 0; c + 1 < cols; ++c) {
                    x += colw[c];
                    m.rules.push_back({{x, top}, {x, y}});
                }
                break;
            }
        }
    }
    m.height = y;
    return m;
}

void paint_message(Painter& painter, const ThemePalette& palette, const LaidMessage& laid, Vec2 origin, Rgba code_colour) {
    auto at = [&](Rect r) { return r.translated(origin); };
    for (const auto& box : laid.code) {
        painter.rect_filled(at(box.rect), palette[kBackground], 8.0f);
        painter.rect_stroke(at(box.rect), fade(palette[kBorder], 0.6f), 8.0f, 1.0f);
    }
    for (const auto& f : laid.table_frames) painter.rect_stroke(at(f), fade(palette[kBorder], 0.8f), 6.0f, 1.0f);
    for (const auto& [a, b] : laid.rules)
        painter.line({a.x + origin.x, a.y + origin.y}, {b.x + origin.x, b.y + origin.y}, fade(palette[kBorder], 0.6f), 1.0f);
    for (const auto& q : laid.quote_bars) painter.rect_filled(at(q), palette[kBorder], 1.5f);
    for (const auto& r : laid.runs) {
        Rgba c = palette[kStrongText];
        if (r.colour == RunColour::Weak) c = palette[kWeakText];
        else if (r.colour == RunColour::Faint) c = palette[kFaintText];
        else if (r.colour == RunColour::Code) c = code_colour;
        painter.text({r.pos.x + origin.x, r.pos.y + origin.y + 2.0f}, r.font, c, r.text);
    }
}

LaidMessage lay_out_text(const Painter& measure, std::string_view text, float width, TextForm form) {
    if (form == TextForm::Rich) return lay_out_message(measure, text, width);
    if (form == TextForm::Code) {
        std::string fenced = "```\n";
        fenced += text;
        fenced += "\n```";
        return lay_out_message(measure, fenced, width);
    }
    LaidMessage m;
    m.width = width;
    float y = 0.0f;
    std::size_t p = 0;
    while (p <= text.size()) {
        const auto nl = text.find('\n', p);
        std::string_view line = text.substr(p, nl == std::string_view::npos ? std::string_view::npos : nl - p);
        if (line.ends_with('\r')) line.remove_suffix(1);
        y += wrap_pieces(measure, {{line, FontSpec{FontFamily::Proportional, 13.0f}, RunColour::Strong}}, {0.0f, y}, width, 19.0f, m.runs);
        if (nl == std::string_view::npos) break;
        p = nl + 1;
    }
    m.height = y;
    return m;
}

const LaidMessage& MessageLayoutCache::get(const Painter& measure, std::uint64_t chat, std::size_t item,
                                           std::string_view text, float width, TextForm form) {
    auto& e = entries_[Key{chat, item, form}];
    // Transcript items only grow (a streaming answer): the length tells a change.
    if (e.length != text.size() || e.width != width || (e.laid.width == 0.0f && !text.empty())) {
        e.length = text.size();
        e.width = width;
        e.laid = lay_out_text(measure, text, width, form);
        ++made_;
    }
    return e.laid;
}

void MessageLayoutCache::keep_only(std::uint64_t chat) {
    std::erase_if(entries_, [chat](const auto& e) { return e.first.chat != chat; });
}

}  // namespace orv::app

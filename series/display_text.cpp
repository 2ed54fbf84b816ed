#include "series/display_text.hpp"

#include "series/drawing_output.hpp"

#include <unordered_map>

namespace orv::series {

std::size_t display_text_length(std::string_view text) {
    // A text within the byte count of the limits is whole however it counts.
    if (text.size() <= kDisplayTextChars) {
        std::size_t lines = 1;
        for (char c : text)
            if (c == '\n' && ++lines > kDisplayTextLines) break;
        if (lines <= kDisplayTextLines) return text.size();
    }
    std::size_t chars = 0, lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) == 0x80) continue;  // inside a code point
        if (++chars > kDisplayTextChars) return i;
        if (b == '\n' && ++lines > kDisplayTextLines) return i;
    }
    return text.size();
}

std::string display_text(std::string_view text) {
    const std::size_t keep = display_text_length(text);
    if (keep == text.size()) return std::string(text);
    std::string out;
    out.reserve(keep + kDisplayTextEllipsis.size());
    out.append(text.substr(0, keep));
    out.append(kDisplayTextEllipsis);
    return out;
}

std::string_view script_log_tail(std::string_view log) {
    if (log.size() <= kScriptLogBytes) return log;
    std::size_t cut = log.size() - kScriptLogBytes;
    while (cut < log.size() && (static_cast<unsigned char>(log[cut]) & 0xC0) == 0x80) ++cut;
    return log.substr(cut);
}

std::string script_log_text(std::span<const std::string> lines) {
    // From the newest line back, only as many as reach into the tail.
    std::size_t first = lines.size(), bytes = 0;
    while (first > 0 && bytes < kScriptLogBytes) bytes += lines[--first].size() + 1;
    std::string out;
    out.reserve(bytes);
    for (std::size_t i = first; i < lines.size(); ++i) {
        out += lines[i];
        out += '\n';
    }
    if (out.size() > kScriptLogBytes) out.erase(0, out.size() - script_log_tail(out).size());
    return out;
}

SharedText display_shared_text(const SharedText& text) {
    const std::string_view s = text;
    if (display_text_length(s) == s.size()) return text;
    return SharedText(display_text(s));
}

void cut_display_texts(DrawingOutput& drawings) {
    // Records that share one long text share its cut too: a grid of cells
    // holding one text holds one cut copy, not one per cell.
    std::unordered_map<const char*, SharedText> cuts;
    auto cut = [&](SharedText& t) {
        const std::string_view s = t;
        if (display_text_length(s) == s.size()) return;
        auto [at, fresh] = cuts.try_emplace(s.data());
        if (fresh) at->second = SharedText(display_text(s));
        t = at->second;
    };
    for (DrawnLabel& l : drawings.labels) {
        cut(l.text);
        cut(l.tooltip);
    }
    for (DrawnBox& b : drawings.boxes) cut(b.text);
    for (DrawnTable& t : drawings.tables)
        for (DrawnTableCell& c : t.cells) {
            cut(c.text);
            cut(c.tooltip);
        }
}

}  // namespace orv::series

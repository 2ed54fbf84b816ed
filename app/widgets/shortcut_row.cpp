/*
 * Paints one line of a shortcut list: a rule along the bottom, an optional icon and a label on the
 * left, and the keys on the right. The key text is first split into caps; when that yields none,
 * it is written as plain text instead. Nothing is remembered and no input is read.
 */
#include "app/widgets/shortcut_row.hpp"

#include <algorithm>

namespace orv::app {

namespace {

constexpr FontSpec kKeyCapFont{FontFamily::Medium, 12.0f};

Vec2 left_centred(const Painter& painter, FontSpec f, std::string_view text, float x, float cy) {
    return {x, cy - painter.text_size(f, text).y * 0.5f};
}

}  // namespace

std::vector<std::string> shortcut_keys(std::string_view keys) {
    std::vector<std::string> out;
    // These phrases describe an action rather than keys, so they yield no caps; the match is
    // case-sensitive.
    if (keys.starts_with("Type") || keys.starts_with("Double-click")) return out;
    std::size_t start = 0;
    while (start <= keys.size()) {
        // When no space is left, the minimum turns npos into the text's length, so the last word
        // is taken and `start` then passes the end. Repeated spaces produce no empty caps: "Ctrl
        // K" gives "Ctrl" and "K".
        const std::size_t space = std::min(keys.find(' ', start), keys.size());
        if (space > start) out.emplace_back(keys.substr(start, space - start));
        start = space + 1;
    }
    return out;
}

void shortcut_row(Painter& painter, const ThemePalette& p, Rect r, std::string_view icon, std::string_view label,
                  std::string_view keys) {
    const float cy = r.center().y;
    painter.line({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, fade(p[kBorder], 0.5f), 1.0f);
    float x = r.min.x + 2.0f;
    if (!icon.empty()) {
        const FontSpec f{FontFamily::Proportional, 15.0f};
        const Vec2 s = painter.text_size(f, icon);
        painter.text({x + 8.0f - s.x * 0.5f, cy - s.y * 0.5f}, f, p[kWeakText], icon);
        // With an icon the label starts 28 points from the row's left edge, without one 2 points.
        x += 26.0f;
    }
    const FontSpec lf{FontFamily::Proportional, 13.5f};
    painter.text(left_centred(painter, lf, label, x, cy), lf, p[kStrongText], label);
    const std::vector<std::string> caps = shortcut_keys(keys);
    if (caps.empty()) {
        const FontSpec hf{FontFamily::Proportional, 12.5f};
        const Vec2 s = painter.text_size(hf, keys);
        painter.text({r.max.x - 4.0f - s.x, cy - s.y * 0.5f}, hf, p[kWeakText], keys);
        return;
    }
    float right = r.max.x - 2.0f;
    const Rgba underline = mix(p[kBorder], p[kFaintText], 0.3f);
    // Caps are placed from the right edge inwards, so the last key goes first and the reading
    // order is kept. In a row ending at 300, a 24-wide last cap spans 274 to 298 and the one
    // before it ends at 270.
    for (auto it = caps.rbegin(); it != caps.rend(); ++it) {
        const Vec2 s = painter.text_size(kKeyCapFont, *it);
        // The minimum keeps single letters from making thin caps: text 7 wide gets 24 instead of
        // 21, text 30 wide gets 44.
        const float w = std::max(s.x + 14.0f, 24.0f);
        const Rect cap{{right - w, cy - 11.0f}, {right, cy + 11.0f}};
        painter.rect_filled(cap, p[kSubtle], 6.0f);
        painter.rect_stroke(cap, p[kBorder], 6.0f, 1.0f);
        painter.line({cap.min.x + 4.0f, cap.max.y - 0.5f}, {cap.max.x - 4.0f, cap.max.y - 0.5f}, underline, 1.0f);
        painter.text({cap.center().x - s.x * 0.5f, cy - s.y * 0.5f}, kKeyCapFont, p[kStrongText], *it);
        right = cap.min.x - 4.0f;
    }
}

}  // namespace orv::app

/*
 * Most of these helpers measure a text, allocate its room and paint only if that room is visible,
 * so text scrolled out of view still takes its space and the layout does not shift. Those that
 * answer to the pointer build an id from a prefix and their text, and interact with the clipped
 * rectangle. The percentage chip stands apart: it paints at a given point and allocates nothing.
 */
#include "app/widgets/labels.hpp"

#include "app/format.hpp"
#include "app/ui/text_wrap.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orv::app {

namespace {

// Allocates a text's own size and draws it there.
Rect place_text(WidgetUi& ui, FontSpec font, Rgba colour, std::string_view text) {
    const Rect r = ui.allocate(ui.painter().text_size(font, text));
    if (ui.visible(r)) ui.painter().text(r.min, font, colour, text);
    return r;
}

}  // namespace

std::string ascii_upper(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // Plain byte comparisons do not depend on the locale, and the bytes of multi-byte UTF-8
    // characters lie outside a to z, so they pass unchanged.
    return s;
}

void section_label(WidgetUi& ui, const ThemePalette& palette, std::string_view text) {
    ui.add_space(2.0f);
    ui.begin_row(ui.interaction_height);
    ui.add_space(10.0f);
    place_text(ui, {FontFamily::Semibold, 11.0f}, palette[kFaintText], text);
    ui.end_row();
}

void group_heading(WidgetUi& ui, Rgba colour, std::string_view text) {
    ui.add_space(10.0f);
    place_text(ui, {FontFamily::Semibold, 13.0f}, colour, text);
    ui.add_space(2.0f);
}

void field_label(WidgetUi& ui, Rgba colour, std::string_view text) {
    ui.add_space(2.0f);
    place_text(ui, {FontFamily::Medium, 12.5f}, colour, text);
    ui.add_space(-2.0f);
}

void provider_heading(WidgetUi& ui, const ThemePalette& palette, std::string_view title) {
    ui.add_space(6.0f);
    const FontSpec badge_font{FontFamily::Medium, 10.5f};
    const Vec2 bs = ui.painter().text_size(badge_font, kBetaBadge);
    // The badge is its text plus 1 point above and below, and the row must be high enough for it.
    ui.begin_row(std::max(ui.interaction_height, bs.y + 2.0f));
    place_text(ui, {FontFamily::Semibold, 11.0f}, palette[kFaintText], ascii_upper(title));
    // The 12 extra points are 6 on each side: a text 24 by 13 gives a badge of 36 by 15.
    const Rect badge = ui.allocate({bs.x + 12.0f, bs.y + 2.0f});
    if (ui.visible(badge)) {
        ui.painter().rect_stroke(badge, fade(palette[kWarning], 0.5f), 8.0f, 1.0f);
        ui.painter().text({badge.min.x + 6.0f, badge.min.y + 1.0f}, badge_font, palette[kWarning], kBetaBadge);
    }
    std::string key("beta:");
    key += title;
    // The title is part of the id because the badge text is the same under every heading. Clipping
    // keeps the tooltip from showing for a part of the badge that is scrolled away.
    hover_text(interact(ui.clipped(badge), ui.id(key), Sense::Hover), kBetaTooltip);
    ui.end_row();
    ui.add_space(2.0f);
}

Response small_text(WidgetUi& ui, Rgba colour, std::string_view text) {
    const FontSpec font{FontFamily::Proportional, 12.5f};
    // Wrapped at the room there is: a long note never runs past its column.
    std::vector<std::string> lines;
    wrap_text_lines(ui.painter(), font, text, ui.available_width(), lines);
    Rect r{};
    // An empty text may wrap to no lines at all, so `lines` is not indexed on this path.
    if (lines.size() <= 1) {
        r = place_text(ui, font, colour, text);
    } else {
        const float line_h = ui.painter().text_size(font, text).y;
        float widest = 0.0f;
        // The rectangle is as wide as the longest line and not the whole column, so the space to
        // the right of the text does not count as hovered.
        for (const std::string& line : lines) widest = std::max(widest, ui.painter().text_size(font, line).x);
        // Lines are stacked at one height: three lines of 15 take 45 and start at 0, 15 and 30.
        r = ui.allocate({widest, line_h * float(lines.size())});
        if (ui.visible(r))
            for (std::size_t i = 0; i < lines.size(); ++i)
                ui.painter().text({r.min.x, r.min.y + line_h * float(i)}, font, colour, lines[i]);
    }
    // Two notes with the same text under one WidgetUi get the same id.
    std::string key("small:");
    key += text;
    Response resp = interact(ui.clipped(r), ui.id(key), Sense::Hover);
    // The pointer was tested against the clipped part; the caller gets the full rectangle, to
    // place things by the whole text.
    resp.rect = r;
    return resp;
}

void empty_state(WidgetUi& ui, const ThemePalette& palette, std::string_view icon, std::string_view message) {
    const float width = ui.available_width();
    auto centred = [&](FontSpec font, Rgba colour, std::string_view text) {
        const Vec2 s = ui.painter().text_size(font, text);
        // The full width is allocated so that the centre is the column's. The text is not wrapped:
        // one wider than the column sticks out equally on both sides.
        const Rect r = ui.allocate({width, s.y});
        if (ui.visible(r)) ui.painter().text({r.center().x - s.x * 0.5f, r.min.y}, font, colour, text);
    };
    ui.add_space(18.0f);
    centred({FontFamily::Proportional, 34.0f}, palette[kFaintText], icon);
    ui.add_space(4.0f);
    centred({FontFamily::Semibold, 14.0f}, palette[kStrongText], message);
    ui.add_space(12.0f);
}

void separator_line(WidgetUi& ui, Rgba colour) {
    ui.add_space(6.0f);
    const Rect r = ui.allocate({ui.available_width(), 1.0f});
    if (ui.visible(r)) ui.painter().line({r.min.x, r.center().y}, {r.max.x, r.center().y}, colour, 1.0f);
    ui.add_space(6.0f);
}

std::string signed_percent_text(double value) {
    if (!std::isfinite(value)) return {};
    // Negative zero compares equal to 0.0, so the assignment replaces it with positive zero and
    // drops the sign.
    if (value == 0.0) value = 0.0;  // no "-0.00%"
    return format_signed_percent(value);
}

void signed_value_text(Painter& painter, const ThemePalette& palette, float x, float y, double value) {
    // Leaves before the chip is painted; otherwise an empty coloured box would remain.
    if (!std::isfinite(value)) return;
    const Rgba c = sign_colour(palette, value);
    const std::string text = signed_percent_text(value);
    const FontSpec font{FontFamily::Semibold, 11.5f};
    const Vec2 s = painter.text_size(font, text);
    // The height is fixed at 20 and the text gets 7 points on each side, so a text 40 wide makes a
    // chip 54 wide.
    const Rect chip{{x, y - 10.0f}, {x + s.x + 14.0f, y + 10.0f}};
    // The fill is the raised colour tinted with 16% of the sign's colour, which the text then uses
    // in full.
    painter.rect_filled(chip, mix(palette[kRaised], c, 0.16f), 6.0f);
    painter.text(centred_text_pos(chip, s), font, c, text);
}

}  // namespace orv::app

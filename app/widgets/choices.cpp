/*
 * Lays out, hit-tests and paints chips, radio options and check boxes. A click made with Enter in
 * a form that confirms on Enter is withdrawn straight after the hit test and turned into a request
 * for the form's default action, so nothing later acts on it. Radio options are split into placing
 * and showing: the caller assigns its variable in between, and the paint then sees the new choice.
 * Selection and check marks animate through values stored under ids derived from the widget's own
 * id, while the paint functions only take the resulting amounts.
 */
#include "app/widgets/choices.hpp"

#include "app/motion.hpp"
#include "app/ui/style.hpp"
#include "app/widgets/widget_input.hpp"
#include "app/widgets/colour_rules.hpp"

#include <algorithm>
#include <array>

namespace orv::app {

namespace {

constexpr Rgba kChoiceBlack{0, 0, 0, 255};
constexpr Rgba kChoiceWhite{255, 255, 255, 255};

FontSpec body_font() { return text_style_font(TextStyle::Body); }

// The ring and box outline: the outline colour brightening on hover, turning accent when chosen.
Rgba choice_outline(const ThemePalette& p, float h, float s) {
    const StyleColours style = style_colours(p);
    // Hover is mixed in first and the accent last, so a fully chosen control shows the plain
    // accent whether or not it is hovered. Hover alone goes at most 35% of the way to the strong
    // text colour.
    return mix(mix(style.outline, p[kStrongText], std::clamp(0.35f * h, 0.0f, 1.0f)), p[kAccent],
               std::clamp(s, 0.0f, 1.0f));
}

}  // namespace

// "Save\nas copy" is shown as "Save…"; a label that starts with a line break leaves only the
// ellipsis.
std::string chip_label_row(std::string_view label) {
    const auto nl = label.find('\n');
    if (nl == std::string_view::npos) return std::string(label);
    std::string s(label.substr(0, nl));
    s += "\xE2\x80\xA6";
    return s;
}

void paint_choice_chip(Painter& painter, const ThemePalette& palette, Rect rect, bool selected, std::string_view label,
                       float h) {
    if (selected) {
        // The accent share rises with hover from 0.19 to 0.23 in dark themes and from 0.13 to 0.17
        // in light ones.
        const float t = (palette.dark ? 0.19f : 0.13f) + 0.04f * h;
        const Rgba base = palette.dark ? mix(palette[kBackground], kChoiceBlack, 0.3f) : kChoiceWhite;
        painter.rect_filled(rect, mix(base, palette[kAccent], t), 7.0f);
        const FontSpec mark{FontFamily::Semibold, 13.0f};
        const Vec2 ms = painter.text_size(mark, kCheckGlyph);
        // Placed from the right edge by its measured width, so the gap there is 10 points whatever
        // the glyph's size.
        painter.text({rect.max.x - 10.0f - ms.x, rect.center().y - ms.y * 0.5f}, mark, palette[kAccent], kCheckGlyph);
    } else if (h > 0.0f) {
        painter.rect_filled(rect, fade(palette[kStrongText], std::min(1.0f, (palette.dark ? 0.075f : 0.06f) * h)),
                            7.0f);
    }
    const std::string row = chip_label_row(label);
    const Vec2 ls = painter.text_size(body_font(), row);
    painter.text({rect.min.x + 10.0f, rect.center().y - ls.y * 0.5f}, body_font(), palette[kStrongText], row);
}

namespace {

// Enter on a focused choice of a form confirms the form instead (UiContext::enter_confirms).
void enter_takes_default_action(WidgetUi& ui, Response& r) {
    // Clicks by pointer, and Enter outside such a form, pass through untouched. Call this before
    // anything reads r.clicked.
    if (!r.clicked || !r.by_enter || !ui.ctx().enter_confirms()) return;
    r.clicked = false;
    ui.ctx().ask_default_action();
}

}  // namespace

Response choice_chip(WidgetUi& ui, const ThemePalette& palette, bool selected, std::string_view label) {
    const Vec2 full = ui.painter().text_size(body_font(), label);
    // The 42 points are the 10 before the text and 32 after it for the check mark and its margins.
    // The chip fills the available width less 6 points, but grows past it rather than squeeze a
    // long label.
    const float w = std::max({full.x + 42.0f, ui.available_width() - 6.0f, 60.0f});
    // The height comes from the one row that is painted, while the width above measures the whole
    // label.
    const Vec2 row = ui.painter().text_size(body_font(), chip_label_row(label));
    const Rect rect = ui.allocate({w, std::max(row.y + 12.0f, 30.0f)});
    // The id uses the whole label, so two chips that show the same first row but differ further
    // down keep separate presses.
    Response r = interact_at(ui, rect, ui.id(label), Sense::Click);
    enter_takes_default_action(ui, r);
    const float h = hover_amount(ui, r, r.hovered);
    if (ui.visible(rect)) paint_choice_chip(ui.painter(), palette, rect, selected, label, h);
    pointing_hand_if(r.hovered);
    return r;
}

void paint_choice_option(Painter& painter, const ThemePalette& palette, Rect rect, std::string_view label, float s,
                         float h) {
    const Vec2 c{rect.min.x + 8.5f, rect.center().y};
    painter.circle_filled(c, 7.75f, style_colours(palette).control_fill);
    painter.circle_stroke(c, 7.75f, choice_outline(palette, h, s), 1.5f);
    // The dot grows from the centre with s, up to a radius of 4.2; the threshold avoids drawing a
    // speck at the end of the animation.
    if (s > 0.01f) painter.circle_filled(c, 4.2f * s, palette[kAccent]);
    const Vec2 ls = painter.text_size(body_font(), label);
    painter.text({rect.min.x + 25.0f, rect.center().y - ls.y * 0.5f}, body_font(), palette[kStrongText], label);
}

Response choice_option_place(WidgetUi& ui, std::string_view label) {
    const Vec2 ls = ui.painter().text_size(body_font(), label);
    const Rect rect = ui.allocate({ls.x + 25.0f, std::max(ls.y, 24.0f)});
    // The prefix keeps an option's id apart from that of a chip with the same label on the same
    // surface.
    std::string key("option:");
    key += label;
    Response r = interact_at(ui, rect, ui.id(key), Sense::Click);
    enter_takes_default_action(ui, r);
    return r;
}

void choice_option_show(WidgetUi& ui, const ThemePalette& palette, const Response& r, std::string_view label,
                        bool is_current) {
    // r must be the response from choice_option_place, since its id keys the animation. Pass
    // is_current as it stands after any assignment, or the animation starts a frame late.
    const float s = animate_value(ui.ctx(), derived_id(r.id, "selected"), is_current ? 1.0f : 0.0f, kHoverSeconds);
    const float h = hover_amount(ui, r, r.hovered);
    if (ui.visible(r.rect)) paint_choice_option(ui.painter(), palette, r.rect, label, s, h);
    pointing_hand_if(r.hovered);
}

void paint_check_box(Painter& painter, const ThemePalette& palette, Rect rect, std::string_view label, float c,
                     float h) {
    // The fill and the tick's opacity share this clamped amount, so the tick fades in as the box
    // turns accent.
    const float cc = std::clamp(c, 0.0f, 1.0f);
    const float x = rect.min.x, y = rect.center().y - 8.5f;
    const Rect box{{x, y}, {x + 17.0f, y + 17.0f}};
    painter.rect_filled(box, mix(palette[kBackground], palette[kAccent], cc), 5.0f);
    painter.rect_stroke(box, choice_outline(palette, h, c), 5.0f, 1.0f);
    if (c > 0.01f) {
        // The tick's three points are offsets inside the 17-point box: left end, bottom corner,
        // right end.
        const std::array<Vec2, 3> mark{{{x + 4.4f, y + 8.8f}, {x + 7.2f, y + 11.6f}, {x + 12.8f, y + 5.6f}}};
        painter.polyline(mark, fade(text_on_accent(palette[kAccent]), cc), 1.8f, false);
    }
    if (!label.empty()) {
        const Vec2 ls = painter.text_size(body_font(), label);
        painter.text({rect.min.x + 25.0f, rect.center().y - ls.y * 0.5f}, body_font(), palette[kStrongText], label);
    }
}

ChangeResponse check_box(WidgetUi& ui, const ThemePalette& palette, bool& flag, std::string_view label,
                         std::string_view id_salt) {
    // Without a label only the box takes room, with the same 24-point minimum height as a labelled
    // row so the two line up.
    Vec2 size{17.0f, 24.0f};
    if (!label.empty()) {
        const Vec2 ls = ui.painter().text_size(body_font(), label);
        size = {ls.x + 25.0f, std::max(ls.y, 24.0f)};
    }
    const Rect rect = ui.allocate(size);
    std::string key("check:");
    // With label and salt both empty the key is just the prefix, which a second such box on the
    // surface would share.
    key += id_salt.empty() ? label : id_salt;
    ChangeResponse r{interact_at(ui, rect, ui.id(key), Sense::Click)};
    enter_takes_default_action(ui, r);
    // The flag flips before the animation target is read, so the box starts moving in the frame of
    // the click.
    if (r.clicked) {
        flag = !flag;
        r.changed = true;
    }
    const float c = animate_value(ui.ctx(), derived_id(r.id, "checked"), flag ? 1.0f : 0.0f, kHoverSeconds);
    const float h = hover_amount(ui, r, r.hovered);
    if (ui.visible(rect)) paint_check_box(ui.painter(), palette, rect, label, c, h);
    pointing_hand_if(r.hovered);
    return r;
}

}  // namespace orv::app

/*
 * Draws the theme cards and the font rows anew on each call and hands a click back through
 * `chosen`; nothing here applies or stores the choice. Both pickers go through the same steps per
 * entry: claim a rectangle, test it for the pointer, advance a hover animation, paint, then record
 * the click. Without a click `chosen` keeps whatever the caller had in it. It holds a view of the
 * name, not a copy, so it must be used while the theme or font entry behind it still exists.
 */
#include "app/settings/appearance_pickers.hpp"

#include "app/motion.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/theme.hpp"
#include "app/ui/fonts.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/widget_input.hpp"
#include "app/widgets/widget_ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace orv::app {

namespace {

constexpr FontSpec kThemeNameFont{FontFamily::Medium, 12.0f};
constexpr FontSpec kThemeCheckFont{FontFamily::Proportional, 15.0f};
constexpr float kPickerHoverSeconds = 0.12f;
constexpr FontSpec kRowCheckFont{FontFamily::Semibold, 13.0f};
constexpr Rgba kFontRowBlack{0, 0, 0, 255};
constexpr Rgba kFontRowWhite{255, 255, 255, 255};

// The five bars of a card's little chart: height, and whether it rose.
struct ThemeCardBar {
    float height;
    bool up;
};
constexpr ThemeCardBar kThemeCardBars[] = {{14.0f, true}, {22.0f, false}, {18.0f, true}, {30.0f, true}, {12.0f, false}};

// A picture of the window in `t`: side strip, chart panel with bars, accent
// dot and the theme's name.
void paint_theme_card(Painter& p, Rect r, const ThemePalette& t) {
    // The sizes are fixed and do not scale with `r`. The bars stand on y0 + 50 and the tallest is
    // 30, so they stay inside the panel's y0 + 10 to y0 + 58. The fifth bar ends at x0 + 118 and
    // the panel at x1 - 8, so a card needs a width of 126 to hold them all.
    const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
    p.rect_filled(r, t[kBackground], 10.0f);
    // Rounded on the left only: the right half of the strip is squared off.
    p.rect_filled({{x0, y0}, {x0 + 26.0f, y1}}, t[kPanel], 10.0f);
    p.rect_filled({{x0 + 13.0f, y0}, {x0 + 26.0f, y1}}, t[kPanel], 0.0f);
    p.rect_filled({{x0 + 34.0f, y0 + 10.0f}, {x1 - 8.0f, y0 + 58.0f}}, t[kRaised], 6.0f);
    for (std::size_t i = 0; i < std::size(kThemeCardBars); ++i) {
        const float left = x0 + 46.0f + 16.0f * float(i);
        const float bottom = y0 + 50.0f;
        p.rect_filled({{left, bottom - kThemeCardBars[i].height}, {left + 8.0f, bottom}},
                      t[kThemeCardBars[i].up ? kUp : kDown], 2.0f);
    }
    p.circle_filled({x0 + 13.0f, y0 + 16.0f}, 5.0f, t[kAccent]);
    const Vec2 ns = p.text_size(kThemeNameFont, t.name);
    p.text({x0 + 34.0f, y1 - 16.0f - ns.y * 0.5f}, kThemeNameFont, t[kStrongText], t.name);
}

// Each channel from a towards b, rounded.
Rgba lerp_rounded(Rgba a, Rgba b, float f) {
    // The difference is taken in float, so a falling channel works like a rising one. Halfway from
    // 100 to 103 is 101.5, which rounds to 102 where a plain cast would give 101. The clamp keeps
    // a factor outside 0..1 from wrapping around in eight bits.
    auto ch = [f](std::uint8_t x, std::uint8_t y) {
        return std::uint8_t(std::clamp(std::lround(float(x) + (float(y) - float(x)) * f), 0L, 255L));
    };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

}  // namespace

ThemeGrid theme_grid(float width) {
    const float usable = width - 14.0f;
    // n cards have only n - 1 gaps between them, so one gap is added before dividing and 150
    // stands for a card of 140 plus its gap. A width of 600 leaves 586 usable; 596 / 150 gives 3
    // columns, each (586 - 20) / 3, about 188.7 wide.
    const auto fit = std::floor((usable + kThemeCardGap) / 150.0f);
    // A NaN passes through clamp unchanged and must not be cast to an integer, so any non-finite
    // result becomes 2 first. Narrow pages keep two columns as well, and there the card width can
    // fall below zero: a width of 20 gives (6 - 10) / 2 = -2. `theme_card_row` raises such a width
    // to 1.
    const std::size_t n = std::size_t(std::clamp(std::isfinite(fit) ? fit : 2.0f, 2.0f, 4.0f));
    return {n, (usable - float(n - 1) * kThemeCardGap) / float(n)};
}

void theme_card_row(WidgetUi& ui, std::span<const ThemePalette> themes, float card_width, std::string_view active_theme,
                    const ThemePalette& palette, std::optional<std::string_view>& chosen) {
    const float spacing = ui.spacing;
    // The spacing belongs to the shared `ui`, so it is changed for this row only and put back
    // after `end_row`.
    ui.spacing = kThemeCardGap;
    ui.begin_row(kThemeCardHeight);
    for (const ThemePalette& t : themes) {
        const Rect r = ui.allocate({std::max(card_width, 1.0f), kThemeCardHeight});
        // The id is built from the theme's name, so two themes of the same name would share one
        // click and hover state.
        const Response resp = interact_at(ui, r, ui.id(std::string("theme-") + std::string(t.name)), Sense::Click);
        const float h =
            animate_value(ui.ctx(), derived_id(resp.id, "hover"), resp.hovered ? 1.0f : 0.0f, kPickerHoverSeconds);
        if (resp.hovered) set_cursor(Cursor::PointingHand);
        // Only the painting depends on visibility. Space, interaction and the hover animation are
        // handled for hidden cards too, so the layout stays the same while scrolling.
        if (ui.visible(r)) {
            Painter& p = ui.painter();
            paint_theme_card(p, r, t);
            if (t.name == active_theme) {
                const std::string check = icon::text(icon::kImportDone);
                const Vec2 cs = p.text_size(kThemeCheckFont, check);
                // The check mark lies on the picture and takes the card's own accent, while the
                // ring around the card takes the accent of the palette the page is drawn in.
                p.text({r.max.x - 12.0f - cs.x * 0.5f, r.max.y - 16.0f - cs.y * 0.5f}, kThemeCheckFont, t[kAccent],
                       check);
                p.rect_stroke(r, palette[kAccent], 10.0f, 2.0f);
            } else {
                p.rect_stroke(r, lerp_rounded(palette[kBorder], palette[kFaintText], std::clamp(h, 0.0f, 1.0f)), 10.0f,
                              1.0f);
            }
        }
        if (resp.clicked) chosen = t.name;
    }
    ui.end_row();
    ui.spacing = spacing;
}

void font_list_rows(MenuBody& menu, std::string_view current_font, std::optional<std::string_view>& chosen) {
    WidgetEnv& env = menu.env;
    const ThemePalette& palette = env.palette;
    Painter& p = env.painter;
    // The given name is resolved through the font lookup first, so the highlighted row is the
    // family the lookup settles on, not the raw text.
    const std::string_view current = font_family_by_name(current_font).name;
    for (const InterfaceFont& f : interface_fonts()) {
        const FontSpec face = preview_font(f.name, kFontPreviewSize);
        const float room = std::max(menu.area.width() - 42.0f, 0.0f);
        // A name wider than the row is cut and ends in an ellipsis.
        std::string shown(f.name);
        // The ellipsis is measured along with the shortened name, so the result fits with it
        // included. If nothing fits, the loop stops at an empty name and the ellipsis stands
        // alone.
        if (p.text_size(face, shown).x > room) {
            while (!shown.empty() && p.text_size(face, shown + "\u2026").x > room) shown.pop_back();
            shown += "\u2026";
        }
        const Vec2 ts = p.text_size(face, shown);
        // The 42 covers the text's inset of 10 and room for the check mark at the right. In a menu
        // 220 wide, a name of 100 asks for 142, but the row still becomes 214 so that the rows
        // line up.
        const float row_width = std::max({ts.x + 42.0f, menu.area.width() - 6.0f, 60.0f});
        const Rect full = menu.row(std::max(ts.y + 12.0f, 30.0f));
        const Rect row{full.min, {full.min.x + row_width, full.max.y}};
        const Response r = interact(row, widget_id(std::string("font-") + std::string(f.name)), Sense::Click);
        const float h = animate_value(env.ui, derived_id(r.id, "hover"), r.hovered ? 1.0f : 0.0f, kPickerHoverSeconds);
        if (r.hovered) set_cursor(Cursor::PointingHand);
        if (f.name == current) {
            const float weight = (palette.dark ? 0.19f : 0.13f) + 0.04f * h;
            const Rgba base = palette.dark ? mix(palette[kBackground], kFontRowBlack, 0.3f) : kFontRowWhite;
            p.rect_filled(row, mix(base, palette[kAccent], weight), 7.0f);
            const std::string check = icon::text(icon::kCheck);
            const Vec2 cs = p.text_size(kRowCheckFont, check);
            p.text({row.max.x - 10.0f - cs.x, row.center().y - cs.y * 0.5f}, kRowCheckFont, palette[kAccent], check);
        } else if (h > 0.0f) {
            p.rect_filled(row, fade(palette[kStrongText], std::min(h * (palette.dark ? 0.075f : 0.06f), 1.0f)), 7.0f);
        }
        p.text({row.min.x + 10.0f, row.center().y - ts.y * 0.5f}, face, palette[kStrongText], shown);
        if (r.clicked) {
            chosen = f.name;
            // This only raises a flag; the loop goes on, so the remaining rows are still drawn in
            // this pass.
            menu.close = true;
        }
    }
}

}  // namespace orv::app

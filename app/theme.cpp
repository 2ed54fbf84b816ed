/*
 * Holds the fixed table of palettes and the arithmetic that mixes, fades and eases their colours.
 * A theme switch runs in two stages: apply_theme saves the name and records both end palettes and
 * the start time in ThemeState, then step_theme_fade, called once per frame, works out the palette
 * in between. Until that fade ends, `theme` is a blend that matches no table entry, so code that
 * wants the chosen theme has to look at `theme_to`.
 */
#include "app/theme.hpp"

#include "base/diag.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

// The fourteen words are 0xRRGGBB in the order of the Slot enum, so swapping two of them swaps the
// roles of those colours. rgb makes each one opaque.
constexpr ThemePalette make(std::string_view name, bool dark, std::array<std::uint32_t, 14> hex) {
    ThemePalette p{name, {}, dark};
    for (std::size_t i = 0; i < 14; ++i) p.colours[i] = rgb(hex[i]);
    return p;
}

constexpr bool kDark = true;
constexpr bool kLight = false;

// The first row is also the fallback of theme_by_name, so a palette put in front of it changes
// what unknown names give. Names are compared byte for byte and tell palettes apart in
// apply_theme, so they must stay unique. The size is written out: with fewer rows than it says,
// the rest would be nameless palettes.
constexpr std::array<ThemePalette, 16> kPalettes = {
    make("Orvantis Dark", kDark,
         {0x0D1016, 0x0A0D12, 0x13171E, 0x1C222B, 0x181D25, 0x232A34, 0xE9ECF1, 0xA2AAB6, 0x69717D, 0x2FD48A, 0x04150D,
          0x22AB94, 0xF7525F, 0xE8B65A}),
    make("Midnight", kDark,
         {0x0E1016, 0x0A0C11, 0x151821, 0x1B1F2A, 0x1C202B, 0x242938, 0xE9EBF1, 0xA0A6B6, 0x686F82, 0x8AA4FF, 0x0B0E1A,
          0x3DD68C, 0xFF6B81, 0xFFB547}),
    make("Tokyo Night", kDark,
         {0x1A1B26, 0x16161E, 0x1F2233, 0x252A3E, 0x262B40, 0x2C3148, 0xC8D1F7, 0x9AA3CC, 0x5E6690, 0x7AA2F7, 0x11131C,
          0x9ECE6A, 0xF7768E, 0xE0AF68}),
    make("Mocha", kDark,
         {0x1E1E2E, 0x181825, 0x252536, 0x2D2D41, 0x313244, 0x35364A, 0xCDD6F4, 0xA6ADC8, 0x6C7086, 0xCBA6F7, 0x1E1E2E,
          0xA6E3A1, 0xF38BA8, 0xF9E2AF}),
    make("Nord", kDark,
         {0x2E3440, 0x2A2F3A, 0x353C4A, 0x3C4353, 0x3E4555, 0x444C5C, 0xECEFF4, 0xC2CAD8, 0x8690A4, 0x88C0D0, 0x242933,
          0xA3BE8C, 0xD08770, 0xEBCB8B}),
    make("Gruvbox", kDark,
         {0x1D2021, 0x191B1C, 0x282828, 0x302E2C, 0x32302F, 0x3C3836, 0xEBDBB2, 0xBDAE93, 0x7C6F64, 0xFABD2F, 0x1D2021,
          0xB8BB26, 0xFB4934, 0xFE8019}),
    make("Kanagawa", kDark,
         {0x1F1F28, 0x16161D, 0x252530, 0x2A2A37, 0x2A2A37, 0x363646, 0xDCD7BA, 0xA6A69C, 0x727169, 0x7E9CD8, 0x16161D,
          0x98BB6C, 0xE46876, 0xE6C384}),
    make("Everforest", kDark,
         {0x2D353B, 0x232A2E, 0x343F44, 0x3D484D, 0x3D484D, 0x475258, 0xD3C6AA, 0x9DA9A0, 0x7A8478, 0xA7C080, 0x232A2E,
          0x83C092, 0xE67E80, 0xDBBC7F}),
    make("Orvantis Light", kLight,
         {0xF3F5F7, 0xEBEEF1, 0xFFFFFF, 0xEEF1F4, 0xFFFFFF, 0xE1E5EA, 0x111820, 0x4A5562, 0x8A94A0, 0x0A9A5C, 0xFFFFFF,
          0x089981, 0xF23645, 0xB7791F}),
    make("Daylight", kLight,
         {0xF5F6FA, 0xECEEF5, 0xFFFFFF, 0xF4F6FB, 0xFFFFFF, 0xE3E6EE, 0x141722, 0x5A6174, 0x949AAB, 0x4C66EE, 0xFFFFFF,
          0x12A367, 0xE0434C, 0xD08600}),
    make("Paper", kLight,
         {0xF8F5EF, 0xF0EBE1, 0xFFFEFB, 0xF7F3EC, 0xFFFEFB, 0xE6DFD2, 0x2A2521, 0x6B6158, 0xA2988C, 0xD2602A, 0xFFFFFF,
          0x2E8B57, 0xC4423A, 0xC0850F}),
    make("Latte", kLight,
         {0xEFF1F5, 0xE6E9EF, 0xFBFCFE, 0xE9ECF2, 0xFFFFFF, 0xD8DCE5, 0x4C4F69, 0x6C6F85, 0x9CA0B0, 0x8839EF, 0xFFFFFF,
          0x40A02B, 0xD20F39, 0xDF8E1D}),
    make("Flexoki", kLight,
         {0xF2F0E5, 0xE6E4D9, 0xFFFCF0, 0xECEADF, 0xFFFCF0, 0xDAD8CE, 0x100F0F, 0x6F6E69, 0x878580, 0x24837B, 0xFFFFFF,
          0x66800B, 0xAF3029, 0xAD8301}),
    make("Rosé Pine Dawn", kLight,
         {0xFAF4ED, 0xF2E9E1, 0xFFFAF3, 0xF4EDE8, 0xFFFAF3, 0xDFDAD9, 0x575279, 0x797593, 0x9893A5, 0x907AA9, 0xFFFFFF,
          0x286983, 0xB4637A, 0xEA9D34}),
    make("Lupine", kLight,
         {0xF7F6FB, 0xEFEDF7, 0xFFFFFF, 0xF2F0FA, 0xFFFFFF, 0xE3E0EE, 0x212121, 0x5F5B6E, 0x9E9E9E, 0x8A4AD7, 0xFFFFFF,
          0x12A16B, 0xD6336C, 0xD08700}),
    make("Snow", kLight,
         {0xFAFAFA, 0xF4F4F5, 0xFFFFFF, 0xF4F4F5, 0xFFFFFF, 0xE4E4E7, 0x09090B, 0x52525B, 0xA1A1AA, 0x18181B, 0xFFFFFF,
          0x16A34A, 0xDC2626, 0xCA8A04}),
};

// Cuts off the fraction, so callers that want rounding add 0.5 first. The clamp comes before the
// cast because converting an out-of-range float to a byte is undefined.
std::uint8_t clamp_byte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

std::uint8_t blend_channel(std::uint8_t from, std::uint8_t to, double e) {
    // The difference is taken in double, so a falling channel doesn't wrap. From 10 to 20 at e =
    // 0.25 gives 12.5, which rounds to 13.
    double v = std::round(double(from) + e * (double(to) - double(from)));  // halves away from zero
    return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

}  // namespace

std::span<const ThemePalette> theme_palettes() { return kPalettes; }

ThemePalette theme_by_name(std::string_view name) {
    // The palette found carries the successor's name, so apply_theme sees an old name and its
    // successor as one theme and starts no fade between them.
    if (name == "Emberlane Dark") name = "Orvantis Dark";
    else if (name == "Emberlane Light") name = "Orvantis Light";
    else if (name == "Rosé Pine") name = "Rosé Pine Dawn";
    for (const auto& p : kPalettes)
        if (p.name == name) return p;
    return kPalettes[0];
}

Rgba sign_colour(const ThemePalette& p, double x) { return x >= 0.0 ? p[kUp] : p[kDown]; }

Rgba sign_colour(const ThemePalette& p, double x, Slot neutral) {
    return x > 0.0 ? p[kUp] : x < 0.0 ? p[kDown] : p[neutral];
}

Rgba mix(Rgba a, Rgba b, float f) {
    // Alpha is mixed like the other channels, which keeps the result premultiplied. For 100 and
    // 200 at f = 0.25 the sum is 75 + 50 + 0.5 = 125.5, cut to 125.
    auto ch = [f](std::uint8_t x, std::uint8_t y) { return clamp_byte(float(x) * (1.0f - f) + float(y) * f + 0.5f); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

Rgba fade(Rgba c, float k) {
    auto ch = [k](std::uint8_t x) { return clamp_byte(float(x) * k + 0.5f); };
    return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// An opaque colour comes out with alpha 19 on a dark theme and 15 on a light one.
Rgba soft_tint(Rgba c, bool dark) { return fade(c, dark ? 0.075f : 0.06f); }

double ease_in_out_cubic(double t) {
    // The two halves meet at 0.5 and mirror each other: t = 0.25 gives 0.0625 and t = 0.75 gives
    // 0.9375.
    double e = t < 0.5 ? 4.0 * t * t * t : 1.0 - std::pow(2.0 - 2.0 * t, 3.0) / 2.0;
    return std::clamp(e, 0.0, 1.0);
}

ThemePalette blend_palettes(const ThemePalette& from, const ThemePalette& to, double e) {
    // Copying `to` first gives the blend the target's name from the first step on.
    ThemePalette out = to;
    for (std::size_t i = 0; i < 14; ++i) {
        const Rgba& a = from.colours[i];
        const Rgba& b = to.colours[i];
        out.colours[i] = {blend_channel(a.r, b.r, e), blend_channel(a.g, b.g, e), blend_channel(a.b, b.b, e),
                          blend_channel(a.a, b.a, e)};
    }
    // The dark flag can't be blended, so it flips halfway through the eased progress.
    out.dark = e < 0.5 ? from.dark : to.dark;
    return out;
}

ThemeState ThemeState::starting_with(std::string_view name) {
    ThemePalette p = theme_by_name(name);
    // `theme_to` is filled in as well, so choosing the starting theme again matches it in
    // apply_theme and begins no fade.
    return ThemeState{p, p, p, 0.0, false};
}

std::string apply_theme(ThemeState& state, double now, std::string_view name, const ThemeSwitchHooks& hooks) {
    // Saved first: a theme shown but not stored would be overwritten by the
    // stored one at the next appearance save, or at the next start.
    if (hooks.save) {
        std::string error = hooks.save(name);
        if (!error.empty()) {
            base::note_action("couldn't save theme: " + error);
            return error;
        }
    }
    ThemePalette palette = theme_by_name(name);
    // Choosing the settled theme again saves it but changes nothing on screen. During a fade even
    // the same name restarts the full duration from the colours now shown.
    if (palette.name != state.theme_to.name || state.theme_fading) {
        // Start from what is on screen, so an interrupted fade carries on smoothly.
        state.theme_from = state.theme;
        state.theme_to = palette;
        state.theme_fade_started = now;
        state.theme_fading = true;
        if (hooks.request_repaint) hooks.request_repaint();
    }
    return {};
}

bool step_theme_fade(ThemeState& state, double now, const std::function<void()>& request_repaint) {
    if (!state.theme_fading) return false;
    // A frame stamped before the start counts as 0 and a late one as 1, so a long pause between
    // frames simply lands on the target.
    double t = std::clamp((now - state.theme_fade_started) / kThemeFadeSeconds, 0.0, 1.0);
    double e = ease_in_out_cubic(t);
    state.theme = blend_palettes(state.theme_from, state.theme_to, e);
    // A quotient that rounding leaves just short of 1 counts as the end. The target is then copied
    // whole, so no blending error stays behind.
    if (t >= 1.0 - 0x1p-25) {
        state.theme = state.theme_to;
        state.theme_fading = false;
        return true;
    }
    if (request_repaint) request_repaint();
    return false;
}

}  // namespace orv::app

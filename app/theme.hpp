// The built-in colour themes, the lookup by name, the colour rules shared by
// the style and the widgets, and the cross-fade shown when the theme changes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace orv::app {

// Premultiplied colour with 8-bit channels.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// The painter's colour of a stored one (series::Color, 0xRRGGBBAA straight):
// the one place where stored colours become premultiplied.
constexpr Rgba color_from_rgba_word(std::uint32_t rrggbbaa) {
    const std::uint32_t a = rrggbbaa & 0xFF;
    // c * a / 255 rounded to nearest, without a division.
    auto channel = [a](std::uint32_t c) {
        const std::uint32_t t = c * a;
        return std::uint8_t((t + 128 + ((t + 128) >> 8)) >> 8);
    };
    return Rgba{channel(rrggbbaa >> 24), channel((rrggbbaa >> 16) & 0xFF), channel((rrggbbaa >> 8) & 0xFF),
                std::uint8_t(a)};
}

constexpr Rgba rgb(std::uint32_t hex) {
    return Rgba{std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex), 255};
}

// Slot numbers of a palette, as every panel names its colours.
enum Slot : int {
    kBackground = 0,
    kPanel = 1,
    kRaised = 2,
    kSubtle = 3,
    kFloating = 4,
    kBorder = 5,
    kStrongText = 6,
    kWeakText = 7,
    kFaintText = 8,
    kAccent = 9,
    kOnAccent = 10,
    kUp = 11,
    kDown = 12,
    kWarning = 13,
};

struct ThemePalette {
    std::string_view name;
    std::array<Rgba, 14> colours{};
    bool dark = true;

    const Rgba& operator[](int slot) const { return colours[static_cast<std::size_t>(slot)]; }
    friend bool operator==(const ThemePalette&, const ThemePalette&) = default;
};

// The sixteen palettes, in the order the settings window lists them.
std::span<const ThemePalette> theme_palettes();

// Exact, case-sensitive lookup; a few names of earlier releases map to their
// successors, and anything else gives the first palette.
ThemePalette theme_by_name(std::string_view name);

// The colour of a number's sign: the up colour for 0 or more (a -0 too), the
// down colour below 0 and for NaN. Where a view shows no change in a colour of
// its own, that slot is given: up above 0, down below, `neutral` for a zero of
// either sign and for NaN. A tiny value keeps its sign's colour.
Rgba sign_colour(const ThemePalette& p, double x);
Rgba sign_colour(const ThemePalette& p, double x, Slot neutral);

// a*(1-f) + b*f per channel, rounded half up and clamped.
Rgba mix(Rgba a, Rgba b, float f);
// Every channel (alpha too) times k: k times as strong, since colours are premultiplied.
Rgba fade(Rgba c, float k);
Rgba soft_tint(Rgba c, bool dark);

// Cubic ease-in-out of the theme fade, clamped to 0..1.
double ease_in_out_cubic(double t);
// The palette shown at eased progress e of a fade from `from` to `to`.
ThemePalette blend_palettes(const ThemePalette& from, const ThemePalette& to, double e);

inline constexpr double kThemeFadeSeconds = 0.35;

// The theme state the application object keeps; all of it lives on the interface thread.
struct ThemeState {
    ThemePalette theme;
    ThemePalette theme_from;
    ThemePalette theme_to;
    double theme_fade_started = 0.0;
    bool theme_fading = false;

    static ThemeState starting_with(std::string_view name);
};

// What a theme switch asks of its surroundings: the settings save (its error
// text on failure) and a repaint.
struct ThemeSwitchHooks {
    std::function<std::string(std::string_view theme_name)> save;  // empty result = saved
    std::function<void()> request_repaint;
};

// Saves the choice and switches to the named theme with a fade. A failed save
// switches nothing, so what is shown is what is stored; its text is returned
// (empty = switched).
std::string apply_theme(ThemeState& state, double now, std::string_view name, const ThemeSwitchHooks& hooks);

// One frame of a running fade. Returns true when the fade ended in this step
// (the caller then sets the toolkit's dark/light preference); asks for a
// repaint while it runs. The caller rebuilds the style from `state.theme`.
bool step_theme_fade(ThemeState& state, double now, const std::function<void()>& request_repaint);

}  // namespace orv::app

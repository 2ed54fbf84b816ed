// The one colour picker of the program: preset swatches with the recently
// used colours, or a saturation/value square with a hue strip, both ending
// with an opacity row. Colours are 0xRRGGBBAA, straight alpha.
#pragma once

#include "app/ui/memory.hpp"
#include "app/widgets/widget_ui.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

inline constexpr std::array<std::uint32_t, 80> kSwatchPresets{
    0xFFFFFF, 0xD1D4DC, 0xB2B5BE, 0x9598A1, 0x787B86, 0x5D606B, 0x434651, 0x2A2E39, 0x131722, 0x000000,
    0xF23645, 0xFF9800, 0xFFEB3B, 0x4CAF50, 0x089981, 0x00BCD4, 0x2962FF, 0x673AB7, 0x9C27B0, 0xE91E63,
    0xFCD7DA, 0xFFEACC, 0xFFFBD8, 0xDBEFDC, 0xCEEBE6, 0xCCF2F6, 0xD4E0FF, 0xE1D8F1, 0xEBD4EF, 0xFBD2E0,
    0xFAAFB5, 0xFFD699, 0xFFF7B1, 0xB7DFB9, 0x9CD6CD, 0x99E4EE, 0xA9C0FF, 0xC2B0E2, 0xD7A9DF, 0xF6A5C1,
    0xF7868F, 0xFFC166, 0xFFF389, 0x94CF96, 0x6BC2B3, 0x66D7E5, 0x7FA1FF, 0xA489D4, 0xC47DD0, 0xF278A1,
    0xF55E6A, 0xFFAD33, 0xFFEF62, 0x70BF73, 0x39AD9A, 0x33C9DD, 0x5481FF, 0x8561C5, 0xB052C0, 0xED4B82,
    0xB62934, 0xBF7200, 0xBFB02C, 0x39833C, 0x067361, 0x008D9F, 0x1F4ABF, 0x4D2C89, 0x751D84, 0xAF174A,
    0x791B23, 0x804C00, 0x80761E, 0x265828, 0x044D41, 0x005E6A, 0x153180, 0x341D5C, 0x4E1458, 0x750F32,
};

inline constexpr std::string_view kSwatchesLabel = "Swatches";
inline constexpr std::string_view kCustomLabel = "Custom";
inline constexpr std::string_view kRecentColourTooltip = "Recent colour";
inline constexpr std::size_t kRecentColourLimit = 9;

inline constexpr std::string_view kOpacityLabel = "Opacity";

// Edits `colour` in place; true when it changed in this frame.
bool color_gradient_picker(WidgetUi& ui, const ThemePalette& palette, std::uint32_t& colour);
// The face the picker drawn on this surface shows: 0 the swatches, 1 the custom editor.
std::uint8_t color_picker_mode(WidgetUi& ui);
void set_color_picker_mode(WidgetUi& ui, std::uint8_t mode);

// The preset swatches in rows of ten: a click takes the preset's red, green
// and blue and keeps the alpha. True when one was chosen.
bool swatch_row(WidgetUi& ui, const ThemePalette& palette, std::span<const std::uint32_t> presets,
                std::uint32_t& colour, WidgetId id);
// "Opacity" over a percent slider on the alpha byte; true when it moved.
bool opacity_slider(WidgetUi& ui, const ThemePalette& palette, std::uint32_t& colour);
// Whole percents of an alpha byte (halves up), and the alpha byte of a percent.
std::int32_t opacity_percent(std::uint32_t alpha);
std::uint32_t alpha_of_percent(std::int32_t percent);

// A colour sample over the theme background, outlined.
void color_preview(Painter& painter, const ThemePalette& palette, Rect rect, std::uint32_t colour,
                   std::uint8_t rounding);
// The sample's fill: the colour as it shows over the theme background.
Rgba preview_fill(const ThemePalette& palette, std::uint32_t colour);

// The recently used colours, newest first, shared by every picker.
struct RecentColours {
    std::vector<std::uint32_t> colours;
};
void remember_recent_colour(UiMemory& memory, std::uint32_t colour);
std::vector<std::uint32_t> recent_colours(UiMemory& memory);

// "#RRGGBB"; and back from six or three hex digits (surrounding space and leading "#" ignored).
std::string hex_rgb_text(std::uint32_t colour);
std::optional<std::uint32_t> parse_hex_rgb(std::string_view text);

struct Hsv {
    float h = 0.0f, s = 0.0f, v = 0.0f;
};
Hsv hsv_of_rgb(std::uint32_t rgb24);
std::uint32_t rgb_of_hsv(Hsv hsv);

// The editor's HSV: kept while the colour's RGB is still the one it was made for.
struct PickerHsv {
    Hsv hsv;
    std::uint32_t rgb = 0xFFFFFFFFu;  // no colour yet
};
Hsv picker_hsv(const PickerHsv& kept, std::uint32_t rgb24);

// The body of the colour swatch button's pop-up: the picker over the colour
// being edited, leaving in `changed` whether this frame changed it.
struct SwatchPickerBody {
    std::uint32_t colour = 0xFFFFFFFFu;
    bool changed = false;
    void operator()(WidgetUi& ui, const ThemePalette& palette) { changed = color_gradient_picker(ui, palette, colour); }
};

}  // namespace orv::app

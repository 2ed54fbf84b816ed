// The one colour value outside the painter: packed 0xRRGGBBAA, channels
// straight (not premultiplied). Studies, scripts, saved documents and drawings
// all store it; the painter converts it once, where it paints. Beside it, the
// one table of colour names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orv::series {

using Color = std::uint32_t;

// Which names a caller reads. One name can mean different colours: Pine's
// `color.*` constants are Pine's own (red FF5252, teal 00897B); the script
// kit's `color` table follows Pine but for teal (089981); the chart's names,
// which the study settings' colour inputs and the agent's drawing tool read,
// are the chart's candle colours (red F23645, green 089981) and a few more.
enum class ColourPalette : std::uint8_t { pine, script_kit, chart };

// 0xRRGGBB in each palette; kUnnamed where the palette has no such name.
struct ColourName {
    std::string_view name;
    std::uint32_t pine;
    std::uint32_t script_kit;
    std::uint32_t chart;

    constexpr std::optional<std::uint32_t> in(ColourPalette palette) const {
        const std::uint32_t rgb = palette == ColourPalette::pine         ? pine
                                  : palette == ColourPalette::script_kit ? script_kit
                                                                         : chart;
        return rgb > 0xFFFFFFu ? std::nullopt : std::optional<std::uint32_t>(rgb);
    }
};

inline constexpr std::uint32_t kUnnamed = 0xFF000000u;

// Sorted by name; every palette's names are in the order of this table.
inline constexpr std::array<ColourName, 18> kColourNames = {{
    // name      Pine's       the kit's    the chart's
    {"aqua", 0x00BCD4, 0x00BCD4, kUnnamed},
    {"black", 0x363A45, 0x363A45, 0x363A45},
    {"blue", 0x2196F3, 0x2196F3, kUnnamed},
    {"fuchsia", 0xE040FB, 0xE040FB, kUnnamed},
    {"gray", 0x787B86, 0x787B86, 0x787B86},
    {"green", 0x4CAF50, 0x4CAF50, 0x089981},
    {"grey", kUnnamed, kUnnamed, 0x787B86},
    {"lime", 0x00E676, 0x00E676, kUnnamed},
    {"maroon", 0x880E4F, 0x880E4F, kUnnamed},
    {"navy", 0x311B92, 0x311B92, kUnnamed},
    {"olive", 0x808000, 0x808000, kUnnamed},
    {"orange", 0xFF9800, 0xFF9800, 0xFF9800},
    {"purple", 0x9C27B0, 0x9C27B0, 0x9C27B0},
    {"red", 0xFF5252, 0xFF5252, 0xF23645},
    {"silver", 0xB2B5BE, 0xB2B5BE, kUnnamed},
    {"teal", 0x00897B, 0x089981, kUnnamed},
    {"white", 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    {"yellow", 0xFFEB3B, 0xFFEB3B, 0xFFEB3B},
}};

// The opaque colour (0xRRGGBBFF) that `name`, compared exactly (no trimming,
// no case folding), names in `palette`, or none.
std::optional<Color> named_colour(ColourPalette palette, std::string_view name);

}  // namespace orv::series

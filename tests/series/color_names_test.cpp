// The one table of colour names: each palette's names and colours in full,
// and the names that mean one colour in one palette and another, or none, in
// the next.
#include <gtest/gtest.h>

#include "series/color.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using orv::series::ColourPalette;
using orv::series::kColourNames;
using orv::series::named_colour;

using Named = std::vector<std::pair<std::string_view, std::uint32_t>>;

// Lists what one palette knows, in the order of the table. Rows for which in() gives nothing are
// left out, so the result has no gaps or placeholders.
Named palette_names(ColourPalette palette) {
    Named out;
    for (const auto& row : kColourNames)
        if (const auto rgb = row.in(palette)) out.emplace_back(row.name, *rgb);
    return out;
}

TEST(ColourNames, EachPaletteInFull) {
    const Named pine = {{"aqua", 0x00BCD4},  {"black", 0x363A45},  {"blue", 0x2196F3},   {"fuchsia", 0xE040FB},
                        {"gray", 0x787B86},  {"green", 0x4CAF50},  {"lime", 0x00E676},   {"maroon", 0x880E4F},
                        {"navy", 0x311B92},  {"olive", 0x808000},  {"orange", 0xFF9800}, {"purple", 0x9C27B0},
                        {"red", 0xFF5252},   {"silver", 0xB2B5BE}, {"teal", 0x00897B},   {"white", 0xFFFFFF},
                        {"yellow", 0xFFEB3B}};
    // This palette is the first one with a single colour changed, so a name added to the list
    // above is expected here as well. The loop binds by reference in order to change the copy.
    Named kit = pine;
    for (auto& [name, rgb] : kit)
        if (name == "teal") rgb = 0x089981;
    const Named chart = {{"black", 0x363A45}, {"gray", 0x787B86},   {"green", 0x089981},
                         {"grey", 0x787B86},  {"orange", 0xFF9800}, {"purple", 0x9C27B0},
                         {"red", 0xF23645},   {"white", 0xFFFFFF},  {"yellow", 0xFFEB3B}};
    const std::pair<ColourPalette, const Named*> palettes[] = {
        {ColourPalette::pine, &pine}, {ColourPalette::script_kit, &kit}, {ColourPalette::chart, &chart}};
    for (const auto& [palette, names] : palettes) {
        // Whole vectors are compared, so an extra name, a missing one or a different order fails,
        // not only a wrong colour.
        EXPECT_EQ(palette_names(palette), *names) << int(palette);
        // The table holds 24-bit colours, while the look-up returns them moved up one byte with FF
        // in the lowest: 0x089981 becomes 0x089981FF.
        for (const auto& [name, rgb] : *names) EXPECT_EQ(named_colour(palette, name), (rgb << 8) | 0xFFu) << name;
    }
}

TEST(ColourNames, WrittenExactlyAndPerPalette) {
    struct Case {
        ColourPalette palette;
        const char* text;
        // Empty where the palette must not know the text. Case, a leading space and a "color."
        // prefix all count, and "FF9800" finds nothing although it spells the value of orange.
        std::optional<std::uint32_t> colour;
    } cases[] = {
        {ColourPalette::pine, "red", 0xFF5252FF},          {ColourPalette::script_kit, "red", 0xFF5252FF},
        {ColourPalette::chart, "red", 0xF23645FF},         {ColourPalette::pine, "green", 0x4CAF50FF},
        {ColourPalette::chart, "green", 0x089981FF},       {ColourPalette::pine, "teal", 0x00897BFF},
        {ColourPalette::script_kit, "teal", 0x089981FF},   {ColourPalette::chart, "teal", std::nullopt},
        {ColourPalette::chart, "grey", 0x787B86FF},        {ColourPalette::pine, "grey", std::nullopt},
        {ColourPalette::script_kit, "grey", std::nullopt}, {ColourPalette::chart, "blue", std::nullopt},
        {ColourPalette::pine, "Red", std::nullopt},        {ColourPalette::chart, " red", std::nullopt},
        {ColourPalette::pine, "color.red", std::nullopt},  {ColourPalette::script_kit, "", std::nullopt},
        {ColourPalette::chart, "FF9800", std::nullopt},
    };
    // Both sides are optionals, so a colour found where none is expected fails just like a missing
    // or wrong one.
    for (const Case& c : cases) EXPECT_EQ(named_colour(c.palette, c.text), c.colour) << int(c.palette) << c.text;
}

}  // namespace

/*
 * Scans the table row by row; a name the palette lacks matches its row yet yields nullopt.
 */
#include "series/color.hpp"

namespace orv::series {

std::optional<Color> named_colour(ColourPalette palette, std::string_view name) {
    for (const ColourName& row : kColourNames)
        if (row.name == name)
            if (const auto rgb = row.in(palette)) return (*rgb << 8) | 0xFFu;
    return std::nullopt;
}

}  // namespace orv::series

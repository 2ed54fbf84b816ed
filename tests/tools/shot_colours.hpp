// How many pixels of a screenshot's region have the up and the down colour of
// the dark theme exactly: the cores of the coloured figures a panel shows.
#pragma once

#include "app/theme.hpp"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <filesystem>
#include <optional>

namespace orv::tools {

struct UpDownPixels {
    int up = 0;
    int down = 0;
};

// Over x in [x0, x1) and the rows from `above_bottom` to `below_bottom` points
// above the image's bottom edge; none when the file can't be read.
inline std::optional<UpDownPixels> up_down_pixels(const std::filesystem::path& png, int x0, int x1, int above_bottom,
                                                  int below_bottom) {
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 4);
    if (!px) return std::nullopt;
    const auto palette = app::theme_by_name("Orvantis Dark");
    auto is = [&](int x, int y, app::Rgba c) {
        const unsigned char* p = px + (static_cast<std::size_t>(y) * w + x) * 4;
        return p[0] == c.r && p[1] == c.g && p[2] == c.b;
    };
    UpDownPixels out;
    for (int y = h - above_bottom; y < h - below_bottom; ++y)
        for (int x = x0; x < x1; ++x) {
            out.up += is(x, y, palette[app::kUp]);
            out.down += is(x, y, palette[app::kDown]);
        }
    stbi_image_free(px);
    return out;
}

}  // namespace orv::tools

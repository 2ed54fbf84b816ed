// How many pixels of a screenshot's region have the up and the down colour of
// the dark theme exactly: the cores of the coloured figures a panel shows.
#pragma once

#include "app/theme.hpp"

#include "shot.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>

namespace orv::tools {

// Calls `visit(r, g, b)` for every pixel over x in [x0, x1) and the rows from
// `above_bottom` to `below_bottom` points above the image's bottom edge;
// false when the file can't be read.
template <class Visit>
bool visit_pixels(const std::filesystem::path& png, int x0, int x1, int above_bottom, int below_bottom, Visit&& visit) {
    const auto img = read_shot(png);
    if (!img) return false;
    const int w = img->w, h = img->h;
    for (int y = std::max(0, h - above_bottom); y < h - below_bottom; ++y)
        for (int x = std::max(0, x0); x < x1 && x < w; ++x) {
            const unsigned char* p = img->at(x, y);
            visit(p[0], p[1], p[2]);
        }
    return true;
}

struct UpDownPixels {
    int up = 0;
    int down = 0;
};

// The pixels of the dark theme's up and down colours in the region of `visit_pixels`.
inline std::optional<UpDownPixels> up_down_pixels(const std::filesystem::path& png, int x0, int x1, int above_bottom,
                                                  int below_bottom) {
    const auto palette = app::theme_by_name("Orvantis Dark");
    auto is = [](unsigned char r, unsigned char g, unsigned char b, app::Rgba c) {
        return r == c.r && g == c.g && b == c.b;
    };
    UpDownPixels out;
    const bool read =
        visit_pixels(png, x0, x1, above_bottom, below_bottom, [&](unsigned char r, unsigned char g, unsigned char b) {
            out.up += is(r, g, b, palette[app::kUp]);
            out.down += is(r, g, b, palette[app::kDown]);
        });
    if (!read) return std::nullopt;
    return out;
}

}  // namespace orv::tools

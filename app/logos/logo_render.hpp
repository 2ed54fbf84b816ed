// Logo documents become 96 x 96 premultiplied RGBA pictures already cut to
// a disc: SVG through librsvg with every external load refused, PNG through
// the chart picture reader with logo-sized limits. Runs on the logo threads.
#pragma once

#include "data/logos/logo_workers.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::app {

inline constexpr int kLogoSide = 96;

std::optional<data::LogoRaster> render_logo_document(std::string_view document);
// A mono mark's colours made white, so any single-colour mark draws white.
std::string recolor_svg_logo(std::string_view svg);
// "#0066A6", "0066a6" or "abc" as 0xRRGGBB; none for anything else.
std::optional<std::uint32_t> parse_brand_colour(std::string_view text);
// 0xRRGGBBAA. The colour when its luma is below 0.82; none for light colours,
// where the caller falls back on its own dark default.
std::optional<std::uint32_t> keep_dark_color(std::optional<std::uint32_t> colour);
// PNG bytes as premultiplied RGBA, at most 2048 pixels a side and 32 MiB of decoder memory.
std::optional<data::LogoRaster> decode_png_logo(std::span<const std::uint8_t> bytes);
// An SVG drawn whole into a transparent square of `side` pixels (longer side
// fitted, centred); none when it does not parse or the side is out of range.
std::optional<data::LogoRaster> rasterize_svg(std::string_view svg, int side);
// An SVG drawn over its view box into a `width` x `height` picture, as PNG file bytes.
std::optional<std::string> svg_to_png(std::string_view svg, int width, int height);
// Multiplies every pixel of a 96 x 96 picture by its coverage of the badge disc.
void clip_to_disc(std::span<std::uint8_t> rgba);

}  // namespace orv::app

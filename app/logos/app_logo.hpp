// The application's own logo: a dark rounded tile with a warm zigzag price
// line, kept as SVG text and rasterised when first needed.
#pragma once

#include "app/logos/logo_state.hpp"

#include <optional>
#include <string_view>

namespace orv::app {

struct RgbaImage;
class TextureStore;

inline constexpr int kAppLogoTextureSide = 192;

std::string_view app_logo_svg();
// The logo in a transparent square of `side` pixels, premultiplied RGBA;
// fully transparent when the artwork cannot be drawn.
LogoPicture app_logo_picture(int side);

// The logo's texture, made once per run by the logo intake; none until the
// first intake after the first ask (the caller then draws nothing this frame).
std::optional<TextureId> render_app_logo(const LogoState& logos);
// Makes the texture when it has been asked for and does not exist yet.
void make_app_logo_texture(LogoState& logos, TextureStore* textures);

}  // namespace orv::app

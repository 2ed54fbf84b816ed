/*
 * Draws one embedded SVG into pixels and keeps a single texture of it. Asking and making are
 * separate steps that meet in the shared LogoState: render_app_logo sets a flag and returns
 * whatever texture exists, and a later make_app_logo_texture call rasterises and uploads it.
 */
#include "app/logos/app_logo.hpp"

#include "app/logos/logo_render.hpp"
#include "app/window/window.hpp"

namespace orv::app {
namespace {

constexpr std::string_view kAppLogoSvg =
    R"~(<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="1024" viewBox="0 0 1024 1024"><title>Orvantis</title>)~"
    R"~(<defs><linearGradient id="t" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#2A3142"/>)~"
    R"~(<stop offset="1" stop-color="#10131B"/></linearGradient><linearGradient id="l" x1="0" y1="0" x2="1" y2="0">)~"
    R"~(<stop offset="0" stop-color="#FFD9B8"/><stop offset="1" stop-color="#FF7A1A"/></linearGradient></defs>)~"
    R"~(<rect x="65" y="65" width="894" height="894" rx="220" fill="url(#t)" stroke="#3C4456" stroke-width="6"/>)~"
    R"~(<path d="M200 640L380 420L540 580L690 360L830 470" fill="none" stroke="url(#l)" stroke-width="88" )~"
    R"~(stroke-linecap="round" stroke-linejoin="round"/></svg>)~";

}  // namespace

std::string_view app_logo_svg() { return kAppLogoSvg; }

LogoPicture app_logo_picture(int side) {
    if (auto drawn = rasterize_svg(kAppLogoSvg, side)) return std::move(*drawn);
    // The vector's bytes start at zero, which is fully transparent.
    return LogoPicture{std::uint32_t(side), std::uint32_t(side),
                       std::vector<std::uint8_t>(std::size_t(side) * side * 4)};
}

std::optional<TextureId> render_app_logo(const LogoState& logos) {
    // Written through a const reference, so this member has to stay mutable.
    logos.app_logo_wanted = true;
    return logos.app_logo;
}

void make_app_logo_texture(LogoState& logos, TextureStore* textures) {
    if (!logos.app_logo_wanted || logos.app_logo || !textures) return;
    const LogoPicture pic = app_logo_picture(kAppLogoTextureSide);
    // An id of 0 means no texture was made; app_logo stays empty and the next call tries again.
    if (const TextureId made = textures->create(int(pic.width), int(pic.height), pic.pixels.data()); made != 0)
        logos.app_logo = made;
}

}  // namespace orv::app

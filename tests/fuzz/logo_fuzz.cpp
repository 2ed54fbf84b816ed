// libFuzzer target: any bytes as a symbol logo on its way to the screen, the
// first byte picking where it comes in:
//  - 0: a logo document as the disk cache holds it ("coin", "square", "mark"
//    or "image" and its artwork), drawn by the logo loader;
//  - 1: a reply of the logo services (a ticker-logo SVG, an icon package's
//    script module, a brand-mark module, the package listing), made into a
//    logo document as the resolver does and then drawn;
//  - 2: an SVG alone: its work count, and the SVG loader at a logo's size;
//  - 3: PNG bytes for the PNG loader.
// The SVG library and the PNG reader are the system's; what they are handed
// must keep within the loader's own limits, so nothing may crash, hang or run
// away, and a picture drawn has the size asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "app/logos/logo_render.hpp"
#include "app/logos/svg_work.hpp"
#include "base/text.hpp"
#include "data/logos/crypto_asset.hpp"
#include "data/logos/logo_catalogue.hpp"
#include "data/logos/logo_resolve.hpp"

namespace {

using namespace orv;

// The loaders' own bounds: the cache reads files up to 4 MiB of valid UTF-8,
// the resolver takes package bodies up to 1 MiB and listings up to 8 MiB, and
// the SVG loader's work count stops at 20,000 drawn elements.
constexpr std::size_t kCachedLogoMax = 4u << 20;
constexpr std::size_t kPackageBodyMax = 1u << 20;
constexpr std::size_t kListingMax = 8u << 20;
constexpr std::uint64_t kDrawnElementsCap = 20'000;

void check_picture(const std::optional<data::LogoRaster>& r, std::uint32_t side) {
    if (r && (r->width != side || r->height != side || r->pixels.size() != std::size_t(side) * side * 4)) std::abort();
}

void draw_document(std::string_view document) { check_picture(app::render_logo_document(document), app::kLogoSide); }

void service_reply(std::string_view body) {
    if (body.size() <= kListingMax) (void)data::catalogue_slugs_from_listing(body);
    if (body.size() > kPackageBodyMax || !base::is_valid_utf8(body)) return;
    if (auto doc = data::logo_document_from_svg(body)) draw_document(*doc);
    if (auto svg = data::token_module_svg(body)) draw_document("coin\n" + *svg);
    if (auto doc = data::brand_mark_document(body)) draw_document(*doc);
    (void)data::text_after_marker(body, "`");
    (void)data::logo_name_words(base::to_lower(body.substr(0, 256)));
    (void)data::brand_mark_candidates(body.substr(0, 16), body.substr(0, 256));
    (void)data::crypto_base_asset(base::ascii_upper(body.substr(0, 32)));
}

void svg_alone(std::string_view svg) {
    (void)app::svg_drawn_elements(svg, kDrawnElementsCap);
    check_picture(app::rasterize_svg(svg, app::kLogoSide), app::kLogoSide);
    (void)app::recolor_svg_logo(svg);
    (void)app::parse_brand_colour(svg.substr(0, 16));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0:
            if (text.size() <= kCachedLogoMax && base::is_valid_utf8(text)) draw_document(text);
            break;
        case 1: service_reply(text); break;
        case 2: svg_alone(text); break;
        default: {
            const auto r = app::decode_png_logo(std::span(data + 1, size - 1));
            if (r && (r->width == 0 || r->height == 0 || r->width > 2048 || r->height > 2048 ||
                      r->pixels.size() != std::size_t(r->width) * r->height * 4))
                std::abort();
        }
    }
    return 0;
}

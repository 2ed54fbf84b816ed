/*
 * Turns logo documents and bare SVG text into premultiplied RGBA or PNG bytes with librsvg and
 * cairo, which are opened at run time. A document is a kind line followed by its fields;
 * render_logo_document picks the arrangement by kind, draws on a CairoCanvas, copies the pixels
 * out and clips some kinds to a disc. SVG text reaches the renderer through parse_svg, which
 * applies the limits on size, embedded pictures and amount of drawing. Code that draws must check
 * svg_lib().ready first, since the calls go through pointers that start out null.
 */
#include "app/logos/logo_render.hpp"

#include "app/logos/svg_work.hpp"

#include "app/pictures/picture_codecs.hpp"
#include "base/base64.hpp"
#include "base/diag.hpp"
#include "base/opened_library.hpp"

#include <cairo.h>
#include <fmt/format.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>

namespace orv::app {
namespace {

// Logo artwork is small; a larger document is refused before any parsing.
constexpr std::size_t kMaxSvgBytes = 4u << 20;
// Shapes drawn once references are followed: real logos draw a few hundred,
// and the SVG library takes seconds per hundred thousand even at logo size.
constexpr std::uint64_t kMaxDrawnElements = 20'000;
// Colours here are 0xRRGGBB. This disc stands in when the brand colour is unreadable or too light
// for a white mark.
constexpr std::uint32_t kMonoFallbackDisc = 0x1E222D;
constexpr std::uint32_t kDiscWhite = 0xFFFFFF;

// The SVG library and the drawing library under it are opened on the first
// logo drawn, on a logo thread: linked at start they brought some twenty
// shared libraries into every start of the program (the window-less alert
// process too) that never shows a logo. GLib's few calls come through it as
// well, so that GLib is not linked either.
#define ORV_SVG_CALLS(X)                        \
    X(cairo_arc)                                \
    X(cairo_create)                             \
    X(cairo_destroy)                            \
    X(cairo_fill)                               \
    X(cairo_get_source)                         \
    X(cairo_image_surface_create)               \
    X(cairo_image_surface_get_data)             \
    X(cairo_image_surface_get_height)           \
    X(cairo_image_surface_get_stride)           \
    X(cairo_image_surface_get_width)            \
    X(cairo_pattern_set_filter)                 \
    X(cairo_rectangle)                          \
    X(cairo_restore)                            \
    X(cairo_save)                               \
    X(cairo_scale)                              \
    X(cairo_set_source_rgb)                     \
    X(cairo_set_source_surface)                 \
    X(cairo_surface_destroy)                    \
    X(cairo_surface_flush)                      \
    X(cairo_surface_mark_dirty)                 \
    X(cairo_surface_status)                     \
    X(cairo_surface_write_to_png_stream)        \
    X(cairo_translate)                          \
    X(rsvg_handle_get_intrinsic_dimensions)     \
    X(rsvg_handle_get_intrinsic_size_in_pixels) \
    X(rsvg_handle_new_from_stream_sync)         \
    X(rsvg_handle_render_document)              \
    X(g_error_free)                             \
    X(g_memory_input_stream_new_from_data)      \
    X(g_object_unref)

// One function pointer for each name in the list, typed from the library headers. decltype does
// not evaluate its operand, so naming the functions creates no link to them.
struct SvgLibrary {
#define ORV_SVG_FIELD(name) decltype(&::name) name = nullptr;
    ORV_SVG_CALLS(ORV_SVG_FIELD)
#undef ORV_SVG_FIELD
    bool ready = false;
};

SvgLibrary open_svg_library() {
    SvgLibrary lib;
    // The library's own dependencies (the drawing library among them) come with it.
    base::OpenedLibrary opened("librsvg-2.so.2");
// Field and lookup string come from the same list entry, so a new library call needs just one line
// in the list.
#define ORV_SVG_LOOKUP(name) opened.take(lib.name, #name);
    ORV_SVG_CALLS(ORV_SVG_LOOKUP)
#undef ORV_SVG_LOOKUP
    if (!opened.complete()) base::write_log_line("logos", fmt::format("Logos can't be drawn: {}", opened.why()));
    lib.ready = opened.complete();
    return lib;  // the handle stays open for the program's life
}

const SvgLibrary& svg_lib() {
    // A local static is initialised once even when several logo threads arrive together. A failed
    // opening is kept too and not tried again.
    static const SvgLibrary lib = open_svg_library();
    return lib;
}
#undef ORV_SVG_CALLS

// Owns a cairo surface and its drawing context. Cairo reports a failed creation through an error
// object and not a null pointer, so the constructor can't tell; callers check cairo_surface_status
// before drawing.
struct CairoCanvas {
    explicit CairoCanvas(int w = kLogoSide, int h = kLogoSide)
        : surface(svg_lib().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)),
          cr(svg_lib().cairo_create(surface)) {}
    // A copy would destroy the same two objects twice.
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;
    // Must stay declared before cr: members are initialised in declaration order, and cr is
    // created from surface.
    cairo_surface_t* surface;
    cairo_t* cr;
    ~CairoCanvas() {
        svg_lib().cairo_destroy(cr);
        svg_lib().cairo_surface_destroy(surface);
    }
};

struct RsvgDeleter {
    void operator()(RsvgHandle* h) const { svg_lib().g_object_unref(h); }
};
using RsvgPtr = std::unique_ptr<RsvgHandle, RsvgDeleter>;

// Embedded pictures are decoded by the SVG library's own image loaders, which
// know no size limit: only PNG is let through, and only within logo sides.
bool embedded_pictures_acceptable(std::string_view svg) {
    constexpr std::string_view kPng = "data:image/png;base64,";
    // Walks through each "data:" in the text, stepping 5 characters past the last one found.
    for (std::size_t at = svg.find("data:"); at != std::string_view::npos; at = svg.find("data:", at + 5)) {
        // An XML character reference could spell the scheme differently; nothing else names one.
        if (!svg.substr(at).starts_with(kPng)) {
            // "data:image/jpeg" is refused, while a data URL with no "image" in its first 64
            // characters, such as a font, is passed over.
            if (svg.substr(at, 64).find("image") != std::string_view::npos) return false;
            continue;
        }
        // Signature and IHDR are the first 24 bytes: 32 base64 characters.
        const auto head = base::decode_base64(svg.substr(at + kPng.size(), 32));
        if (!head || head->size() < 24) return false;
        const auto* b = reinterpret_cast<const std::uint8_t*>(head->data());
        // PNG stores its sizes with the high byte first, width at bytes 16 to 19 and height at 20
        // to 23: 00 00 01 00 is 256.
        const std::uint32_t w = (std::uint32_t(b[16]) << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
        const std::uint32_t h = (std::uint32_t(b[20]) << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
        if (std::memcmp(b + 12, "IHDR", 4) != 0 || w == 0 || h == 0 || w > 2048 || h > 2048) return false;
    }
    return svg.find("&#") == std::string_view::npos || svg.find("data") == std::string_view::npos;
}

// No base file: librsvg then refuses every reference but data: URLs, so an
// SVG can read no file and reach no host. Entity declarations are refused
// outright: logos never need them and they are how expansion bombs work.
// So is a document whose references expand to more drawing than a logo has,
// since the library offers no way to stop a render once begun.
RsvgPtr parse_svg(std::string_view svg) {
    // The plain text tests run first, so the element count and the parser work on a document of
    // bounded size.
    if (svg.empty() || svg.size() > kMaxSvgBytes || svg.find("<!ENTITY") != std::string_view::npos ||
        !embedded_pictures_acceptable(svg))
        return nullptr;
    // A document whose elements can't be counted is refused like one that exceeds the limit.
    if (const auto drawn = svg_drawn_elements(svg, kMaxDrawnElements); !drawn || *drawn > kMaxDrawnElements)
        return nullptr;
    // The stream reads the caller's bytes without copying them, so svg must stay alive until the
    // synchronous load below has finished.
    GInputStream* stream = svg_lib().g_memory_input_stream_new_from_data(svg.data(), gssize(svg.size()), nullptr);
    GError* error = nullptr;
    RsvgHandle* handle =
        svg_lib().rsvg_handle_new_from_stream_sync(stream, nullptr, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
    svg_lib().g_object_unref(stream);
    // The reason for a failure is dropped; callers see a null handle and treat it like any refused
    // document.
    if (error) svg_lib().g_error_free(error);
    return RsvgPtr(handle);
}

// The artwork's size as the renderer reports it: width and height, else the view box.
bool svg_size(RsvgHandle* h, double& w, double& height) {
    if (svg_lib().rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &height) && w > 0 && height > 0) return true;
    gboolean has_w = false, has_h = false, has_box = false;
    RsvgLength lw{}, lh{};
    RsvgRectangle box{};
    svg_lib().rsvg_handle_get_intrinsic_dimensions(h, &has_w, &lw, &has_h, &lh, &has_box, &box);
    // No usable pixel size, so the view box gives the proportions.
    if (has_box && box.width > 0 && box.height > 0) {
        w = box.width;
        height = box.height;
        return true;
    }
    // Any equal pair would do: fit divides by the larger side, so an artwork of unknown size fills
    // a target square. Each way out leaves both sizes above zero, which fit relies on for its
    // division.
    w = height = 100.0;
    return true;
}

// Scales so that the longer side equals target and centres the result. For 50 by 25, a target of
// 100 and a side of 200, s is 2, the drawing is 100 by 50, x is 50 and y is 75.
void fit(double w, double h, double target, double& s, double& x, double& y, double side = kLogoSide) {
    s = target / std::max(w, h);
    x = (side - s * w) / 2.0;
    y = (side - s * h) / 2.0;
}

// Returns false just when parse_svg refuses the text, and then nothing has been drawn. The
// centring uses side, so it has to match the canvas; the default fits a default canvas.
bool draw_svg(CairoCanvas& canvas, std::string_view svg, double target, double side = kLogoSide) {
    RsvgPtr h = parse_svg(svg);
    if (!h) return false;
    double w = 0, height = 0;
    svg_size(h.get(), w, height);
    double s = 0, x = 0, y = 0;
    fit(w, height, target, s, x, y, side);
    const RsvgRectangle viewport{x, y, s * w, s * height};
    GError* error = nullptr;
    // A document that parses but cannot draw (a missing reference) leaves the canvas as it is.
    svg_lib().rsvg_handle_render_document(h.get(), canvas.cr, &viewport, &error);
    if (error) svg_lib().g_error_free(error);
    return true;
}

void fill_disc(CairoCanvas& canvas, std::uint32_t rgb) {
    // Cairo takes channels from 0 to 1, so 0xFF becomes 1.0.
    svg_lib().cairo_set_source_rgb(canvas.cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                                   (rgb & 0xFF) / 255.0);
    // Centre and radius are both half of kLogoSide, so the disc touches all four edges of a
    // default canvas.
    svg_lib().cairo_arc(canvas.cr, kLogoSide / 2.0, kLogoSide / 2.0, kLogoSide / 2.0, 0, 2 * M_PI);
    svg_lib().cairo_fill(canvas.cr);
}

// Expects premultiplied RGBA with width * height * 4 bytes, as decode_png_logo delivers; cairo's
// ARGB32 format is premultiplied as well.
void draw_raster(CairoCanvas& canvas, const data::LogoRaster& raster, double target) {
    cairo_surface_t* img =
        svg_lib().cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(raster.width), int(raster.height));
    // When the copy can't be created the canvas keeps what it has, such as the white disc.
    if (svg_lib().cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
        svg_lib().cairo_surface_destroy(img);
        return;
    }
    // Cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards,
    // or it may go on using stale contents.
    svg_lib().cairo_surface_flush(img);
    unsigned char* data = svg_lib().cairo_image_surface_get_data(img);
    // A cairo row may be longer than width * 4, so the target is addressed by stride while the
    // raster's rows are packed tightly.
    const int stride = svg_lib().cairo_image_surface_get_stride(img);
    for (std::uint32_t row = 0; row < raster.height; ++row)
        for (std::uint32_t col = 0; col < raster.width; ++col) {
            const std::uint8_t* p = raster.pixels.data() + (std::size_t(row) * raster.width + col) * 4;
            // Cairo wants each pixel as one native 32-bit number 0xAARRGGBB: the bytes 10 20 30 FF
            // in hex become 0xFF102030. Copying the number as a whole keeps the host's byte order
            // right.
            const std::uint32_t argb =
                (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
            std::memcpy(data + std::size_t(row) * stride + col * 4, &argb, 4);
        }
    svg_lib().cairo_surface_mark_dirty(img);
    double s = 0, x = 0, y = 0;
    fit(raster.width, raster.height, target, s, x, y);
    // The save and restore pair keeps the move and scale from affecting later drawing on this
    // canvas.
    svg_lib().cairo_save(canvas.cr);
    // Move first, then scale: x and y are in canvas pixels and would be multiplied by s the other
    // way round.
    svg_lib().cairo_translate(canvas.cr, x, y);
    svg_lib().cairo_scale(canvas.cr, s, s);
    // Set after the scaling, because cairo fixes a source to the coordinates in force when it is
    // set.
    svg_lib().cairo_set_source_surface(canvas.cr, img, 0, 0);
    // The filter belongs to the pattern made by the line before, so setting it earlier would
    // change the previous source.
    svg_lib().cairo_pattern_set_filter(svg_lib().cairo_get_source(canvas.cr), CAIRO_FILTER_BEST);
    // Confines the fill to the picture's own area, in the picture's pixels because of the scale.
    svg_lib().cairo_rectangle(canvas.cr, 0, 0, raster.width, raster.height);
    svg_lib().cairo_fill(canvas.cr);
    svg_lib().cairo_restore(canvas.cr);
    svg_lib().cairo_surface_destroy(img);
}

// Copies the canvas into tightly packed RGBA, leaving the colours premultiplied. Size and stride
// are read from the surface, so it works for any canvas.
data::LogoRaster canvas_pixels(CairoCanvas& canvas) {
    svg_lib().cairo_surface_flush(canvas.surface);
    const unsigned char* data = svg_lib().cairo_image_surface_get_data(canvas.surface);
    const int stride = svg_lib().cairo_image_surface_get_stride(canvas.surface);
    const int w = svg_lib().cairo_image_surface_get_width(canvas.surface),
              h = svg_lib().cairo_image_surface_get_height(canvas.surface);
    data::LogoRaster out{std::uint32_t(w), std::uint32_t(h), std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            std::uint32_t argb = 0;
            std::memcpy(&argb, data + std::size_t(row) * stride + col * 4, 4);
            std::uint8_t* p = out.pixels.data() + (std::size_t(row) * w + col) * 4;
            // The reverse of the packing in draw_raster: 0xFF102030 comes out as the bytes 10 20
            // 30 FF.
            p[0] = std::uint8_t(argb >> 16);
            p[1] = std::uint8_t(argb >> 8);
            p[2] = std::uint8_t(argb);
            p[3] = std::uint8_t(argb >> 24);
        }
    return out;
}

// One recolouring rule: every value after `marker`, up to an end character,
// becomes white unless it is "none" or a url(...) reference.
std::string recolour_rule(std::string_view text, std::string_view marker, std::string_view ends) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = text.find(marker, pos);
        if (at == std::string_view::npos) break;
        const std::size_t from = at + marker.size();
        // Copies the untouched text and the marker itself. Since the marker is not empty, the
        // position moves forward in every round and the loop ends.
        out.append(text.substr(pos, from - pos));
        std::size_t to = text.find_first_of(ends, from);
        // A value with no end character runs to the end of the text.
        if (to == std::string_view::npos) to = text.size();
        std::string_view value = text.substr(from, to - from);
        // Trimmed just for the test; a value that is kept goes out with its spaces.
        std::string_view trimmed = value;
        while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) trimmed.remove_prefix(1);
        while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.remove_suffix(1);
        // With the marker fill=" the value red becomes #FFFFFF, while none stays, since filling
        // such a shape would cover the drawing.
        if (trimmed == "none" || trimmed.starts_with("url(")) out.append(value);
        else out.append("#FFFFFF");
        // Stops at the end character and not behind it, so the next round copies it.
        pos = to;
    }
    out.append(text.substr(pos));
    return out;
}

cairo_status_t append_png_bytes(void* closure, const unsigned char* data, unsigned int length) {
    // Cairo may deliver the PNG in several pieces, so each one is appended.
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Draws into a transparent square with the longer side filling it: artwork of 2:1 at side 100
// covers 100 by 50 and starts at y 25.
std::optional<data::LogoRaster> rasterize_svg(std::string_view svg, int side) {
    // The limit keeps a canvas to 2048 * 2048 * 4 bytes, 16 MiB. The ready test has to come before
    // the canvas, whose constructor already calls the library.
    if (side <= 0 || side > 2048 || !svg_lib().ready) return std::nullopt;
    CairoCanvas canvas(side, side);
    if (svg_lib().cairo_surface_status(canvas.surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    if (!draw_svg(canvas, svg, side, side)) return std::nullopt;
    return canvas_pixels(canvas);
}

// The viewport is the whole picture, so the SVG's own aspect rules place the drawing and not fit.
std::optional<std::string> svg_to_png(std::string_view svg, int width, int height) {
    if (width <= 0 || height <= 0 || width > 2048 || height > 2048 || !svg_lib().ready) return std::nullopt;
    RsvgPtr h = parse_svg(svg);
    if (!h) return std::nullopt;
    CairoCanvas canvas(width, height);
    if (svg_lib().cairo_surface_status(canvas.surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    const RsvgRectangle viewport{0, 0, double(width), double(height)};
    GError* error = nullptr;
    svg_lib().rsvg_handle_render_document(h.get(), canvas.cr, &viewport, &error);
    // A failed render is not an error for the caller: the PNG then holds whatever was drawn up to
    // that point.
    if (error) svg_lib().g_error_free(error);
    svg_lib().cairo_surface_flush(canvas.surface);
    std::string png;
    if (svg_lib().cairo_surface_write_to_png_stream(canvas.surface, append_png_bytes, &png) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    return png;
}

std::string recolor_svg_logo(std::string_view svg) {
    // Attributes are recoloured first, style declarations after them. Each pass works on the
    // result of the one before, and white values just become white again.
    std::string s = recolour_rule(svg, "fill=\"", "\"");
    s = recolour_rule(s, "stroke=\"", "\"");
    // A stylesheet's last declaration may end at its "}" with no ";": the
    // value stops there too, or it would swallow the markup up to a quote.
    s = recolour_rule(s, "fill:", ";\"'}");
    s = recolour_rule(s, "stroke:", ";\"'}");
    // The replacement doesn't contain the searched word, so the loop ends; 12 is the length of
    // "currentColor".
    for (std::size_t at; (at = s.find("currentColor")) != std::string::npos;) s.replace(at, 12, "#FFFFFF");
    if (const std::size_t root = s.find("<svg "); root != std::string::npos) {
        const std::size_t tag_end = s.find('>', root);
        const std::string_view tag =
            std::string_view(s).substr(root, tag_end == std::string::npos ? std::string::npos : tag_end - root);
        // SVG fills with black unless told otherwise, so a white fill on the root reaches shapes
        // that name no colour. The leading space in the search keeps a longer attribute name
        // ending in "fill" from counting.
        if (tag.find(" fill=") == std::string_view::npos) s.replace(root, 5, "<svg fill=\"#FFFFFF\" ");
    }
    return s;
}

// Reads three or six hex digits after any number of "#" into 0xRRGGBB. "#f80" is doubled to
// "ff8800" and gives 0xFF8800.
std::optional<std::uint32_t> parse_brand_colour(std::string_view text) {
    while (text.starts_with('#')) text.remove_prefix(1);
    std::string digits(text);
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    std::string_view hex = digits;
    if (hex.starts_with('+')) hex.remove_prefix(1);
    // Eight hex digits are the most that fit in 32 bits, so the sum below can't overflow.
    if (hex.empty() || hex.size() > 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 16 +
                std::uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    if (digits.size() != 6) return std::nullopt;
    return value;
}

// Takes 0xRRGGBBAA, one byte further left than parse_brand_colour returns, and ignores the lowest
// byte. Hands the colour back when it is dark enough, otherwise none.
std::optional<std::uint32_t> keep_dark_color(std::optional<std::uint32_t> colour) {
    if (!colour) return std::nullopt;
    const float r = float((*colour >> 24) & 0xFF), g = float((*colour >> 16) & 0xFF), b = float((*colour >> 8) & 0xFF);
    // Green weighs most and blue least. Pure red gives 0.21 and is kept; yellow gives 0.2126 +
    // 0.7152 = 0.93 and is dropped.
    const float luma = (0.2126f * r + 0.7152f * g + 0.0722f * b) / 255.0f;
    if (luma < 0.82f) return colour;
    return std::nullopt;
}

std::optional<data::LogoRaster> decode_png_logo(std::span<const std::uint8_t> bytes) {
    media_detail::DecodeLimits limits;
    limits.max_side = 2048;
    limits.memory = 32u << 20;
    media_detail::RawPicture raw;
    if (media_detail::decode_png(bytes, limits, raw) != media_detail::DecodeFailure::None) return std::nullopt;
    // The loop here and draw_raster index by width and height, so a buffer of another size would
    // be read out of bounds.
    if (raw.rgba.size() != std::size_t(raw.width) * raw.height * 4) return std::nullopt;
    for (std::size_t i = 0; i < raw.rgba.size(); i += 4) {
        const unsigned a = raw.rgba[i + 3];
        // Premultiplies as cairo needs it. Adding 127 rounds to the nearest value: 201 at alpha
        // 128 becomes 101 where plain division gives 100. Alpha 255 leaves a colour unchanged.
        for (std::size_t c = 0; c < 3; ++c) raw.rgba[i + c] = std::uint8_t((raw.rgba[i + c] * a + 127) / 255);
    }
    return data::LogoRaster{raw.width, raw.height, std::move(raw.rgba)};
}

void clip_to_disc(std::span<std::uint8_t> rgba) {
    // A picture of any other size is left as it is.
    if (rgba.size() != std::size_t(kLogoSide) * kLogoSide * 4) return;
    const double centre = kLogoSide / 2.0;
    for (int y = 0; y < kLogoSide; ++y)
        for (int x = 0; x < kLogoSide; ++x) {
            // Measured from the middle of the pixel, hence the 0.5.
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            // A soft edge one pixel wide: k is 1 up to half a pixel inside the rim, 0.5 on it and
            // 0 from half a pixel outside.
            const double k = std::clamp(centre - d + 0.5, 0.0, 1.0);
            if (k >= 1.0) continue;
            std::uint8_t* p = rgba.data() + (std::size_t(y) * kLogoSide + x) * 4;
            // All four channels shrink together because the colours are premultiplied; lowering
            // alpha alone would leave colours larger than their alpha.
            for (int c = 0; c < 4; ++c) p[c] = std::uint8_t(p[c] * k);
        }
}

std::optional<data::LogoRaster> render_logo_document(std::string_view document) {
    if (!svg_lib().ready) return std::nullopt;
    std::string text;
    text.reserve(document.size());
    // Drops a carriage return just before a line feed, so the header lines compare equal whichever
    // line ending was used; a lone one stays.
    for (std::size_t i = 0; i < document.size(); ++i)
        if (!(document[i] == '\r' && i + 1 < document.size() && document[i + 1] == '\n')) text.push_back(document[i]);
    const std::size_t nl = text.find('\n');
    if (nl == std::string::npos) return std::nullopt;
    const std::string_view kind = std::string_view(text).substr(0, nl);
    const std::string_view rest = std::string_view(text).substr(nl + 1);
    CairoCanvas canvas;
    if (svg_lib().cairo_surface_status(canvas.surface) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    bool clip = false;
    if (kind == "coin" || kind == "square") {
        if (!draw_svg(canvas, rest, kLogoSide)) return std::nullopt;
        // Both kinds fill the canvas; a "coin" keeps its own outline, a "square" has its corners
        // cut off.
        clip = kind == "square";
    } else if (kind == "mark") {
        const std::size_t a = rest.find('\n');
        // A missing first line break carries over into b, so one test covers both.
        const std::size_t b = a == std::string_view::npos ? a : rest.find('\n', a + 1);
        if (b == std::string_view::npos) return std::nullopt;
        // After the kind come the colour line, the variant line and then the SVG: #224466, mono
        // and the artwork.
        const std::string_view colour = rest.substr(0, a), variant = rest.substr(a + 1, b - a - 1);
        const std::string_view svg = rest.substr(b + 1);
        if (variant == "mono") {
            std::uint32_t disc = kMonoFallbackDisc;
            if (const auto rgb = parse_brand_colour(colour))
                if (keep_dark_color((*rgb << 8) | 0xFF)) disc = *rgb;
            fill_disc(canvas, disc);
            if (!draw_svg(canvas, recolor_svg_logo(svg), 0.54 * kLogoSide)) return std::nullopt;
        } else {
            fill_disc(canvas, kDiscWhite);
            if (!draw_svg(canvas, svg, 0.6 * kLogoSide)) return std::nullopt;
        }
    } else if (kind == "image") {
        const std::size_t a = rest.find('\n');
        if (a == std::string_view::npos) return std::nullopt;
        const std::string_view style = rest.substr(0, a);
        std::string_view payload = rest.substr(a + 1);
        while (!payload.empty() && std::isspace(static_cast<unsigned char>(payload.front()))) payload.remove_prefix(1);
        while (!payload.empty() && std::isspace(static_cast<unsigned char>(payload.back()))) payload.remove_suffix(1);
        const auto bytes = base::decode_base64(payload);
        // Text that isn't valid base64 gives no logo at all, not an empty disc.
        if (!bytes) return std::nullopt;
        const auto raster =
            decode_png_logo(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        if (!raster) return std::nullopt;
        double target = kLogoSide;
        if (style != "fill") {
            fill_disc(canvas, kDiscWhite);
            // Half the diagonal of a square at 0.72 is 0.72 * 0.707 = 0.509 of the side, just over
            // the disc's radius of 0.5, so the outermost corners are trimmed by the clip.
            target = 0.72 * kLogoSide;
        }
        draw_raster(canvas, *raster, target);
        clip = true;
    } else {
        return std::nullopt;
    }
    data::LogoRaster out = canvas_pixels(canvas);
    // Clipping works on the copied pixels, after all drawing is done.
    if (clip) clip_to_disc(out.pixels);
    return out;
}

}  // namespace orv::app

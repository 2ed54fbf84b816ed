// The loader's steps without its texts: size, signature, decoding, then the
// picture turned upright and premultiplied.
#include "app/pictures/picture_codecs.hpp"

#include <array>
#include <cstring>

namespace orv::app::media_detail {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::array<std::uint8_t, 3> kJpegSignature{0xFF, 0xD8, 0xFF};

template <std::size_t N>
bool starts_with_bytes(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& head) {
    // The length is compared first, so memcmp never reads beyond a file shorter than the
    // signature, an empty one included.
    return bytes.size() >= N && std::memcmp(bytes.data(), head.data(), N) == 0;
}

// Source pixel (x, y) of a w x h picture lands at the returned place of the
// upright picture, for the eight EXIF orientations.
struct Placed {
    std::uint32_t x, y;
};
// w and h are the source's size, not the result's. Cases 5 to 8 swap the axes, so their x stays
// below h and their y below w: in a 3 x 2 picture with orientation 6, (0, 0) lands at (1, 0) and
// (2, 1) at (0, 2).
Placed place_upright(int orientation, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    switch (orientation) {
        case 2: return {w - 1 - x, y};
        case 3: return {w - 1 - x, h - 1 - y};
        case 4: return {x, h - 1 - y};
        case 5: return {y, x};
        case 6: return {h - 1 - y, x};
        case 7: return {h - 1 - y, w - 1 - x};
        case 8: return {y, w - 1 - x};
        default: return {x, y};
    }
}

void upright_premultiplied(RawPicture& raw, DecodedPicture& out) {
    const std::uint32_t w = raw.width, h = raw.height;
    const bool in_place = raw.orientation < 2 || raw.orientation > 8;
    const bool quarter = raw.orientation >= 5 && raw.orientation <= 8;
    out.width = quarter ? h : w;
    out.height = quarter ? w : h;
    // A picture that needs no turning gives its buffer away and is premultiplied where it lies, so
    // raw.rgba must not be read after this. Turning needs a second buffer of the same size, as a
    // pixel's new place may hold one not yet read.
    if (in_place) out.pixels = std::move(raw.rgba);
    else out.pixels.resize(raw.rgba.size());
    const std::vector<std::uint8_t>& from = in_place ? out.pixels : raw.rgba;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t* src = &from[(std::size_t(y) * w + x) * 4];
            const Placed at = in_place ? Placed{x, y} : place_upright(raw.orientation, x, y, w, h);
            std::uint8_t* dst = &out.pixels[(std::size_t(at.y) * out.width + at.x) * 4];
            const unsigned a = src[3];
            // Rounded to the nearest: 255 is odd, so no value lies half-way.
            const auto r = std::uint8_t((src[0] * a + 127) / 255);
            const auto g = std::uint8_t((src[1] * a + 127) / 255);
            const auto b = std::uint8_t((src[2] * a + 127) / 255);
            dst[0] = r;
            dst[1] = g;
            dst[2] = b;
            dst[3] = std::uint8_t(a);
        }
    }
}

}  // namespace

DecodeFailure decode_chart_picture(std::span<const std::uint8_t> bytes, DecodedPicture& out) {
    const DecodeLimits limits;
    if (bytes.size() > limits.max_file) return DecodeFailure::TooLarge;
    RawPicture raw;
    // This stays the answer when neither signature matches. A decoder's failure returns before out
    // is touched, so only a finished picture reaches it.
    DecodeFailure failure = DecodeFailure::NotAPicture;
    if (starts_with_bytes(bytes, kPngSignature)) failure = decode_png(bytes, limits, raw);
    else if (starts_with_bytes(bytes, kJpegSignature)) failure = decode_jpeg(bytes, limits, raw);
    if (failure != DecodeFailure::None) return failure;
    upright_premultiplied(raw, out);
    return DecodeFailure::None;
}

}  // namespace orv::app::media_detail

// The PNG and JPEG readers behind the chart picture loader. Each checks the
// size before it decodes any pixel and keeps its memory under a budget.
#pragma once

#include "app/pictures/decoded_picture.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orv::app::media_detail {

// Plain results rather than std::expected: the fuzzer builds these files
// with a clang whose standard library has no std::expected.
enum class DecodeFailure : std::uint8_t { None, Limit, Damaged, TooLarge, NotAPicture };

// Straight (not premultiplied) 8-bit RGBA as stored, with the orientation
// that the file's EXIF data records (1 to 8; 1 when none or unreadable).
struct RawPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    int orientation = 1;
};

struct DecodeLimits {
    std::size_t max_file = 2'097'152;
    std::uint32_t max_side = 2000;
    std::size_t memory = 67'108'864;
};

DecodeFailure decode_png(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, RawPicture& out);
DecodeFailure decode_jpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, RawPicture& out);

// The whole loader without its texts: size, signature, decoding, orientation
// and premultiplying. `out` is only meaningful on None.
DecodeFailure decode_chart_picture(std::span<const std::uint8_t> bytes, DecodedPicture& out);

// The orientation tag of an EXIF block (the TIFF structure that follows
// "Exif\0\0"); 1 when it is missing, out of range or the block is damaged.
int exif_orientation(std::span<const std::uint8_t> tiff);

}  // namespace orv::app::media_detail

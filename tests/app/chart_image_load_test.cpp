/*
 * Checks the path from the raw bytes of a PNG or JPEG file to upright, premultiplied RGBA pixels,
 * and the refusal given when that path stops. Most cases go through load_chart_image, which
 * returns either the picture or one of a few fixed messages, with inputs read from fixture files
 * or encoded on the spot. The limits on file size, side length and decoding memory are probed
 * close to their edges. Two tests call the inner decoder and the orientation reader directly,
 * because the memory budget and the raw metadata bytes cannot be set from outside.
 */
#include "app/pictures/chart_image_load.hpp"
#include "app/pictures/picture_codecs.hpp"
#include "app/window/png.hpp"
#include "tests/support/file_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orv::app {
namespace {

std::string image_fixture(const char* name) {
    return test::read_all(std::filesystem::path(ORV_FIXTURES) / "images" / name);
}

// Every byte is 255, so the content is plain and the encoded file stays small even at 2000 x 2000;
// the tests that use it care about dimensions alone.
std::string encoded_png(int width, int height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(std::size_t(width) * height * 4, 255);
    const std::vector<std::uint8_t> bytes = encode_png(image);
    return std::string(bytes.begin(), bytes.end());
}

struct RefusedCase {
    const char* file;
    std::string_view message;
};

// The message tells how far the bytes got: no known signature, a signature but no usable picture,
// or a header announcing too much. A header with huge dimensions must be refused as too large, not
// as undecodable.
TEST(ChartImageLoad, HostileAndWrongFilesGiveTheirSentenceAndNeverAPicture) {
    const RefusedCase cases[] = {
        {"empty.png", kImageWrongFormat},
        {"gif_named.png", kImageWrongFormat},
        {"png_signature_only.png", kImageUndecodable},
        {"truncated.png", kImageUndecodable},
        {"bad_crc.png", kImageUndecodable},
        {"zero_width.png", kImageUndecodable},
        {"huge_dimensions.png", kImageTooManyPixels},
        {"wide.png", kImageTooManyPixels},
        {"tall.png", kImageTooManyPixels},
        {"signature_only.jpg", kImageUndecodable},
        {"truncated.jpg", kImageUndecodable},
        {"huge_dimensions.jpg", kImageTooManyPixels},
        {"wide.jpg", kImageTooManyPixels},
    };
    for (const RefusedCase& c : cases) {
        const std::string bytes = image_fixture(c.file);
        // Empty bytes earn the same message that gif_named.png expects, so without this check an
        // empty read of that fixture would pass unnoticed.
        if (std::string_view(c.file) != "empty.png") {
            ASSERT_FALSE(bytes.empty()) << c.file;
        }
        const auto got = load_chart_image(bytes);
        ASSERT_FALSE(got) << c.file;
        EXPECT_EQ(got.error(), c.message) << c.file;
    }
}

struct PixelCase {
    const char* file;
    std::uint32_t width, height;
    std::vector<std::uint8_t> first_pixels;  // premultiplied RGBA from the top-left, row by row
    int tolerance;                           // JPEG is lossy
};

// Colour channels are scaled by alpha, so full green at alpha 128 is stored as 0, 128, 0, 128 and
// a clear pixel as four zeros. Damaged metadata does not cost the user the picture: the exif_bad
// files still load, in their stored orientation.
TEST(ChartImageLoad, EveryLayoutBecomesUprightPremultipliedRgba) {
    const PixelCase cases[] = {
        {"rgba8.png", 3, 2, {255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 0, 0}, 0},
        {"rgba16.png", 2, 1, {0, 0, 0, 0, 255, 128, 0, 255}, 0},
        {"grey.png", 2, 1, {0, 0, 0, 255, 200, 200, 200, 255}, 0},
        {"palette.png", 2, 1, {255, 0, 0, 255, 0, 0, 0, 0}, 0},
        // Stored 2 x 1 (red, blue) and turned 90 degrees clockwise: 1 x 2, red on top.
        {"exif_rot90.png", 1, 2, {255, 0, 0, 255, 0, 0, 255, 255}, 0},
        {"exif_bad.png", 2, 1, {0, 0, 0, 255, 200, 200, 200, 255}, 0},
        {"text_bomb.png", 2, 1, {0, 0, 0, 255, 200, 200, 200, 255}, 0},
        {"rgb.jpg", 4, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}, 40},
        // Stored 4 x 2 with the colours on the top row; turned: 2 x 4, colours in the right column.
        {"exif_rot90.jpg", 2, 4, {0, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255, 0, 255, 0, 255}, 40},
        {"exif_bad_offset.jpg", 4, 2, {255, 0, 0, 255}, 40},
        {"exif_bad_count.jpg", 4, 2, {255, 0, 0, 255}, 40},
        {"exif_bad_value.jpg", 4, 2, {255, 0, 0, 255}, 40},
        {"grey.jpg", 2, 1, {0, 0, 0, 255, 255, 255, 255, 255}, 8},
        {"cmyk.jpg", 2, 1, {255, 255, 255, 255, 0, 0, 0, 255}, 8},
    };
    for (const PixelCase& c : cases) {
        const auto got = load_chart_image(image_fixture(c.file));
        ASSERT_TRUE(got) << c.file << ": " << got.error();
        EXPECT_EQ(got->width, c.width) << c.file;
        EXPECT_EQ(got->height, c.height) << c.file;
        ASSERT_EQ(got->pixels.size(), std::size_t(c.width) * c.height * 4) << c.file;
        // Compares just the bytes listed, which may be fewer than the picture has: rgba8.png lists
        // three of its six pixels, and the size check above covers the rest. The tolerance is per
        // channel, up to 40 for small coloured JPEGs.
        for (std::size_t i = 0; i < c.first_pixels.size(); ++i)
            EXPECT_LE(std::abs(int(got->pixels[i]) - int(c.first_pixels[i])), c.tolerance) << c.file << " byte " << i;
    }
}

TEST(ChartImageLoad, TheSignatureDecidesNotTheName) {
    // A PNG whose name says JPEG is still a PNG; the decoder never sees names.
    const std::string png = image_fixture("grey.png");
    ASSERT_TRUE(load_chart_image(png));
    // A progressive JPEG stores its picture in several scans and so takes another route through
    // the decoder than a baseline file.
    const auto progressive = load_chart_image(image_fixture("progressive.jpg"));
    ASSERT_TRUE(progressive);
    EXPECT_EQ(progressive->width, 64u);
}

TEST(ChartImageLoad, TheFileSizeLimitIsInclusive) {
    std::string exact = image_fixture("grey.png");
    exact.resize(kChartImageMaxBytes, '\0');  // bytes after the end chunk are never read
    EXPECT_TRUE(load_chart_image(exact));
    // One byte beyond the limit is refused for its size, although the picture at the front is the
    // same one just accepted.
    std::string over = exact + '\0';
    const auto refused = load_chart_image(over);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kImageTooLargeFile);
}

TEST(ChartImageLoad, TwoThousandPixelsAreAcceptedAndOneMoreIsNot) {
    const auto square = load_chart_image(encoded_png(2000, 2000));
    ASSERT_TRUE(square);
    EXPECT_EQ(square->width, 2000u);
    EXPECT_EQ(square->pixels.size(), 2000u * 2000u * 4u);
    // The limit applies to each side, not to the area: 2001 x 10 is 20,010 pixels, far below the
    // 4,000,000 accepted above, and is still refused.
    for (const auto& [w, h] : {std::pair{2001, 10}, std::pair{10, 2001}}) {
        const auto refused = load_chart_image(encoded_png(w, h));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), kImageTooManyPixels);
    }
}

TEST(ChartImageLoad, TheDecodingBudgetCountsTheLibrarysOwnMemory) {
    // With room for the rows but almost none left for libpng, the refusal is a limit.
    const std::string png = image_fixture("grey.png");
    // The span borrows the string's storage, so png has to stay alive and unchanged through both
    // decodes.
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
    media_detail::RawPicture out;
    // The last number is the memory budget, here 80 bytes; the same file passes below with 1 MiB.
    // Running out has to be reported as a limit, not as a damaged file.
    EXPECT_EQ(media_detail::decode_png(bytes, {kChartImageMaxBytes, 2000, 2 * 8 + 64}, out),
              media_detail::DecodeFailure::Limit);
    EXPECT_EQ(media_detail::decode_png(bytes, {kChartImageMaxBytes, 2000, 1 << 20}, out),
              media_detail::DecodeFailure::None);
}

struct OrientationCase {
    std::vector<std::uint8_t> tiff;
    int expected;
};

// A block is a byte-order mark, 42, the offset of the directory, an entry count and 12-byte
// entries; tag 0x0112 holds the orientation. Anything unreadable yields 1, which means upright.
// The offset 0xFFFFFFF8 matters because adding 8 to it in 32 bits wraps to 0 and would pass a
// careless bounds check.
TEST(ChartImageLoad, ExifOrientationReadsOnlyWhatTheBlockHolds) {
    const OrientationCase cases[] = {
        {{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 8, 0, 0}, 8},
        {{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0}, 3},
        {{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 1},  // 0 is no orientation
        {{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 4, 0, 1, 0, 0, 0, 6, 0, 0, 0}, 1},  // not a SHORT
        {{'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF, 0x12, 0x01}, 1},                          // count runs past the end
        {{'I', 'I', 42, 0, 0xF8, 0xFF, 0xFF, 0xFF}, 1},                                      // offset near 2^32
        {{'X', 'X', 42, 0, 8, 0, 0, 0}, 1},
        {{}, 1},
    };
    for (const OrientationCase& c : cases) EXPECT_EQ(media_detail::exif_orientation(c.tiff), c.expected);
}

}  // namespace
}  // namespace orv::app

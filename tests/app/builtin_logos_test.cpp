/*
 * Checks that the built-in logos can be found by key, drawn to pixels in the expected colours, and
 * refused for unknown keys or unusable sizes. A key goes to builtin_logo, which gives a document;
 * render_logo_document turns that into a raster, and pixel() samples it. The counts and colours
 * are written out here, so a change to the built-in artwork has to be matched in these tables. The
 * AppLogo tests cover the app's own picture and the moment its texture is made.
 */
#include "app/logos/app_logo.hpp"
#include "app/logos/builtin_logos.hpp"
#include "app/logos/logo_render.hpp"
#include "app/window/window.hpp"
#include "data/logos/builtin_marks.hpp"
#include "data/logos/logo_workers.hpp"

#include <gtest/gtest.h>

#include "tests/app/logo_pixels.hpp"

#include <set>

namespace orv::app {
namespace {

using Px = logo_test::Pixel;

// Gives red, green, blue and alpha as ints, with (0, 0) in the top left corner.
Px pixel(const data::LogoRaster& img, int x, int y) { return logo_test::at(img, x, y); }
// The tolerance leaves room for rounding and edge smoothing in the renderer, so colours need not
// match to the last bit.
bool close_to(Px a, Px b, int tolerance = 8) { return logo_test::near(a, b, tolerance); }

// Splits a 0xRRGGBB number into channels: 0xF40009 becomes {244, 0, 9, 255}.
Px opaque(std::uint32_t rgb) { return {int(rgb >> 16), int((rgb >> 8) & 255), int(rgb & 255), 255}; }

std::size_t count_with_prefix(const std::vector<std::string>& keys, std::string_view prefix) {
    return std::size_t(
        std::count_if(keys.begin(), keys.end(), [&](const std::string& k) { return k.starts_with(prefix); }));
}

TEST(BuiltinLogos, SetsHoldEveryListedKeyOnce) {
    const auto marks = data::builtin_mark_keys();
    // The four prefix counts below add up to this total, 101 + 34 + 23 + 45 = 203, so a mark under
    // some other prefix would break the sums.
    EXPECT_EQ(marks.size(), 203u);
    EXPECT_EQ(std::set<std::string>(marks.begin(), marks.end()).size(), marks.size());
    EXPECT_EQ(count_with_prefix(marks, "coin-"), 101u);
    EXPECT_EQ(count_with_prefix(marks, "co-nasdaq-"), 34u);
    EXPECT_EQ(count_with_prefix(marks, "co-nse-"), 23u);
    EXPECT_EQ(count_with_prefix(marks, "co-nyse-"), 45u);
    int mono = 0, plain = 0;
    for (const auto& k : marks) {
        // Coin marks are left out of the variant count, so the two tallies are about company marks
        // alone.
        if (k.starts_with("coin-")) continue;
        const auto doc = data::builtin_mark_document(k);
        ASSERT_TRUE(doc) << k;
        ASSERT_TRUE(doc->starts_with("mark\n")) << k;
        // Skips the five characters of "mark\n". The next line is passed over as well, and the
        // variant is read from the third.
        const std::string_view rest = std::string_view(*doc).substr(5);
        // Seven characters are just enough for "default". For "mono" the newline is compared too,
        // so a longer word that starts the same way is not counted.
        const std::string_view variant = rest.substr(rest.find('\n') + 1, 7);
        if (variant.starts_with("mono\n")) ++mono;
        else if (variant.starts_with("default")) ++plain;
    }
    // 78 + 24 = 102, which is also 34 + 23 + 45, so each company mark is one of these two
    // variants.
    EXPECT_EQ(mono, 78);
    EXPECT_EQ(plain, 24);
    EXPECT_EQ(builtin_picture_keys().size(), 27u);
    EXPECT_EQ(data::builtin_commodity_keywords().size(), 18u);
}

TEST(BuiltinLogos, EveryBuiltInDocumentRenders) {
    std::vector<std::string> keys = data::builtin_mark_keys();
    for (const auto& k : builtin_picture_keys()) keys.push_back(k);
    // The keyword list holds bare words, so the prefix that makes them logo keys is added here.
    for (const auto& w : data::builtin_commodity_keywords()) keys.push_back("cmdty-" + w);
    for (const auto& key : keys) {
        const auto doc = builtin_logo(key);
        ASSERT_TRUE(doc) << key;
        const auto img = render_logo_document(*doc);
        ASSERT_TRUE(img) << key;
        // Cut or drawn to a disc: the corners stay clear and the top of the disc is covered.
        EXPECT_EQ(pixel(*img, 0, 0)[3], 0) << key;
        EXPECT_EQ(pixel(*img, 48, 3)[3], 255) << key;
    }
}

struct MarkPixelCase {
    std::string key;
    int x, y;
    Px want;
};

TEST(BuiltinLogos, MarksDrawInTheirColours) {
    // Points at (48, 4) lie just inside the top of the disc, above the artwork, and so read the
    // background colour. The other points test the artwork itself or the cut corner.
    const MarkPixelCase cases[] = {
        {"co-nyse-ko", 48, 4, opaque(0xF40009)},      // mono mark: the brand disc
        {"co-nasdaq-msft", 48, 4, opaque(0xFFFFFF)},  // default mark: a white disc
        {"coin-btc", 48, 4, opaque(0xF7931A)},        // coin: its colour to the edge
        {"coin-btc", 95, 95, {0, 0, 0, 0}},           // and cut round
        {"cmdty-gold", 48, 4, opaque(0x6B4F00)},      // pictogram background
        {"cmdty-gold", 48, 60, opaque(0xF2C94C)},     // the ingot's lower body
        {"co-nse-abb", 48, 4, opaque(0xFFFFFF)},      // picture: a white disc...
        {"co-nse-abb", 18, 48, opaque(0xE4002B)},     // ...holding the name plate
        {"flag-fr", 10, 48, opaque(0x0055A4)},
    };
    for (const auto& c : cases) {
        const auto doc = builtin_logo(c.key);
        ASSERT_TRUE(doc) << c.key;
        const auto img = render_logo_document(*doc);
        ASSERT_TRUE(img) << c.key;
        const Px got = pixel(*img, c.x, c.y);
        EXPECT_TRUE(close_to(got, c.want)) << c.key << " at " << c.x << "," << c.y << ": " << got[0] << " " << got[1]
                                           << " " << got[2] << " " << got[3];
    }
}

TEST(BuiltinLogos, MonoMarkLetterIsWhite) {
    // Whatever colour the artwork names, a mono mark's strokes come out white.
    const auto img = render_logo_document(*builtin_logo("co-nyse-ko"));
    ASSERT_TRUE(img);
    int white = 0;
    // Scans the middle row away from the disc's rim. The disc is 0xF40009, far from white, so the
    // white pixels can only come from the letter's strokes.
    for (int x = 20; x < 76; ++x)
        if (close_to(pixel(*img, x, 48), opaque(0xFFFFFF), 10)) ++white;
    EXPECT_GE(white, 3);
}

TEST(BuiltinLogos, LookupsMissUnknownKeys) {
    // Near misses matter most here: a bare prefix, an unknown name after a good prefix, and a good
    // key with more text behind it. A key has to match as a whole.
    for (std::string_view key : {"co-nse-unknown", "coin-", "coin-zzz", "cmdty-", "cmdty-lumber", "co-nyse-", "flag-xx",
                                 "", "mark", "co-nse-abb/../x"})
        EXPECT_FALSE(builtin_logo(key)) << key;
}

TEST(BuiltinLogos, BseKeysUseTheNseArtwork) {
    // The lookup is passed in as a function, and the "co-bse-" key is answered with what that
    // function gives for the "co-nse-" key of the same name.
    const auto bse = data::builtin_logo_document(builtin_logo, "co-bse-reliance");
    ASSERT_TRUE(bse);
    EXPECT_EQ(*bse, *builtin_logo("co-nse-reliance"));
    EXPECT_TRUE(data::builtin_logo_document(builtin_logo, "co-bse-abb"));
    EXPECT_FALSE(data::builtin_logo_document(builtin_logo, "co-bse-nothing"));
}

TEST(BuiltinLogos, StrokeLabelsDrawOnlyTheirAlphabet) {
    // None of these characters has a glyph, so the result is an empty string and not an empty path
    // element.
    EXPECT_EQ(data::stroke_label_svg("<&\"'>", 0, 0, 10, "#000", 1), "");
    EXPECT_EQ(data::stroke_label_width("", 10, 1), 0.0);
    const std::string two = data::stroke_label_svg("a&b", 0, 0, 14, "#000", 2);
    EXPECT_EQ(two.find('&'), std::string::npos);
    // The first and last match differ only if there are at least two paths. With no path at all
    // both searches give npos, and the check fails as it should.
    EXPECT_NE(two.find("<path"), two.rfind("<path"));  // two glyphs
    EXPECT_GT(data::stroke_label_width("ab", 14, 2), data::stroke_label_width("a", 14, 2));
}

TEST(BuiltinLogos, PictureSizesAreBounded) {
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"><rect width="4" height="4"/></svg>)";
    // A zero, negative or very large side and text that is no SVG all end in an empty result, so
    // callers have to test it before use.
    EXPECT_FALSE(svg_to_png(svg, 0, 10));
    EXPECT_FALSE(svg_to_png(svg, 100000, 10));
    EXPECT_FALSE(svg_to_png("not svg", 10, 10));
    EXPECT_FALSE(rasterize_svg(svg, -1));
    EXPECT_FALSE(rasterize_svg(svg, 1 << 20));
    const auto png = svg_to_png(svg, 8, 8);
    ASSERT_TRUE(png);
    // The escape ends after 89 because P is not a hex digit, which leaves the byte 0x89 followed
    // by "PNG", the start of a PNG file.
    EXPECT_TRUE(png->starts_with("\x89PNG"));
}

TEST(AppLogo, DrawsTheTileAndTheWarmLine) {
    const LogoPicture pic = app_logo_picture(kAppLogoTextureSide);
    ASSERT_EQ(pic.width, 192u);
    // Four bytes a pixel with no padding between the rows.
    ASSERT_EQ(pic.pixels.size(), 192u * 192u * 4u);
    EXPECT_EQ(pixel(pic, 2, 2)[3], 0);    // outside the inset tile
    const Px tile = pixel(pic, 30, 160);  // lower left of the tile, below the line
    EXPECT_EQ(tile[3], 255);
    EXPECT_LT(tile[0], 80);
    const Px line = pixel(pic, 54, 99);  // on the first leg of the price line
    EXPECT_EQ(line[3], 255);
    EXPECT_GT(line[0], 200);
    EXPECT_GT(line[0], line[2] + 40);  // warm: red well above blue
    EXPECT_NE(app_logo_svg().find("<title>Orvantis</title>"), std::string_view::npos);
}

TEST(AppLogo, TextureIsMadeOnceAfterTheFirstAsk) {
    // Hands out 1, 2, 3 and so on as texture ids, so the first one already differs from 0, the
    // value that stands for no texture in the checks below.
    struct CountingTextures final : TextureStore {
        int made = 0;
        std::uint64_t create(int, int, const std::uint8_t*) override { return std::uint64_t(++made); }
        void release(std::uint64_t) override {}
    } textures;
    LogoState logos;
    make_app_logo_texture(logos, &textures);
    EXPECT_EQ(textures.made, 0);  // nobody asked yet
    // This call returns nothing yet but counts as the first ask. Without it the two calls that
    // follow would make no texture.
    EXPECT_FALSE(render_app_logo(logos));
    make_app_logo_texture(logos, &textures);
    make_app_logo_texture(logos, &textures);
    EXPECT_EQ(textures.made, 1);
    EXPECT_EQ(render_app_logo(logos), render_app_logo(logos));
    EXPECT_TRUE(render_app_logo(logos));
}

}  // namespace
}  // namespace orv::app

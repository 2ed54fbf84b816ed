/*
 * Logo documents are built as strings and drawn with render_logo_document, then single pixels of
 * the 96 x 96 result are compared with the expected colours. A document starts with a line naming
 * its kind, which decides how the rest is read and whether a disc is laid under the picture.
 * Further tests call the parts directly: the count of drawn elements that bounds the work, the
 * colour parser, the recolouring of marks and the PNG decoder. The count matters most for
 * documents that are small as text but large as drawings, since these have to be refused before
 * the SVG library gets them.
 */
#include "app/logos/logo_render.hpp"
#include "app/logos/svg_work.hpp"

#include "app/window/png.hpp"
#include "data/logos/builtin_flags.hpp"
#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/logo_pixels.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/test_server.hpp"

namespace orv::app {
namespace {

using logo_test::at;
using logo_test::near;
using logo_test::Pixel;

// A one-colour PNG as base64 text, ready for an image document or a data URL; the colour is given
// with straight, not premultiplied, alpha.
std::string png_base64(int w, int h, std::array<std::uint8_t, 4> rgba) {
    RgbaImage img{w, h, {}};
    for (int i = 0; i < w * h; ++i) img.pixels.insert(img.pixels.end(), rgba.begin(), rgba.end());
    const std::vector<std::uint8_t> bytes = encode_png(img);
    return base::encode_base64(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A point in the 96 x 96 result, counted from the top left, and the colour expected there.
struct Probe {
    int x, y;
    Pixel want;
};
struct RenderCase {
    std::string name;
    std::string document;
    std::vector<Probe> probes;
};

constexpr Pixel kClear{0, 0, 0, 0};
constexpr Pixel kWhite{255, 255, 255, 255};
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kDarkDisc{0x1E, 0x22, 0x2D, 255};

// Probes sit a few pixels to either side of an edge, so a wrong scale or offset shows. The
// round-cap case draws 24 units on 96 pixels, 4 pixels a unit: the line runs from x = 24 to 72 and
// its caps add half the 24 pixel stroke, reaching x = 12. So 17 is red and 10 is clear. The 100 x
// 120 mark becomes 48 x 57.6 pixels, from x = 24 to 72 and from y = 19.2 to 76.8, which puts (30,
// 48) inside it and (20, 48) and (48, 17) on the white disc.
TEST(LogoRender, SamplesDrawWhereTheyShould) {
    const std::string red_png = png_base64(2, 2, {255, 0, 0, 255});
    const RenderCase cases[] = {
        {"square fills and is cut to a disc",
         "square\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><rect width=\"24\" height=\"24\" "
         "fill=\"red\"/></svg>",
         {{48, 48, kRed}, {0, 0, kClear}, {95, 95, kClear}, {48, 1, kRed}}},
        {"coin is drawn whole",
         "coin\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\"><circle cx=\"16\" cy=\"16\" "
         "r=\"16\" fill=\"#0000FF\"/></svg>",
         {{48, 48, {0, 0, 255, 255}}, {1, 1, kClear}}},
        {"mono mark with a light colour gets the dark disc",
         "mark\nfff\nmono\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect width=\"10\" "
         "height=\"10\" fill=\"#000\"/></svg>",
         {{48, 48, kWhite}, {48, 12, kDarkDisc}, {0, 0, kClear}}},
        {"mono mark with a dark colour keeps it",
         "mark\n#971A4D\nmono\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><path d=\"M0 "
         "0H10V10H0z\"/></svg>",
         {{48, 48, kWhite}, {48, 12, {0x97, 0x1A, 0x4D, 255}}}},
        {"default mark keeps its colours on a white disc, 57.6 px tall",
         "mark\n\ndefault\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"120\"><rect width=\"100\" "
         "height=\"120\" fill=\"#00FF00\"/></svg>",
         {{48, 48, {0, 255, 0, 255}}, {30, 48, {0, 255, 0, 255}}, {20, 48, kWhite}, {48, 17, kWhite}}},
        {"gradient runs from red to blue",
         "coin\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><defs><linearGradient id=\"g\">"
         "<stop offset=\"0\" stop-color=\"#FF0000\"/><stop offset=\"1\" "
         "stop-color=\"#0000FF\"/></linearGradient></defs>"
         "<rect width=\"10\" height=\"10\" fill=\"url(#g)\"/></svg>",
         {{2, 48, {250, 0, 5, 255}}, {93, 48, {5, 0, 250, 255}}}},
        {"round caps reach past the line's end",
         "coin\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M6 12H18\" "
         "stroke=\"#FF0000\" "
         "stroke-width=\"6\" stroke-linecap=\"round\"/></svg>",
         {{48, 48, kRed}, {17, 48, kRed}, {10, 48, kClear}}},
        {"data-URL images are decoded",
         "coin\n<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 "
         "10 10\">"
         "<image width=\"10\" height=\"10\" xlink:href=\"data:image/png;base64," +
             red_png + "\"/></svg>",
         {{48, 48, kRed}}},
        {"image of style mark: white disc, picture centred",
         "image\nmark\n" + png_base64(200, 100, {255, 0, 0, 255}),
         {{48, 48, kRed}, {48, 20, kWhite}, {0, 0, kClear}, {16, 48, kRed}, {10, 48, kWhite}}},
        {"image of style fill: no disc",
         "image\nfill\n" + png_base64(200, 100, {255, 0, 0, 255}),
         {{48, 48, kRed}, {48, 20, kClear}, {3, 48, kRed}}},
        {"Windows line ends read the same",
         "square\r\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">\r\n<rect width=\"24\" "
         "height=\"24\" fill=\"red\"/></svg>",
         {{48, 48, kRed}, {0, 0, kClear}}},
    };
    // The size checks are fatal because the probes index straight into the pixel data; 36,864 is
    // 96 * 96 pixels of 4 bytes.
    for (const RenderCase& c : cases) {
        const auto img = render_logo_document(c.document);
        ASSERT_TRUE(img) << c.name;
        ASSERT_EQ(img->width, 96u);
        ASSERT_EQ(img->pixels.size(), 36'864u);
        // Compared with the default tolerance of 6 a channel, which the gradient probes near both
        // ends need.
        for (const Probe& p : c.probes)
            EXPECT_TRUE(near(at(*img, p.x, p.y), p.want))
                << c.name << " at " << p.x << "," << p.y << ": " << at(*img, p.x, p.y)[0] << " "
                << at(*img, p.x, p.y)[1] << " " << at(*img, p.x, p.y)[2] << " " << at(*img, p.x, p.y)[3];
    }
}

// The SVG may name a file or an address: nothing outside the document is read.
TEST(LogoRender, ExternalImagesNeverLoad) {
    test::TempDir dir;
    const auto bytes = base::decode_base64(png_base64(4, 4, {255, 0, 0, 255}));
    // A real red picture stands at the named path, so a load that did happen would turn the middle
    // pixel red instead of leaving it clear.
    std::ofstream(dir / "red.png", std::ios::binary) << *bytes;
    const std::string file = (dir / "red.png").string();
    // The same file as a URL, as an absolute path and by its bare name, then a web address.
    for (const std::string& href :
         {"file://" + file, file, std::string("red.png"), std::string("http://127.0.0.1:9/x.png")}) {
        const auto img = render_logo_document(
            "coin\n<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 "
            "0 10 10\">"
            "<image width=\"10\" height=\"10\" xlink:href=\"" +
            href + "\"/></svg>");
        ASSERT_TRUE(img) << href;  // it parses, it just draws nothing
        EXPECT_EQ(at(*img, 48, 48), kClear) << href;
    }
}

// The SVG library and its twenty-odd dependencies cost every start of the
// program; they are opened with the first logo drawn instead.
TEST(LogoRender, TheSvgLibraryIsNotLinkedAndOpensWithTheFirstLogo) {
    // The test program links the interface's libraries as the program does.
    // Its own dynamic section names what it needs; the loader may or may not
    // have moved the string table's address by the load base.
    ElfW(Addr) base = 0;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            *static_cast<ElfW(Addr)*>(out) = info->dlpi_addr;
            return 1;  // the first entry is the program itself
        },
        &base);
    std::vector<std::string> needed;
    const char* strings = nullptr;
    // Two walks over the section are needed: the names are stored as offsets into the string
    // table, and nothing here relies on the table's entry coming before them. An address below the
    // load base is taken as not yet moved and gets the base added.
    for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_STRTAB)
            strings = reinterpret_cast<const char*>(d->d_un.d_ptr < base ? base + d->d_un.d_ptr : d->d_un.d_ptr);
    ASSERT_NE(strings, nullptr);
    for (const ElfW(Dyn)* d = _DYNAMIC; d->d_tag != DT_NULL; ++d)
        if (d->d_tag == DT_NEEDED) needed.emplace_back(strings + d->d_un.d_val);
    // An empty list would let the loop below pass without checking a single name.
    ASSERT_FALSE(needed.empty());
    for (const std::string& name : needed) {
        EXPECT_FALSE(name.starts_with("librsvg")) << name;
        EXPECT_FALSE(name.starts_with("libcairo")) << name;
    }
    // Has to come before the check below, as drawing a logo is what opens the library.
    ASSERT_TRUE(
        render_logo_document("coin\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect "
                             "width=\"8\" height=\"8\"/></svg>"));
    // With RTLD_NOLOAD the call gives a handle only when the library is already in the process, so
    // the check cannot load it itself.
    EXPECT_NE(::dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(LogoRender, HostileInputsAreRefusedCalmly) {
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"lol\">";
    char prev = 'a';
    // Each entity holds ten references to the one before it: b stands for 10 copies of a, c for
    // 100, and k for 10^10, some 30 billion characters from a few hundred bytes. prev moves along
    // with e and stays one letter behind.
    for (char e = 'b'; e <= 'k'; ++e, ++prev) {
        std::string value;
        for (int i = 0; i < 10; ++i) value += std::string("&") + prev + ";";
        laughs += std::string("<!ENTITY ") + e + " \"" + value + "\">";
    }
    laughs += "]><svg xmlns=\"http://www.w3.org/2000/svg\"><text>&k;</text></svg>";
    std::string deep = "coin\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">";
    // The groups are never closed; the depth alone is what this document is about.
    for (int i = 0; i < 100'000; ++i) deep += "<g>";
    const std::string uses = [] {
        std::string s =
            "coin\n<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"><rect "
            "id=\"a0\" width=\"1\" height=\"1\"/>";
        // Group a1 uses the rectangle ten times, a2 uses a1 ten times, and so on up to a11, so
        // each level multiplies the drawing by ten while adding only a few hundred characters.
        for (int i = 1; i < 12; ++i) {
            s += "<g id=\"a" + std::to_string(i) + "\">";
            for (int j = 0; j < 10; ++j) s += "<use xlink:href=\"#a" + std::to_string(i - 1) + "\"/>";
            s += "</g>";
        }
        return s + "</svg>";
    }();
    // A picture header claiming 60000 x 60000 pixels, never decoded.
    std::string giant = *base::decode_base64(png_base64(1, 1, {1, 2, 3, 255}));
    // In a PNG the width stands at bytes 16 to 19 and the height at 20 to 23, after the 8 byte
    // signature and the first chunk's length and type. Both are big-endian, so 00 00 EA 60 reads
    // as 60,000.
    giant[16] = giant[20] = 0;
    giant[17] = giant[21] = 0;
    giant[18] = giant[22] = char(0xEA);
    giant[19] = giant[23] = 0x60;
    // Stops in the middle of the data URL; each case that uses it adds the picture format and data
    // and closes the tags.
    const std::string embed =
        "coin\n<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
        "<image width=\"10\" height=\"10\" xlink:href=\"data:image/";
    // Only the huge size is expected to draw: its numbers are large, but it is one rectangle
    // scaled down to the logo. The limits are crossed narrowly where that is cheap, as with a
    // width of 2049 against 2048.
    struct Case {
        std::string name, document;
        bool renders;
    } const cases[] = {
        {"giant embedded picture", embed + "png;base64," + base::encode_base64(giant) + "\"/></svg>", false},
        {"embedded picture of another format", embed + "gif;base64,R0lGODlhAQABAAAAACw=\"/></svg>", false},
        {"entity expansion", "coin\n" + laughs, false},
        {"deep nesting", deep, false},
        // 10^11 shapes from a few kilobytes: refused before the library spends minutes drawing them.
        {"use-element fan-out", uses, false},
        {"huge size",
         "coin\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1e9\" height=\"1e9\"><rect width=\"1e9\" "
         "height=\"1e9\" fill=\"red\"/></svg>",
         true},
        {"too large a document", "coin\n<svg>" + std::string(5u << 20, ' ') + "</svg>", false},
        {"PNG wider than 2048", "image\nmark\n" + png_base64(2049, 10, {1, 2, 3, 255}), false},
        {"damaged PNG", "image\nmark\nAAAA", false},
        {"not base64", "image\nmark\n!!", false},
        {"no line feed", "square", false},
        {"mark without an SVG line", "mark\nfff", false},
        {"unknown kind", "banner\n<svg/>", false},
        {"not SVG", "coin\nhello", false},
    };
    // Only whether a picture comes back is checked, and a failed case does not keep the later ones
    // from running.
    for (const Case& c : cases) {
        const auto img = render_logo_document(c.document);
        EXPECT_EQ(img.has_value(), c.renders) << c.name;
    }
}

// Each element counts one, the root and definitions included, and a reference adds the count of
// what it names at the place of use. For the group used three times that is 1 for the root, 1 for
// defs, 3 for the group with its two rectangles, and 3 * (1 + 3) for the uses, 17 in all. A circle
// of references has no count and gives nullopt, while a count past the cap comes back as the cap
// plus one, here 1001.
TEST(LogoRender, DrawnElementsCountReferencesWhereTheyAreUsed) {
    const std::string ns = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">";
    struct Case {
        std::string name, svg;
        std::optional<std::uint64_t> want;
    } const cases[] = {
        {"plain shapes", ns + "<rect width='1' height='1'/><circle r='2'/></svg>", 3},
        {"a group used three times",
         ns + "<defs><g id='s'><rect/><rect/></g></defs><use href='#s'/><use xlink:href='#s'/><use href=\"#s\"/></svg>",
         1 + 1 + 3 + 3 * (1 + 3)},
        {"a gradient fill", ns + "<linearGradient id='g'><stop/><stop/></linearGradient><rect fill='url(#g)'/></svg>",
         1 + 3 + 1 + 3},
        {"a marker at every vertex (one per number, ten here)",
         ns + "<marker id='m'><circle/></marker><path marker-mid='url(#m)' d='M0 0L1 1L2 2L3 3L4 4'/></svg>",
         1 + 2 + 1 + 10 * 2},
        {"a comment and a reference to nothing", ns + "<!-- <rect/><rect/> --><use href='#none'/></svg>", 2},
        {"a use of its own group", ns + "<g id='a'><use href='#a'/></g></svg>", std::nullopt},
        // Style sheets: a rule's references count on each element it may apply to.
        {"a class rule's gradient",
         ns + "<style>.a{fill:url(#g)}</style><linearGradient id='g'><stop/><stop/></linearGradient>"
              "<rect class='a'/><rect class='b'/></svg>",
         1 + 1 + 3 + (1 + 3) + 1},
        {"a rule for a child of another element, in CDATA",
         ns + "<style><![CDATA[ .a > rect {fill:url(#g)} ]]></style><linearGradient id='g'/><g "
              "class='a'><rect/></g></svg>",
         1 + 1 + 1 + 1 + (1 + 1)},
        {"a rule inside @media",
         ns + "<style>@media screen { #r{fill:url(#g)} }</style><linearGradient id='g'/><rect id='r'/></svg>",
         1 + 1 + 1 + (1 + 1)},
        {"a marker rule on every vertex",
         ns + "<style>path{marker-mid:url(#m)}</style><marker id='m'><circle/></marker><path d='M0 0L1 1L2 2'/></svg>",
         1 + 1 + 2 + 1 + 6 * 2},
        {"a rule that fills its own pattern",
         ns + "<style>*{fill:url(#p)}</style><pattern id='p'><rect/></pattern></svg>", std::nullopt},
        {"an imported sheet", ns + "<style>@import url(x.css);</style><rect/></svg>", 1001},
        // What an element draws itself: its text's glyphs, a filter's passes over the picture.
        {"text glyphs", ns + "<text>Orvantis <tspan>AB</tspan></text></svg>", 1 + (1 + 8) + (1 + 2)},
        {"a 3 x 3 convolution used twice",
         ns + "<filter id='f'><feConvolveMatrix order='3'/></filter><rect filter='url(#f)'/><rect "
              "filter='url(#f)'/></svg>",
         1 + (1 + 9) + 2 * (1 + 10)},
        {"two uses of each other", ns + "<use id='a' href='#b'/><use id='b' href='#a'/></svg>", std::nullopt},
    };
    // The wanted values are written as sums in document order, so a mismatch can be traced to the
    // element that was counted differently.
    for (const Case& c : cases) EXPECT_EQ(svg_drawn_elements(c.svg, 1000), c.want) << c.name;
    // Past the cap the count stops, however far the references fan out.
    std::string fan = ns + "<rect id='a0'/>";
    // Each level multiplies by ten, so a39 stands for 10^39 rectangles, far more than 64 bits can
    // hold. The count has to stop at the cap instead of adding everything up first, or it would
    // wrap round or never end.
    for (int i = 1; i < 40; ++i) {
        fan += "<g id='a" + std::to_string(i) + "'>";
        for (int j = 0; j < 10; ++j) fan += "<use href='#a" + std::to_string(i - 1) + "'/>";
        fan += "</g>";
    }
    EXPECT_EQ(svg_drawn_elements(fan + "</svg>", 20'000), 20'001u);
}

// Small documents whose style sheets, filters or text multiply the drawing
// work are refused before the library sees them; a logo with an ordinary
// style sheet still draws.
TEST(LogoRender, HostileStyleSheetsFiltersAndTextsAreRefused) {
    // Each file holds a bare SVG; the kind line is put in front when it is drawn.
    for (const char* name :
         {"css_class_chain.svg", "css_import.svg", "css_universal_pattern.svg", "css_marker_everywhere.svg",
          "css_selector_work.svg", "filter_convolve.svg", "filter_morphology.svg", "long_text.svg"}) {
        std::ifstream in(test::fixtures_dir() / "logos" / name, std::ios::binary);
        const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that could not be opened reads as empty, and an empty SVG would be refused as
        // well, so without this check the test could pass on missing fixtures.
        ASSERT_FALSE(svg.empty()) << name;
        EXPECT_FALSE(render_logo_document("coin\n" + svg)) << name;
    }
    // The counterpart to the refusals. The rectangle has no fill of its own, so it would be black
    // if the class rule were lost, and both gradient stops are red, so the probe does not depend
    // on the gradient's direction.
    const auto styled = render_logo_document(
        "coin\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><defs><style>.cls-1{fill:url(#g)}"
        ".cls-2{fill:#00f}</style><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/>"
        "<stop offset=\"1\" stop-color=\"red\"/></linearGradient></defs>"
        "<rect class=\"cls-1\" width=\"10\" height=\"10\"/></svg>");
    ASSERT_TRUE(styled);
    EXPECT_TRUE(near(at(*styled, 48, 48), kRed)) << "the class rule's gradient fills the square";
}

// The fault this guards: a 3.9 MB path dashed every hundredth of a unit with
// round caps drew in seconds and a gigabyte, counted as one element. Its
// dash pieces count now, and it is refused before the library sees it.
TEST(LogoRender, AFinelyDashedLongPathIsRefusedByTheWorkCount) {
    // A single dash value serves as both dash and gap, so one dash falls in every 0.02 units. Each
    // round of the loop adds 19 characters and at least 2,000 units of line, about 100,000 dashes,
    // so the first round alone passes the cap of 20,000.
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 1000\"><path fill=\"none\" stroke=\"#000\" "
        "stroke-width=\"1\" stroke-linecap=\"round\" stroke-dasharray=\"0.01\" d=\"M0 0";
    while (svg.size() < 3'900'000) svg += " L1000 1000 L0 1000";
    svg += "\"/></svg>";
    ASSERT_LT(svg.size(), 4u << 20);  // within the document size a logo may have
    // The count is checked by itself because a refused drawing alone would not tell which limit
    // stopped it.
    EXPECT_EQ(svg_drawn_elements(svg, 20'000), 20'001u);
    EXPECT_FALSE(render_logo_document("coin\n" + svg));
}

// A dashed shape counts one plus its length divided by the pattern's length, rounded up. An odd
// list is repeated to make pairs: 1 2 3 becomes 1 2 3 1 2 3, 12 units with three dashes. The curve
// is measured along its control points, 10 + 10 + 10 = 30 units, which gives 15 dashes of 1 with
// gaps of 1. Where a length or pattern is not worked out, as with 1em, the count goes past the cap
// instead of being guessed low.
TEST(LogoRender, DashPiecesCountWhereverThePatternIsSet) {
    // The 100 x 100 view box gives percentages a meaning: 1% is one unit here.
    const std::string ns =
        "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' viewBox='0 0 100 100'>";
    struct Case {
        std::string name, svg;
        std::uint64_t want;
    } cases[] = {
        // 2 pi 10 long, one dash in every 6 units: 11 pieces beside the circle and the root.
        {"a dashed circle", ns + "<circle r='10' stroke-dasharray='4 2'/></svg>", 13},
        {"an odd pattern repeats", ns + "<path d='M0 0H12' stroke-dasharray='1 2 3'/></svg>", 2 + 3},
        {"a percentage of the viewport", ns + "<path d='M0 0H100' stroke-dasharray='1%'/></svg>", 2 + 50},
        {"a curve by its control polygon", ns + "<path d='M0 0C0 10 10 10 10 0' stroke-dasharray='1'/></svg>", 2 + 15},
        {"no pattern", ns + "<path d='M0 0H1e9'/></svg>", 2},
        {"the pattern none", ns + "<path d='M0 0H1e9' stroke-dasharray='none'/></svg>", 2},
        {"a pattern of nothing", ns + "<path d='M0 0H1e9' stroke-dasharray='0 0'/></svg>", 2},
        {"a rule in a sheet", ns + "<style>path{stroke-dasharray:.01}</style><path d='M0 0H100'/></svg>", 1001},
        {"a group's pattern", ns + "<g stroke-dasharray='0.01'><path d='M0 0H100'/></g></svg>", 1001},
        {"a style attribute", ns + "<path style='stroke:red;stroke-dasharray:0.01' d='M0 0H100'/></svg>", 1001},
        {"an escaped property name", ns + "<path style='\\73 troke-dasharray:.01' d='M0 0H100'/></svg>", 1001},
        {"a character reference", ns + "<path style='&#x73;troke-dasharray:.01' d='M0 0H100'/></svg>", 1001},
        {"a referenced pattern", ns + "<path d='M0 0H100' stroke-dasharray='&#48;.01'/></svg>", 1001},
        {"referenced path data", ns + "<path d='M0 0&#x48;100' stroke-dasharray='1'/></svg>", 2 + 50},
        // Escapes that spell no pattern leave the count as it was.
        {"an escaped font name", ns + "<style>text{font-family:\"\\5FAE\\8F6F\"}</style><path d='M0 0H1e9'/></svg>", 3},
        {"a relative unit", ns + "<path d='M0 0H1' stroke-dasharray='1em'/></svg>", 1001},
        {"a line", ns + "<line x2='1e6' stroke-dasharray='1'/></svg>", 1001},
        {"a polygon", ns + "<polygon points='0 0 1e5 0 1e5 1e5' stroke-dasharray='1'/></svg>", 1001},
        {"a rectangle", ns + "<rect width='100%' height='1e5' stroke-dasharray='1'/></svg>", 1001},
        {"a wide arc", ns + "<path d='M0 0A1e6 1e6 0 1 1 1 0' stroke-dasharray='1'/></svg>", 1001},
        {"an arc too small to reach", ns + "<path d='M0 0A1 1e-9 0 1 1 1e4 0' stroke-dasharray='1'/></svg>", 1001},
        {"a size set by a rule", ns + "<style>circle{r:1e6}</style><circle stroke-dasharray='1'/></svg>", 1001},
        {"a declared path length", ns + "<path d='M0 0H1' pathLength='1e6' stroke-dasharray='1'/></svg>", 1001},
        {"text in a large font", ns + "<text font-size='1000' stroke-dasharray='0.1'>AB</text></svg>", 1001},
        {"a dashed shape drawn many times",
         ns + "<defs><path id='p' d='M0 0H100' stroke-dasharray='1'/></defs>" +
             [] {
                 // One use counts 1 for itself, 1 for the path and 50 for its dashes, 52 in all.
                 // Thirty of them make 1,560, past the cap of 1000, though the path drawn once
                 // stays far below it.
                 std::string uses;
                 for (int i = 0; i < 30; ++i) uses += "<use href='#p'/>";
                 return uses;
             }() +
             "</svg>",
         1001},
    };
    // Comparing with a plain number also demands that there is a count at all; nullopt would fail
    // each case.
    for (const Case& c : cases) EXPECT_EQ(svg_drawn_elements(c.svg, 1000), c.want) << c.name;
    // A logo with an ordinary dashed ring still draws.
    EXPECT_TRUE(
        render_logo_document("coin\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><circle cx=\"12\" "
                             "cy=\"12\" r=\"10\" fill=\"none\" stroke=\"red\" stroke-width=\"2\" "
                             "stroke-linecap=\"round\" stroke-dasharray=\"2 3\"/></svg>"));
}

// Leading # signs may be missing or doubled and letter case does not matter. Three digits are
// doubled one by one, so ABC reads as AABBCC. A sign, a letter outside the hex digits, eight
// digits or no digits at all give no colour.
TEST(LogoRender, BrandColours) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> rgb;
    } const cases[] = {
        {"#0066A6", 0x0066A6},    {"0066a6", 0x0066A6},      {"#ABC", 0xAABBCC},
        {"##abc", 0xAABBCC},      {"+0066A6", std::nullopt}, {"12345678", std::nullopt},
        {"12G456", std::nullopt}, {"", std::nullopt},        {"#", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_brand_colour(c.text), c.rgb) << c.text;
}

// Shapes without a fill are black in SVG, so the root gets a white fill when it has none; a fill
// already there is replaced, not written twice. Values of none and url(...) stay, since whitening
// them would fill in outlines or drop gradients. Colours inside a style sheet change too, while
// the single-quoted attribute in the second case is left as it is.
TEST(LogoRender, RecolouringMakesMarksWhite) {
    struct Case {
        std::string_view in, out;
    } const cases[] = {
        {"<svg fill=\"#000\"><path fill=\"none\" stroke=\"url(#g)\"/></svg>",
         "<svg fill=\"#FFFFFF\"><path fill=\"none\" stroke=\"url(#g)\"/></svg>"},
        {"<svg viewBox=\"0 0 1 1\"><style>.a{fill:red;stroke:#333}</style><path fill='#123' "
         "style=\"fill:none\"/></svg>",
         "<svg fill=\"#FFFFFF\" viewBox=\"0 0 1 1\"><style>.a{fill:#FFFFFF;stroke:#FFFFFF}</style><path fill='#123' "
         "style=\"fill:none\"/></svg>"},
        {"<svg ><path stroke=\"currentColor\" color=\"currentColor\"/></svg>",
         "<svg fill=\"#FFFFFF\" ><path stroke=\"#FFFFFF\" color=\"#FFFFFF\"/></svg>"},
    };
    for (const Case& c : cases) EXPECT_EQ(recolor_svg_logo(c.in), c.out) << c.in;
}

// Each colour channel is multiplied by alpha over 255, and adding 127 before the whole-number
// division rounds to the nearest step. For 200 at alpha 128 that is (25,600 + 127) / 255 = 100;
// the others become 50 and 25. The comparison is exact, without the tolerance the drawn logos get.
TEST(LogoRender, PngLogosArePremultiplied) {
    const auto bytes = base::decode_base64(png_base64(1, 1, {200, 100, 50, 128}));
    const auto img = decode_png_logo(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(img);
    EXPECT_EQ(at(*img, 0, 0), (Pixel{(200 * 128 + 127) / 255, (100 * 128 + 127) / 255, (50 * 128 + 127) / 255, 128}));
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// The middle has to be fully opaque and the corner fully clear, whatever the flag's colours are.
TEST(LogoRender, BuiltInFlagsAreOpaqueDiscs) {
    for (std::string_view code : {"au", "br", "ca", "ch", "cn", "de", "eu", "fr", "gb", "hk", "jp", "kr", "sg", "tw",
                                  "us", "in", "nz", "mx", "za", "tr", "se", "no", "dk", "pl", "hu", "cz", "ru", "th",
                                  "id", "my", "ph", "il", "ae", "sa", "vn", "pk", "cl", "co", "ar", "eg", "ng"}) {
        const auto doc = data::builtin_flag_document("flag-" + std::string(code));
        ASSERT_TRUE(doc) << code;
        const auto img = render_logo_document(*doc);
        ASSERT_TRUE(img) << code;
        EXPECT_EQ(at(*img, 48, 48)[3], 255) << code;
        EXPECT_EQ(at(*img, 0, 0), kClear) << code;
    }
    // An unknown code gives no document, and neither does a known code without the flag- prefix.
    EXPECT_FALSE(data::builtin_flag_document("flag-xx"));
    EXPECT_FALSE(data::builtin_flag_document("fr"));
}

}  // namespace
}  // namespace orv::app

#include "app/ui/fonts.hpp"
#include "app/ui/icons.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace orv::app {
namespace {

TEST(Fonts, TypefaceLookup) {
    struct Case {
        const char* given;
        const char* expected;
    };
    for (auto c : {Case{"Inter", "Inter"}, Case{"JetBrains Mono", "JetBrains Mono"}, Case{"inter", "Inter"},
                   Case{"jetbrains mono", "Inter"}, Case{"Geist ", "Inter"}, Case{"", "Inter"},
                   Case{"IBM Plex Sans", "IBM Plex Sans"}})
        EXPECT_EQ(font_family_by_name(c.given).name, c.expected) << c.given;
    EXPECT_EQ(interface_fonts().size(), 9u);
    EXPECT_EQ(preview_font_name("Outfit"), "preview:Outfit");
    EXPECT_EQ(font_list_with_fallbacks("a", {"b", "c"}), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Fonts, FamiliesAndFallbackOrder) {
    auto defs = font_definitions_for("Figtree");
    using List = std::vector<std::string>;
    EXPECT_EQ(defs.families.at("proportional"), (List{"ui", "phosphor"}));
    EXPECT_EQ(defs.families.at("medium"), (List{"ui-medium", "phosphor"}));
    EXPECT_EQ(defs.families.at("semibold"), (List{"ui-semibold", "phosphor"}));
    EXPECT_EQ(defs.families.at("display"), (List{"ui-display", "phosphor"}));
    EXPECT_EQ(defs.families.at("monospace"), (List{"code"}));  // no icon face in code text
    EXPECT_EQ(defs.families.at("preview:Outfit"), (List{"preview:Outfit"}));
    EXPECT_EQ(defs.font_data.at("ui"), "figtree/files/figtree-latin-400-normal.woff2");
    EXPECT_EQ(defs.font_data.at("preview:Inter"), "inter/files/inter-latin-500-normal.woff2");
    EXPECT_EQ(defs.families.size(), 5u + 9u);
    // An unknown typeface installs Inter; the same typeface gives the same set.
    EXPECT_EQ(font_definitions_for("Comic"), font_definitions_for("Inter"));
    EXPECT_EQ(font_definitions_for("JetBrains Mono").font_data.at("ui"), std::string(kCodeFace));
}

TEST(Fonts, EveryFaceIsPresentAndReadable) {
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    auto defs = font_definitions_for("Inter");
    std::vector<std::string> faces{std::string(kIconFace), std::string(kCodeFace)};
    for (const auto& f : interface_fonts())
        for (auto face : f.faces) faces.emplace_back(face);
    for (const auto& face : faces) {
        auto bytes = font_file_bytes(face);
        ASSERT_FALSE(bytes.empty()) << face;
        FT_Face ft = nullptr;
        // Packaged faces are WOFF2; FreeType reads them only when built with Brotli.
        ASSERT_EQ(FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &ft), 0) << face;
        EXPECT_NE(FT_Get_Char_Index(ft, face == kIconFace ? icon::kArrowLeft : U'\u2014'), 0u) << face;
        FT_Done_Face(ft);
    }
    FT_Done_FreeType(lib);
}

TEST(Fonts, NamedIconsExistInTheIconFont) {
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    auto bytes = font_file_bytes(kIconFace);
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &ft), 0);
    for (char32_t cp : icon::kInterfaceIcons) EXPECT_NE(FT_Get_Char_Index(ft, cp), 0u) << std::hex << std::uint32_t(cp);
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);
    EXPECT_EQ(icon::text(icon::kArrowLeft), "\xEE\x81\x98");
}

}  // namespace
}  // namespace orv::app

#include "app/ui/font_atlas.hpp"

#include <imgui.h>

namespace orv::app {
namespace {

TEST(FontAtlas, BakesOnceAndOnlyAgainForSomethingNew) {
    FontAtlas atlas;
    atlas.install("Geist");
    EXPECT_TRUE(atlas.rebuild_if_needed());
    EXPECT_FALSE(atlas.rebuild_if_needed());
    ImFont* body = atlas.get("proportional", 13.5f);
    ASSERT_NE(body, nullptr);
    // Half-point sizes are rasterised at their exact size, not rounded down.
    EXPECT_FLOAT_EQ(body->FontSize * body->Scale, 13.5f);
    EXPECT_FLOAT_EQ(body->CalcTextSizeA(13.5f, FLT_MAX, 0, "Hg").y, 13.5f);
    // The icon glyphs sit inside the text families, not in the code family.
    EXPECT_NE(body->FindGlyphNoFallback(ImWchar(icon::kArrowLeft)), nullptr);
    EXPECT_EQ(atlas.get("monospace", 13.0f)->FindGlyphNoFallback(ImWchar(icon::kArrowLeft)), nullptr);
    EXPECT_NE(body->FindGlyphNoFallback(ImWchar(0x2014)), nullptr);  // the missing-number dash

    atlas.install("Geist");  // the same set again: nothing to do
    EXPECT_FALSE(atlas.rebuild_if_needed());

    // A size never asked for is drawn with the closest one until it is baked.
    ImFont* stand_in = atlas.get("medium", 17.0f);
    EXPECT_NE(stand_in, nullptr);
    EXPECT_TRUE(atlas.rebuild_if_needed());
    EXPECT_FLOAT_EQ(atlas.get("medium", 17.0f)->FontSize * atlas.get("medium", 17.0f)->Scale, 17.0f);

    atlas.install("Outfit");
    EXPECT_TRUE(atlas.rebuild_if_needed());
    EXPECT_EQ(atlas.definitions().font_data.at("ui"), "outfit/files/outfit-latin-400-normal.woff2");
}

// Every size of a face reads the program's one copy of its bytes, which the
// atlas must not free: after a rebuild and another atlas's end they still read.
TEST(FontAtlas, EverySizeReadsTheFacesOneCopyOfItsBytes) {
    FontAtlas atlas;
    atlas.install("Geist");
    ASSERT_TRUE(atlas.rebuild_if_needed());
    (void)atlas.get("proportional", 20.0f);
    ASSERT_TRUE(atlas.rebuild_if_needed());
    const std::span<const std::uint8_t> ui = font_file_bytes(atlas.definitions().font_data.at("ui"));
    ASSERT_FALSE(ui.empty());
    const std::vector<std::uint8_t> before(ui.begin(), ui.end());
    auto sizes_reading_ui = [&] {
        int n = 0;
        for (const ImFontConfig& cfg : atlas.atlas()->ConfigData)
            if (cfg.FontData == ui.data()) {
                EXPECT_FALSE(cfg.FontDataOwnedByAtlas) << cfg.Name;
                ++n;
            }
        return n;
    };
    EXPECT_GE(sizes_reading_ui(), 2);
    {
        FontAtlas other;
        other.install("Geist");
        ASSERT_TRUE(other.rebuild_if_needed());
    }
    (void)atlas.get("proportional", 17.0f);
    ASSERT_TRUE(atlas.rebuild_if_needed());
    EXPECT_GE(sizes_reading_ui(), 3);
    const std::span<const std::uint8_t> after = font_file_bytes(atlas.definitions().font_data.at("ui"));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin(), after.end()));
    EXPECT_NE(atlas.get("proportional", 17.0f)->FindGlyphNoFallback(ImWchar('g')), nullptr);
}

// A start bakes the sizes the last session drew with into its first atlas:
// its first frame needs no stand-ins and no rebuild follows it.
TEST(FontAtlas, TheSizesASessionDrewWithBakeWithTheNextStartsFirstAtlas) {
    FontAtlas last;
    last.install("Geist");
    ASSERT_TRUE(last.rebuild_if_needed());
    (void)last.get("proportional", 13.5f);
    (void)last.get("display", 56.0f);  // not baked up front: a stand-in this frame
    ASSERT_TRUE(last.rebuild_if_needed());
    (void)last.get("display", 56.0f);
    const std::string kept = last.used_sizes();
    EXPECT_NE(kept.find("proportional 1350"), std::string::npos) << kept;
    EXPECT_NE(kept.find("display 5600"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("semibold 2200"), std::string::npos) << "baked but never drawn with: " << kept;

    FontAtlas next;
    next.install("Geist");
    next.want_sizes(kept);
    ASSERT_TRUE(next.rebuild_if_needed());
    ImFont* display = next.get("display", 56.0f);
    ASSERT_NE(display, nullptr);
    EXPECT_FLOAT_EQ(display->FontSize * display->Scale, 56.0f);
    EXPECT_FALSE(next.rebuild_if_needed());
}

// What the store gives back may be anything: what does not read is passed
// over, and however much it holds, only a bounded number of sizes is baked.
TEST(FontAtlas, KeptSizesThatDoNotReadAreIgnored) {
    std::string many;
    for (int i = 0; i < 10'000; ++i) many += "medium " + std::to_string(500 + i) + ";";
    const std::string cases[] = {
        "",
        ";;;",
        "display",
        "display ",
        "display x",
        "display 56x",
        "display 99999999999999999999",
        "display -5600",
        "display 100",
        "display 900000",
        "no-such-family 1300",
        " 1300",
        "display 5600 1",
        std::string(100'000, ';'),
        std::string("display \0 5600", 14),
    };
    FontAtlas plain;
    plain.install("Geist");
    const std::string nothing_kept = plain.used_sizes();
    for (const std::string& text : cases) {
        FontAtlas atlas;
        atlas.install("Geist");
        atlas.want_sizes(text);
        EXPECT_EQ(atlas.used_sizes(), nothing_kept) << text.substr(0, 40);
    }
    FontAtlas flooded;
    flooded.install("Geist");
    flooded.want_sizes(many);
    const std::string asked = flooded.used_sizes();
    EXPECT_LE(std::count(asked.begin(), asked.end(), ';'), 64);
    EXPECT_GT(asked.size(), nothing_kept.size());
}

}  // namespace
}  // namespace orv::app

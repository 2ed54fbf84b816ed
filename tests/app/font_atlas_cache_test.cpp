/*
 * Checks that a font bake kept on disk gives the same atlas as one made afresh. The tests build
 * atlases through start_cached_fonts and rebuild_if_needed, with the file's inode or its bytes
 * showing whether a bake was read back, left alone or replaced. The yardstick is an atlas started
 * without a cache path, compared by its metrics, tables and pixels. It needs POSIX for stat and
 * getpid.
 */
#include "app/ui/font_atlas.hpp"
#include "app/ui/font_atlas_cache.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace orv::app {
namespace {

namespace fs = std::filesystem;

// The path depends only on the process id, so parallel test processes stay apart, but every object
// in one process has the same folder and the first to be destroyed deletes it for all.
struct AtlasCacheFolder {
    fs::path dir = fs::temp_directory_path() / ("orv-font-cache-" + std::to_string(::getpid()));
    fs::path file = dir / kFontCacheName;
    AtlasCacheFolder() { fs::create_directories(dir); }
    ~AtlasCacheFolder() {
        std::error_code ec;
        // With the error code a failed removal is dropped, since throwing from a destructor would
        // end the program.
        fs::remove_all(dir, ec);
    }
};

std::string atlas_cache_file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void atlas_cache_write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// The file's identity: a bake that is kept again replaces the file with a new one.
ino_t atlas_cache_inode(const fs::path& file) {
    struct stat st {};
    // 0 stands for no file, so two missing files would compare equal; the first test therefore
    // checks that the file exists before it relies on this.
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

template <class T>
bool same_atlas_table(const ImVector<T>& a, const ImVector<T>& b) {
    return a.Size == b.Size && (a.Size == 0 || std::memcmp(a.Data, b.Data, sizeof(T) * std::size_t(a.Size)) == 0);
}

// Everything of two built atlases that drawing reads: the pixels and each
// font's metrics, glyphs and lookup tables.
void expect_same_baked_atlas(ImFontAtlas& a, ImFontAtlas& b) {
    // The sizes are fatal checks because the byte comparisons below use one side's length for
    // both. A failure leaves this helper only, so the calling test goes on.
    ASSERT_EQ(a.TexWidth, b.TexWidth);
    ASSERT_EQ(a.TexHeight, b.TexHeight);
    ASSERT_TRUE(a.TexPixelsAlpha8 && b.TexPixelsAlpha8);
    EXPECT_EQ(std::memcmp(a.TexPixelsAlpha8, b.TexPixelsAlpha8, std::size_t(a.TexWidth) * a.TexHeight), 0);
    EXPECT_EQ(a.TexUvWhitePixel.x, b.TexUvWhitePixel.x);
    EXPECT_EQ(a.TexUvWhitePixel.y, b.TexUvWhitePixel.y);
    EXPECT_EQ(std::memcmp(a.TexUvLines, b.TexUvLines, sizeof a.TexUvLines), 0);
    EXPECT_TRUE(a.IsBuilt() && b.IsBuilt());
    ASSERT_EQ(a.Fonts.Size, b.Fonts.Size);
    for (int i = 0; i < a.Fonts.Size; ++i) {
        const ImFont& fa = *a.Fonts[i];
        const ImFont& fb = *b.Fonts[i];
        SCOPED_TRACE(fa.GetDebugName());
        EXPECT_EQ(fa.FontSize, fb.FontSize);
        EXPECT_EQ(fa.Scale, fb.Scale);
        EXPECT_EQ(fa.Ascent, fb.Ascent);
        EXPECT_EQ(fa.Descent, fb.Descent);
        // Each font has to point back to its own atlas; the addresses differ by nature, so it's
        // the two answers that are compared.
        EXPECT_EQ(fa.ContainerAtlas == &a, fb.ContainerAtlas == &b);
        ASSERT_EQ(fa.Glyphs.Size, fb.Glyphs.Size);
        EXPECT_EQ(std::memcmp(fa.Glyphs.Data, fb.Glyphs.Data, sizeof(ImFontGlyph) * std::size_t(fa.Glyphs.Size)), 0);
        EXPECT_TRUE(same_atlas_table(fa.IndexAdvanceX, fb.IndexAdvanceX));
        EXPECT_TRUE(same_atlas_table(fa.IndexLookup, fb.IndexLookup));
        ASSERT_EQ(fa.FallbackGlyph != nullptr, fb.FallbackGlyph != nullptr);
        if (fa.FallbackGlyph) {
            EXPECT_EQ(fa.FallbackGlyph->Codepoint, fb.FallbackGlyph->Codepoint);
        }
        EXPECT_EQ(fa.FallbackAdvanceX, fb.FallbackAdvanceX);
        EXPECT_EQ(fa.EllipsisChar, fb.EllipsisChar);
        EXPECT_EQ(fa.EllipsisWidth, fb.EllipsisWidth);
    }
}

// A start like the window's: the typeface, the sizes of the last session and the density.
void start_cached_fonts(FontAtlas& fonts, const fs::path& kept_in, float density = 1.0f, float extra_size = 0.0f) {
    fonts.install("Inter");
    // An empty path means no cache, which is how the tests get a fresh bake to compare with; an
    // extra size of 0 likewise asks for nothing.
    if (!kept_in.empty()) fonts.keep_bakes_in(kept_in);
    fonts.set_density(density);
    if (extra_size > 0.0f) fonts.want("medium", extra_size);
}

TEST(FontAtlasCache, AStartWithTheSameFontsReadsTheBakeBackAndLeavesTheFileAlone) {
    AtlasCacheFolder folder;
    FontAtlas first;
    start_cached_fonts(first, folder.file);
    ASSERT_TRUE(first.rebuild_if_needed());
    ASSERT_TRUE(fs::exists(folder.file));
    const ino_t kept = atlas_cache_inode(folder.file);

    FontAtlas baked;
    start_cached_fonts(baked, {});
    ASSERT_TRUE(baked.rebuild_if_needed());

    FontAtlas next;
    start_cached_fonts(next, folder.file);
    ASSERT_TRUE(next.rebuild_if_needed());
    EXPECT_EQ(atlas_cache_inode(folder.file), kept) << "the bake was made and kept again instead of read";
    expect_same_baked_atlas(*next.atlas(), *baked.atlas());
    // What the fonts were asked for after the build holds as well.
    ImFont* body = next.get("proportional", 13.5f);
    ASSERT_NE(body, nullptr);
    // FontSize is the baked size and Scale brings it back to the size asked for, so only their
    // product can be compared with 13.5.
    EXPECT_FLOAT_EQ(body->FontSize * body->Scale, 13.5f);
    EXPECT_NE(body->FindGlyphNoFallback(0x2192), nullptr);  // the arrow borrowed from the icon font
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    next.atlas()->GetTexDataAsRGBA32(&pixels, &w, &h);
    EXPECT_TRUE(pixels && w == baked.atlas()->TexWidth && h == baked.atlas()->TexHeight);

    // A size first drawn later in the session bakes in a frame: it is not
    // kept (the next start bakes what the session used).
    next.want("medium", 17.0f);
    // True here means the new size did cause a bake, so the unchanged inode below shows that this
    // bake wasn't written.
    ASSERT_TRUE(next.rebuild_if_needed());
    EXPECT_NE(next.get("medium", 17.0f), nullptr);
    EXPECT_EQ(atlas_cache_inode(folder.file), kept) << "a bake in the session wrote the file";
}

// Another density or another size is another bake: made, drawn with and kept
// in place of the old one.
TEST(FontAtlasCache, OtherFontsBakeAgainAndKeepTheirBake) {
    struct Case {
        const char* name;
        float density, extra_size;
    };
    // Each row changes one input from the first start's density 1 with no extra size, so each must
    // be enough on its own to set the old bake aside.
    for (const Case& c : {Case{"denser display", 2.0f, 0.0f}, Case{"a size more", 1.0f, 17.0f}}) {
        SCOPED_TRACE(c.name);
        AtlasCacheFolder folder;
        FontAtlas first;
        start_cached_fonts(first, folder.file);
        ASSERT_TRUE(first.rebuild_if_needed());
        const ino_t kept = atlas_cache_inode(folder.file);

        FontAtlas other;
        start_cached_fonts(other, folder.file, c.density, c.extra_size);
        ASSERT_TRUE(other.rebuild_if_needed());
        EXPECT_NE(atlas_cache_inode(folder.file), kept);
        FontAtlas baked;
        start_cached_fonts(baked, {}, c.density, c.extra_size);
        ASSERT_TRUE(baked.rebuild_if_needed());
        expect_same_baked_atlas(*other.atlas(), *baked.atlas());

        const ino_t rekept = atlas_cache_inode(folder.file);
        FontAtlas again;
        start_cached_fonts(again, folder.file, c.density, c.extra_size);
        ASSERT_TRUE(again.rebuild_if_needed());
        EXPECT_EQ(atlas_cache_inode(folder.file), rekept);
        expect_same_baked_atlas(*again.atlas(), *baked.atlas());
    }
}

// Whatever lies where the bake is kept, the fonts come out as a fresh bake
// does, and a good bake is kept in its place for the next start.
TEST(FontAtlasCache, AFileThatIsNotAWholeBakeIsBakedOverAndReplaced) {
    AtlasCacheFolder reference;
    FontAtlas first;
    start_cached_fonts(first, reference.file);
    ASSERT_TRUE(first.rebuild_if_needed());
    // Copied into memory because the folders in the loop share this path and delete it as they go.
    const std::string good = atlas_cache_file_text(reference.file);
    // Guards the fixed offsets used below: byte 200, the cut at 600 and the byte 100 from the end.
    ASSERT_GT(good.size(), 1000u);
    FontAtlas baked;
    start_cached_fonts(baked, {});
    ASSERT_TRUE(baked.rebuild_if_needed());

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> lay;
    };
    // The folder row has to come after another one: until the first row's folder is destroyed, the
    // reference bake still lies at that path as a plain file, and no directory can be made beneath
    // it.
    const Case cases[] = {
        {"empty", [](const fs::path& f) { atlas_cache_write(f, ""); }},
        {"another program's file", [](const fs::path& f) { atlas_cache_write(f, "not an atlas at all, just text\n"); }},
        {"only its first bytes", [&](const fs::path& f) { atlas_cache_write(f, good.substr(0, 8)); }},
        {"cut among the glyphs", [&](const fs::path& f) { atlas_cache_write(f, good.substr(0, 600)); }},
        {"cut in half", [&](const fs::path& f) { atlas_cache_write(f, good.substr(0, good.size() / 2)); }},
        {"one byte short", [&](const fs::path& f) { atlas_cache_write(f, good.substr(0, good.size() - 1)); }},
        {"one byte more", [&](const fs::path& f) { atlas_cache_write(f, good + "x"); }},
        {"a byte changed in the pixels",
         [&](const fs::path& f) {
             std::string bad = good;
             // XOR with a nonzero value always changes the byte, whatever it held, and leaves the
             // length right, so the size can't give the damage away.
             bad[bad.size() - 100] ^= 0x5A;
             atlas_cache_write(f, bad);
         }},
        {"a byte changed in the glyphs",
         [&](const fs::path& f) {
             std::string bad = good;
             bad[200] ^= 0x01;
             atlas_cache_write(f, bad);
         }},
        {"far too large",
         [](const fs::path& f) {
             atlas_cache_write(f, "ORVATLS1");
             fs::resize_file(f, 200u * 1024 * 1024);  // sparse: nothing is written
         }},
        {"a folder", [](const fs::path& f) { fs::create_directories(f / "inside"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtlasCacheFolder folder;
        c.lay(folder.file);
        FontAtlas fonts;
        start_cached_fonts(fonts, folder.file);
        ASSERT_TRUE(fonts.rebuild_if_needed());
        expect_same_baked_atlas(*fonts.atlas(), *baked.atlas());
        if (fs::is_directory(folder.file)) continue;  // nothing of the user's is removed to keep a bake
        // Byte equality needs bakes of the same fonts to be identical, so anything that varies
        // between runs, such as a time, would break this if it went into the file.
        EXPECT_EQ(atlas_cache_file_text(folder.file), good) << "the bake kept in its place";
    }
}

}  // namespace
}  // namespace orv::app

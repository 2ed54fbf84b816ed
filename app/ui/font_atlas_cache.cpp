/*
 * Saves a built font atlas, its glyphs, metrics and one-byte pixels, to a file and fills an atlas
 * from that file in place of a build. The caller adds its fonts, takes a key over everything set
 * up so far, and tries the read; when that returns false it builds the atlas and writes the result
 * under the same key. Reading goes in two stages: the bytes are first parsed into plain values and
 * checked, and only then is the atlas changed. Writer and parser share one field order with no
 * tags or padding, so a change to one needs the same change in the other and a new number in the
 * magic.
 */
#include "app/ui/font_atlas_cache.hpp"

#include "base/regular_file.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <imgui_internal.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv::app {

namespace {

// The file's first bytes; the number changes with the layout below.
constexpr std::string_view kAtlasCacheMagic = "ORVATLS1";
// Far beyond an atlas of 4096 x 8192 pixels with its glyphs; a larger file is not ours.
constexpr std::size_t kMaxAtlasCacheBytes = 48u * 1024 * 1024;
// Limits each side alone. Two sides at the limit would need 64 MiB of pixels, more than the file
// may hold, so such a pair fails the later check of the pixel count.
constexpr std::uint32_t kMaxAtlasSide = 8192;
constexpr std::uint32_t kMaxAtlasGlyphs = 1u << 20;

// A 64-bit mix of bytes, eight at a time: the key of the font files and the
// check of the file's own contents (a cut or damaged file), not a guard
// against a forged one, whose values are checked one by one anyway.
struct AtlasHash {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    void word(std::uint64_t w) {
        h ^= w + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        std::size_t i = 0;
        // Copied out with memcpy because the data may start at any address, where a direct 64-bit
        // load could be misaligned.
        for (; i + 8 <= size; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            word(w);
        }
        // At most 7 bytes are left, so on a little-endian machine the top byte is free for the low
        // 8 bits of the size. With 11 bytes, one full word is mixed, then the last 3 bytes with 11
        // in the top byte. This keeps data that ends in zero bytes apart from the same data
        // without them.
        std::uint64_t tail = 0;
        std::memcpy(&tail, p + i, size - i);
        word(tail ^ (std::uint64_t(size) << 56));
    }
    void number(float f) { word(std::bit_cast<std::uint32_t>(f)); }
};

// Appends plain values to the file's bytes.
struct AtlasWriter {
    std::string out;
    template <class T>
    void put(T value) {
        // Writes the value's memory as it is, in the machine's byte order. The type passed decides
        // how many bytes go out, so it must match the type the parser takes at that place.
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
};

// Takes plain values off the file's bytes; past its end, every read fails.
struct AtlasReader {
    std::string_view in;
    // Stays false after the first short read, and later reads return zero without moving on. The
    // parser can thus take several values in a row and test this once.
    bool ok = true;
    template <class T>
    T take() {
        T value{};
        if (!ok || in.size() < sizeof value) {
            ok = false;
            return value;
        }
        std::memcpy(&value, in.data(), sizeof value);
        in.remove_prefix(sizeof value);
        return value;
    }
};

// One font's build results. When set_up is false, the font had no container atlas at writing, and
// reading leaves its size and metrics alone.
struct KeptFont {
    bool set_up = false;
    float size = 0, ascent = 0, descent = 0;
    int surface = 0;
    std::vector<ImFontGlyph> glyphs;
};

struct KeptAtlas {
    std::uint32_t width = 0, height = 0;
    std::vector<std::pair<unsigned short, unsigned short>> rect_places;  // X, Y of each custom rectangle
    std::vector<std::pair<unsigned short, unsigned short>> rect_sizes;
    std::vector<KeptFont> fonts;
    // A view into the file's bytes, not a copy: the buffer given to the parser must outlive this
    // struct.
    std::string_view pixels;
};

// The finite test comes first, so the range tests below never meet a NaN or an infinity.
bool finite_glyph(const ImFontGlyph& g) {
    for (float f : {g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1})
        if (!std::isfinite(f)) return false;
    return g.U0 >= 0.0f && g.V0 >= 0.0f && g.U1 <= 1.0f && g.V1 <= 1.0f && g.Codepoint <= IM_UNICODE_CODEPOINT_MAX;
}

// The file read into plain values, every count and value checked; nothing of
// the atlas is touched here.
bool parse_atlas_cache(std::string_view bytes, std::uint64_t key, KeptAtlas& kept) {
    // The smallest size accepted is 24 bytes: 8 of magic, 8 of key and 8 of checksum. It keeps the
    // subtraction below from wrapping.
    if (bytes.size() < kAtlasCacheMagic.size() + 16 || !bytes.starts_with(kAtlasCacheMagic)) return false;
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    std::uint64_t check = 0;
    std::memcpy(&check, bytes.data() + body.size(), 8);
    AtlasHash sum;
    sum.bytes(body.data(), body.size());
    if (sum.h != check) return false;
    AtlasReader r{body.substr(kAtlasCacheMagic.size())};
    if (r.take<std::uint64_t>() != key) return false;
    kept.width = r.take<std::uint32_t>();
    kept.height = r.take<std::uint32_t>();
    // Also catches a file that ends inside these two fields, since a failed read gives zero.
    if (kept.width == 0 || kept.height == 0 || kept.width > kMaxAtlasSide || kept.height > kMaxAtlasSide) return false;
    const auto rects = r.take<std::uint32_t>();
    if (rects > 64) return false;
    for (std::uint32_t i = 0; r.ok && i < rects; ++i) {
        const auto w = r.take<unsigned short>(), h = r.take<unsigned short>();
        const auto x = r.take<unsigned short>(), y = r.take<unsigned short>();
        if (std::uint32_t(x) + w > kept.width || std::uint32_t(y) + h > kept.height) return false;
        kept.rect_sizes.emplace_back(w, h);
        kept.rect_places.emplace_back(x, y);
    }
    const auto fonts = r.take<std::uint32_t>();
    if (fonts > 4096) return false;
    std::uint32_t glyphs_in_all = 0;
    for (std::uint32_t i = 0; r.ok && i < fonts; ++i) {
        KeptFont font;
        font.set_up = r.take<std::uint8_t>() != 0;
        font.size = r.take<float>();
        font.ascent = r.take<float>();
        font.descent = r.take<float>();
        font.surface = r.take<std::int32_t>();
        if (!std::isfinite(font.size) || !std::isfinite(font.ascent) || !std::isfinite(font.descent)) return false;
        const auto glyphs = r.take<std::uint32_t>();
        // The sum can wrap only for a count that the first test below rejects by itself. The last
        // test compares against the bytes left, so 1,000 glyphs need 40,000 more bytes before any
        // memory is reserved for them.
        glyphs_in_all += glyphs;
        constexpr std::size_t kGlyphBytes = 4 + 9 * 4;
        if (glyphs > kMaxAtlasGlyphs || glyphs_in_all > kMaxAtlasGlyphs || glyphs * kGlyphBytes > r.in.size())
            return false;
        font.glyphs.reserve(glyphs);
        for (std::uint32_t g = 0; r.ok && g < glyphs; ++g) {
            ImFontGlyph glyph{};
            // Bits 0 to 29 hold the code point and bit 30 the visible flag: 0x40000041 is a
            // visible "A". Coloured glyphs are never written, so that flag is simply cleared.
            const auto code = r.take<std::uint32_t>();
            glyph.Codepoint = code & 0x3FFFFFFFu;
            glyph.Visible = (code >> 30) & 1u;
            glyph.Colored = 0;
            for (float* f : {&glyph.AdvanceX, &glyph.X0, &glyph.Y0, &glyph.X1, &glyph.Y1, &glyph.U0, &glyph.V0,
                             &glyph.U1, &glyph.V1})
                *f = r.take<float>();
            if (r.ok && !finite_glyph(glyph)) return false;
            font.glyphs.push_back(glyph);
        }
        kept.fonts.push_back(std::move(font));
    }
    const std::size_t pixels = std::size_t(kept.width) * kept.height;
    // What remains must be the pixels exactly, one byte each: a 1024 x 512 atlas needs 524,288.
    // Any earlier short read is also turned down here.
    if (!r.ok || r.in.size() != pixels) return false;
    kept.pixels = r.in;
    return true;
}

}  // namespace

// Must be taken after the last font is added, as the caller does, because a font, size, density or
// glyph range added later would not be part of it. The library versions are in it too, so a build
// with another toolkit or rasteriser does not pick up old glyphs.
std::uint64_t atlas_cache_key(const ImFontAtlas& atlas) {
    AtlasHash key;
    key.word(IMGUI_VERSION_NUM);
    key.word((std::uint64_t(FREETYPE_MAJOR) << 32) | (FREETYPE_MINOR << 16) | FREETYPE_PATCH);
    key.word(sizeof(ImWchar));
    key.word(std::uint64_t(atlas.Flags));
    key.word(std::uint64_t(atlas.TexDesiredWidth));
    key.word(std::uint64_t(atlas.TexGlyphPadding));
    key.word(std::uint64_t(atlas.FontBuilderFlags));
    key.word(std::uint64_t(atlas.Fonts.Size));
    // The same face sits behind many sizes: its bytes are mixed in once.
    std::unordered_map<const void*, std::uint64_t> files;
    for (const ImFontConfig& cfg : atlas.ConfigData) {
        auto [file, added] = files.try_emplace(cfg.FontData, 0);
        if (added) {
            AtlasHash bytes;
            bytes.bytes(cfg.FontData, std::size_t(std::max(0, cfg.FontDataSize)));
            file->second = bytes.h;
        }
        key.word(file->second);
        key.word(std::uint64_t(cfg.FontNo));
        for (float f :
             {cfg.SizePixels, cfg.GlyphExtraSpacing.x, cfg.GlyphExtraSpacing.y, cfg.GlyphOffset.x, cfg.GlyphOffset.y,
              cfg.GlyphMinAdvanceX, cfg.GlyphMaxAdvanceX, cfg.RasterizerMultiply, cfg.RasterizerDensity})
            key.number(f);
        // Each setting is shifted to its own place in the word, so that one switched on and
        // another switched off do not cancel out.
        key.word((std::uint64_t(cfg.OversampleH) << 40) | (std::uint64_t(cfg.OversampleV) << 24) |
                 (std::uint64_t(cfg.PixelSnapH) << 16) | (std::uint64_t(cfg.MergeMode) << 8));
        key.word(std::uint64_t(cfg.FontBuilderFlags));
        key.word(std::uint64_t(cfg.EllipsisChar));
        // The font the configuration draws into, as its place among the atlas's fonts.
        for (int i = 0; i < atlas.Fonts.Size; ++i)
            if (atlas.Fonts[i] == cfg.DstFont) key.word(std::uint64_t(i) + 1);
        // The position goes in the upper half of the word and the character in the lower. The list
        // 0x20, 0xFF, 0 mixes in 0x100000020 and 0x2000000FF; the zero ends it, and a null list
        // adds nothing.
        std::uint64_t ranges = 0;
        for (const ImWchar* r = cfg.GlyphRanges; r && *r; ++r) key.word((++ranges << 32) | *r);
    }
    return key.h;
}

bool read_atlas_cache(ImFontAtlas& atlas, const std::filesystem::path& file, std::uint64_t key) {
    if (file.empty() || atlas.ConfigData.Size == 0) return false;
    // Kept in the workspace folder itself.
    const auto bytes = base::read_own_file(file.parent_path(), file, kMaxAtlasCacheBytes);
    if (!bytes) return false;
    KeptAtlas kept;
    // Fonts are matched by index alone, so the counts must agree; the key has already tied their
    // order and settings to the file.
    if (!parse_atlas_cache(*bytes, key, kept) || kept.fonts.size() != std::size_t(atlas.Fonts.Size)) return false;
    // The toolkit's own regions (the mouse cursors, the thick lines) are
    // registered as a build does, and must be those the file placed.
    ImFontAtlasBuildInit(&atlas);
    if (kept.rect_sizes.size() != std::size_t(atlas.CustomRects.Size)) return false;
    // Compares all sizes before any place is set, so a mismatch moves no rectangle. One tied to a
    // glyph is refused because the file does not record that link.
    for (int i = 0; i < atlas.CustomRects.Size; ++i)
        if (atlas.CustomRects[i].Width != kept.rect_sizes[i].first ||
            atlas.CustomRects[i].Height != kept.rect_sizes[i].second || atlas.CustomRects[i].GlyphID != 0)
            return false;
    for (int i = 0; i < atlas.CustomRects.Size; ++i) {
        atlas.CustomRects[i].X = kept.rect_places[i].first;
        atlas.CustomRects[i].Y = kept.rect_places[i].second;
    }
    atlas.TexID = 0;
    // Has to come before the new pixels are assigned, as it frees whatever pixel data the atlas
    // holds.
    atlas.ClearTexData();
    atlas.TexWidth = int(kept.width);
    atlas.TexHeight = int(kept.height);
    atlas.TexUvScale = ImVec2(1.0f / float(kept.width), 1.0f / float(kept.height));
    atlas.TexUvWhitePixel = ImVec2(0.0f, 0.0f);
    // Allocated with the toolkit's allocator because the atlas owns this buffer from here on and
    // frees it the same way.
    atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(kept.pixels.size()));
    std::memcpy(atlas.TexPixelsAlpha8, kept.pixels.data(), kept.pixels.size());
    atlas.TexPixelsUseColors = false;
    for (int i = 0; i < atlas.Fonts.Size; ++i) {
        ImFont* font = atlas.Fonts[i];
        KeptFont& from = kept.fonts[std::size_t(i)];
        // Clearing resets the size, metrics, container and glyphs, so it must precede the
        // assignments and the glyph copy below.
        if (from.set_up) {
            font->ClearOutputData();
            font->FontSize = from.size;
            font->ContainerAtlas = &atlas;
            font->Ascent = from.ascent;
            font->Descent = from.descent;
        }
        font->Glyphs.resize(int(from.glyphs.size()));
        if (!from.glyphs.empty())
            std::memcpy(font->Glyphs.Data, from.glyphs.data(), from.glyphs.size() * sizeof(ImFontGlyph));
        font->MetricsTotalSurface = from.surface;
        // The finishing call rebuilds lookup tables only for fonts marked this way; without them
        // the copied glyphs could not be found by character.
        font->DirtyLookupTables = true;
    }
    // The regions drawn into the pixels and the fonts' lookup tables, as a build ends.
    ImFontAtlasBuildFinish(&atlas);
    return true;
}

// An empty path means there is nothing to keep, which is how bakes after the first one pass
// through here. Coloured textures are skipped because the layout has one byte per pixel.
void write_atlas_cache(const ImFontAtlas& atlas, const std::filesystem::path& file, std::uint64_t key) {
    if (file.empty() || !atlas.TexPixelsAlpha8 || atlas.TexPixelsUseColors || atlas.TexWidth <= 0 ||
        atlas.TexHeight <= 0)
        return;
    AtlasWriter w;
    // Room for the pixels and about 6,500 glyphs at 40 bytes each; more glyphs only make the
    // string grow.
    w.out.reserve(std::size_t(atlas.TexWidth) * atlas.TexHeight + 256 * 1024);
    w.out.append(kAtlasCacheMagic);
    w.put(key);
    w.put(std::uint32_t(atlas.TexWidth));
    w.put(std::uint32_t(atlas.TexHeight));
    w.put(std::uint32_t(atlas.CustomRects.Size));
    for (const ImFontAtlasCustomRect& r : atlas.CustomRects) {
        w.put(r.Width);
        w.put(r.Height);
        w.put(r.X);
        w.put(r.Y);
    }
    w.put(std::uint32_t(atlas.Fonts.Size));
    for (const ImFont* font : atlas.Fonts) {
        w.put(std::uint8_t(font->ContainerAtlas != nullptr));
        w.put(font->FontSize);
        w.put(font->Ascent);
        w.put(font->Descent);
        w.put(std::int32_t(font->MetricsTotalSurface));
        w.put(std::uint32_t(font->Glyphs.Size));
        for (const ImFontGlyph& g : font->Glyphs) {
            // Gives up on the whole cache. Nothing has reached the disk yet, since everything so
            // far is in memory.
            if (g.Colored) return;
            w.put(std::uint32_t(g.Codepoint) | (std::uint32_t(g.Visible) << 30));
            for (float f : {g.AdvanceX, g.X0, g.Y0, g.X1, g.Y1, g.U0, g.V0, g.U1, g.V1}) w.put(f);
        }
    }
    w.out.append(reinterpret_cast<const char*>(atlas.TexPixelsAlpha8), std::size_t(atlas.TexWidth) * atlas.TexHeight);
    AtlasHash sum;
    // Covers every byte before it, the magic included, so it must be computed after the pixels and
    // appended last.
    sum.bytes(w.out.data(), w.out.size());
    w.put(sum.h);

    // A cache: one that can't be kept is baked again at the next start.
    (void)base::write_own_file(file.parent_path(), file, w.out);
}

}  // namespace orv::app

// A baked font atlas kept in a file between starts. Rasterising the fonts is
// most of a start's own work before its first frame; a start whose fonts,
// sizes, ranges and density are those the file was baked from reads the
// glyphs and the pixels back instead. The file is only ever a copy: one that
// is missing, stale, cut short or not ours costs one bake, never a font.
#pragma once

#include <cstdint>
#include <filesystem>

struct ImFontAtlas;

namespace orv::app {

// The file in the workspace folder the window keeps its bake in.
inline constexpr const char* kFontCacheName = "orvantis-fonts.cache";

// What an atlas with its fonts added (and not built yet) would bake to: the
// bytes of its font files, each font's size and settings, the glyph ranges,
// the toolkit's and the rasteriser's versions.
std::uint64_t atlas_cache_key(const ImFontAtlas& atlas);

// Builds `atlas` (fonts added, not built) from the file when the file was
// written for `key` and reads whole; false otherwise, the atlas then waits to
// be built as before.
bool read_atlas_cache(ImFontAtlas& atlas, const std::filesystem::path& file, std::uint64_t key);

// Keeps a built atlas for `key`: written aside and renamed over the file, so
// a reader never sees half of one. An atlas with coloured glyphs, or a file
// that cannot be written, is not kept.
void write_atlas_cache(const ImFontAtlas& atlas, const std::filesystem::path& file, std::uint64_t key);

}  // namespace orv::app

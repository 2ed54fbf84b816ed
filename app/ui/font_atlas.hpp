// Bakes the installed font families into Dear ImGui's atlas, one font per
// (family, size) that the interface asks for. A size asked for the first time
// is drawn with the nearest baked one for that frame and baked before the next.
#pragma once

#include "app/ui/fonts.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace orv::app {

class FontAtlas {
public:
    FontAtlas();
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // The toolkit atlas these fonts live in; the toolkit context shares it.
    ImFontAtlas* atlas() { return atlas_.get(); }

    // Installs a font set from the next frame on; the same set again changes nothing.
    void install(std::string_view typeface);
    // The baked font, or the closest one while the size waits to be baked.
    ImFont* get(std::string_view family, float size);
    ImFont* get(FontSpec spec) { return get(font_family_key(spec), spec.size); }
    // Pixels per point of the display: glyphs are rasterised that much finer.
    void set_density(float density);
    float density() const { return density_; }
    // Keeps the next bake (the start's) in `file`, or reads a bake of the same
    // fonts, sizes and density back from it instead of rasterising them again.
    void keep_bakes_in(std::filesystem::path file) { cache_file_ = std::move(file); }

    // Called between frames: rebuilds the atlas when something new was asked
    // for. Returns true when the caller must upload the atlas texture again.
    // Needs no toolkit context, so the first build can run on another thread
    // while the window opens.
    bool rebuild_if_needed();
    const FontDefinitions& definitions() const { return defs_; }
    // Every family and size asked for so far, baked or waiting (a new atlas
    // asked for them all at once bakes them in one build).
    std::vector<std::pair<std::string, float>> asked_sizes() const;
    // Asks for a family and size to be baked at the next rebuild.
    void want(std::string_view family, float size);

    // The sizes this session has drawn with, as a text kept between sessions,
    // and that text read back after `install`: a start then bakes them with
    // its first atlas, on the thread that bakes while the window opens,
    // instead of drawing its first frame with stand-ins and rebuilding the
    // atlas on the interface thread right after. Text that does not read,
    // unknown families and sizes out of reach are passed over.
    std::string used_sizes() const;
    void want_sizes(std::string_view kept);

private:
    using Key = std::pair<std::string, int>;                // family, size in 1/100 points
    Key key_of(std::string_view family, float size) const;  // an unknown family falls back to the proportional one
    std::unique_ptr<ImFontAtlas> atlas_;
    FontDefinitions defs_;
    std::string typeface_;
    struct Baked {
        ImFont* font = nullptr;
        bool used = false;
    };
    std::map<Key, Baked> baked_;
    std::map<Key, bool> wanted_;
    bool dirty_ = true;
    float density_ = 1.0f;
    std::filesystem::path cache_file_;
};

}  // namespace orv::app

#include "app/ui/font_atlas.hpp"

#include "app/ui/font_atlas_cache.hpp"
#include "app/ui/icons.hpp"

#include <imgui.h>
#include <misc/freetype/imgui_freetype.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::app {

namespace {

// Sizes are baked to the half point: a text is drawn at its exact size from
// the nearest bake, so sizes that follow a tile's or a pane's size (10.37,
// 10.41, ...) share one bake rather than each rebuilding the atlas, which
// would grow without end.
int size_key(float size) { return static_cast<int>(std::lround(size * 2.0f)) * 50; }

// Latin text, general punctuation (dashes, ellipsis, middle dot), arrows, the
// minus sign and the euro sign.
const ImWchar kTextRanges[] = {0x0020, 0x00FF, 0x0131, 0x0131, 0x0152, 0x0153, 0x2000, 0x206F,
                               0x20AC, 0x20AC, 0x2190, 0x21FF, 0x2212, 0x2212, 0};
// Only the glyphs the interface names are baked; rasterising all 1,500 icons
// at every size would cost far more than the rest of the atlas.
const ImWchar* icon_ranges() {
    static const std::vector<ImWchar> ranges = [] {
        std::vector<ImWchar> r;
        for (char32_t cp : icon::kInterfaceIcons) {
            r.push_back(ImWchar(cp));
            r.push_back(ImWchar(cp));
        }
        for (char32_t cp : icon::kAgentPanelIcons) {
            r.push_back(ImWchar(cp));
            r.push_back(ImWchar(cp));
        }
        for (char32_t cp : icon::kDrawingToolIcons) {
            r.push_back(ImWchar(cp));
            r.push_back(ImWchar(cp));
        }
        r.push_back(0);
        return r;
    }();
    return ranges.data();
}

}  // namespace

FontAtlas::FontAtlas() : atlas_(std::make_unique<ImFontAtlas>()) {}

FontAtlas::~FontAtlas() = default;

void FontAtlas::install(std::string_view typeface) {
    FontDefinitions defs = font_definitions_for(typeface);
    if (defs == defs_) return;
    defs_ = std::move(defs);
    typeface_ = std::string(typeface);
    // The sizes the style uses are always baked.
    // The style's sizes and the ones most widgets use are baked up front; any
    // other size costs one rebuild of the atlas when it is first asked for.
    for (auto [family, size] : {std::pair{"proportional", 11.5f},
                                {"proportional", 13.5f},
                                {"medium", 12.5f},
                                {"medium", 13.0f},
                                {"medium", 13.5f},
                                {"semibold", 15.0f},
                                {"semibold", 22.0f},
                                {"monospace", 13.0f}})
        wanted_[{family, size_key(size)}] = true;
    dirty_ = true;
}

void FontAtlas::set_density(float density) {
    if (std::fabs(density - density_) < 0.01f) return;
    density_ = density;
    dirty_ = true;
}

FontAtlas::Key FontAtlas::key_of(std::string_view family, float size) const {
    Key key{std::string(family), size_key(size)};
    if (!defs_.families.contains(family)) key.first = "proportional";
    return key;
}

void FontAtlas::want(std::string_view family, float size) {
    const Key key = key_of(family, size);
    if (baked_.contains(key) || wanted_.contains(key)) return;
    wanted_[key] = true;
    dirty_ = true;
}

ImFont* FontAtlas::get(std::string_view family, float size) {
    if (auto it = baked_.find(Key{std::string(family), size_key(size)}); it != baked_.end()) {
        it->second.used = true;
        return it->second.font;
    }
    const Key key = key_of(family, size);
    if (auto it = baked_.find(key); it != baked_.end()) {
        it->second.used = true;
        return it->second.font;
    }
    want(family, size);
    ImFont* best = nullptr;
    int best_diff = 0;
    for (const auto& [k, baked] : baked_) {
        int diff = std::abs(k.second - key.second) + (k.first == key.first ? 0 : 100000);
        if (!best || diff < best_diff) best = baked.font, best_diff = diff;
    }
    if (best) return best;
    // Nothing baked yet: the atlas's own default, never the context's current
    // font, which a rebuild has just freed.
    if (!atlas_->Fonts.empty()) return atlas_->Fonts[0];
    return ImGui::GetFont();
}

std::vector<std::pair<std::string, float>> FontAtlas::asked_sizes() const {
    std::vector<std::pair<std::string, float>> out;
    out.reserve(wanted_.size());
    for (const auto& [key, _] : wanted_) out.emplace_back(key.first, float(key.second) / 100.0f);
    return out;
}

bool FontAtlas::rebuild_if_needed() {
    if (!dirty_) return false;
    dirty_ = false;
    ImFontAtlas* atlas = atlas_.get();
    atlas->Clear();
    // Whether a size was drawn with outlives the rebuild.
    const std::map<Key, Baked> before = std::exchange(baked_, {});
    atlas->AddFontDefault();  // keeps the toolkit's own default first
    for (const auto& [key, _] : wanted_) {
        auto fam = defs_.families.find(key.first);
        if (fam == defs_.families.end()) continue;
        float px = float(key.second) / 100.0f;
        // FreeType is asked for whole pixel heights only: a 13.5-point face is
        // baked as 27 with half the rasteriser density, which rasterises it at
        // exactly 13.5, and the font is scaled back by a half where it is used.
        float k = 1.0f;
        if (std::fabs(px - std::round(px)) > 0.001f) k = std::fabs(px * 2 - std::round(px * 2)) < 0.001f ? 2.0f : 4.0f;
        float baked_px = std::round(px * k);
        ImFont* primary = nullptr;
        for (std::size_t i = 0; i < fam->second.size(); ++i) {
            const std::string& data_name = fam->second[i];
            auto data = defs_.font_data.find(data_name);
            if (data == defs_.font_data.end()) continue;
            auto bytes = font_file_bytes(data->second);
            if (bytes.empty()) continue;
            ImFontConfig cfg;
            // Handed over as the atlas's own, the toolkit takes the bytes as
            // they are instead of copying the whole face for every size; they
            // are the program's (embedded or read once), so the atlas is told
            // after that it must not free them.
            cfg.FontDataOwnedByAtlas = true;
            cfg.MergeMode = primary != nullptr;
            cfg.OversampleH = 1;
            cfg.PixelSnapH = false;
            cfg.RasterizerDensity = density_ / k;
            bool icons = data_name == "phosphor";
            if (icons) cfg.GlyphMinAdvanceX = baked_px;  // icons line up like a grid
            std::snprintf(cfg.Name, sizeof cfg.Name, "%s %.2f", data_name.c_str(), double(px));
            ImFont* f = atlas->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()), int(bytes.size()),
                                                    baked_px, &cfg, icons ? icon_ranges() : kTextRanges);
            atlas->ConfigData.back().FontDataOwnedByAtlas = false;
            if (!primary) primary = f;
        }
        if (primary) {
            primary->Scale = 1.0f / k;
            const auto was = before.find(key);
            baked_[key] = Baked{primary, was != before.end() && was->second.used};
        }
    }
    // The start's bake is read back from an earlier start with these very
    // fonts, or made and kept for the next. Only the start's: a later bake
    // (a size first drawn in the session) runs in a frame, where writing a
    // file of megabytes does not belong, and the next start bakes the sizes
    // the session used, not this set.
    const std::filesystem::path cache = std::exchange(cache_file_, {});
    const std::uint64_t cache_key = cache.empty() ? 0 : atlas_cache_key(*atlas);
    if (cache.empty() || !read_atlas_cache(*atlas, cache, cache_key)) {
        atlas->Build();
        write_atlas_cache(*atlas, cache, cache_key);
    }
    // The text faces ship without arrows; "→" in a sentence borrows the icon
    // font's arrow where a family carries it instead of showing "?".
    for (auto& [key, baked] : baked_) {
        ImFont* font = baked.font;
        if (!font->FindGlyphNoFallback(0x2192) && font->FindGlyphNoFallback(ImWchar(icon::kArrowRightText)))
            font->AddRemapChar(0x2192, ImWchar(icon::kArrowRightText));
    }
    return true;
}

namespace {

// Kept sizes: "family size;family size", sizes in 1/100 points.
constexpr std::size_t kMaxKeptSizes = 64;
constexpr int kSmallestKeptSize = 400, kLargestKeptSize = 20000;

}  // namespace

std::string FontAtlas::used_sizes() const {
    std::string out;
    std::size_t count = 0;
    auto add = [&](const Key& key) {
        if (count++ >= kMaxKeptSizes) return;
        if (!out.empty()) out += ';';
        out += key.first;
        out += ' ';
        out += std::to_string(key.second);
    };
    for (const auto& [key, baked] : baked_)
        if (baked.used) add(key);
    // Asked for and not baked yet: used by the last frame all the same.
    for (const auto& [key, _] : wanted_)
        if (!baked_.contains(key)) add(key);
    return out;
}

void FontAtlas::want_sizes(std::string_view kept) {
    std::size_t taken = 0;
    while (!kept.empty() && taken < kMaxKeptSizes) {
        const std::size_t end = std::min(kept.find(';'), kept.size());
        const std::string_view item = kept.substr(0, end);
        kept.remove_prefix(std::min(end + 1, kept.size()));
        const std::size_t space = item.find(' ');
        if (space == std::string_view::npos) continue;
        const std::string_view family = item.substr(0, space), digits = item.substr(space + 1);
        int size = 0;
        const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
        if (error != std::errc() || at != digits.data() + digits.size()) continue;
        if (size < kSmallestKeptSize || size > kLargestKeptSize) continue;
        const auto fam = defs_.families.find(family);
        if (fam == defs_.families.end()) continue;
        ++taken;
        auto [it, added] = wanted_.try_emplace(Key{fam->first, size}, true);
        if (added && !baked_.contains(it->first)) dirty_ = true;
    }
}

}  // namespace orv::app

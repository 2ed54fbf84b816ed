/*
 * Maps a typeface name to its face files, to the toolkit's font and family names, and finally to
 * bytes. kFonts is the root table: a name lookup returns a row of it, and font definitions and
 * preview specs are derived from that row. A preview spec carries the row's index, which
 * font_family_key turns back into the family name that font_definitions_for registered.
 * font_file_bytes tries the embedded table first, then a mutex-guarded cache of files read from
 * disk.
 */
#include "app/ui/fonts.hpp"

#include "app/ui/font_data.hpp"

#include "base/regular_file.hpp"
#include "platform/process.hpp"

#include <filesystem>
#include <memory>
#include <mutex>

namespace orv::app {

namespace {

// Far beyond any font face; a larger file is not one of ours.
constexpr std::size_t kMaxFontFileBytes = 64u * 1024 * 1024;

// The argument must be a string literal, since the pieces are joined by literal concatenation. The
// results double as lookup keys for the embedded table.
#define ORV_FACES(dir)                                                                               \
    {                                                                                                \
        dir "/files/" dir "-latin-400-normal.woff2", dir "/files/" dir "-latin-500-normal.woff2",    \
            dir "/files/" dir "-latin-600-normal.woff2", dir "/files/" dir "-latin-600-normal.woff2" \
    }

// The display cut of Inter is not among the packaged faces, so every row
// repeats its semibold face there.
constexpr std::array<InterfaceFont, 9> kFonts{{
    {"Inter", ORV_FACES("inter"), true, false},
    {"Geist", ORV_FACES("geist-sans"), false, false},
    {"Onest", ORV_FACES("onest"), false, false},
    {"Plus Jakarta Sans", ORV_FACES("plus-jakarta-sans"), false, false},
    {"DM Sans", ORV_FACES("dm-sans"), false, false},
    {"Figtree", ORV_FACES("figtree"), false, false},
    {"Outfit", ORV_FACES("outfit"), false, false},
    {"IBM Plex Sans", ORV_FACES("ibm-plex-sans"), false, false},
    {"JetBrains Mono", ORV_FACES("jetbrains-mono"), false, true},
}};
#undef ORV_FACES

// Where the packaged fonts live when they are not embedded: beside the build
// folder of the executable, or in the source tree this file was compiled from.
std::filesystem::path fonts_folder() {
    namespace fs = std::filesystem;
    // Passing ec selects the overload of is_directory that does not throw, so an unreadable
    // candidate is just skipped.
    std::error_code ec;
    std::vector<fs::path> candidates;
    std::string exe = platform::current_executable();
    if (!exe.empty()) {
        fs::path dir = fs::path(exe).parent_path();
        candidates.push_back(dir / "third_party/fonts/node_modules");
        candidates.push_back(dir.parent_path() / "third_party/fonts/node_modules");
        candidates.push_back(dir.parent_path().parent_path() / "third_party/fonts/node_modules");
    }
    // Three parents strip "app/ui/fonts.cpp" from the compile-time path, leaving the source root.
    candidates.push_back(fs::path(__FILE__).parent_path().parent_path().parent_path() /
                         "third_party/fonts/node_modules");
    // Order decides: the folders around the executable win over the source tree.
    for (const auto& c : candidates)
        if (fs::is_directory(c, ec)) return c;
    return {};
}

std::filesystem::path face_path(std::string_view face) {
    auto root = fonts_folder();
    if (root.empty()) return {};
    // The icon face is an alias rather than a relative path, so it needs its own mapping.
    if (face == kIconFace) return root / "@phosphor-icons/web/src/regular/Phosphor.ttf";
    return root / "@fontsource" / std::string(face);
}

std::mutex g_files_mutex;
std::map<std::string, std::vector<std::uint8_t>, std::less<>> g_files;  // kept for the life of the process

}  // namespace

std::span<const InterfaceFont> interface_fonts() { return kFonts; }

const InterfaceFont& font_family_by_name(std::string_view name) {
    for (const auto& f : kFonts)
        if (f.name == name) return f;
    // An unknown name gets the first row, so the returned reference always points into kFonts;
    // preview_font relies on that.
    return kFonts[0];
}

std::vector<std::string> font_list_with_fallbacks(std::string_view font, const std::vector<std::string>& fallbacks) {
    std::vector<std::string> out;
    out.reserve(fallbacks.size() + 1);
    out.emplace_back(font);
    out.insert(out.end(), fallbacks.begin(), fallbacks.end());
    return out;
}

std::string preview_font_name(std::string_view typeface) { return "preview:" + std::string(typeface); }

std::string_view family_name(FontFamily family) {
    switch (family) {
        case FontFamily::Proportional: return kProportional;
        case FontFamily::Medium: return "medium";
        case FontFamily::Semibold: return "semibold";
        case FontFamily::Display: return "display";
        case FontFamily::Monospace: return kMonospace;
        // Preview has no fixed name here; font_family_key builds it from the face index before
        // calling this.
        case FontFamily::Preview: break;
    }
    return kProportional;
}

std::string font_family_key(FontSpec font) {
    if (font.family != FontFamily::Preview) return std::string(family_name(font.family));
    const auto fonts = interface_fonts();
    // An index past the table falls back to row 0, giving "preview:Inter".
    return preview_font_name(fonts[font.face < fonts.size() ? font.face : 0].name);
}

FontSpec preview_font(std::string_view name, float size) {
    const auto fonts = interface_fonts();
    const InterfaceFont& row = font_family_by_name(name);
    // Subtracting pointers gives the row index because both point into kFonts; "Onest" gives 2.
    // Nine rows fit easily in the 8-bit field.
    return {FontFamily::Preview, size, std::uint8_t(&row - fonts.data())};
}

FontDefinitions font_definitions_for(std::string_view typeface) {
    const InterfaceFont& row = font_family_by_name(typeface);
    FontDefinitions defs;
    // The toolkit's own defaults bring no fallback faces, so the default list is empty.
    const std::vector<std::string> fallbacks;
    defs.font_data["ui"] = std::string(row.faces[0]);
    defs.font_data["ui-medium"] = std::string(row.faces[1]);
    defs.font_data["ui-semibold"] = std::string(row.faces[2]);
    defs.font_data["ui-display"] = std::string(row.faces[3]);
    defs.families[std::string(kProportional)] = font_list_with_fallbacks("ui", fallbacks);
    defs.families["medium"] = font_list_with_fallbacks("ui-medium", fallbacks);
    defs.families["semibold"] = font_list_with_fallbacks("ui-semibold", fallbacks);
    defs.families["display"] = font_list_with_fallbacks("ui-display", fallbacks);
    // Every typeface gets a preview family, whichever one is chosen, drawn with its medium face.
    for (const auto& f : kFonts) {
        std::string name = preview_font_name(f.name);
        defs.font_data[name] = std::string(f.faces[1]);
        defs.families[name] = font_list_with_fallbacks(name, fallbacks);
    }
    defs.font_data["code"] = std::string(kCodeFace);
    defs.families[std::string(kMonospace)] = font_list_with_fallbacks("code", fallbacks);
    defs.font_data["phosphor"] = std::string(kIconFace);
    // These four families were registered above, so find cannot miss. The icon font goes second,
    // after the text face: "medium" becomes {"ui-medium", "phosphor"}. Monospace and preview
    // families get no icons.
    for (std::string_view family : {"medium", "semibold", "display", "proportional"}) {
        auto& list = defs.families.find(family)->second;
        list.insert(list.begin() + 1, "phosphor");
    }
    return defs;
}

std::span<const std::uint8_t> font_file_bytes(std::string_view face) {
    for (const auto& f : embedded_fonts())
        if (f.face == face) return {f.begin, f.end};
    // The lock is held through the disk read, so two threads asking for the same face cannot both
    // load it.
    std::lock_guard lock(g_files_mutex);
    auto it = g_files.find(face);
    if (it == g_files.end()) {
        std::vector<std::uint8_t> bytes;
        auto path = face_path(face);
        if (!path.empty()) {
            if (auto read = base::read_regular_file(path, kMaxFontFileBytes)) bytes.assign(read->begin(), read->end());
        }
        // A face that could not be read is stored as an empty vector, so the failure is remembered
        // and not retried.
        it = g_files.emplace(std::string(face), std::move(bytes)).first;
    }
    // The span outlives the lock because map nodes do not move on insertion and entries are never
    // changed or erased. Erasing one would leave earlier spans dangling.
    return it->second;
}

}  // namespace orv::app

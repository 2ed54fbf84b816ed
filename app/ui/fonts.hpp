// The interface fonts: nine typefaces the user chooses from, the code face and
// the Phosphor icon font, registered under fixed font and family names so a
// panel asks for "medium at 13.5 points" without knowing the typeface.
#pragma once

#include "app/ui/painter.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

struct InterfaceFont {
    std::string_view name;
    // Font files of the regular, medium, semibold and display faces.
    std::array<std::string_view, 4> faces;
    bool separate_display;
    bool monospace;
};

std::span<const InterfaceFont> interface_fonts();
// Exact, case-sensitive; any other name gives "Inter".
const InterfaceFont& font_family_by_name(std::string_view name);
std::vector<std::string> font_list_with_fallbacks(std::string_view font, const std::vector<std::string>& fallbacks);
std::string preview_font_name(std::string_view typeface);

inline constexpr std::string_view kCodeFace = "jetbrains-mono/files/jetbrains-mono-latin-400-normal.woff2";
inline constexpr std::string_view kIconFace = "phosphor";

// Family names as the toolkit knows them.
inline constexpr std::string_view kProportional = "proportional";
inline constexpr std::string_view kMonospace = "monospace";

// The font set to install: font data names -> face file, families -> font
// data names in fallback order.
struct FontDefinitions {
    std::map<std::string, std::string, std::less<>> font_data;
    std::map<std::string, std::vector<std::string>, std::less<>> families;
    friend bool operator==(const FontDefinitions&, const FontDefinitions&) = default;
};

FontDefinitions font_definitions_for(std::string_view typeface);
std::string_view family_name(FontFamily family);
// The family a font spec draws with: its family's name, or for a preview the
// named font's own face ("preview:<name>").
std::string font_family_key(FontSpec font);
// A preview of the interface font called `name` (the first font for any other name).
FontSpec preview_font(std::string_view name, float size);

// The bytes of one face, embedded in the program or read once from the
// fonts folder of the source tree; empty when it cannot be found.
std::span<const std::uint8_t> font_file_bytes(std::string_view face);

}  // namespace orv::app

// The five script languages as the editor shows them: name, extension of new
// files, the mark (an icon glyph and its colour), indentation, comment marker.
#pragma once

#include "app/theme.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orv::app {

struct EditorLanguage {
    std::string_view name;
    std::string_view extension;
    char32_t glyph;
    Rgba colour;
    unsigned indent;  // spaces per level
    std::string_view comment;
};

inline constexpr std::array<EditorLanguage, 5> kEditorLanguages{{
    {"Python", ".py", 0xEB2C, rgb(0x5A9FE0), 4, "#"},
    {"Pine Script", ".pine", 0xE6DC, rgb(0x4CB87A), 4, "//"},
    {"Luau", ".luau", 0xE330, rgb(0x7AA2F7), 2, "--"},
    {"JavaScript", ".js", 0xEB24, rgb(0xE5C04B), 2, "//"},
    {"TypeScript", ".ts", 0xEB26, rgb(0x3C8CE7), 2, "//"},
}};

inline constexpr std::uint8_t kLangPython = 0, kLangPine = 1, kLangLuau = 2, kLangJs = 3, kLangTs = 4;

// The table row of a language number; unknown numbers read as Pine Script.
const EditorLanguage& editor_language(std::uint8_t lang);
// The language of a path by its ending (.py, .pine, .luau or .lua, .js, .ts).
std::optional<std::uint8_t> editor_lang_of(std::string_view path);

}  // namespace orv::app

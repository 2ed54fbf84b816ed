// The four editing commands the code view applies itself instead of leaving
// them to plain typing: Enter with auto-indent, Tab, Shift+Tab and the line
// comment toggle (Ctrl+/). Pure operations on a text and a selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orv::app {

// Byte offsets into the text, always on character boundaries.
struct TextSelection {
    std::size_t cursor = 0;
    std::size_t anchor = 0;
    friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

struct CodeKeys {
    bool tab = false;
    bool shift_tab = false;
    bool enter = false;
    bool toggle_comment = false;
};

// Runs the one command the keys ask for (Enter, then Tab, then Shift+Tab,
// then Ctrl+/); the new selection, or none when nothing applied.
std::optional<TextSelection> code_key_commands(std::string& text, TextSelection sel, std::uint8_t lang, CodeKeys keys);

TextSelection insert_indent(std::string& text, TextSelection sel, std::uint8_t lang);
TextSelection newline_with_indent(std::string& text, TextSelection sel, std::uint8_t lang);
TextSelection shift_lines(std::string& text, TextSelection sel, std::uint8_t lang, bool right);
TextSelection toggle_line_comments(std::string& text, TextSelection sel, std::uint8_t lang);

}  // namespace orv::app

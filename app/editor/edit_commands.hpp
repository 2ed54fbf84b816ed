// The four editing commands the code view applies itself instead of leaving
// them to plain typing: Enter with auto-indent, Tab, Shift+Tab and the line
// comment toggle (Ctrl+/). Pure operations on a text and a selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Where Backspace at `cursor` deletes back to when the cursor stands in a
// line's leading spaces: the previous indent stop, so one press undoes one
// level of indentation. None elsewhere (and after a tab), where it deletes
// one character.
std::optional<std::size_t> indent_stop_before(std::string_view text, std::size_t cursor, std::uint8_t lang);

}  // namespace orv::app

// One-pass syntax colouring of a script: the text cut into consecutive runs,
// each in one colour of the code palette. It knows line comments, quoted
// strings, numbers, keywords, constants, names before a point or a call,
// operator runs and punctuation, and never fails.
#pragma once

#include "app/editor/editor_state.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace orv::app {

// The runs cover the whole text, in order; an empty text gives none.
std::vector<CodeRun> highlight_code(std::string_view text, std::uint8_t lang);
// The same into a caller's buffer (cleared first), so a frame allocates nothing.
void highlight_code_into(std::string_view text, std::uint8_t lang, std::vector<CodeRun>& out);

// The character classes the highlighter and the outline share.
bool code_word_start(char32_t c);
bool code_word_char(char32_t c);

}  // namespace orv::app

// Positions in a script's text for the code view: line starts, the line and
// column of an offset, character and word steps, and the visual column
// (a tab shows four columns wide) that the painter and the pointer use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orv::app {

inline constexpr unsigned kTabColumns = 4;

void compute_line_starts(std::string_view text, std::vector<std::uint32_t>& starts);
// The 0-based line holding byte `offset`.
std::size_t line_of_offset(const std::vector<std::uint32_t>& starts, std::size_t offset);
// The byte just past the end of line `line` (before its line feed).
std::size_t line_end(std::string_view text, const std::vector<std::uint32_t>& starts, std::size_t line);

std::size_t next_char(std::string_view text, std::size_t pos);
// Bytes of leading Unicode white space.
std::size_t leading_space_bytes(std::string_view line);
std::size_t prev_char(std::string_view text, std::size_t pos);
std::size_t next_word(std::string_view text, std::size_t pos);
std::size_t prev_word(std::string_view text, std::size_t pos);
// The word around `pos` as [first, second).
std::pair<std::size_t, std::size_t> word_at(std::string_view text, std::size_t pos);

// Visual columns of text[from, to) (no line feeds inside).
std::size_t visual_columns(std::string_view text, std::size_t from, std::size_t to);
// The offset in [from, to] whose visual column is nearest to `column`.
std::size_t offset_at_column(std::string_view text, std::size_t from, std::size_t to, double column);

// The offset of the first character of 0-based line `line`; the text's end past the last line.
std::size_t offset_of_line(std::string_view text, std::uint64_t line);

}  // namespace orv::app

// Small Unicode helpers for the Pine front end: UTF-8 decoding and the
// character classes the lexer and input keys need.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::pine::detail {

// Decodes the scalar value at `pos` and advances `pos`; a malformed byte
// gives U+FFFD and advances by one.
char32_t next_char(std::string_view s, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

bool is_white(char32_t c);
bool is_alpha(char32_t c);
bool is_alnum(char32_t c);
// Full lower-case mapping of one character, as UTF-8.
std::string lower_utf8(char32_t c);
// Removes Unicode white space at both ends.
std::string_view trim_white(std::string_view s);

}  // namespace orv::pine::detail

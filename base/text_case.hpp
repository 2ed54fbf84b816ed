// Case-insensitive ordering of texts by their full Unicode lower-case form.
#pragma once

#include <string>
#include <string_view>

namespace orv::base {

// The full Unicode lower-case form of a UTF-8 text.
std::string to_lower_full(std::string_view text);

// True when `a` sorts before `b`: both lower-cased in full, compared byte by
// byte, a proper prefix first; equal lower-case forms give false.
bool cmp_ignore_case(std::string_view a, std::string_view b);

}  // namespace orv::base

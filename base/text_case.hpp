// Case-insensitive ordering of texts by their full Unicode lower-case form.
#pragma once

#include <string_view>

namespace orv::base {

// True when `a` sorts before `b`: both lower-cased in full, compared byte by
// byte, a proper prefix first; equal lower-case forms give false.
bool cmp_ignore_case(std::string_view a, std::string_view b);

}  // namespace orv::base

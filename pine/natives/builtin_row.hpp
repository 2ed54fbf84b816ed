// What a built-in family's table is written with, beside the row itself
// (pine/builtin_table.hpp): a name a handler template takes as its argument.
#pragma once

#include <cstddef>
#include <string_view>

#include "pine/builtin_table.hpp"

namespace orv::pine {

// A Pine name as a template argument, so that one handler template can serve
// a family of names that differ only in the name they pass on.
template <std::size_t N>
struct BuiltinName {
    char text[N]{};
    consteval BuiltinName(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

}  // namespace orv::pine

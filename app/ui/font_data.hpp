// The font files compiled into the program, by the face names of app/ui/fonts.hpp.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orv::app {

struct EmbeddedFont {
    std::string_view face;
    const unsigned char* begin;
    const unsigned char* end;
};

// Empty when the build did not embed the fonts.
std::span<const EmbeddedFont> embedded_fonts();

}  // namespace orv::app

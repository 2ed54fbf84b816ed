/*
 * Encodes one glyph's code point as a UTF-8 string.
 */
#include "app/ui/icons.hpp"

#include "base/text.hpp"

namespace orv::app::icon {

std::string text(char32_t glyph) {
    std::string out;
    base::append_utf8(out, glyph);
    return out;
}

}  // namespace orv::app::icon

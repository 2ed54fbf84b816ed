#include "base/text_case.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace orv::base {

std::string to_lower_full(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

bool cmp_ignore_case(std::string_view a, std::string_view b) {
    // std::string compares bytes as unsigned char, which is byte order.
    return to_lower_full(a) < to_lower_full(b);
}

}  // namespace orv::base

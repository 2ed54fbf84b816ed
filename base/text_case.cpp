#include "base/text_case.hpp"

#include <string>

#include "base/text.hpp"

namespace orv::base {

bool cmp_ignore_case(std::string_view a, std::string_view b) {
    // std::string compares as unsigned bytes, which is the byte order wanted.
    return to_lower(a) < to_lower(b);
}

}  // namespace orv::base

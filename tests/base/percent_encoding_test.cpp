/*
 * Runs percent_encode over a table: letters, digits and - . _ ~ stay, while the other bytes there
 * become % and two upper-case hex digits, so a character of several bytes is encoded byte by byte.
 */
#include "base/percent_encoding.hpp"

#include <gtest/gtest.h>

namespace orv::base {
namespace {

TEST(PercentEncode, OnlyUnreservedBytesStay) {
    struct Case {
        std::string_view in;
        const char* out;
    } cases[] = {
        {"BTCUSDT", "BTCUSDT"},
        {"BRK.B-x_y~z09", "BRK.B-x_y~z09"},
        {"BTC&x=1#frag", "BTC%26x%3D1%23frag"},
        {"a b+c/d?e%f", "a%20b%2Bc%2Fd%3Fe%25f"},
        {"../admin", "..%2Fadmin"},
        {"\xC3\xA9", "%C3%A9"},
        {std::string_view("\0\n\x7F", 3), "%00%0A%7F"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_encode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace orv::base

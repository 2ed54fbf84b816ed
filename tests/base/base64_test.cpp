// Standard base64.
#include <gtest/gtest.h>

#include "base/base64.hpp"

namespace orv::base {
namespace {

TEST(Base64, EncodesAndDecodes) {
    struct Case {
        std::string bytes;
        const char* text;
    } cases[] = {
        {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\x89PNG\r\n\x1a\n\0\xff", 10), "iVBORw0KGgoA/w=="},
    };
    // The last case gives its length, 10, because the string holds a zero byte that would
    // otherwise end it.
    for (const auto& c : cases) {
        EXPECT_EQ(encode_base64(c.bytes), c.text);
        auto back = decode_base64(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(*back, c.bytes);
    }
    // Too little padding, one digit (6 bits, no whole byte), a character outside the alphabet, and
    // padding before the end.
    for (const char* bad : {"Zg=", "Zg", "Z===", "Zm9v!A==", "Zm=v"}) EXPECT_FALSE(decode_base64(bad)) << bad;
}

}  // namespace
}  // namespace orv::base

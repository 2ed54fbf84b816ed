#include "base/text_case.hpp"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* a;
    const char* b;
    bool less;
};

TEST(TextCase, OrdersByFullLowerCase) {
    const Case cases[] = {
        {"MA Cross", "MACD", true},    // space sorts before letters
        {"Triple EMA", "TRIX", true},  // "triple" < "trix"
        {"Williams %R", "Williams Alligator", true},
        {"abc", "ABC", false},  // equal lower-case forms
        {"ABC", "abc", false},
        {"ab", "abc", true},  // a proper prefix first
        {"abc", "ab", false},
        {"\xC3\x84pfel", "\xC3\xA4rger", true},  // Ä lower-cases to ä
        {"", "a", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orv::base::cmp_ignore_case(c.a, c.b), c.less) << c.a << " vs " << c.b;
    }
}

TEST(TextCase, UsesFullCaseMapping) {
    // U+0130 (capital I with dot) lower-cases to "i" plus a combining dot (CC 87),
    // which sorts after "ij"; a one-to-one mapping to "i" would sort it first.
    EXPECT_TRUE(orv::base::cmp_ignore_case("ij", "\xC4\xB0"));
    EXPECT_FALSE(orv::base::cmp_ignore_case("\xC4\xB0", "ij"));
}

}  // namespace

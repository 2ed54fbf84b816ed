// Fresh keys: 16 lower-case hexadecimal digits, never one given before.
#include "base/random_key.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orv::base {
namespace {

// Two threads draw 500 keys each at the same time, so a repeat between threads is caught as well
// as one within a thread.
TEST(RandomKey, SixteenLowerCaseHexDigitsAndNoneTwice) {
    std::set<std::string> seen;
    auto draw = [](std::vector<std::string>& out) {
        for (int i = 0; i < 500; ++i) out.push_back(random_key());
    };
    std::vector<std::string> here, there;
    std::thread other(draw, std::ref(there));
    draw(here);
    // Each thread fills its own vector, and the other's may be read only after this join.
    other.join();
    for (const auto* list : {&here, &there})
        for (const std::string& key : *list) {
            ASSERT_EQ(key.size(), 16u) << key;
            EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
            EXPECT_TRUE(seen.insert(key).second) << "given twice: " << key;
        }
}

}  // namespace
}  // namespace orv::base

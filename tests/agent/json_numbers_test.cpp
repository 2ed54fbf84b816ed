// The numbers an agent line's members are read as: each reader's range at
// its edges, one row each, worked out from the integer types' own limits.
#include "agent/json_fields.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace orv::agent::detail {
namespace {

using nlohmann::json;

TEST(JsonNumbers, EachReaderTakesItsWholeRangeAndNothingPastIt) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const struct {
        const char* text;
        std::int64_t as_signed;
        std::uint64_t as_unsigned;
        double as_number;
    } cases[] = {
        {"0", 0, 0, 0.0},
        {"-1", -1, 0, -1.0},
        {"9223372036854775807", kMax, std::uint64_t(kMax), 9223372036854775807.0},
        {"9223372036854775808", 0, std::uint64_t(kMax) + 1, 9223372036854775808.0},
        {"18446744073709551615", 0, std::numeric_limits<std::uint64_t>::max(), 18446744073709551615.0},
        {"-9223372036854775808", kMin, 0, -9223372036854775808.0},
        {"2.5", 0, 0, 2.5},
        {"\"7\"", 0, 0, 0.0},
        {"null", 0, 0, 0.0},
    };
    for (const auto& c : cases) {
        const json v = json::parse(c.text);
        EXPECT_EQ(signed_of(v), c.as_signed) << c.text;
        EXPECT_EQ(unsigned_of(v), c.as_unsigned) << c.text;
        EXPECT_EQ(number_of(v), c.as_number) << c.text;
    }
}

}  // namespace
}  // namespace orv::agent::detail

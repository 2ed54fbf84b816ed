/*
 * Compares the dumped JSON of tool answers, and of prices rounded to the decimals of their tick,
 * with the exact text expected.
 */
#include "agent/tool_result.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv::agent {
namespace {

TEST(ToolResult, OneTextItemAndErrorsMarkedOnlyByIsError) {
    const std::pair<nlohmann::json, std::string> cases[] = {
        {tool_text_result(""), R"({"content":[{"text":"","type":"text"}]})"},
        {tool_text_result("a \"q\"\né"), "{\"content\":[{\"text\":\"a \\\"q\\\"\\né\",\"type\":\"text\"}]}"},
        {tool_error_result("No chart is open."),
         R"({"content":[{"text":"No chart is open.","type":"text"}],"isError":true})"},
        {tool_error_result("x"), R"({"content":[{"text":"x","type":"text"}],"isError":true})"},
    };
    for (const auto& [result, wire] : cases) EXPECT_EQ(result.dump(), wire);
}

// A price reaches the agent as the decimal its tick shows, not with the
// residue of the arithmetic that made it.
TEST(ToolResult, PricesAreWrittenAtTheirTicksDecimals) {
    // The tick sets the number of decimals: 1.2345678 at 0.0001 becomes 1.2346, and 7e-11 at 1e-10
    // rounds up to 1e-10. A tick of 1.0 leaves no decimals, yet the value is still written as a
    // float, 1234.0. JSON has no NaN or infinity, so these become null.
    const struct {
        double price, tick;
        std::string wire;
    } cases[] = {
        {64863.270000000004, 0.01, "64863.27"},
        {0.1 + 0.2, 0.01, "0.3"},
        {1.2345678, 0.0001, "1.2346"},
        {0.123456789012, 1e-10, "0.123456789"},
        {101.25, 0.25, "101.25"},
        {1234.4, 1.0, "1234.0"},
        {7e-11, 1e-10, "1e-10"},
        {std::nan(""), 0.01, "null"},
        {-std::numeric_limits<double>::infinity(), 0.01, "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_price(c.price, c.tick).dump(), c.wire) << c.price << " " << c.tick;
    EXPECT_EQ(nlohmann::json({{"close", json_price(64863.270000000004, 0.01)}}).dump(), R"({"close":64863.27})");
    EXPECT_EQ(json_decimals(2.5, 0).dump(), "2.0");
}

}  // namespace
}  // namespace orv::agent

#include "agent/tool_result.hpp"

#include <gtest/gtest.h>

namespace orv::agent {
namespace {

TEST(ToolResult, OneTextItemAndErrorsMarkedOnlyByIsError) {
    const std::pair<nlohmann::json, std::string> cases[] = {
        {tool_text_result(""), R"({"content":[{"text":"","type":"text"}]})"},
        {tool_text_result("a \"q\"\né"), "{\"content\":[{\"text\":\"a \\\"q\\\"\\né\",\"type\":\"text\"}]}"},
        {tool_error_result("No chart is open."), R"({"content":[{"text":"No chart is open.","type":"text"}],"isError":true})"},
        {tool_error_result("x"), R"({"content":[{"text":"x","type":"text"}],"isError":true})"},
    };
    for (const auto& [result, wire] : cases) EXPECT_EQ(result.dump(), wire);
}

}  // namespace
}  // namespace orv::agent

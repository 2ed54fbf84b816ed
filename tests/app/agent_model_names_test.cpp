#include "app/agent/model_names.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

// The fault this guards: an id with an empty part threw std::out_of_range
// while its first letter was capitalised, from the composer's frame.
TEST(AgentModelLabel, CodexIdsReadAsTheirCapitalisedPartsEmptyOnesKept) {
    struct Case {
        std::string id, label;
    };
    const Case cases[] = {
        {"gpt-mini-4o", "GPT-Mini-4o"},
        {"gpt-5-codex", "GPT-5-Codex"},
        {"Gpt-5", "GPT-5"},
        {"GPT", "GPT"},
        {"gpt-", "GPT-"},
        {"gpt--x", "GPT--X"},
        {"-x", "-X"},
        {"-", "-"},
        {"--", "--"},
        {"\xC3\x9F"
         "e-x",
         "SSe-X"},                     // full upper-case mapping of the first letter
        {"\xFF-x", "\xEF\xBF\xBD-X"},  // a broken byte stays one replaced character
    };
    for (const auto& c : cases) EXPECT_EQ(agent_model_label(true, {}, c.id), c.label) << c.id;
    // A listed id keeps its listed name.
    EXPECT_EQ(agent_model_label(true, {{"gpt--x", "Listed"}}, "gpt--x"), "Listed");
}

TEST(AgentModelLabel, ClaudeIdsWithEmptyPartsGiveANameWithoutFailing) {
    const std::string ids[] = {"claude--x", "-", "claude-", "x--5", "claude-opus-"};
    for (const auto& id : ids) EXPECT_NO_THROW((void)agent_model_label(false, {}, id)) << id;
    EXPECT_EQ(agent_model_label(false, {}, "claude--river"), "River");
}

}  // namespace
}  // namespace orv::app

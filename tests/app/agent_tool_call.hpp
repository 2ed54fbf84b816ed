// Calls an agent tool on a test's App the way the tool server does, so each
// tool's tests read as calls and answers.
#pragma once

#include "agent/tools/dispatch.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/app.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace orv::app::testing_util {

inline agent::ToolOutcome dispatch_agent_tool(App& app, const std::string& name, const nlohmann::json& args) {
    auto host = make_agent_host(app, nullptr);
    return agent::agent_tool_dispatch(app_agents(app).state, *host, {1, "k", 1}, name, args);
}

// The answer of a call that must answer at once (a parked call fails the test).
inline nlohmann::json call_agent_tool(App& app, const std::string& name, const nlohmann::json& args) {
    auto out = dispatch_agent_tool(app, name, args);
    EXPECT_TRUE(out) << name << " " << args.dump() << " parked";
    return out.value_or(nlohmann::json());
}

inline std::string tool_answer_text(const nlohmann::json& result) { return result["content"][0]["text"].get<std::string>(); }

}  // namespace orv::app::testing_util

// Calls an agent tool on a test's App the way the tool server does, so each
// tool's tests read as calls and answers.
#pragma once

#include "agent/session_pump.hpp"
#include "agent/tools/dispatch.hpp"
#include "agent/turns.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/app.hpp"

#include "tests/agent/fake_program.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>
#include "data/json.hpp"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace orv::app::testing_util {

inline agent::ToolOutcome dispatch_agent_tool(App& app, const std::string& name, const nlohmann::json& args) {
    auto host = make_agent_host(app, nullptr);
    return agent::agent_tool_dispatch(store_write_for_tests(), app_agents(app).state, *host, {1, "k", 1}, name, args);
}

// The answer of a call that must answer at once (a parked call fails the test).
inline nlohmann::json call_agent_tool(App& app, const std::string& name, const nlohmann::json& args) {
    auto out = dispatch_agent_tool(app, name, args);
    EXPECT_TRUE(out) << name << " " << args.dump() << " parked";
    return out.value_or(nlohmann::json());
}

inline std::string tool_answer_text(const nlohmann::json& result) {
    return result["content"][0]["text"].get<std::string>();
}

// The shell lines of a fake agent program that calls one tool and writes its
// answer to `dir`/answers.
inline std::string fake_agent_tool_call(const std::filesystem::path& dir, int id, const std::string& name,
                                        const std::string& args_json) {
    return agent::test_support::tool_call_lines(id, name, args_json, (dir / "answers").string());
}

// Runs one turn of a new chat with a fake Claude program whose turn is
// `calls` (lines from fake_agent_tool_call and any others), pumping as the
// frame does until the turn ends; gives the tool answers in call order
// (empty, with a failure, when the turn never ends).
inline std::vector<nlohmann::json> run_fake_agent_turn(App& app, const std::filesystem::path& dir,
                                                       const std::string& calls, std::uint64_t chat_id,
                                                       const std::string& prompt) {
    const std::string body =
        "read -r turn\n" + calls + "echo '{\"type\":\"result\",\"is_error\":false,\"total_cost_usd\":0}'\nread rest\n";
    const auto program = agent::test_support::write_fake_program(dir / "bin", "claude", body);
    const ::orv::test::EnvScope claude("ORVANTIS_CLAUDE", program.string());
    auto& agents = app_agents(app);
    agent::Chat chat;
    chat.id = chat_id;
    agents.state.book.chats.push_back(chat);
    agents.state.book.active = chat_id;
    {
        auto host = make_agent_host(app, nullptr);
        EXPECT_TRUE(agent::agent_send_turn(agents.state, *host, chat_id, prompt, {}));
    }
    const bool ended = test::wait_until([&] {
        auto host = make_agent_host(app, nullptr);
        agent::agent_session_pump(store_write_for_tests(), agents.state, *host);
        return !agents.state.book.chats.back().busy;
    });
    claude.set(std::nullopt);
    EXPECT_TRUE(ended) << "the fake agent's turn never ended";
    std::vector<nlohmann::json> answers;
    if (!ended) return answers;
    std::istringstream lines(test::read_all(dir / "answers"));
    for (std::string line; std::getline(lines, line);)
        answers.push_back(nlohmann::json::parse(line)["response"]["response"]["mcp_response"]["result"]);
    return answers;
}

}  // namespace orv::app::testing_util

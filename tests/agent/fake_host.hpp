// The application's side of the agents, made of plain fields a test sets.
#pragma once

#include "agent/agent_state.hpp"
#include "agent/session_pump.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/store_write.hpp"

#include <atomic>
#include <memory>

namespace orv::agent::test_support {

// Stands in for the application while a test drives the agents: it answers from public fields the
// test fills in and counts the calls that would have had an effect. Nothing changes by itself, so
// both clocks stand still until the test moves them.
class FakeHost final : public AgentHost {
public:
    // Given for every agent kind; left empty, it makes the lookup find no program.
    std::optional<std::filesystem::path> program;
    // The transparent comparison lets env search by string_view without building a string.
    std::map<std::string, std::string, std::less<>> environment;
    std::filesystem::path scripts, workspace;
    ChartContext chart;
    ChartHistory history;
    ToolTable table;
    std::int64_t wall_ms = 1'700'000'000'000;
    std::chrono::steady_clock::time_point clock{std::chrono::seconds(1000)};
    int saves = 0, older_requests = 0, sign_in_forgotten = 0;
    // Shared with the callbacks that repaint hands out, so one that outlives the host still has a
    // counter to raise; atomic so that it may be raised from another thread.
    std::shared_ptr<std::atomic<int>> repaints = std::make_shared<std::atomic<int>>(0);

    std::optional<std::filesystem::path> agent_program(AgentKind) override { return program; }
    std::optional<std::string> env(std::string_view name) override {
        auto it = environment.find(name);
        if (it == environment.end()) return std::nullopt;
        return it->second;
    }
    std::filesystem::path scripts_dir() override { return scripts; }
    std::filesystem::path workspace_dir() override { return workspace; }
    std::string config_dir(AgentKind) override { return {}; }
    ChartContext chart_context() override { return chart; }
    Repaint repaint() override {
        return [r = repaints] { ++*r; };
    }
    std::int64_t now_ms() override { return wall_ms; }
    std::chrono::steady_clock::time_point mono() override { return clock; }
    // A reference to the host's own table, valid only as long as the host.
    const ToolTable& tools() override { return table; }
    ChartHistory chart_history() override { return history; }
    void request_older_history() override { ++older_requests; }
    void repaint_after(std::chrono::milliseconds) override {}
    void save_chats(ChatBook&) override { ++saves; }
    void forget_sign_in(AgentKind) override { ++sign_in_forgotten; }
};

// Pumps until `done` holds; false at the hang deadline.
template <class Done>
bool pump_until(AgentState& state, AgentHost& host, Done&& done) {
    // Each try pumps once before it asks done, so the condition sees that pump's effects.
    return test::wait_until([&] {
        agent_session_pump(store_write_for_tests(), state, host);
        return done();
    });
}

// Sets only the id and the kind, and doesn't check that the id is unused.
inline Chat& add_chat(AgentState& state, std::uint64_t id, AgentKind kind = AgentKind::Claude) {
    Chat c;
    c.id = id;
    c.agent = kind;
    state.book.chats.push_back(std::move(c));
    return state.book.chats.back();
}

}  // namespace orv::agent::test_support

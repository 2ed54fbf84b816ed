// The agent's tools and the frame's step that runs them, compiled by
// tests/store_write.cmake as it stands (the control, which must compile) and
// with the plants below (ORV_PLANTS: each a function of its own, each of
// which must not compile). The tools' context and table live with the agents
// in the App, so they keep no right to write: code that reaches them (a
// panel holding the App while it draws) can neither call a function of the
// context that writes, nor take a right the context kept, nor make one, nor
// run a tool, nor pump the sessions whose calls run tools.
#include "agent/session_pump.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/agent_tools/tool_context.hpp"
#include "app/app.hpp"

namespace orv::app {

void planted_panel_draw(App& app);
void planted_agent_step(core::StoreWrite can_write, App& app);

namespace {
const nlohmann::json kNewList = {{"action", "create"}, {"name", "Planted"}};
}  // namespace

// While it draws, a panel that holds the App reads the agents' state only.
void planted_panel_draw(App& app) {
    AppAgents& agents = app_agents(app);
    AgentToolContext& cx = *agents.tool_context;
    (void)cx.watchlists.lists.size();
}

#if defined(ORV_PLANTS)
void plant_agent_context_writes(App& app);
void plant_agent_keeps_right(App& app);
void plant_agent_makes_right(App& app);
void plant_agent_calls_tool(App& app);
void plant_agent_pumps(App& app);

void plant_agent_context_writes(App& app) {
    AgentToolContext& cx = *app_agents(app).tool_context;
    (void)cx.create_watchlist("Planted");  // the context's own write
}

void plant_agent_keeps_right(App& app) {
    AgentToolContext& cx = *app_agents(app).tool_context;
    const core::StoreWrite kept = cx.can_write;  // a right the context kept
    (void)kept;
}

void plant_agent_makes_right(App& app) {
    AgentToolContext& cx = *app_agents(app).tool_context;
    (void)cx.create_watchlist(core::StoreWrite{}, "Planted");  // a right made up
}

void plant_agent_calls_tool(App& app) {
    AppAgents& agents = app_agents(app);
    (void)agents.tools.at("watchlist")(agents.state, {1, "k", 1}, kNewList);  // a tool run from the table
}

void plant_agent_pumps(App& app) {
    AppAgents& agents = app_agents(app);
    auto host = make_agent_host(app, nullptr);
    agent::agent_session_pump(agents.state, *host);  // the sessions pumped, their tool calls answered
}
#endif

// The frame's step, handed the right, runs the same calls.
void planted_agent_step(core::StoreWrite can_write, App& app) {
    AppAgents& agents = app_agents(app);
    (void)agents.tool_context->create_watchlist(can_write, "Planted");
    (void)agents.tools.at("watchlist")(can_write, agents.state, {1, "k", 1}, kNewList);
    auto host = make_agent_host(app, nullptr);
    agent::agent_session_pump(can_write, agents.state, *host);
}

}  // namespace orv::app
